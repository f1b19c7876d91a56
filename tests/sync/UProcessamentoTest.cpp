#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "foundation/VntConfig.h"
#include "foundation/VntException.h"
#include "support/TestSupport.h"
#include "sync/UProcessamento.h"

namespace soltra {
namespace {

using test::SimProcess;

// Accepts one connection on a loopback port and keeps the raw request it received.
class RequisicaoCrua {
public:
    explicit RequisicaoCrua(std::string resposta) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 1);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        porta_ = ntohs(a.sin_port);
        thread_ = std::thread([this, resposta] {
            const int c = ::accept(fd_, nullptr, nullptr);
            char buf[4096];
            while (requisicao_.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                requisicao_.append(buf, static_cast<size_t>(n));
            }
            const std::string r =
                "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(resposta.size()) +
                "\r\nConnection: close\r\n\r\n" + resposta;
            ::write(c, r.data(), r.size());
            ::close(c);
        });
    }
    ~RequisicaoCrua() {
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(porta_) + "/invoice"; }
    const std::string& Texto() {
        thread_.join();
        return requisicao_;
    }

private:
    int fd_ = -1;
    int porta_ = 0;
    std::thread thread_;
    std::string requisicao_;
};

// A loopback port that was free a moment ago: nothing listens there.
int PortaLivre() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

TConfiguracaoPlataforma Config(const std::string& base) {
    TConfiguracaoPlataforma c;
    c.ApiBase = base;
    c.Tempos.ConexaoMs = 2000;
    c.Tempos.TotalMs = 2000;
    return c;
}

std::string Mensagem(const std::function<void()>& f) {
    try {
        f();
    } catch (const vnt::VntException& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(BuscaApi, EnviaGetComOsQuatroCabecalhosNaOrdem) {
    RequisicaoCrua servidor(R"({"ok":1})");
    TProcessamento p(Config(servidor.Base()));
    EXPECT_EQ(p.BuscaApi("/companies?page_number=0"), R"({"ok":1})");
    const std::string& req = servidor.Texto();
    EXPECT_EQ(req.rfind("GET /invoice/companies?page_number=0 HTTP/1.1\r\n", 0), 0u) << req;
    const auto accept = req.find("\r\nAccept: application/json\r\n");
    const auto key = req.find("\r\nAPI_KEY: 7f3c0e9b1d84f2a6c5b07e13\r\n");
    const auto xkey = req.find("\r\nx-api-key: 7f3c0e9b1d84f2a6c5b07e13\r\n");
    const auto secret = req.find("\r\nAPI_SECRET: e4d9a0c7b3f61e28d05c9a74\r\n");
    ASSERT_NE(accept, std::string::npos) << req;
    ASSERT_NE(key, std::string::npos) << req;
    ASSERT_NE(xkey, std::string::npos) << req;
    ASSERT_NE(secret, std::string::npos) << req;
    EXPECT_LT(accept, key);
    EXPECT_LT(key, xkey);
    EXPECT_LT(xkey, secret);
}

TEST(BuscaApi, CorpoVoltaByteAByte) {
    SimProcess sim({"--raw-hex", "/companies?page_number=0=C328FF"});
    TProcessamento p(Config(sim.ApiBase()));
    EXPECT_EQ(p.BuscaApi("/companies?page_number=0"), "\xC3\x28\xFF");
}

TEST(BuscaApi, FalhasViramErrosComAMensagemDoCaminho) {
    const int livre = PortaLivre();
    SimProcess sim({"--status", "/companies?page_number=1=404", "--status",
                    "/companies?page_number=2=204", "--delay", "/companies?page_number=3=4000"});
    const struct {
        const char* nome;
        std::string base;
        std::string path;
        std::string mensagem;
    } casos[] = {
        {"porta fechada", "http://127.0.0.1:" + std::to_string(livre) + "/invoice",
         "/companies?page_number=0",
         "Falha de conexão ao buscar /companies?page_number=0 (sem resposta do servidor)"},
        {"tempo esgotado", sim.ApiBase(), "/companies?page_number=3",
         "Falha de conexão ao buscar /companies?page_number=3 (sem resposta do servidor)"},
        {"404", sim.ApiBase(), "/companies?page_number=1",
         "Erro ao buscar /companies?page_number=1 (HTTP 404)"},
        {"2xx que nao eh 200", sim.ApiBase(), "/companies?page_number=2",
         "Erro ao buscar /companies?page_number=2 (HTTP 204)"},
        {"sem credenciais certas", sim.ApiBase(), "/companies?page_number=0", ""},
        {"sem endereco", "", "/companies?page_number=0",
         "Endereço da plataforma não configurado: informe a chave \"ApiBase\" da seção "
         "\"Soltra\" do norta.ini"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TConfiguracaoPlataforma cfg = Config(c.base);
        std::string esperado = c.mensagem;
        if (esperado.empty()) {
            cfg.ApiSecret = "000000000000000000000000";
            esperado = "Erro ao buscar " + c.path + " (HTTP 401)";
        }
        TProcessamento p(cfg);
        EXPECT_EQ(Mensagem([&] { p.BuscaApi(c.path); }), esperado);
    }
}

TEST(TConfiguracaoPlataforma, LeSecaoSoltraComPadroes) {
    test::TempDir dir;
    test::WriteFile(dir.File("a.ini"), "[soltra]\r\napibase = \"https://h/invoice\"\r\n");
    test::WriteFile(dir.File("b.ini"),
                    "[Soltra]\nApiBase=https://x/invoice\nApiKey=k\nApiSecret=s\n");
    const auto a = TConfiguracaoPlataforma::LeDoIni(vnt::TIniConfig(dir.File("a.ini")));
    EXPECT_EQ(a.ApiBase, "https://h/invoice");
    EXPECT_EQ(a.ApiKey, kApiKeyPadrao);
    EXPECT_EQ(a.ApiSecret, kApiSecretPadrao);
    const auto b = TConfiguracaoPlataforma::LeDoIni(vnt::TIniConfig(dir.File("b.ini")));
    EXPECT_EQ(b.ApiKey, "k");
    EXPECT_EQ(b.ApiSecret, "s");
}

}  // namespace
}  // namespace soltra

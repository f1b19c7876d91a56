#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <memory>
#include <stdexcept>
#include <thread>

#include "foundation/VntStrUtils.h"
#include "support/TestSupport.h"

namespace soltra {
namespace {

namespace fs = std::filesystem;
using test::ForwardProxy;
using test::SimProcess;
using test::TempDir;

std::vector<std::string> LinhasDoArquivo(const std::string& arquivo) {
    std::vector<std::string> linhas;
    const std::string texto = test::ReadFile(arquivo);
    std::size_t inicio = 0;
    for (std::size_t fim; (fim = texto.find('\n', inicio)) != std::string::npos; inicio = fim + 1)
        linhas.push_back(texto.substr(inicio, fim - inicio));
    return linhas;
}

const std::string kChaveProxy = "chave \"Proxy\" da seção \"Soltra\" do norta.ini";

bool TerminaCom(const std::string& texto, const std::string& fim) {
    return texto.size() >= fim.size() &&
           texto.compare(texto.size() - fim.size(), fim.size(), fim) == 0;
}

// The line of --check's output about the platform; empty when there is none.
std::string LinhaDaPlataforma(const std::string& saida) {
    std::size_t inicio = 0;
    for (std::size_t fim; (fim = saida.find('\n', inicio)) != std::string::npos; inicio = fim + 1)
        if (saida.compare(inicio, 12, "Plataforma: ") == 0) return saida.substr(inicio, fim - inicio);
    return {};
}

// A server whose only way out is a proxy: norta.ini's Proxy, or the environment's variables
// as curl-based tools read them, unless norta.ini says Proxy= (direct).
TEST(RedePlataforma, ProxyDoNortaIniOuDoAmbienteLevaAsRequisicoes) {
    const struct {
        const char* caso;
        std::string ini;  // PROXY stands for the proxy's URL
        std::vector<std::string> ambiente;
        bool peloProxy;
        std::string rota;  // the end of --check's platform line
    } casos[] = {
        {"Proxy no norta.ini", "Proxy=PROXY\r\n", {}, true, "pelo proxy PROXY (" + kChaveProxy + ")"},
        {"http_proxy do ambiente", "", {"http_proxy=PROXY"}, true,
         "pelo proxy PROXY (variável de ambiente http_proxy)"},
        {"HTTP_PROXY não vale", "", {"HTTP_PROXY=PROXY"}, false, "conexão direta"},
        {"all_proxy do ambiente", "", {"http_proxy=", "all_proxy=PROXY"}, true,
         "pelo proxy PROXY (variável de ambiente all_proxy)"},
        {"Proxy vazio é direto", "Proxy=\r\n", {"http_proxy=PROXY"}, false,
         "conexão direta (" + kChaveProxy + " vazia)"},
        {"no_proxy do ambiente", "", {"http_proxy=PROXY", "no_proxy=127.0.0.1"}, false,
         "conexão direta (o endereço está na variável de ambiente no_proxy)"},
        {"NO_PROXY de uma rede", "", {"http_proxy=PROXY", "NO_PROXY=exemplo.com, 127.0.0.0/8"},
         false, "conexão direta (o endereço está na variável de ambiente NO_PROXY)"},
        {"no_proxy de outro endereço", "", {"http_proxy=PROXY", "no_proxy=127.0.0.10,.127.0.0.1x"},
         true, "pelo proxy PROXY (variável de ambiente http_proxy)"},
        {"Proxy do norta.ini vale também para no_proxy",
         "Proxy=PROXY\r\n",
         {"no_proxy=127.0.0.1"},
         true, "pelo proxy PROXY (" + kChaveProxy + ")"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        TempDir pasta;
        ForwardProxy proxy(pasta.File("proxy.txt"));
        SimProcess sim(
            {"--units", "2", "--page-size", "2", "--request-log", pasta.File("sim.txt")});
        test::WriteNortaIni(pasta.Path(), sim.ApiBase(),
                            vnt::ReplaceAll(c.ini, "PROXY", proxy.Url()));
        test::SpawnOptions opcoes;
        for (const auto& v : c.ambiente)
            opcoes.Env.push_back(vnt::ReplaceAll(v, "=PROXY", "=" + proxy.Url()));
        ASSERT_EQ(
            test::RunProcess(test::ProgramCopy(pasta.Path()), {}, pasta.Path(), opcoes).ExitCode,
            0);
        // Every request the platform saw came through the proxy, or none did.
        std::vector<std::string> esperado;
        if (c.peloProxy)
            for (const auto& r : LinhasDoArquivo(pasta.File("sim.txt")))
                esperado.push_back("GET " + sim.ApiBase() + r);
        EXPECT_FALSE(LinhasDoArquivo(pasta.File("sim.txt")).empty());
        // Share rules are asked a few at a time: compared as sets.
        auto viaProxy = LinhasDoArquivo(pasta.File("proxy.txt"));
        std::sort(viaProxy.begin(), viaProxy.end());
        std::sort(esperado.begin(), esperado.end());
        EXPECT_EQ(viaProxy, esperado);

        // --check says the way it took.
        const auto r = test::RunProcess(test::ProgramCopy(pasta.Path()), {"--check"},
                                        pasta.Path(), opcoes);
        const std::string linha = LinhaDaPlataforma(r.StdOut);
        const std::string fim = ", " + vnt::ReplaceAll(c.rota, "proxy PROXY", "proxy " + proxy.Url());
        EXPECT_TRUE(TerminaCom(linha, fim)) << linha << "\n" << fim;
    }
}

// The platform served with a certificate of a private authority: refused with the
// certificate problem named, accepted once ArquivoCA names the authority (a file or a
// folder), also through a proxy's tunnel.
TEST(RedePlataforma, AutoridadePrivadaSoComArquivoCA) {
    TempDir ca, outra;
    ASSERT_EQ(test::RunProcess(
                  "/bin/bash",
                  {std::string(SOLTRA_SOURCE_DIR) + "/tests/support/test-ca.sh", ca.Path()}, "")
                  .ExitCode,
              0);
    ASSERT_EQ(test::RunProcess(
                  "/bin/bash",
                  {std::string(SOLTRA_SOURCE_DIR) + "/tests/support/test-ca.sh", outra.Path()}, "")
                  .ExitCode,
              0);
    fs::create_directory(ca.File("pasta"));
    fs::copy_file(ca.File("ca.pem"), ca.File("pasta/empresa.crt"));
    test::WriteFile(ca.File("pasta/leia-me.txt"), "não é certificado");
    const std::string causa =
        "[ERROR] Causa: SSL peer certificate or SSH remote key was not OK: SSL certificate "
        "problem: unable to get local issuer certificate";
    // Files that hold no certificate: refused as such, before any request.
    test::WriteFile(ca.File("vazio.pem"), "");
    test::WriteFile(ca.File("lixo.pem"), "isto não é um certificado\n");
    fs::create_directory(ca.File("sem-certificado"));
    fs::copy_file(ca.File("server.key"), ca.File("sem-certificado/server.pem"));
    fs::create_directory(ca.File("pasta-vazia"));
    TempDir pedidos;
    SimProcess sim({"--units", "2", "--request-log", pedidos.File("sim.txt")},
                   ca.File("server.pem"), ca.File("server.key"));
    ASSERT_EQ(sim.ApiBase().rfind("https://", 0), 0u);
    const auto recusado = [&](const std::string& arquivo, const std::string& motivo) {
        return std::vector<std::string>{
            "[ERROR] Erro fatal no SincronizadorSoltra: VntException: Valor inválido na chave "
            "\"ArquivoCA\" da seção \"Soltra\" do norta.ini: '" +
            arquivo + "' (" + motivo + ")"};
    };
    const auto pedidosFeitos = [&] {
        const std::string arquivo = pedidos.File("sim.txt");
        return fs::exists(arquivo) ? LinhasDoArquivo(arquivo).size() : std::size_t(0);
    };
    const std::string nenhum = "nenhum certificado em PEM (-----BEGIN CERTIFICATE-----)";
    const std::string chave =
        "contém uma chave privada, e " + nenhum +
        ": informe o certificado da autoridade, não a chave";

    const std::string certificado =
        "[ERROR] Falha de conexão ao buscar /companies?page_number=0: o certificado do servidor "
        "não é de uma autoridade confiável; a chave \"ArquivoCA\" da seção \"Soltra\" do "
        "norta.ini ";
    const std::string fim = "[INFO] Finalizando programa";

    const struct {
        const char* caso;
        std::string ini;
        bool comProxy;
        int codigo;
        std::vector<std::string> linhas;  // in the log
    } casos[] = {
        {"sem ArquivoCA", "", false, 1,
         {certificado +
              "não foi informada: informe nela a autoridade da plataforma (ou do proxy que "
              "inspeciona TLS)",
          causa}},
        {"ArquivoCA de outra autoridade", "ArquivoCA=" + outra.File("ca.pem") + "\r\n", false, 1,
         {certificado + "('" + outra.File("ca.pem") + "') não contém a autoridade que o emitiu",
          causa}},
        {"ArquivoCA arquivo", "ArquivoCA=" + ca.File("ca.pem") + "\r\n", false, 0, {fim}},
        {"ArquivoCA pasta", "ArquivoCA=" + ca.File("pasta") + "\r\n", false, 0, {fim}},
        {"ArquivoCA pelo proxy", "ArquivoCA=" + ca.File("ca.pem") + "\r\nProxy=PROXY\r\n", true, 0,
         {fim}},
        {"ArquivoCA inexistente", "ArquivoCA=" + ca.File("falta.pem") + "\r\n", false, 1,
         {"[ERROR] Erro fatal no SincronizadorSoltra: VntException: Valor inválido na chave "
          "\"ArquivoCA\" da seção \"Soltra\" do norta.ini: '" +
          ca.File("falta.pem") + "' (No such file or directory)"}},
        {"ArquivoCA com a chave do servidor", "ArquivoCA=" + ca.File("server.key") + "\r\n",
         false, 1, recusado(ca.File("server.key"), chave)},
        {"ArquivoCA vazio", "ArquivoCA=" + ca.File("vazio.pem") + "\r\n", false, 1,
         recusado(ca.File("vazio.pem"), "o arquivo está vazio: " + nenhum)},
        {"ArquivoCA de outro conteúdo", "ArquivoCA=" + ca.File("lixo.pem") + "\r\n", false, 1,
         recusado(ca.File("lixo.pem"), "não contém " + nenhum)},
        {"ArquivoCA pasta só com uma chave", "ArquivoCA=" + ca.File("sem-certificado") + "\r\n",
         false, 1, recusado(ca.File("sem-certificado"), chave)},
        {"ArquivoCA pasta vazia", "ArquivoCA=" + ca.File("pasta-vazia") + "\r\n", false, 1,
         recusado(ca.File("pasta-vazia"),
                  "a pasta não tem arquivo .pem ou .crt com conteúdo: " + nenhum)},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        TempDir pasta;
        ForwardProxy proxy(pasta.File("proxy.txt"));
        test::WriteNortaIni(
            pasta.Path(), sim.ApiBase(),
            "TentativasRequisicao=1\r\n" + vnt::ReplaceAll(c.ini, "PROXY", proxy.Url()));
        const std::size_t antes = pedidosFeitos();
        ASSERT_EQ(test::RunProgram(pasta.Path()), c.codigo);
        const auto log = test::WithoutTimestamps(test::ReadLogLines(pasta.Path()));
        // A file refused before any request: the platform saw none.
        if (c.linhas[0].find("Valor inválido") != std::string::npos)
            EXPECT_EQ(pedidosFeitos(), antes);
        for (const auto& linha : c.linhas)
            EXPECT_NE(std::find(log.begin(), log.end(), linha), log.end()) << linha;
        const auto tunel = LinhasDoArquivo(pasta.File("proxy.txt"));
        if (c.comProxy) {
            ASSERT_FALSE(tunel.empty());
            EXPECT_EQ(tunel[0], "CONNECT 127.0.0.1:" + std::to_string(sim.Port()));
        } else {
            EXPECT_TRUE(tunel.empty());
        }
    }
}

// A port on loopback that takes connections and never says a word.
class PortaCalada {
public:
    PortaCalada() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("porta calada");
        porta_ = ntohs(a.sin_port);
    }
    ~PortaCalada() { ::close(fd_); }
    PortaCalada(const PortaCalada&) = delete;
    PortaCalada& operator=(const PortaCalada&) = delete;
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(porta_); }
    int Fd() const { return fd_; }

private:
    int fd_;
    int porta_ = 0;
};

// A proxy that answers every request with 407, as one that wants a user and a password.
class ProxyQuePedeSenha {
public:
    ProxyQuePedeSenha() : porta_(std::make_unique<PortaCalada>()) {
        atende_ = std::thread([this] {
            for (int c; (c = ::accept(porta_->Fd(), nullptr, nullptr)) >= 0; ::close(c)) {
                std::string pedido;
                char bloco[1024];
                for (ssize_t n; pedido.find("\r\n\r\n") == std::string::npos &&
                                (n = ::read(c, bloco, sizeof bloco)) > 0;)
                    pedido.append(bloco, static_cast<std::size_t>(n));
                const std::string resposta =
                    "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                    "realm=\"teste\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                if (::write(c, resposta.data(), resposta.size()) < 0) continue;
            }
        });
    }
    ~ProxyQuePedeSenha() {
        ::shutdown(porta_->Fd(), SHUT_RDWR);
        atende_.join();
    }
    ProxyQuePedeSenha(const ProxyQuePedeSenha&) = delete;
    ProxyQuePedeSenha& operator=(const ProxyQuePedeSenha&) = delete;
    std::string Url() const { return porta_->Url(); }

private:
    std::unique_ptr<PortaCalada> porta_;
    std::thread atende_;
};

// A proxy that does not answer (or refuses the tunnel) is named as such, with the setting or
// the environment variable it came from, in --check's line, the run's first ERROR line and estado.json; its password
// never shows.
TEST(RedePlataforma, ProxyQueNaoRespondeNomeiaDeOndeVeio) {
    TempDir ca;
    ASSERT_EQ(test::RunProcess(
                  "/bin/bash",
                  {std::string(SOLTRA_SOURCE_DIR) + "/tests/support/test-ca.sh", ca.Path()}, "")
                  .ExitCode,
              0);
    SimProcess sim({"--units", "2"}, ca.File("server.pem"), ca.File("server.key"));
    PortaCalada calada;
    ProxyQuePedeSenha pedeSenha;
    const std::string fechado = "http://127.0.0.1:9";
    const std::string daChave = "confira a " + kChaveProxy + " (vazia: conexão direta)";
    const auto daVariavel = [](const std::string& variavel) {
        return "ele vem da variável de ambiente " + variavel + ": confira-a, ou informe a " +
               kChaveProxy + ", que vale sobre ela (vazia: conexão direta)";
    };
    const struct {
        const char* caso;
        std::string ini;
        std::vector<std::string> ambiente;
        std::string proxy;     // as shown
        std::string correcao;  // after what it did and "; "
        std::string rota;
        std::string fez = "não respondeu";
    } casos[] = {
        {"Proxy do norta.ini fechado", "Proxy=" + fechado + "\r\n", {}, fechado, daChave,
         "pelo proxy " + fechado + " (" + kChaveProxy + ")"},
        {"Proxy que pede senha", "Proxy=" + pedeSenha.Url() + "\r\n", {}, pedeSenha.Url(),
         daChave, "pelo proxy " + pedeSenha.Url() + " (" + kChaveProxy + ")",
         "recusou a conexão com a plataforma (CONNECT respondeu 407: ele pede usuário e senha, "
         "que vão no endereço, http://usuario:senha@servidor:porta)"},
        {"Proxy com usuário e senha", "Proxy=http://joao:segredo@127.0.0.1:9\r\n", {}, fechado,
         daChave, "pelo proxy " + fechado + " (" + kChaveProxy + ")"},
        {"Proxy calado", "Proxy=" + calada.Url() + "\r\nTempoRequisicaoSeg=1\r\n", {},
         calada.Url(), daChave, "pelo proxy " + calada.Url() + " (" + kChaveProxy + ")"},
        {"https_proxy", "", {"https_proxy=" + fechado}, fechado, daVariavel("https_proxy"),
         "pelo proxy " + fechado + " (variável de ambiente https_proxy)"},
        {"HTTPS_PROXY", "", {"HTTPS_PROXY=" + fechado}, fechado, daVariavel("HTTPS_PROXY"),
         "pelo proxy " + fechado + " (variável de ambiente HTTPS_PROXY)"},
        {"ALL_PROXY com https_proxy vazio", "", {"https_proxy=", "ALL_PROXY=" + fechado}, fechado,
         daVariavel("ALL_PROXY"), "pelo proxy " + fechado + " (variável de ambiente ALL_PROXY)"},
    };
    const std::string p0 = "/companies?page_number=0";
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        TempDir pasta;
        test::WriteNortaIni(pasta.Path(), sim.ApiBase(),
                            "TentativasRequisicao=1\r\nArquivoCA=" + ca.File("ca.pem") + "\r\n" +
                                c.ini);
        test::SpawnOptions opcoes;
        opcoes.Env = c.ambiente;
        const std::string motivo = "o proxy " + c.proxy + " " + c.fez + "; " + c.correcao;

        const auto r = test::RunProcess(test::ProgramCopy(pasta.Path()), {"--check"},
                                        pasta.Path(), opcoes);
        EXPECT_EQ(r.ExitCode, 1);
        const std::string linha = LinhaDaPlataforma(r.StdOut);
        EXPECT_EQ(linha.rfind("Plataforma: " + sim.ApiBase() +
                                  ": ERRO: VntException: Falha de conexão ao buscar " + p0 +
                                  " (" + motivo + "); Causa: ",
                              0),
                  0u)
            << linha;
        EXPECT_TRUE(TerminaCom(linha, "; " + c.rota)) << linha;
        EXPECT_EQ(r.StdOut.find("segredo"), std::string::npos);

        EXPECT_EQ(test::RunProcess(test::ProgramCopy(pasta.Path()), {}, pasta.Path(), opcoes)
                      .ExitCode,
                  1);
        const auto log = test::WithoutTimestamps(test::ReadLogLines(pasta.Path()));
        const auto erro = std::find_if(log.begin(), log.end(), [](const std::string& l) {
            return l.rfind("[ERROR]", 0) == 0;
        });
        ASSERT_NE(erro, log.end());
        EXPECT_EQ(*erro, "[ERROR] Falha de conexão ao buscar " + p0 + ": " + motivo);
        const auto estado = nlohmann::json::parse(test::ReadFile(pasta.File("estado.json")));
        EXPECT_EQ(estado["primeiroErro"], erro->substr(8));
        for (const auto& l : log) EXPECT_EQ(l.find("segredo"), std::string::npos) << l;
    }
}

}  // namespace
}  // namespace soltra

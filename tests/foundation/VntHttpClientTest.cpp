#include "foundation/VntHttpClient.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace soltra {
namespace {

// The proxy variables of the environment, cleared for a case and put back after it.
class AmbienteDeProxy {
public:
    explicit AmbienteDeProxy(const std::vector<std::pair<std::string, std::string>>& valores) {
        for (const char* nome : kNomes) {
            if (const char* v = ::getenv(nome)) antigos_.emplace_back(nome, v);
            ::unsetenv(nome);
        }
        for (const auto& [nome, valor] : valores) ::setenv(nome.c_str(), valor.c_str(), 1);
    }
    ~AmbienteDeProxy() {
        for (const char* nome : kNomes) ::unsetenv(nome);
        for (const auto& [nome, valor] : antigos_) ::setenv(nome.c_str(), valor.c_str(), 1);
    }
    AmbienteDeProxy(const AmbienteDeProxy&) = delete;
    AmbienteDeProxy& operator=(const AmbienteDeProxy&) = delete;

private:
    static constexpr const char* kNomes[] = {"http_proxy", "HTTP_PROXY", "https_proxy",
                                             "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                             "no_proxy", "NO_PROXY"};
    std::vector<std::pair<std::string, std::string>> antigos_;
};

// The route of a request is the one libcurl takes: the configured proxy first, then no_proxy,
// then the variables in libcurl's order.
TEST(RotaProxy, SegueAsRegrasDoLibcurl) {
    const std::string https = "https://api.exemplo.com.br/invoice";
    const std::string http = "http://127.0.0.1:8080/invoice";
    const struct {
        const char* caso;
        std::string url;
        std::optional<std::string> configurado;
        std::vector<std::pair<std::string, std::string>> ambiente;
        std::string proxy, variavel;
    } casos[] = {
        {"nada", https, std::nullopt, {}, "", ""},
        {"configurado vale sobre o ambiente", https, "http://p:1",
         {{"https_proxy", "http://q:2"}, {"no_proxy", "*"}}, "http://p:1", ""},
        {"configurado vazio é direto", https, "", {{"https_proxy", "http://q:2"}}, "", ""},
        {"https_proxy", https, std::nullopt, {{"https_proxy", "http://q:2"}}, "http://q:2",
         "https_proxy"},
        {"https_proxy antes de HTTPS_PROXY", https, std::nullopt,
         {{"HTTPS_PROXY", "http://Q:3"}, {"https_proxy", "http://q:2"}}, "http://q:2",
         "https_proxy"},
        {"HTTPS_PROXY", https, std::nullopt, {{"HTTPS_PROXY", "http://Q:3"}}, "http://Q:3",
         "HTTPS_PROXY"},
        {"vazia conta como ausente", https, std::nullopt,
         {{"https_proxy", ""}, {"all_proxy", "http://a:4"}}, "http://a:4", "all_proxy"},
        {"all_proxy antes de ALL_PROXY", https, std::nullopt,
         {{"ALL_PROXY", "http://A:5"}, {"all_proxy", "http://a:4"}}, "http://a:4", "all_proxy"},
        {"ALL_PROXY", https, std::nullopt, {{"ALL_PROXY", "http://A:5"}}, "http://A:5",
         "ALL_PROXY"},
        {"http_proxy para http", http, std::nullopt, {{"http_proxy", "http://h:6"}},
         "http://h:6", "http_proxy"},
        {"HTTP_PROXY nunca", http, std::nullopt, {{"HTTP_PROXY", "http://H:7"}}, "", ""},
        {"https_proxy não serve a http", http, std::nullopt, {{"https_proxy", "http://q:2"}}, "",
         ""},
        {"no_proxy *", https, std::nullopt, {{"https_proxy", "http://q:2"}, {"no_proxy", "*"}},
         "", "no_proxy"},
        {"no_proxy com o domínio", https, std::nullopt,
         {{"https_proxy", "http://q:2"}, {"no_proxy", "localhost, .exemplo.com.br"}}, "",
         "no_proxy"},
        {"no_proxy de outro domínio com o mesmo fim", https, std::nullopt,
         {{"https_proxy", "http://q:2"}, {"no_proxy", "plo.com.br,outro.exemplo.com.br"}},
         "http://q:2", "https_proxy"},
        {"no_proxy antes de NO_PROXY", https, std::nullopt,
         {{"https_proxy", "http://q:2"}, {"no_proxy", "outro"}, {"NO_PROXY", "*"}},
         "http://q:2", "https_proxy"},
        {"NO_PROXY", https, std::nullopt,
         {{"https_proxy", "http://q:2"}, {"NO_PROXY", "API.exemplo.com.br."}}, "", "NO_PROXY"},
        {"no_proxy de uma rede", http, std::nullopt,
         {{"http_proxy", "http://h:6"}, {"no_proxy", "10.0.0.0/8 127.0.0.0/8"}}, "", "no_proxy"},
        {"no_proxy de outra rede", http, std::nullopt,
         {{"http_proxy", "http://h:6"}, {"no_proxy", "127.0.1.0/24,127.0.0.10"}}, "http://h:6",
         "http_proxy"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const AmbienteDeProxy ambiente(c.ambiente);
        vnt::THttpRede rede;
        rede.Proxy = c.configurado;
        const vnt::TRotaProxy rota = vnt::RotaProxy(c.url, rede);
        EXPECT_EQ(rota.Proxy, c.proxy);
        EXPECT_EQ(rota.Variavel, c.variavel);
    }
}

TEST(EnderecoSemCredenciais, TiraUsuarioESenha) {
    for (const auto& [endereco, mostrado] : std::vector<std::pair<std::string, std::string>>{
             {"http://proxy:3128", "http://proxy:3128"},
             {"http://joao:segredo@proxy:3128", "http://proxy:3128"},
             {"http://joao@proxy:3128", "http://proxy:3128"},
             {"joao:segredo@proxy:3128", "http://proxy:3128"},
             {"proxy:3128", "proxy:3128"},
             {"http://joao:segredo@proxy:3128/", "http://proxy:3128/"},
         }) {
        SCOPED_TRACE(endereco);
        EXPECT_EQ(vnt::EnderecoSemCredenciais(endereco), mostrado);
    }
}

}  // namespace
}  // namespace soltra

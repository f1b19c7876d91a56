#include "foundation/VntHttpClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "foundation/VntException.h"
#include "foundation/VntStrUtils.h"

namespace vnt {
namespace {

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlText {
    void operator()(char* p) const { curl_free(p); }
};

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Recepcao {
    std::string* corpo;
    std::size_t max;
    bool excedeu = false;
};

// Called from inside libcurl: nothing may be thrown through it.
size_t WriteBody(char* data, size_t size, size_t count, void* user) noexcept {
    auto* r = static_cast<Recepcao*>(user);
    const size_t n = size * count;
    if (n > r->max - r->corpo->size()) {
        r->excedeu = true;
        return 0;  // any other count than n aborts the transfer
    }
    try {
        r->corpo->append(data, n);
    } catch (...) {
        r->excedeu = true;
        return 0;
    }
    return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    const auto* cancelar = static_cast<const std::function<bool()>*>(user);
    try {
        return (*cancelar)() ? 1 : 0;
    } catch (...) {
        return 1;
    }
}

std::string Parte(CURLU* u, CURLUPart part) {
    char* raw = nullptr;
    if (curl_url_get(u, part, &raw, 0) != CURLUE_OK) return {};
    const std::unique_ptr<char, CurlText> text(raw);
    return text.get();
}

bool HostLocal(std::string host) {
    if (SameText(host, "localhost")) return true;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        in6_addr a6{};
        return ::inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &a6) == 1 &&
               IN6_IS_ADDR_LOOPBACK(&a6);
    }
    in_addr a4{};
    return ::inet_pton(AF_INET, host.c_str(), &a4) == 1 && (ntohl(a4.s_addr) >> 24) == 127;
}

bool LeArquivo(const std::filesystem::path& arquivo, std::string& texto) {
    std::ifstream in(arquivo, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    texto += s.str();
    texto += '\n';
    return !in.bad();
}

// The authorities of File (a PEM file or a folder of .pem and .crt files), as one text.
std::string AutoridadesDoArquivo(const std::string& arquivo) {
    namespace fs = std::filesystem;
    std::string pem;
    std::error_code ec;
    if (fs::is_directory(arquivo, ec)) {
        std::vector<fs::path> arquivos;
        for (fs::directory_iterator it(arquivo, ec), fim; !ec && it != fim; it.increment(ec)) {
            const std::string ext = it->path().extension().string();
            if ((SameText(ext, ".pem") || SameText(ext, ".crt")) && it->is_regular_file(ec))
                arquivos.push_back(it->path());
        }
        if (ec)
            throw VntException("Não foi possível ler a pasta de autoridades " + arquivo + ": " +
                               ec.message());
        std::sort(arquivos.begin(), arquivos.end());
        for (const auto& a : arquivos)
            if (!LeArquivo(a, pem))
                throw VntException("Não foi possível ler o arquivo de autoridades " + a.string());
    } else if (!LeArquivo(arquivo, pem)) {
        throw VntException("Não foi possível ler o arquivo de autoridades " + arquivo);
    }
    return pem;
}

// What a text of authorities lacks: empty when it holds a PEM certificate.
std::string MotivoDoTexto(const std::string& pem, bool pasta) {
    for (const char* inicio : {"-----BEGIN CERTIFICATE-----", "-----BEGIN TRUSTED CERTIFICATE-----",
                               "-----BEGIN X509 CERTIFICATE-----"}) {
        const std::size_t at = pem.find(inicio);
        if (at != std::string::npos && pem.find("-----END ", at) != std::string::npos) return {};
    }
    const std::string esperado = "nenhum certificado em PEM (-----BEGIN CERTIFICATE-----)";
    if (Trim(pem).empty())
        return pasta ? "a pasta não tem arquivo .pem ou .crt com conteúdo: " + esperado
                     : "o arquivo está vazio: " + esperado;
    // The usual mix-up: the server's key given for its authority.
    if (pem.find("PRIVATE KEY-----") != std::string::npos)
        return "contém uma chave privada, e " + esperado +
               ": informe o certificado da autoridade, não a chave";
    return "não contém " + esperado;
}

// The system's bundle followed by the authorities of File: given as one bundle, libcurl
// trusts both.
std::string Autoridades(CURL* curl, const std::string& arquivo) {
    const std::string proprias = AutoridadesDoArquivo(arquivo);
    std::error_code ec;
    if (const std::string motivo =
            MotivoDoTexto(proprias, std::filesystem::is_directory(arquivo, ec));
        !motivo.empty())
        throw VntException("O arquivo de autoridades " + arquivo + " não serve: " + motivo);
    std::string pem;
    char* sistema = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &sistema) == CURLE_OK && sistema != nullptr)
        LeArquivo(sistema, pem);
    return pem + proprias;
}

// Environment variable as libcurl reads it: unset and empty are the same.
const char* Ambiente(const std::string& nome) {
    const char* valor = std::getenv(nome.c_str());
    return valor != nullptr && *valor != '\0' ? valor : nullptr;
}

bool IPv4DaRede(const std::string& ip, const std::string& rede, unsigned bits) {
    in_addr a{}, r{};
    if (bits > 32 || ::inet_pton(AF_INET, ip.c_str(), &a) != 1 ||
        ::inet_pton(AF_INET, rede.c_str(), &r) != 1)
        return false;
    const std::uint32_t mascara = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
    return (ntohl(a.s_addr) & mascara) == (ntohl(r.s_addr) & mascara);
}

// One entry of no_proxy against a host, as libcurl compares them: a name matches itself and
// its subdomains (a leading or trailing dot ignored); an address matches itself, an IPv4
// address also a network written with /bits.
bool EntradaCobre(std::string entrada, std::string host) {
    in_addr a4{};
    const bool ipv4 = ::inet_pton(AF_INET, host.c_str(), &a4) == 1;
    const bool ipv6 = host.find(':') != std::string::npos;
    if (ipv4 || ipv6) {
        const std::size_t barra = entrada.find('/');
        if (barra == std::string::npos) return SameText(entrada, host);
        return ipv4 && IPv4DaRede(host, entrada.substr(0, barra),
                                  static_cast<unsigned>(std::atoi(entrada.c_str() + barra + 1)));
    }
    if (!host.empty() && host.back() == '.') host.pop_back();
    if (!entrada.empty() && entrada.back() == '.') entrada.pop_back();
    if (!entrada.empty() && entrada.front() == '.') entrada.erase(0, 1);
    if (entrada.empty() || entrada.size() > host.size()) return false;
    if (entrada.size() == host.size()) return SameText(entrada, host);
    const std::size_t sufixo = host.size() - entrada.size();
    return host[sufixo - 1] == '.' && SameText(entrada, host.substr(sufixo));
}

bool SemProxyPara(const std::string& lista, const std::string& host) {
    if (Trim(lista) == "*") return true;
    std::string entrada;
    for (const char c : lista + ",") {
        if (c == ',' || c == ' ' || c == '\t') {
            if (!entrada.empty() && EntradaCobre(entrada, host)) return true;
            entrada.clear();
        } else {
            entrada += c;
        }
    }
    return false;
}

// Whether a failed request through a proxy failed because the proxy gave no answer.
bool ProxyCalado(CURL* c, CURLcode rc, const std::string& url, const THttpResposta& r) {
    if (r.Proxy.empty() || r.CodigoConnect != 0) return false;
    if (rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_COULDNT_CONNECT) return true;
    curl_off_t conectado = 0;
    curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &conectado);
    if (rc == CURLE_OPERATION_TIMEDOUT && conectado == 0) return true;
    // Through a tunnel nothing reaches the platform before the proxy answers CONNECT.
    const bool tunel = LowerAscii(url.substr(0, 8)) == "https://";
    return tunel && (rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_GOT_NOTHING ||
                     rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR);
}

}  // namespace

struct THttpClient::Impl {
    std::unique_ptr<CURL, CurlDeleter> curl;
    THttpLimites limites;
    THttpRede rede;
    std::string autoridades;  // PEM bundle; empty: libcurl's own
};

THttpClient::THttpClient(THttpLimites limites, THttpRede rede) : impl_(std::make_unique<Impl>()) {
    GlobalInit();
    impl_->curl.reset(curl_easy_init());
    if (!impl_->curl) throw VntException("Não foi possível iniciar o cliente HTTP");
    impl_->limites = limites;
    if (!rede.ArquivoCA.empty())
        impl_->autoridades = Autoridades(impl_->curl.get(), rede.ArquivoCA);
    impl_->rede = std::move(rede);
}

THttpClient::~THttpClient() = default;

THttpResposta THttpClient::Get(const std::string& url,
                               const std::vector<std::pair<std::string, std::string>>& headers,
                               const std::function<bool()>& cancelar) {
    CURL* c = impl_->curl.get();
    // Options from an earlier request must not leak into this one; the connection
    // cache survives the reset.
    curl_easy_reset(c);

    std::unique_ptr<curl_slist, SlistDeleter> list;
    for (const auto& [name, value] : headers) {
        curl_slist* grown = curl_slist_append(list.get(), (name + ": " + value).c_str());
        if (grown == nullptr) throw VntException("Sem memória para montar a requisição HTTP");
        list.release();
        list.reset(grown);
    }

    const THttpLimites& l = impl_->limites;
    THttpResposta r;
    Recepcao recepcao{&r.Corpo, l.MaxCorpoBytes};
    bool cancelada = false;
    const std::function<bool()> verifica = [&] {
        cancelada = cancelar && cancelar();
        return cancelada;
    };
    char erro[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, l.ConexaoMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, l.TotalMs);
    // A platform that goes silent (no byte at all for a while) is given up long before the
    // whole request's limit.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, l.SemDadosSeg);
    // A declared length above the limit is refused before any byte of the body.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(l.MaxCorpoBytes));
    // Signals are not safe for time-outs in a process that may have other threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    r.Proxy = RotaProxy(url, impl_->rede).Proxy;
    // A configured proxy (or none) wins over the environment, no_proxy included.
    if (const auto& proxy = impl_->rede.Proxy) {
        curl_easy_setopt(c, CURLOPT_PROXY, proxy->c_str());
        curl_easy_setopt(c, CURLOPT_NOPROXY, "");
    }
    if (!impl_->autoridades.empty()) {
        curl_blob blob{impl_->autoridades.data(), impl_->autoridades.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
        curl_easy_setopt(c, CURLOPT_PROXY_CAINFO_BLOB, &blob);
    }
    curl_easy_setopt(c, CURLOPT_USERAGENT, "SincronizadorSoltra");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &recepcao);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &verifica);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro);

    const CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &r.CodigoConnect);
    if (rc != CURLE_OK) {
        r.ProxySemResposta = !cancelada && ProxyCalado(c, rc, url, r);
        r.CodigoErro = static_cast<int>(rc);
        r.CorpoExcedido = recepcao.excedeu || rc == CURLE_FILESIZE_EXCEEDED;
        r.Cancelada = cancelada;
        r.Erro = curl_easy_strerror(rc);
        if (erro[0] != '\0' && r.Erro != erro) r.Detalhe = erro;
        r.Corpo = std::string();  // give the memory back, not only the length
        return r;
    }
    r.Respondeu = true;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.Status);
    curl_off_t retryAfter = 0;
    if (curl_easy_getinfo(c, CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK && retryAfter > 0)
        r.RetryAfterSeg = retryAfter > 86400 ? 86400 : static_cast<long>(retryAfter);
    return r;
}

bool FalhaTransitoria(const THttpResposta& r) noexcept {
    if (r.Respondeu)
        return r.Status == 429 || r.Status == 502 || r.Status == 503 || r.Status == 504;
    if (r.Cancelada || r.CorpoExcedido) return false;
    switch (r.CodigoErro) {
        case CURLE_COULDNT_CONNECT:     // refused, or no route for now
        case CURLE_OPERATION_TIMEDOUT:  // the connection, the whole request or a stall
        case CURLE_GOT_NOTHING:         // closed before any answer
        case CURLE_SEND_ERROR:          // reset while sending
        case CURLE_RECV_ERROR:          // reset while receiving
            return true;
        default:
            return false;
    }
}

TRotaProxy RotaProxy(const std::string& url, const THttpRede& rede) {
    if (rede.Proxy) return {*rede.Proxy, ""};
    GlobalInit();
    const std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    std::string host = Parte(u.get(), CURLUPART_HOST);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    for (const char* nome : {"no_proxy", "NO_PROXY"}) {
        if (const char* lista = Ambiente(nome)) {
            if (SemProxyPara(lista, host)) return {"", nome};
            break;
        }
    }
    const std::string esquema = LowerAscii(Parte(u.get(), CURLUPART_SCHEME));
    std::vector<std::string> nomes = {esquema + "_proxy"};
    // Never HTTP_PROXY: a CGI program gets the request's Proxy header under that name.
    if (esquema != "http") nomes.push_back(UpperAscii(esquema) + "_PROXY");
    nomes.push_back("all_proxy");
    nomes.push_back("ALL_PROXY");
    for (const std::string& nome : nomes)
        if (const char* proxy = Ambiente(nome)) return {proxy, nome};
    return {};
}

std::string EnderecoSemCredenciais(const std::string& url) {
    GlobalInit();
    const std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    // A proxy may be written without its scheme, as libcurl accepts it.
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME) != CURLUE_OK)
        return url.find('@') == std::string::npos ? url : "(endereço ilegível)";
    if (Parte(u.get(), CURLUPART_USER).empty() && Parte(u.get(), CURLUPART_PASSWORD).empty())
        return url;
    curl_url_set(u.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(u.get(), CURLUPART_PASSWORD, nullptr, 0);
    std::string limpo = Parte(u.get(), CURLUPART_URL);
    // The library adds a path the text did not have.
    if (!limpo.empty() && limpo.back() == '/' && !url.empty() && url.back() != '/') limpo.pop_back();
    return limpo;
}

std::string MotivoSemCertificado(const std::string& arquivo) {
    std::error_code ec;
    return MotivoDoTexto(AutoridadesDoArquivo(arquivo),
                         std::filesystem::is_directory(arquivo, ec));
}

TCertificadoRecusado CertificadoRecusado(const THttpResposta& r) {
    // CURLE_SSL_CACERT is the same code since libcurl 7.62; only the TLS library's words tell
    // an unknown authority from the certificate's other faults.
    if (r.Respondeu || r.CodigoErro != CURLE_PEER_FAILED_VERIFICATION)
        return TCertificadoRecusado::Nao;
    for (const char* semAutoridade : {"unable to get local issuer certificate",
                                      "unable to get issuer certificate", "self-signed certificate",
                                      "self signed certificate"})
        if (r.Detalhe.find(semAutoridade) != std::string::npos)
            return TCertificadoRecusado::SemAutoridade;
    return TCertificadoRecusado::Outro;
}

std::string MotivoUrlInsegura(const std::string& url) {
    GlobalInit();
    const std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return "endereço inválido";
    const std::string scheme = Parte(u.get(), CURLUPART_SCHEME);
    if (SameText(scheme, "https")) return {};
    if (SameText(scheme, "http")) {
        if (HostLocal(Parte(u.get(), CURLUPART_HOST))) return {};
        return "http:// só é aceito para o próprio computador (localhost, 127.0.0.1, ::1); "
               "use https://";
    }
    return "protocolo não aceito, use https://";
}

}  // namespace vnt

#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vnt {

// Outcome of one GET: whether an answer came, its status and its body bytes.
struct THttpResposta {
    bool Respondeu = false;  // false: connection, TLS, time-out, size or cancelled transfer
    long Status = 0;
    std::string Corpo;
    std::string Erro;            // the library's reason when there was no answer
    std::string Detalhe;         // the library's own words on it, may be empty
    int CodigoErro = 0;          // the library's error code when there was no answer
    bool CorpoExcedido = false;  // the body passed MaxCorpoBytes (or memory ran out)
    bool Cancelada = false;      // the cancel check asked to stop
    long RetryAfterSeg = 0;      // the answer's Retry-After in seconds (a date counted from
                                 // now); 0 when absent or unreadable
    std::string Proxy;           // the proxy the request went through; empty: direct
    long CodigoConnect = 0;      // the proxy's answer to CONNECT; 0 when none came
    bool ProxySemResposta = false;  // no answer because the proxy gave none: refused, unknown
                                    // host, or silent before answering
};

// Limits of a request.
struct THttpLimites {
    long ConexaoMs = 20000;  // to connect (TLS included)
    long TotalMs = 180000;   // the whole request
    long SemDadosSeg = 30;   // a transfer with no byte for this long is aborted
    std::size_t MaxCorpoBytes = std::size_t(256) << 20;
};

// How requests leave the machine.
struct THttpRede {
    // Proxy URL ("http://proxy:3128"); empty: always direct; absent: the environment decides,
    // as for every curl-based tool (https_proxy, http_proxy, all_proxy, no_proxy).
    std::optional<std::string> Proxy;
    // PEM file, or folder of .pem/.crt files, of authorities trusted besides the system's.
    std::string ArquivoCA;
};

// The way a request to an address leaves the machine, as libcurl decides it.
struct TRotaProxy {
    std::string Proxy;      // the proxy's address; empty: direct
    std::string Variavel;   // the environment variable that gave Proxy (https_proxy,
                            // HTTPS_PROXY, all_proxy...), or that made it direct (no_proxy);
                            // empty when THttpRede::Proxy decided
};

// The route of a request to Url under Rede: THttpRede::Proxy when present (empty: direct),
// else the environment by libcurl's rules: no_proxy (or NO_PROXY), then <scheme>_proxy, its
// upper-case form except for http, all_proxy, ALL_PROXY; an empty variable counts as unset.
TRotaProxy RotaProxy(const std::string& url, const THttpRede& rede);

// Address without the user and password it may carry, to be shown in messages.
std::string EnderecoSemCredenciais(const std::string& url);

// Why File (a PEM file, or a folder of .pem/.crt files) cannot serve as authorities: empty
// when it holds at least one certificate; otherwise what it holds instead, in Portuguese.
// Throws VntException naming the file when it cannot be read.
std::string MotivoSemCertificado(const std::string& arquivo);

// HTTPS GET client over libcurl; TLS peer and host verification are always on; only http
// and https are spoken. Reuses its connection between requests.
class THttpClient {
public:
    // Throws VntException when libcurl cannot be initialised, or naming the file when an
    // authority file of Rede cannot be read or holds no certificate.
    explicit THttpClient(THttpLimites limites = {}, THttpRede rede = {});
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // Sends GET with the headers in the given order; Cancelar, when given, is asked about once
    // a second during the transfer and aborts it by returning true. Never throws for transport
    // failures.
    THttpResposta Get(const std::string& url,
                      const std::vector<std::pair<std::string, std::string>>& headers,
                      const std::function<bool()>& cancelar = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// True when trying the same request again later may succeed: an answer 429, 502, 503 or 504,
// or no answer because of a time-out, a refused or reset connection, or a connection closed
// without an answer. A cancelled transfer and a body over the limit are not.
bool FalhaTransitoria(const THttpResposta& resposta) noexcept;

// Why the server's certificate was refused, when that is why there was no answer.
enum class TCertificadoRecusado {
    Nao,           // not refused (or not the reason)
    SemAutoridade, // no trusted authority vouches for it
    Outro          // expired, for another host, revoked...: the library's words say which
};
TCertificadoRecusado CertificadoRecusado(const THttpResposta& resposta);

// Why Url must not carry credentials: empty for "https://" to any host and for "http://" to
// a loopback host (localhost, 127.0.0.0/8, ::1); otherwise the reason, in Portuguese.
std::string MotivoUrlInsegura(const std::string& url);

}  // namespace vnt

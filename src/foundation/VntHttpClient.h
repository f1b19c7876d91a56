#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vnt {

// Outcome of one GET: whether an answer came, its status and its body bytes.
struct THttpResposta {
    bool Respondeu = false;  // false: connection, TLS or time-out failure
    long Status = 0;
    std::string Corpo;
    std::string Erro;  // transport error text when there was no answer
};

// Time limits of a request, in milliseconds.
struct THttpTempos {
    long ConexaoMs = 20000;
    long TotalMs = 180000;
};

// HTTPS GET client over libcurl; TLS peer and host verification are always on.
// Reuses its connection between requests.
class THttpClient {
public:
    // Throws VntException when libcurl cannot be initialised.
    explicit THttpClient(THttpTempos tempos = {});
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // Sends GET with the headers in the given order; never throws for transport failures.
    THttpResposta Get(const std::string& url,
                      const std::vector<std::pair<std::string, std::string>>& headers);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vnt

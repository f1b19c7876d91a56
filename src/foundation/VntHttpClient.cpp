#include "foundation/VntHttpClient.h"

#include <curl/curl.h>

#include <mutex>

#include "foundation/VntException.h"

namespace vnt {
namespace {

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

struct THttpClient::Impl {
    std::unique_ptr<CURL, CurlDeleter> curl;
    THttpTempos tempos;
};

THttpClient::THttpClient(THttpTempos tempos) : impl_(std::make_unique<Impl>()) {
    GlobalInit();
    impl_->curl.reset(curl_easy_init());
    if (!impl_->curl) throw VntException("Não foi possível iniciar o cliente HTTP");
    impl_->tempos = tempos;
}

THttpClient::~THttpClient() = default;

THttpResposta THttpClient::Get(const std::string& url,
                               const std::vector<std::pair<std::string, std::string>>& headers) {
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

    THttpResposta r;
    char erro[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, impl_->tempos.ConexaoMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, impl_->tempos.TotalMs);
    // Signals are not safe for time-outs in a process that may have other threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // The program reads no environment: an http_proxy variable must not redirect it.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_USERAGENT, "SincronizadorSoltra");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.Corpo);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro);

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        r.Erro = erro[0] ? erro : curl_easy_strerror(rc);
        r.Corpo.clear();
        return r;
    }
    r.Respondeu = true;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.Status);
    return r;
}

}  // namespace vnt

#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/VntHttpClient.h"

namespace soltra {

// Requests made ahead of the job's thread, a few at a time, each on a client of its own; their
// outcomes are taken in the order they were started. The job's thread writes the log lines and
// the database: here only the platform is asked.
class TBuscasAntecipadas {
public:
    // A line for the log, written on the job's thread.
    using TAviso = std::function<void(const std::string&)>;
    // Makes one request: the client to use, the path, the check that ends its waits and its
    // transfer, and where the lines of its tries go. Called on the worker threads.
    using TBuscador = std::function<vnt::THttpResposta(
        vnt::THttpClient&, const std::string&, const std::function<bool()>&, const TAviso&)>;

    // Up to Simultaneas requests in flight (at least 1), on clients made here with Limites and
    // Rede. Throws as THttpClient's constructor.
    TBuscasAntecipadas(std::size_t simultaneas, const vnt::THttpLimites& limites,
                       const vnt::THttpRede& rede, TBuscador buscador);
    // Cancels what is still in flight and waits for it.
    ~TBuscasAntecipadas();
    TBuscasAntecipadas(const TBuscasAntecipadas&) = delete;
    TBuscasAntecipadas& operator=(const TBuscasAntecipadas&) = delete;

    // How many requests may be in flight.
    std::size_t Simultaneas() const { return clientes_.size(); }
    // Requests started and not yet taken.
    std::size_t Pendentes() const { return pendentes_.size(); }
    // Starts the request of Path; it waits for a client when all are busy.
    void Inicia(const std::string& path);
    // The answer of the oldest request not yet taken, waiting for it; the lines of its tries
    // go to Aviso as they come, on this thread. Throws std::logic_error when none was started.
    vnt::THttpResposta Proxima(const TAviso& aviso);

private:
    vnt::THttpClient& TomaCliente();
    void DevolveCliente(vnt::THttpClient& cliente);

    TBuscador buscador_;
    std::vector<std::unique_ptr<vnt::THttpClient>> clientes_;
    std::vector<vnt::THttpClient*> livres_;
    std::mutex mutex_;
    std::condition_variable liberado_;
    std::atomic<bool> cancelado_{false};
    // The lines of a request's tries, kept for the job's thread.
    struct TAvisos {
        std::mutex Mutex;
        std::vector<std::string> Linhas;
    };
    struct TPendente {
        std::future<vnt::THttpResposta> Resposta;
        std::shared_ptr<TAvisos> Avisos;
    };
    std::deque<TPendente> pendentes_;
};

}  // namespace soltra

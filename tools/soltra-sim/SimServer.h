#pragma once

#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "SimDataset.h"
#include "SimOptions.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace soltra::sim {

// Binding the port or opening the request log failed.
VNT_DECLARE_EXCEPTION(ESimServer, VntException);

// The platform's REST resources over plain HTTP on the loopback address.
class SimServer {
public:
    // Takes the options and the records to serve; opens the request log when asked
    // (throws ESimServer when it cannot).
    SimServer(const SimOptions& options, SimDataset data);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Binds 127.0.0.1 on the configured port (0: any free one); returns the port.
    // Throws ESimServer when the port cannot be bound.
    int Bind();
    // Serves until Stop; returns false when the listener failed.
    bool Run();
    // Ends Run and wakes delayed answers; callable from any thread.
    void Stop();

private:
    void Handle(const httplib::Request& req, httplib::Response& res);
    void LogRequest(const std::string& path);
    // Sleeps up to Ms, less when the server stops meanwhile.
    void Delay(int ms);
    std::string PagedAnswer(const std::vector<std::string>& records, std::size_t page) const;

    SimOptions options_;
    SimDataset data_;
    std::unique_ptr<httplib::Server> server_;
    // The listening socket, from the library's socket-options hook.
    int escuta_ = -1;
    static constexpr int kBacklog = 128;
    std::mutex logMutex_;
    std::FILE* requestLog_ = nullptr;
    // Failures of --fail-times already answered, per request path.
    std::mutex failMutex_;
    std::map<std::string, int> failsAnswered_;
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
};

}  // namespace soltra::sim

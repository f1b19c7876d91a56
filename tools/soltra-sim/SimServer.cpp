#include "SimServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>

namespace soltra::sim {

namespace {

constexpr const char* kBasePath = "/invoice";
constexpr const char* kJson = "application/json";
// A web front's usual keep-alive limits, not the web library's (5 requests, 5 s).
constexpr std::size_t kKeepAliveMaxRequests = 100000;
constexpr time_t kKeepAliveIdleSeconds = 60;
constexpr std::size_t kWorkers = 64;

std::string ErrorBody(const std::string& error, const std::string& detail) {
    return nlohmann::json{{"error", error}, {"detail", detail}}.dump();
}

// Looks up a fault for the path: the exact path first, then the longest "PREFIX*", then "*".
template <typename Map>
const typename Map::mapped_type* FindFault(const Map& faults, const std::string& path) {
    if (auto it = faults.find(path); it != faults.end()) return &it->second;
    const typename Map::mapped_type* best = nullptr;
    std::size_t bestSize = 0;
    for (const auto& [key, value] : faults) {
        if (key.size() < 2 || key.back() != '*') continue;
        const std::size_t n = key.size() - 1;
        if (n > bestSize && path.compare(0, n, key, 0, n) == 0) {
            best = &value;
            bestSize = n;
        }
    }
    if (best != nullptr) return best;
    if (auto it = faults.find("*"); it != faults.end()) return &it->second;
    return nullptr;
}

// Streams Size bytes, blanks then kBigBodyTail, in chunks without a declared length: the
// client learns the size only by reading.
void SetBigBody(httplib::Response& res, std::uint64_t size) {
    res.status = 200;
    res.set_chunked_content_provider(
        "application/json", [size](std::size_t offset, httplib::DataSink& sink) {
            static const std::string blanks(64 * 1024, ' ');
            const std::uint64_t tailStart = size - kBigBodyTail.size();
            if (offset < tailStart) {
                const auto n = static_cast<std::size_t>(
                    std::min<std::uint64_t>(blanks.size(), tailStart - offset));
                return sink.write(blanks.data(), n);
            }
            const bool ok = sink.write(kBigBodyTail.data(), kBigBodyTail.size());
            sink.done();
            return ok;
        });
}

bool ParsePage(const std::string& text, std::size_t& page) {
    if (text.empty() || text.size() > 18) return false;
    page = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        page = page * 10 + static_cast<std::size_t>(c - '0');
    }
    return true;
}

// The first credential header that is missing or wrong, or empty when all are right.
std::string BadCredential(const httplib::Request& req, const SimOptions& o) {
    const std::pair<const char*, const std::string*> expected[] = {
        {"API_KEY", &o.ApiKey}, {"x-api-key", &o.ApiKey}, {"API_SECRET", &o.ApiSecret}};
    if (!req.has_header("Accept") || req.get_header_value("Accept") != kJson) return "Accept";
    for (const auto& [name, value] : expected)
        if (!req.has_header(name) || req.get_header_value(name) != *value) return name;
    return "";
}

}  // namespace

SimServer::SimServer(const SimOptions& options, SimDataset data)
    : options_(options), data_(std::move(data)) {
    if (options_.TlsCert.empty()) {
        server_ = std::make_unique<httplib::Server>();
    } else {
        auto tls =
            std::make_unique<httplib::SSLServer>(options_.TlsCert.c_str(), options_.TlsKey.c_str());
        if (!tls->is_valid())
            throw ESimServer("cannot serve HTTPS with " + options_.TlsCert + " and " +
                             options_.TlsKey);
        server_ = std::move(tls);
    }
    if (!options_.RequestLog.empty()) {
        requestLog_ = std::fopen(options_.RequestLog.c_str(), "a");
        if (requestLog_ == nullptr)
            throw ESimServer("cannot open request log " + options_.RequestLog + ": " +
                             std::strerror(errno));
    }
    // Connections stay open as a real platform keeps them: a run reuses one connection for
    // its thousands of requests, and the pauses while it writes a page can last seconds.
    server_->set_keep_alive_max_count(kKeepAliveMaxRequests);
    server_->set_keep_alive_timeout(kKeepAliveIdleSeconds);
    // A platform answers at once: with Nagle on, every other small answer on a kept-alive
    // connection waits for the client's delayed acknowledgement (about 40 ms on loopback).
    server_->set_tcp_nodelay(true);
    // The packaged library listens with a backlog of 5, fixed when it was compiled: a run opens
    // several connections at once, and the sixth would wait a second for the client to send
    // its connection request again. The listening socket is kept to listen again with more.
    server_->set_socket_options([this](socket_t sock) {
        httplib::default_socket_options(sock);
        escuta_ = sock;
    });
    // A kept-alive connection holds a worker for as long as it stays open: a run asks a few
    // requests at a time, and tests run several programs against one simulator.
    server_->new_task_queue = [] {
        return std::make_unique<httplib::ThreadPool>(kWorkers).release();
    };
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        Handle(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
}

SimServer::~SimServer() {
    Stop();
    server_.reset();
    if (requestLog_ != nullptr) std::fclose(requestLog_);
}

int SimServer::Bind() {
    const char* host = "127.0.0.1";
    int port = options_.Port;
    if (port == 0) {
        port = server_->bind_to_any_port(host);
        if (port <= 0) throw ESimServer("cannot bind 127.0.0.1 on any port");
    } else if (!server_->bind_to_port(host, port)) {
        throw ESimServer("cannot bind 127.0.0.1:" + std::to_string(port));
    }
    // Listening again on a listening socket only changes its backlog.
    if (escuta_ >= 0 && ::listen(escuta_, kBacklog) != 0)
        throw ESimServer(std::string("cannot listen with a backlog of ") +
                         std::to_string(kBacklog) + ": " + std::strerror(errno));
    return port;
}

bool SimServer::Run() {
    return server_->listen_after_bind();
}

void SimServer::Stop() {
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
    if (server_) server_->stop();
}

void SimServer::LogRequest(const std::string& path) {
    if (requestLog_ == nullptr) return;
    std::lock_guard lock(logMutex_);
    std::fputs(path.c_str(), requestLog_);
    std::fputc('\n', requestLog_);
    std::fflush(requestLog_);
}

void SimServer::Delay(int ms) {
    std::unique_lock lock(stopMutex_);
    stopSignal_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

std::string SimServer::PagedAnswer(const std::vector<std::string>& records,
                                   std::size_t page) const {
    const std::size_t size = static_cast<std::size_t>(options_.PageSize);
    const std::size_t totalPages = (records.size() + size - 1) / size;
    std::string body = "{\"total_pages\":" + std::to_string(totalPages) + ",\"registers\":[";
    if (page < totalPages) {
        const std::size_t first = page * size;
        const std::size_t last = std::min(records.size(), first + size);
        for (std::size_t i = first; i < last; ++i) {
            if (i > first) body += ',';
            body += records[i];
        }
    }
    body += "]}";
    return body;
}

void SimServer::Handle(const httplib::Request& req, httplib::Response& res) {
    // Faults and the log speak of the target after the base, as the client wrote it.
    const std::string base = kBasePath;
    const bool underBase = req.target.compare(0, base.size(), base) == 0 &&
                           (req.target.size() == base.size() || req.target[base.size()] == '/' ||
                            req.target[base.size()] == '?');
    const std::string path = underBase ? req.target.substr(base.size()) : req.target;
    LogRequest(path);

    if (const int* ms = FindFault(options_.Faults.DelayMsByPath, path)) Delay(*ms);

    if (const std::string bad = BadCredential(req, options_); !bad.empty()) {
        res.status = 401;
        res.set_content(ErrorBody("unauthorized", "missing or wrong header " + bad), kJson);
        return;
    }

    if (const SimFailTimes* fail = FindFault(options_.Faults.FailTimesByPath, path)) {
        bool failNow = false;
        {
            std::lock_guard lock(failMutex_);
            int& answered = failsAnswered_[path];
            if (answered < fail->Times) {
                ++answered;
                failNow = true;
            }
        }
        if (failNow) {
            res.status = fail->Status;
            if (fail->RetryAfter >= 0)
                res.set_header("Retry-After", std::to_string(fail->RetryAfter));
            res.set_content(ErrorBody("injected", "status " + std::to_string(fail->Status)), kJson);
            return;
        }
    }

    const int* status = FindFault(options_.Faults.StatusByPath, path);
    const std::string* body = FindFault(options_.Faults.BodyByPath, path);
    if (status != nullptr || body != nullptr) {
        res.status = status != nullptr ? *status : 200;
        res.set_content(
            body != nullptr ? *body : ErrorBody("injected", "status " + std::to_string(*status)),
            kJson);
        return;
    }
    if (const std::uint64_t* size = FindFault(options_.Faults.BigBodyByPath, path)) {
        SetBigBody(res, *size);
        return;
    }

    if (req.method != "GET") {
        res.status = 404;
        res.set_content(ErrorBody("not found", req.method + " " + req.path), kJson);
        return;
    }
    const std::string resource = underBase ? req.path.substr(base.size()) : std::string();
    if (resource == "/companies" || resource == "/invoice_bill") {
        std::size_t page = 0;
        if (!ParsePage(req.get_param_value("page_number"), page)) {
            res.status = 400;
            res.set_content(ErrorBody("bad request", "page_number must be a decimal number"),
                            kJson);
            return;
        }
        res.set_content(PagedAnswer(resource == "/companies" ? data_.Companies : data_.Bills, page),
                        kJson);
        return;
    }
    if (resource == "/invoice_share_rule") {
        if (!req.has_param("company_id")) {
            res.status = 400;
            res.set_content(ErrorBody("bad request", "company_id is required"), kJson);
            return;
        }
        const auto it = data_.ShareRuleAnswers.find(req.get_param_value("company_id"));
        res.set_content(it != data_.ShareRuleAnswers.end() ? it->second : "{\"registers\":[]}",
                        kJson);
        return;
    }
    res.status = 404;
    res.set_content(ErrorBody("not found", req.path), kJson);
}

}  // namespace soltra::sim

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/database/VntFirebird.h"

namespace vnt {

// Kernel id of the calling thread.
std::int32_t CurrentThreadId();
// True on the process's main thread.
bool IsMainThread();

// Hands out one connection per thread: the main connection on the main thread, a clone of it
// (created on first use, counted) on any other thread.
class TThreadConnectionPool {
public:
    // The pool over MainConnection, which it never closes or frees.
    explicit TThreadConnectionPool(TVntConnection& mainConnection);
    // Closes and frees the connections of every entry; the main connection is not touched.
    ~TThreadConnectionPool();
    TThreadConnectionPool(const TThreadConnectionPool&) = delete;
    TThreadConnectionPool& operator=(const TThreadConnectionPool&) = delete;

    // The calling thread's connection: the main connection on the main thread (not counted);
    // otherwise the thread's entry with its count increased, or a new clone of the main
    // connection with count 1. Returns nullptr when the clone cannot be opened. Never throws
    // a database error.
    TVntConnection* Acquire();

    // Gives back a connection: the main connection and unknown connections are ignored; the
    // owning thread's release decreases the count and closes and frees the connection at 0;
    // a release from another thread changes nothing and is logged as a warning on the logger
    // "TThreadConnectionPool".
    void Release(TVntConnection* connection);

    TVntConnection& MainConnection() const { return mainConnection_; }
    // Number of thread entries.
    std::size_t EntryCount() const;
    // Reference count of the entry holding Connection; 0 when no entry holds it.
    int RefCount(const TVntConnection* connection) const;

    // Called with each new thread connection (nothing by default).
    std::function<void(TVntConnection&)> OnNewConnection;

private:
    struct TConnectionThreadInfo {
        std::int32_t RefCount = 1;
        std::int32_t ThreadId = 0;
        std::unique_ptr<TVntConnection> Connection;
    };

    TVntConnection& mainConnection_;
    std::vector<std::unique_ptr<TConnectionThreadInfo>> entries_;
    mutable std::mutex lock_;
};

// The process's pool: created by the start-up context after the main connection, reset before
// the main connection goes.
extern std::unique_ptr<TThreadConnectionPool> ConnectionPool;

// The calling thread's connection from ConnectionPool. Throws EDatabaseError when there is no
// pool or no connection could be opened.
TVntConnection& AcquireConnection();

// Gives a connection from AcquireConnection back to ConnectionPool (nothing without a pool).
void ReleaseConnection(TVntConnection* connection);

// A connection used for a while: the given one as it is, or the calling thread's connection
// from the pool, given back when this goes.
class TBorrowedConnection {
public:
    // Throws EDatabaseError (as AcquireConnection) when Given is nullptr and the pool has no
    // connection to lend.
    explicit TBorrowedConnection(TVntConnection* given = nullptr)
        : connection_(given != nullptr ? given : &AcquireConnection()),
          fromPool_(given == nullptr) {}
    ~TBorrowedConnection() {
        if (fromPool_) ReleaseConnection(connection_);
    }
    TBorrowedConnection(const TBorrowedConnection&) = delete;
    TBorrowedConnection& operator=(const TBorrowedConnection&) = delete;

    TVntConnection& operator*() const { return *connection_; }
    TVntConnection* operator->() const { return connection_; }
    TVntConnection* Get() const { return connection_; }

private:
    TVntConnection* connection_;
    bool fromPool_;
};

}  // namespace vnt

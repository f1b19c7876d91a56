/*
 * Hands each thread one database connection and counts how often that thread has taken it. Callers
 * go through AcquireConnection, which checks the global ConnectionPool and turns a failed Acquire
 * into an EDatabaseError. Each Acquire off the main thread must be matched by a ReleaseConnection
 * on the same thread; the last one frees the thread's clone. The entry list is shared by all
 * threads and guarded by lock_, while the main connection is never listed or counted.
 */
#include "foundation/database/VntConnectionPool.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

#include "foundation/VntLogging.h"

namespace vnt {

std::unique_ptr<TThreadConnectionPool> ConnectionPool;

std::int32_t CurrentThreadId() {
    // The kernel id rather than a library thread handle, so IsMainThread can compare it with
    // getpid.
    return static_cast<std::int32_t>(::syscall(SYS_gettid));
}

bool IsMainThread() {
    // On Linux the main thread's kernel id equals the process id, and every other thread's id
    // differs.
    return CurrentThreadId() == static_cast<std::int32_t>(::getpid());
}

TThreadConnectionPool::TThreadConnectionPool(TVntConnection& mainConnection)
    : mainConnection_(mainConnection) {}

TThreadConnectionPool::~TThreadConnectionPool() = default;

TVntConnection* TThreadConnectionPool::Acquire() {
    // Returned before the lock is taken and without a count, so Release must recognise and ignore
    // it.
    if (IsMainThread()) return &mainConnection_;
    const std::int32_t thread = CurrentThreadId();
    std::lock_guard guard(lock_);
    // A linear search over one entry per thread holding a clone; a second Acquire on thread 4711
    // raises its count from 1 to 2.
    for (auto& entry : entries_) {
        if (entry->ThreadId == thread) {
            ++entry->RefCount;
            return entry->Connection.get();
        }
    }
    try {
        auto entry = std::make_unique<TConnectionThreadInfo>();
        entry->ThreadId = thread;
        entry->Connection = CloneConnection(mainConnection_);
        TVntConnection* connection = entry->Connection.get();
        // Notified before the entry is listed: a failing notification leaves no entry behind.
        if (OnNewConnection) OnNewConnection(*connection);
        entries_.push_back(std::move(entry));
        // Only a newly cloned connection is made the thread's current one; later Acquires return
        // the entry without touching it.
        SetCurrentConnection(connection);
        return connection;
    } catch (...) {
        // A thread without a connection fails at its first statement instead.
        return nullptr;
    }
}

void TThreadConnectionPool::Release(TVntConnection* connection) {
    if (connection == nullptr || connection == &mainConnection_) return;
    const std::int32_t thread = CurrentThreadId();
    bool blocked = false;
    std::int32_t owner = 0;
    std::int32_t count = 0;
    std::unique_ptr<TConnectionThreadInfo> removed;  // freed after the lock is left
    {
        std::lock_guard guard(lock_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if ((*it)->Connection.get() != connection) continue;
            // A release from another thread leaves the count alone; the details are kept so the
            // warning can be logged after the lock is left.
            if ((*it)->ThreadId != thread) {
                blocked = true;
                owner = (*it)->ThreadId;
                count = (*it)->RefCount;
            } else if (--(*it)->RefCount <= 0) {
                removed = std::move(*it);
                entries_.erase(it);
                // Cleared only when it is the connection being freed, so the thread keeps no
                // pointer to it.
                if (CurrentConnection() == connection) SetCurrentConnection(nullptr);
            }
            break;
        }
    }
    if (blocked) {
        char message[512];
        // The message is cut to fit the 512-byte buffer.
        std::snprintf(message, sizeof message,
                      "TThreadConnectionPool.%s bloqueado: thread %d tentou liberar conexao "
                      "pertencente a thread %d (RefCount atual=%d). Operacao ignorada para evitar "
                      "fechar/liberar uma conexao em uso por outra thread.",
                      "Dispose", thread, owner, count);
        TLogManager::GetLogger("TThreadConnectionPool").Warn(message);
    }
}

std::size_t TThreadConnectionPool::EntryCount() const {
    std::lock_guard guard(lock_);
    return entries_.size();
}

int TThreadConnectionPool::RefCount(const TVntConnection* connection) const {
    std::lock_guard guard(lock_);
    for (const auto& entry : entries_)
        if (entry->Connection.get() == connection) return entry->RefCount;
    return 0;
}

TVntConnection& AcquireConnection() {
    if (!ConnectionPool) throw EDatabaseError("Pool de conexões não iniciado");
    TVntConnection* connection = ConnectionPool->Acquire();
    // Acquire reports a failed clone only as nullptr; here it becomes an error that names the
    // thread.
    if (connection == nullptr)
        throw EDatabaseError(
            "Não foi possível abrir uma conexão com o banco de dados para a thread " +
            std::to_string(CurrentThreadId()));
    return *connection;
}

void ReleaseConnection(TVntConnection* connection) {
    if (ConnectionPool) ConnectionPool->Release(connection);
}

}  // namespace vnt

#pragma once

#include <string>
#include <thread>

namespace vnt {

// Requests to stop the run: SIGTERM, SIGINT and SIGHUP. No handler runs for them: they are
// blocked in every thread and taken by one watching thread, so no system call of a library
// (the database client's threads above all) is ever interrupted by them; the program looks
// at the recorded signal between records and ends in order.
class TStopSignalWatcher {
public:
    // Blocks the three signals in the calling thread and starts the watching thread. Create it
    // first thing in main, before any other thread: threads inherit the blocked set.
    // Never throws: without a thread the signals keep their default action.
    TStopSignalWatcher();
    // Stops the watching thread; the signals stay blocked (one coming later is dropped with
    // the process). Never throws.
    ~TStopSignalWatcher();
    TStopSignalWatcher(const TStopSignalWatcher&) = delete;
    TStopSignalWatcher& operator=(const TStopSignalWatcher&) = delete;

private:
    std::thread thread_;
};

// The first stop signal received, 0 when none.
int StopSignal() noexcept;

// "SIGTERM", "SIGINT", "SIGHUP", or "sinal N" for any other.
std::string SignalName(int signal);

}  // namespace vnt

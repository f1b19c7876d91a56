// soltra-sim: serves the Soltra platform's REST resources from generated or file data,
// with injectable faults, for the tests and the demo. See --help.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include "SimDataset.h"
#include "SimOptions.h"
#include "SimServer.h"

using namespace soltra::sim;

int main(int argc, char** argv) {
    try {
        const SimOptions options = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.Help) {
            std::fputs(SimHelpText().c_str(), stdout);
            return 0;
        }
        SimDataset data =
            options.DataDir.empty() ? GenerateDataset(options.Gen) : LoadDataset(options.DataDir);

        // Block the stop signals before any thread exists, so that only the waiter below
        // receives them; a client hanging up must not kill us through SIGPIPE.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGTERM);
        sigaddset(&stopSignals, SIGINT);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
        signal(SIGPIPE, SIG_IGN);

        SimServer server(options, std::move(data));
        const int port = server.Bind();
        std::printf("listening on 127.0.0.1:%d\n", port);
        std::fflush(stdout);

        std::atomic<bool> signalled{false};
        std::mutex endMutex;
        std::condition_variable endSignal;
        bool runEnded = false;
        std::thread waiter([&] {
            int sig = 0;
            sigwait(&stopSignals, &sig);
            signalled = true;
            server.Stop();
            // Kept-alive idle connections hold the listener until their idle time-out, which
            // is long on purpose: a stop does not wait for them.
            std::unique_lock lock(endMutex);
            if (!endSignal.wait_for(lock, std::chrono::milliseconds(500),
                                    [&] { return runEnded; })) {
                std::fflush(nullptr);
                std::_Exit(0);
            }
        });
        const bool ok = server.Run();
        {
            std::lock_guard lock(endMutex);
            runEnded = true;
        }
        endSignal.notify_all();
        // The listener may end without a signal (a socket error): wake the waiter ourselves.
        if (!signalled) pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
        if (!ok && !signalled) {
            std::cerr << "soltra-sim: the listener stopped unexpectedly\n";
            return 1;
        }
        return 0;
    } catch (const vnt::VntException& e) {
        std::cerr << "soltra-sim: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "soltra-sim: " << e.what() << "\n";
        return 1;
    }
}

#include <string>
#include <vector>

#include "foundation/VntStopSignals.h"
#include "sync/SincronizadorSoltra.h"

int main(int argc, char** argv) {
    // Before any other thread: they all inherit the blocked stop signals.
    vnt::TStopSignalWatcher sinais;
    return soltra::ExecutaLinhaComando(std::vector<std::string>(argv + 1, argv + argc));
}

#include "foundation/VntStopSignals.h"
#include "sync/SincronizadorSoltra.h"

int main() {
    // Before any other thread: they all inherit the blocked stop signals.
    vnt::TStopSignalWatcher sinais;
    return soltra::ExecutaPrograma();
}

#include "sync/SincronizadorSoltra.h"
int main() {
    return soltra::ExecutaPrograma();
}

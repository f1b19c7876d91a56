// The job's per-run maps: MapaEmpresas filled with one Define per stored unit, and the
// lookup of a unit's cost centres in MapaRateio once per bill. The time per entry must stay
// the same from 500 to 16,000 units (see "per entry" in the output); "bytes per entry" is the
// heap an entry keeps.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "sync/UMapasDaExecucao.h"

namespace {

std::vector<std::string> NumerosUc(int quantidade) {
    std::vector<std::string> ucs;
    ucs.reserve(quantidade);
    for (int i = 0; i < quantidade; ++i) ucs.push_back("UC" + std::to_string(10000000 + i * 7));
    return ucs;
}

void PorEntrada(benchmark::State& state, std::size_t entradas) {
    state.counters["per entry"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(entradas),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// From a small platform to a large one.
void Unidades(benchmark::internal::Benchmark* b) {
    for (const int unidades : {500, 2000, 8000, 16000}) b->Arg(unidades);
    b->Unit(benchmark::kMillisecond);
}

// Company ids as the platform sends them, read as text: numbers of a few digits.
void BM_MapaEmpresasDefine(benchmark::State& state) {
    const std::vector<std::string> ucs = NumerosUc(static_cast<int>(state.range(0)));
    double bytes = 0;
    for (auto _ : state) {
        const std::size_t antes = mallinfo2().uordblks;
        soltra::TMapaEmpresas mapa;
        for (std::size_t i = 0; i < ucs.size(); ++i) mapa.Define(ucs[i], std::to_string(i));
        bytes = static_cast<double>(mallinfo2().uordblks - antes);
        benchmark::DoNotOptimize(mapa.Count());
    }
    PorEntrada(state, ucs.size());
    state.counters["bytes per entry"] = bytes / static_cast<double>(ucs.size());
}
BENCHMARK(BM_MapaEmpresasDefine)->Apply(Unidades);

// One rule per unit and a second one for a unit in ten, then one lookup per unit as the
// receivable import does per bill.
void BM_MapaRateioCentros(benchmark::State& state) {
    const std::vector<std::string> ucs = NumerosUc(static_cast<int>(state.range(0)));
    const std::size_t antes = mallinfo2().uordblks;
    soltra::TMapaRateio mapa;
    for (std::size_t i = 0; i < ucs.size(); ++i) {
        mapa.Adiciona(ucs[i], static_cast<std::int32_t>(i % 50));
        if (i % 10 == 0) mapa.Adiciona(ucs[i], static_cast<std::int32_t>((i + 1) % 50));
    }
    const double bytes = static_cast<double>(mallinfo2().uordblks - antes);
    std::size_t total = 0;
    for (auto _ : state)
        for (const std::string& uc : ucs) total += mapa.Centros(uc).size();
    benchmark::DoNotOptimize(total);
    PorEntrada(state, ucs.size());
    state.counters["bytes per entry"] = bytes / static_cast<double>(ucs.size());
}
BENCHMARK(BM_MapaRateioCentros)->Apply(Unidades);

}  // namespace

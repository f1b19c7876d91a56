// The job's per-run maps: MapaEmpresas filled with one SetValue per stored unit, and the
// lookup of a unit's cost centre in MapaRateio once per bill. The time per entry must stay
// the same from 500 to 16,000 units (see "per entry" in the output), and so must the heap
// an entry keeps ("bytes per entry").
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "foundation/VntNameValueList.h"

namespace {

std::vector<std::string> NumerosUc(int quantidade) {
    std::vector<std::string> ucs;
    ucs.reserve(quantidade);
    for (int i = 0; i < quantidade; ++i) ucs.push_back("UC" + std::to_string(10000000 + i * 7));
    return ucs;
}

void BM_MapaEmpresasSetValue(benchmark::State& state) {
    const std::vector<std::string> ucs = NumerosUc(static_cast<int>(state.range(0)));
    double bytes = 0;
    for (auto _ : state) {
        const std::size_t antes = mallinfo2().uordblks;
        vnt::TNameValueList mapa;
        for (std::size_t i = 0; i < ucs.size(); ++i) mapa.SetValue(ucs[i], std::to_string(i));
        bytes = static_cast<double>(mallinfo2().uordblks - antes);
        benchmark::DoNotOptimize(mapa.Count());
    }
    state.counters["per entry"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(ucs.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes per entry"] = bytes / static_cast<double>(ucs.size());
}
BENCHMARK(BM_MapaEmpresasSetValue)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(8000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond);

// Two rules per unit, then one count per unit as the receivable import does per bill.
void BM_MapaRateioContagem(benchmark::State& state) {
    const std::vector<std::string> ucs = NumerosUc(static_cast<int>(state.range(0)));
    vnt::TNameValueList mapa;
    for (std::size_t i = 0; i < ucs.size(); ++i) {
        mapa.Add(ucs[i], std::to_string(i % 50));
        if (i % 10 == 0) mapa.Add(ucs[i], std::to_string((i + 1) % 50));
    }
    std::size_t total = 0;
    for (auto _ : state)
        for (const std::string& uc : ucs) total += mapa.CountOfExactName(uc);
    benchmark::DoNotOptimize(total);
    state.counters["per entry"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(ucs.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MapaRateioContagem)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(8000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

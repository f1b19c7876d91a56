// Decoding of one large platform page: UTF-8 limited to Windows-1252, parse, and a read
// of every field of every record with the program's reading conventions.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/VntJson.h"
#include "foundation/VntStrUtils.h"

namespace {

// Builds one page of `registros` bills that share every field, including a nested settlement
// object and a company name with accented letters and an apostrophe. The name gives LimitToWin1252
// non-ASCII text to convert. total_pages is always 40.
std::string PaginaDeContas(int registros) {
    std::string s = R"({"total_pages": 40, "registers": [)";
    for (int i = 0; i < registros; ++i) {
        // A comma goes before every record but the first, so 0 records still give a valid page
        // with an empty "registers" array.
        if (i) s += ',';
        s +=
            R"({"id": )" + std::to_string(900000 + i) + R"(, "uc_number": "UC-)" +
            std::to_string(i) +
            R"(", "invoice_cpf": "123.456.789-09", "invoice_cnpj": "", "cancelled": -1,)"
            R"( "invoice_emission_date": "2025-03-10T14:05:09.000-03:00",)"
            R"( "invoice_due_date": "2025-04-10 00:00:00", "invoice_generation_status": 1,)"
            R"( "value": 1234.56, "invoice_status": 0, "subsidiary_name": "Padaria São João D'Ávila",)"
            R"( "invoice_json_response": {"dadosLiquidacao": {"data": "2025-04-09T10:00:00",)"
            R"( "valor": 1234.56, "juros": 1.5, "multa": 2.25}}})";
    }
    return s + "]}";
}

// Each timed iteration runs the limit, the parse and the reads of every field; building the page
// is done once, outside the loop. The argument is the number of records.
void BM_DecodificaPagina(benchmark::State& state) {
    const std::string corpo = PaginaDeContas(static_cast<int>(state.range(0)));
    double soma = 0;
    for (auto _ : state) {
        const auto doc = vnt::ParseJson(vnt::LimitToWin1252(corpo));
        const vnt::TJsonObject raiz = doc->Raiz();
        const vnt::TJsonArray regs = raiz.AsArray("registers");
        soma += raiz.AsInteger("total_pages");
        for (std::size_t i = 0; i < regs.Count(); ++i) {
            const vnt::TJsonObject r = regs.Objeto(i);
            // Each value read is folded into soma, and soma goes to DoNotOptimize, so the reads
            // cannot be dropped as unused.
            soma += r.AsText("id").size() + r.AsText("uc_number").size() +
                    r.AsText("invoice_cpf").size() + r.AsText("invoice_cnpj").size() +
                    r.AsInteger("cancelled") + r.AsText("invoice_emission_date").size() +
                    r.AsText("invoice_due_date").size() + r.AsInteger("invoice_generation_status") +
                    r.AsNumber("value") + r.AsInteger("invoice_status") +
                    r.AsText("subsidiary_name").size();
            const vnt::TJsonObject pg =
                r.AsObject("invoice_json_response").AsObject("dadosLiquidacao");
            soma += pg.AsText("data").size() + pg.AsNumber("valor") + pg.AsNumber("juros") +
                    pg.AsNumber("multa");
        }
    }
    benchmark::DoNotOptimize(soma);
    // Throughput is counted on the UTF-8 page as built, not on the limited text that is parsed.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(corpo.size()));
}
BENCHMARK(BM_DecodificaPagina)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

// Times the limit alone on the 5000-record page, so its share of BM_DecodificaPagina can be told
// apart from the parse.
void BM_LimitaAoWin1252(benchmark::State& state) {
    const std::string corpo = PaginaDeContas(5000);
    for (auto _ : state) benchmark::DoNotOptimize(vnt::LimitToWin1252(corpo));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(corpo.size()));
}
BENCHMARK(BM_LimitaAoWin1252)->Unit(benchmark::kMillisecond);

}  // namespace

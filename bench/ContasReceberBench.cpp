// The receivable phase against a database created from db/: accounts stored per second by a
// first run (every bill new) and by a rerun (every bill known and unchanged), and settlements
// stored per second when the stored bills come back paid. The platform is left out: the bills
// of one run are handed to the job as the page loop would hand them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "foundation/VntJson.h"
#include "foundation/database/VntConnectionPool.h"
#include "foundation/database/VntFirebird.h"
#include "foundation/database/VntQuery.h"
#include "sync/UContexto.h"
#include "sync/UProcessamento.h"

namespace {

namespace fs = std::filesystem;

constexpr int kContasPorUnidade = 12;

// A copy of the template database in a folder of its own, with the context of a run on it;
// Units clients (uc_number "UC<n>") mapped in turn to two plant cost centres.
class TBancoDaFase {
public:
    TBancoDaFase(int unidades, bool escritaForcada)
        : unidades_(unidades),
          pasta_(fs::temp_directory_path() /
                 ("soltra-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++serie_))) {
        fs::create_directories(pasta_);
        const fs::path banco = pasta_ / "norta.fdb";
        fs::copy_file(NORTA_TEMPLATE_DB, banco);
        if (escritaForcada) {
            const std::string gfix = "gfix -write sync " + banco.string() + " >/dev/null 2>&1";
            if (std::system(gfix.c_str()) != 0) throw std::runtime_error("gfix failed");
        }
        std::ofstream(pasta_ / "norta.ini") << "[Dados]\r\nDataBase=" << banco.string() << "\r\n";
        if (!soltra::IniciaContexto((pasta_ / "norta.ini").string()))
            throw std::runtime_error("context not started");
        {
            const vnt::TBorrowedConnection conexao;
            vnt::TTransactionScope transacao(*conexao);
            vnt::ExecSQL(
                "INSERT INTO TCCUCENTROCUSTO (EMPRESA, IDCENTROCUSTO, TIPO, DESCRICAO, ATIVO) "
                "VALUES (1, 100, 0, 'USINA A', 'S')");
            vnt::ExecSQL(
                "INSERT INTO TCCUCENTROCUSTO (EMPRESA, IDCENTROCUSTO, TIPO, DESCRICAO, ATIVO) "
                "VALUES (1, 101, 0, 'USINA B', 'S')");
            for (int i = 0; i < unidades; ++i)
                vnt::ExecSQLFmt(
                    "INSERT INTO TGerPessoa (IdPessoa, Pessoa, Nome, Fantasia, Matricula, Ativo, "
                    "Cliente) VALUES (%d, 'F', 'CLIENTE %d', 'CLIENTE %d', 'UC%d', 'S', 'S')",
                    i + 2, i, i, i);
        }
        soltra::TConfiguracaoPlataforma config;
        job_ = std::make_unique<soltra::TProcessamento>(config);
        for (int i = 0; i < unidades; ++i)
            job_->MapaRateio.Adiciona("UC" + std::to_string(i), i % 2 == 0 ? 100 : 101);
        std::string contas = R"({"registers": [)";
        for (int mes = 0; mes < kContasPorUnidade; ++mes) {
            for (int i = 0; i < unidades; ++i) {
                if (contas.back() != '[') contas += ',';
                const int id = 700000 + mes * unidades + i;
                contas += R"({"id": )" + std::to_string(id) + R"(, "uc_number": "UC)" +
                          std::to_string(i) +
                          R"(", "cancelled": -1, "invoice_generation_status": 1,)"
                          R"( "invoice_emission_date": "2025-03-10T14:05:09.000-03:00",)"
                          R"( "invoice_due_date": "2025-04-10 00:00:00", "value": )" +
                          std::to_string(100 + i % 900) + R"(.25, "invoice_status": 1})";
            }
        }
        documento_ = vnt::ParseJson(contas + "]}");
        // The same bills paid, half before the change of financial account, half after.
        std::string pagas = R"({"registers": [)";
        const vnt::TJsonArray lista = documento_->Raiz().AsArray("registers");
        for (std::size_t i = 0; i < lista.Count(); ++i) {
            const vnt::TJsonObject conta = lista.Objeto(i);
            if (pagas.back() != '[') pagas += ',';
            pagas += R"({"id": )" + conta.AsText("id") + R"(, "uc_number": ")" +
                     conta.AsText("uc_number") +
                     R"(", "cancelled": -1, "invoice_generation_status": 1,)"
                     R"( "invoice_emission_date": "2025-03-10T14:05:09.000-03:00",)"
                     R"( "invoice_due_date": "2025-04-10 00:00:00", "value": )" +
                     conta.AsText("value") +
                     R"(, "invoice_status": 0, "invoice_json_response": {"dadosLiquidacao":)"
                     R"( {"data": ")" +
                     (i % 2 == 0 ? "2025-04-12T10:00:00" : "2025-05-12T10:00:00") +
                     R"(", "valor": )" + conta.AsText("value") + R"(, "juros": 0, "multa": 0}}})";
        }
        pagas_ = vnt::ParseJson(pagas + "]}");
    }
    ~TBancoDaFase() {
        job_.reset();
        documento_.reset();
        soltra::EncerraContexto();
        std::error_code ignorado;
        fs::remove_all(pasta_, ignorado);
    }

    // One run of the phase's record handler over every bill (paid: the same bills reported
    // paid); the bills handled.
    int Executa(bool pagas = false) {
        const vnt::TJsonArray contas = (pagas ? pagas_ : documento_)->Raiz().AsArray("registers");
        for (std::size_t i = 0; i < contas.Count(); ++i) job_->GravaContaReceber(contas.Objeto(i));
        return static_cast<int>(contas.Count());
    }

    // The floor: the rows a first run stores (header, instalment, apportionment row), written
    // as ready statements in one transaction per account, without lookups.
    int Replay() {
        const vnt::TJsonArray contas = documento_->Raiz().AsArray("registers");
        const vnt::TBorrowedConnection conexao;
        for (std::size_t i = 0; i < contas.Count(); ++i) {
            const vnt::TJsonObject conta = contas.Objeto(i);
            const int n = static_cast<int>(i) + 1;
            const std::string valor = conta.AsText("value");
            const std::string uc = conta.AsText("uc_number");
            vnt::TTransactionScope transacao(*conexao);
            vnt::ExecSQLFmt(
                "INSERT INTO TRecDocumento (EMPRESA, IDDOCUMENTO, USUARIO, IDCLIENTE, IDORIGEM, "
                "ORIGEM, IDFILIAL, IDTIPO, DOCUMENTO, COMPLEMENTO, EMISSAO, VALOR, VALOR_ENTRADA, "
                "QTDEPARCELA, VALIDO) VALUES (1, %d, 'SUPERVISOR', %d, 1, 'EXT', 1, 1, '%s', "
                "'%s', '10.03.2025 14:05:09', %s, 0, 1, 'S')",
                n, 2 + static_cast<int>(i % unidades_), conta.AsText("id"), uc, valor);
            vnt::ExecSQLFmt(
                "UPDATE OR INSERT INTO TRecParcela (EMPRESA, IDPARCELA, IDTIPODOCUMENTO, "
                "IDDOCUMENTO, IDCLIENTE, PARCELA, VENCIMENTO, VALOR, VALORBAIXADO, IDPORTADOR, "
                "IMPRESSO) VALUES (1, %d, 1, %d, %d, 1, '10.04.2025', %s, 0, 1, 'N')",
                n, n, 2 + static_cast<int>(i % unidades_), valor);
            vnt::ExecSQLFmt(
                "INSERT INTO TCCUMOVIMENTO (EMPRESA, IDUSUARIO, IDMOVIMENTO, TIPO, "
                "TIPOLANCAMENTO, IDCENTROCUSTO, DATA, VALOR, VALORBASE, CLIENTEFORNECEDOR, "
                "OBSERVACAO, ORIGEM, IDRECDOCUMENTO) VALUES (1, 1, %d, 'R', 0, 100, "
                "'10.03.2025', %s, %s, 'CLIENTE', '%s', 2, %d)",
                n, valor, valor, uc, n);
        }
        return static_cast<int>(contas.Count());
    }

private:
    static inline int serie_ = 0;
    int unidades_ = 0;
    fs::path pasta_;
    std::unique_ptr<soltra::TProcessamento> job_;
    std::unique_ptr<vnt::TJsonDocument> documento_;
    std::unique_ptr<vnt::TJsonDocument> pagas_;
};

// Arguments: units, second run (0 or 1), forced writes (0 or 1). Rates are by wall time:
// with forced writes the waits for the disk are most of it.
void BM_ContasReceber(benchmark::State& state) {
    const int unidades = static_cast<int>(state.range(0));
    const bool segunda = state.range(1) != 0;
    std::int64_t contas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto banco = std::make_unique<TBancoDaFase>(unidades, state.range(2) != 0);
        if (segunda) banco->Executa();
        state.ResumeTiming();
        contas += banco->Executa();
        state.PauseTiming();
        banco.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(contas);
    state.SetLabel(std::string(segunda ? "rerun" : "first run") +
                   (state.range(2) != 0 ? ", forced writes" : ", async writes"));
}
BENCHMARK(BM_ContasReceber)
    ->Args({100, 0, 0})
    ->Args({100, 1, 0})
    ->Args({100, 0, 1})
    ->Args({100, 1, 1})
    ->Args({2000, 0, 1})
    ->Args({2000, 1, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Settlements: the accounts are stored unpaid first, then the timed run finds each one paid
// and settles it (register, settlement, settled instalment, payment form, movement). Arguments:
// units, forced writes (0 or 1).
void BM_Baixas(benchmark::State& state) {
    std::int64_t baixas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto banco =
            std::make_unique<TBancoDaFase>(static_cast<int>(state.range(0)), state.range(1) != 0);
        banco->Executa();
        state.ResumeTiming();
        baixas += banco->Executa(true);
        state.PauseTiming();
        banco.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(baixas);
    state.SetLabel(state.range(1) != 0 ? "settlements, forced writes"
                                       : "settlements, async writes");
}
BENCHMARK(BM_Baixas)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({500, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The floor of a first run: the same rows replayed one transaction per account. Arguments:
// units, forced writes (0 or 1).
void BM_ContasReceberPiso(benchmark::State& state) {
    std::int64_t contas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto banco =
            std::make_unique<TBancoDaFase>(static_cast<int>(state.range(0)), state.range(1) != 0);
        state.ResumeTiming();
        contas += banco->Replay();
        state.PauseTiming();
        banco.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(contas);
    state.SetLabel(state.range(1) != 0 ? "replay, forced writes" : "replay, async writes");
}
BENCHMARK(BM_ContasReceberPiso)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({2000, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

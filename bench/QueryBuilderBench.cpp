// Single-row inserts committed one by one: through the query builder (metadata lookup and
// literal formatting per column) against the same statement text run directly, plus the
// cost of building alone. The database is a copy of the template in a temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "foundation/VntDateUtils.h"
#include "foundation/database/VntConnectionPool.h"
#include "foundation/database/VntFirebird.h"
#include "foundation/database/VntQuery.h"
#include "foundation/database/VntQueryBuilder.h"

namespace {

constexpr const char* kTabela =
    "CREATE TABLE TBenchBuilder ("
    "  Id INTEGER NOT NULL PRIMARY KEY, Empresa INTEGER NOT NULL, Nome VARCHAR(60) NOT NULL,"
    "  Documento VARCHAR(20), Valor NUMERIC(15,2) NOT NULL, Juros NUMERIC(15,4),"
    "  Emissao DATE NOT NULL, Vencimento DATE, Ativo CHAR(1), Obs BLOB SUB_TYPE TEXT)";

// The database for the whole run: created on first use, removed at exit.
class TBancoBench {
public:
    TBancoBench() {
        char pattern[] = "/tmp/qbbenchXXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp falhou");
        dir_ = pattern;
        const std::string path = dir_ + "/norta.fdb";
        std::filesystem::copy_file(NORTA_TEMPLATE_DB, path);
        vnt::TConnectionParams params;
        params.Database = path;
        params.UserName = "SYSDBA";
        connection_ = std::make_unique<vnt::TVntConnection>(params);
        connection_->Open();
        vnt::ConnectionPool = std::make_unique<vnt::TThreadConnectionPool>(*connection_);
        connection_->RunAutonomous(kTabela);
    }
    ~TBancoBench() {
        vnt::ConnectionPool.reset();
        connection_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    vnt::TVntConnection& Conn() { return *connection_; }
    int NextId() { return ++lastId_; }

private:
    std::string dir_;
    std::unique_ptr<vnt::TVntConnection> connection_;
    int lastId_ = 0;
};

TBancoBench& Banco() {
    static TBancoBench banco;
    return banco;
}

const double kEmissao = vnt::EncodeDateTime(2025, 3, 10);

void Preenche(vnt::TQueryBuilder& builder, int id) {
    builder.NewStatement(vnt::qkInsert, "TBenchBuilder");
    builder.AddValue("Id", id);
    builder.AddValue("Empresa", 1);
    builder.AddValue("Nome", "Padaria São João D'Ávila");
    builder.AddValue("Documento", "");
    builder.AddValue("Valor", 1234.56);
    builder.AddValue("Juros", 0.0);
    builder.AddValue("Emissao", vnt::TVariant::FromDateTime(kEmissao));
    builder.AddValue("Vencimento", vnt::TVariant::FromDateTime(kEmissao + 30));
    builder.AddValue("Ativo", true);
    builder.AddValue("Obs", "fatura importada");
}

// The text the builder gives for Preenche, written by hand.
std::string TextoDireto(int id) {
    return "INSERT INTO TBenchBuilder (ID, EMPRESA, NOME, DOCUMENTO, VALOR, JUROS, EMISSAO, "
           "VENCIMENTO, ATIVO, OBS) VALUES (" +
           std::to_string(id) +
           ", 1, 'Padaria São João D''Ávila', NULL, 1234.56, 0, '10.03.2025', '09.04.2025', 'S', "
           "'fatura importada')";
}

void BM_InsertPeloBuilder(benchmark::State& state) {
    TBancoBench& banco = Banco();
    vnt::TQueryBuilder builder(&banco.Conn());
    Preenche(builder, 0);
    if (builder.GetSQL() != TextoDireto(0)) {
        state.SkipWithError("o builder não gera o texto direto");
        return;
    }
    for (auto _ : state) {
        Preenche(builder, banco.NextId());
        builder.Execute();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertPeloBuilder)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

void BM_InsertDireto(benchmark::State& state) {
    TBancoBench& banco = Banco();
    for (auto _ : state) {
        const std::string sql = TextoDireto(banco.NextId());
        banco.Conn().Run(sql, {}, false);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertDireto)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

// The same text through a dataset query (what the builder runs it on), to tell the query's
// share from the builder's.
void BM_InsertPorQuery(benchmark::State& state) {
    TBancoBench& banco = Banco();
    vnt::TVntQuery query(&banco.Conn());
    query.SetParamCheck(false);
    for (auto _ : state) {
        query.SetSQL(TextoDireto(banco.NextId()));
        query.ExecSQL();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertPorQuery)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

// Building alone (metadata from the cache, ten literals, the text), without running it.
void BM_SoMontagem(benchmark::State& state) {
    TBancoBench& banco = Banco();
    vnt::TQueryBuilder builder(&banco.Conn());
    int id = 0;
    for (auto _ : state) {
        Preenche(builder, ++id);
        benchmark::DoNotOptimize(builder.GetSQL());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SoMontagem)->Unit(benchmark::kMicrosecond);

}  // namespace

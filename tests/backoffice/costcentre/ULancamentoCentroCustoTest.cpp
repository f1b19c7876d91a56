/*
 * Tests the cost-centre apportionment entries and the collection that owns them against
 * TCCUMOVIMENTO. The collection holds the values its entries share, origin, date, base value,
 * counterpart, observation, register and period, and each entry is tied either to a cost centre or
 * to a patrimony item. Save inserts every entry as a row, with ids taken from MAX within the
 * company and the type forced to 'R'; LoadByOrigem reads the shared values and the entries of one
 * origin back, and DeleteByOrigem removes the rows of one origin and one apportionment kind. Tests
 * pin the exact statements, the column each origin kind writes, the type letters, truncation,
 * transactions and construction errors. TPatrimonioTeste, a patrimony item holding only an id, is
 * what the BuscaPatrimonio lookup installed by some tests returns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backoffice/core/UUsuario.h"
#include "backoffice/costcentre/UCentroCusto.h"
#include "backoffice/costcentre/ULancamentoCentroCusto.h"
#include "foundation/VntDateUtils.h"
#include "foundation/VntException.h"
#include "foundation/VntStrUtils.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "foundation/database/VntErrorList.h"
#include "foundation/database/VntQuery.h"
#include "support/TestDatabase.h"
#include "support/TestEmpresaAtual.h"

namespace soltra {
namespace {

using norta::TCentroCusto;
using norta::TLancamentoCentroCusto;
using norta::TLancamentosCentroCusto;
using norta::TOrigemLancamento;

// A patrimony item that is only an id.
class TPatrimonioTeste : public norta::IPatrimonio {
public:
    explicit TPatrimonioTeste(std::int32_t id) : id_(id) {}
    std::int32_t IdPatrimonio() const override { return id_; }
    // The clone holds the same id, so a copied entry owns its own item.
    std::unique_ptr<norta::IPatrimonio> Clone() const override {
        return std::make_unique<TPatrimonioTeste>(id_);
    }

private:
    std::int32_t id_;
};

// Same working context as the cost-centre tests: company 1, user 7.
class TLancamentoCentroCustoTest : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        contexto_ = std::make_unique<test::TContextoTrabalho>(1, 7);
    }
    void TearDown() override {
        // Cleared so a patrimony lookup installed by one test is not seen by the next.
        norta::BuscaPatrimonio = nullptr;
        contexto_.reset();
        DatabaseTest::TearDown();
    }

    // A cost centre stored with that id in the working company.
    static void InsereCentro(std::int32_t id, const std::string& descricao) {
        // Always company 1; the test rows are not run through Save.
        vnt::ExecSQL(vnt::FormatStr(
            "INSERT INTO TCCUCENTROCUSTO (EMPRESA, IDCENTROCUSTO, DESCRICAO) VALUES (1, %d, '%s')",
            id, descricao));
    }

    // Builds an entry for a stored cost centre with Auxiliar 0, throwing first if the cost centre
    // is not found.
    static std::unique_ptr<TLancamentoCentroCusto> Lancamento(std::int32_t idCentro, double valor) {
        auto centro = TCentroCusto::FindById(idCentro);
        if (centro == nullptr) throw vnt::VntException("cost centre missing in the test");
        return std::make_unique<TLancamentoCentroCusto>(std::move(centro), valor, 0.0);
    }

    // The default condition counts rows of every company.
    static int Linhas(const std::string& condicao = "1=1") {
        return vnt::QueryValue("SELECT COUNT(*) FROM TCCUMOVIMENTO WHERE " + condicao).AsInteger();
    }

    test::TContextoTrabalho& Contexto() { return *contexto_; }

private:
    std::unique_ptr<test::TContextoTrabalho> contexto_;
};

TEST_F(TLancamentoCentroCustoTest, AReceivableOfOneCostCentre) {
    const vnt::TDateTime emissao = vnt::EncodeDateTime(2025, 3, 14);
    TLancamentosCentroCusto lancamentos;
    lancamentos.Origem = {norta::olRecDocumento, 57};
    lancamentos.Data = emissao;
    lancamentos.ValorBase = 250.75;
    lancamentos.ClienteFornecedor = "JOÃO D'ÁVILA";
    // Add returns the index of the added entry, 0 for the first.
    EXPECT_EQ(lancamentos.Add(Lancamento(66, 250.75)), 0);
    lancamentos.Save();

    auto q = vnt::OpenQuery("SELECT * FROM TCCUMOVIMENTO");
    ASSERT_FALSE(q->IsEmpty());
    EXPECT_EQ(q->FieldByName("EMPRESA").AsInteger(), 1);
    EXPECT_EQ(q->FieldByName("IDMOVIMENTO").AsInteger(), 1);
    EXPECT_EQ(q->FieldByName("IDUSUARIO").AsInteger(), 7);
    // The collection writes type 'R' and TIPOLANCAMENTO 0 for cost-centre entries.
    EXPECT_EQ(q->FieldByName("TIPO").AsString(), "R");
    EXPECT_EQ(q->FieldByName("TIPOLANCAMENTO").AsInteger(), 0);
    EXPECT_EQ(q->FieldByName("IDCENTROCUSTO").AsInteger(), 66);
    EXPECT_TRUE(q->FieldByName("IDPATRIMONIO").IsNull());
    EXPECT_EQ(q->FieldByName("DATA").AsDateTime(), emissao);
    EXPECT_DOUBLE_EQ(q->FieldByName("VALOR").AsFloat(), 250.75);
    EXPECT_DOUBLE_EQ(q->FieldByName("VALORBASE").AsFloat(), 250.75);
    EXPECT_EQ(q->FieldByName("CLIENTEFORNECEDOR").AsString(), "JOÃO D'ÁVILA");
    EXPECT_TRUE(q->FieldByName("OBSERVACAO").IsNull());
    EXPECT_TRUE(q->FieldByName("IDREGISTRO").IsNull());
    EXPECT_TRUE(q->FieldByName("IDPERIODO").IsNull());
    // olRecDocumento is stored as 2, and its id goes into IDRECDOCUMENTO.
    EXPECT_EQ(q->FieldByName("ORIGEM").AsInteger(), 2);
    EXPECT_EQ(q->FieldByName("IDRECDOCUMENTO").AsInteger(), 57);
    q->Next();
    EXPECT_TRUE(q->Eof()) << "one row only";

    // The entry's own id is not updated by the save.
    EXPECT_EQ(lancamentos.Items(0).IdMovimento, 0);
    // After Save the entry holds the collection's date.
    EXPECT_EQ(lancamentos.Items(0).Data, emissao);
}

TEST_F(TLancamentoCentroCustoTest, TheStatementWritesTheColumnsInOrder) {
    TLancamentosCentroCusto lancamentos;
    lancamentos.Origem = {norta::olCtaLancamento, 12};
    lancamentos.Data = vnt::EncodeDateTime(2025, 1, 2);
    lancamentos.ValorBase = 100;
    lancamentos.IdRegistro = 3;
    lancamentos.IdPeriodo = 4;
    lancamentos.Observacao = "OBS";
    lancamentos.Add(Lancamento(66, 40.5));

    std::vector<std::string> comandos;
    // Statements on the system tables, with RDB$ names, are skipped so only Save's own statements
    // remain.
    Conn().SetStatementTrace([&](const std::string& sql) {
        if (sql.find("RDB$") == std::string::npos) comandos.push_back(sql);
    });
    lancamentos.Save();
    // Removed before the vector the lambda writes to goes out of scope.
    Conn().SetStatementTrace(nullptr);

    ASSERT_EQ(comandos.size(), 2u);
    EXPECT_EQ(comandos[0], "SELECT MAX(IDMOVIMENTO) Id FROM TCCUMOVIMENTO WHERE Empresa = 1");
    // An empty counterpart becomes NULL, the date is written as day.month.year, olCtaLancamento is
    // stored as 4 and its id 12 goes to IDCTALANCAMENTO.
    EXPECT_EQ(comandos[1],
              "INSERT INTO TCCUMOVIMENTO (EMPRESA, IDUSUARIO, IDMOVIMENTO, TIPO, TIPOLANCAMENTO, "
              "IDCENTROCUSTO, IDPATRIMONIO, DATA, VALOR, VALORBASE, CLIENTEFORNECEDOR, OBSERVACAO, "
              "IDREGISTRO, IDPERIODO, ORIGEM, IDCTALANCAMENTO) VALUES (1, 7, 1, 'R', 0, 66, NULL, "
              "'02.01.2025', 40.5, 100, NULL, 'OBS', 3, 4, 4, 12)");
}

TEST_F(TLancamentoCentroCustoTest, EveryOriginKindWritesItsColumnAndIsLoadedAndDeletedByIt) {
    struct Caso {
        std::uint8_t tipo;
        const char* coluna;
    };
    const std::vector<Caso> casos = {
        {norta::olPagDocumento, "IDPAGDOCUMENTO"}, {norta::olRecDocumento, "IDRECDOCUMENTO"},
        {norta::olRegistro, "IDREGISTRO"},         {norta::olCtaLancamento, "IDCTALANCAMENTO"},
        {norta::olCustoCredito, "IDCUSTOCREDITO"}, {norta::olColLancamento, "IDCOLLANCAMENTO"},
    };
    // The five origin columns other than IDREGISTRO, which also holds the collection's own
    // register id.
    const std::vector<std::string> colunas = {"IDPAGDOCUMENTO", "IDRECDOCUMENTO", "IDCTALANCAMENTO",
                                              "IDCUSTOCREDITO", "IDCOLLANCAMENTO"};
    // Each kind with the same id 31 beside a row of another id, so that a wrong column would
    // show.
    for (const Caso& caso : casos) {
        // Two ids per kind: 6 kinds × 2 = 12 rows.
        for (const std::int32_t id : {31, 32}) {
            TLancamentosCentroCusto lancamentos;
            lancamentos.Origem = {caso.tipo, id};
            lancamentos.ValorBase = 10;
            lancamentos.Add(Lancamento(66, 10));
            lancamentos.Save();
        }
    }
    ASSERT_EQ(Linhas(), 12);

    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.coluna);
        // ColunaOrigem names the origin's column, compared without regard to case.
        EXPECT_TRUE(vnt::SameText(norta::ColunaOrigem(caso.tipo), caso.coluna));
        const std::string condicao = "ORIGEM = " + std::to_string(caso.tipo);
        EXPECT_EQ(Linhas(condicao), 2);
        EXPECT_EQ(Linhas(condicao + " AND " + caso.coluna + " = 31"), 1);
        for (const std::string& outra : colunas) {
            if (outra == caso.coluna) continue;
            EXPECT_EQ(Linhas(condicao + " AND " + outra + " IS NOT NULL"), 0) << outra;
        }

        TLancamentosCentroCusto carregados;
        carregados.LoadByOrigem({caso.tipo, 31});
        ASSERT_EQ(carregados.Count(), 1);
        EXPECT_EQ(carregados.Origem.Tipo, caso.tipo);
        EXPECT_EQ(carregados.Origem.Id, 31);
        EXPECT_EQ(carregados.Items(0).IdCentroCusto, 66);
        // A loaded entry points back to the collection that loaded it.
        EXPECT_EQ(carregados.Items(0).Owner(), &carregados);

        // Returns the number of rows deleted; only the row of id 31 goes, the row of 32 stays.
        EXPECT_EQ(TLancamentosCentroCusto::DeleteByOrigem(norta::tlCentroCusto, {caso.tipo, 31}),
                  1);
        EXPECT_EQ(Linhas(condicao), 1);
        carregados.LoadByOrigem({caso.tipo, 31});
        // Loading again clears what the collection held before.
        EXPECT_EQ(carregados.Count(), 0);
    }
    EXPECT_EQ(Linhas(), 6) << "the rows of id 32 stay";
}

TEST_F(TLancamentoCentroCustoTest, AFinancialRegisterAsOriginIsWrittenOnceInIdRegistro) {
    // The origin's column is also the shared IdRegistro: the origin's id is the one stored.
    TLancamentosCentroCusto lancamentos;
    // olRegistro is stored as 3 and the IdRegistro of 5 is overwritten by the origin's id 31 in
    // the same column.
    lancamentos.Origem = {norta::olRegistro, 31};
    lancamentos.IdRegistro = 5;
    lancamentos.Add(Lancamento(66, 1));
    lancamentos.Save();
    EXPECT_EQ(Linhas("ORIGEM = 3 AND IDREGISTRO = 31"), 1);

    TLancamentosCentroCusto carregados;
    carregados.LoadByOrigem({norta::olRegistro, 31});
    ASSERT_EQ(carregados.Count(), 1);
    EXPECT_EQ(carregados.IdRegistro, 31);
    EXPECT_EQ(carregados.Origem.Id, 31);
}

TEST_F(TLancamentoCentroCustoTest, WithoutOriginNothingIsLoadedOrDeleted) {
    TLancamentosCentroCusto lancamentos;
    lancamentos.Add(Lancamento(66, 5));
    lancamentos.Save();
    auto q = vnt::OpenQuery("SELECT ORIGEM FROM TCCUMOVIMENTO");
    // A collection without origin stores ORIGEM 0.
    EXPECT_EQ(q->Fields(0).AsInteger(), 0);

    // Kind 0, and the kinds 7 and 200 that name no origin, neither load nor delete anything.
    for (const std::uint8_t tipo : {std::uint8_t{0}, std::uint8_t{7}, std::uint8_t{200}}) {
        SCOPED_TRACE(static_cast<int>(tipo));
        TLancamentosCentroCusto carregados;
        carregados.LoadByOrigem({tipo, 0});
        EXPECT_EQ(carregados.Count(), 0);
        EXPECT_EQ(TLancamentosCentroCusto::DeleteByOrigem(norta::tlCentroCusto, {tipo, 0}), 0);
    }
    EXPECT_EQ(Linhas(), 1);

    TLancamentosCentroCusto invalida;
    // Kind 9 is refused by Save before any row is written.
    invalida.Origem = {9, 1};
    invalida.Add(Lancamento(66, 5));
    try {
        invalida.Save();
        ADD_FAILURE() << "an unknown origin kind was written";
    } catch (const vnt::VntException& e) {
        EXPECT_STREQ(e.what(), "Origem de lançamento inválida: 9");
    }
    EXPECT_EQ(Linhas(), 1);
}

TEST_F(TLancamentoCentroCustoTest, TypeLetters) {
    struct Caso {
        std::uint8_t codigo;
        const char* letra;
    };
    // LetraTipo gives 'R' for 0, 'P' for 1, 'L' for 2 and 'R' for 3.
    for (const Caso& caso : std::vector<Caso>{{0, "R"}, {1, "P"}, {2, "L"}, {3, "R"}}) {
        SCOPED_TRACE(caso.letra);
        EXPECT_EQ(norta::LetraTipo(caso.codigo), caso.letra);
    }
    struct Leitura {
        const char* letra;
        std::uint8_t codigo;
    };
    // TipoDaLetra is case-sensitive: only "L" and "P" give 2 and 1, and every other text, empty
    // included, gives 0.
    for (const Leitura& caso : std::vector<Leitura>{
             {"L", 2}, {"P", 1}, {"R", 0}, {"X", 0}, {"", 0}, {"l", 0}, {"p", 0}}) {
        SCOPED_TRACE(caso.letra);
        EXPECT_EQ(norta::TipoDaLetra(caso.letra), caso.codigo);
    }
}

TEST_F(TLancamentoCentroCustoTest, ACollectionWritesAndReadsOnlyTypeR) {
    TLancamentosCentroCusto lancamentos;
    lancamentos.Origem = {norta::olRecDocumento, 60};
    auto entrada = Lancamento(66, 1);
    entrada->Tipo = norta::ttL;  // the collection writes "R" whatever the entry held
    lancamentos.Add(std::move(entrada));
    lancamentos.Save();
    EXPECT_EQ(Linhas("TIPO = 'R'"), 1);
    // The collection also sets the entry's Tipo to ttR.
    EXPECT_EQ(lancamentos.Items(0).Tipo, norta::ttR);

    // Rows of the same origin typed 'P' and 'L', added directly; LoadByOrigem skips them and
    // returns only the row of value 1.
    vnt::ExecSQL(
        "INSERT INTO TCCUMOVIMENTO (EMPRESA, IDMOVIMENTO, TIPO, TIPOLANCAMENTO, IDCENTROCUSTO, "
        "VALOR, ORIGEM, IDRECDOCUMENTO) VALUES (1, 50, 'P', 0, 66, 2, 2, 60)");
    vnt::ExecSQL(
        "INSERT INTO TCCUMOVIMENTO (EMPRESA, IDMOVIMENTO, TIPO, TIPOLANCAMENTO, IDCENTROCUSTO, "
        "VALOR, ORIGEM, IDRECDOCUMENTO) VALUES (1, 51, 'L', 0, 66, 3, 2, 60)");
    TLancamentosCentroCusto carregados;
    carregados.LoadByOrigem({norta::olRecDocumento, 60});
    ASSERT_EQ(carregados.Count(), 1);
    EXPECT_EQ(carregados.Items(0).Tipo, norta::ttR);
    EXPECT_DOUBLE_EQ(carregados.Items(0).Valor, 1);

    // An entry reads its letter as stored.
    struct Caso {
        std::int32_t id;
        std::uint8_t codigo;
    };
    for (const Caso& caso : std::vector<Caso>{{50, norta::ttP}, {51, norta::ttL}}) {
        SCOPED_TRACE(caso.id);
        auto q = vnt::OpenQuery("SELECT * FROM TCCUMOVIMENTO WHERE IDMOVIMENTO = %d", caso.id);
        // A single entry read from a row keeps the stored letter instead.
        TLancamentoCentroCusto lido(TCentroCusto::FindById(66), 0, 0);
        lido.LoadFromDataSet(*q);
        EXPECT_EQ(lido.Tipo, caso.codigo);
        EXPECT_EQ(lido.IdMovimento, caso.id);
    }
}

TEST_F(TLancamentoCentroCustoTest, LoadByOrigemReadsTheSharedValuesAndEveryEntry) {
    InsereCentro(70, "USINA A");
    InsereCentro(71, "USINA B");
    TLancamentosCentroCusto lancamentos;
    lancamentos.Origem = {norta::olRecDocumento, 61};
    lancamentos.Data = vnt::EncodeDateTime(2025, 5, 6);
    lancamentos.ValorBase = 300;
    lancamentos.ClienteFornecedor = "CLIENTE";
    lancamentos.Observacao = "REFERENTE A MAIO";
    lancamentos.IdRegistro = 8;
    lancamentos.IdPeriodo = 9;
    lancamentos.Add(Lancamento(70, 100.25));
    lancamentos.Add(Lancamento(71, 199.75));
    lancamentos.Save();
    // Sets two columns Save does not write, so their reading by LoadByOrigem can be checked.
    vnt::ExecSQL("UPDATE TCCUMOVIMENTO SET INDICE = 0.333333, IDCUSTOCREDITO = 5");

    TLancamentosCentroCusto carregados;
    carregados.LoadByOrigem({norta::olRecDocumento, 61});
    EXPECT_EQ(carregados.ClienteFornecedor, "CLIENTE");
    EXPECT_EQ(carregados.Observacao, "REFERENTE A MAIO");
    EXPECT_EQ(carregados.IdRegistro, 8);
    EXPECT_EQ(carregados.IdPeriodo, 9);
    EXPECT_EQ(carregados.IdCustoCredito, 5);
    EXPECT_EQ(carregados.Origem.Tipo, norta::olRecDocumento);
    EXPECT_EQ(carregados.Origem.Id, 61);
    ASSERT_EQ(carregados.Count(), 2);

    std::vector<const TLancamentoCentroCusto*> itens = {&carregados.Items(0), &carregados.Items(1)};
    // Sorted by cost centre so the checks do not depend on the order LoadByOrigem returns.
    std::sort(itens.begin(), itens.end(),
              [](auto* a, auto* b) { return a->IdCentroCusto < b->IdCentroCusto; });
    EXPECT_EQ(itens[0]->IdCentroCusto, 70);
    EXPECT_EQ(itens[0]->CentroCusto()->Descricao, "USINA A");
    EXPECT_DOUBLE_EQ(itens[0]->Valor, 100.25);
    EXPECT_DOUBLE_EQ(itens[0]->Indice, 0.333333);
    EXPECT_EQ(itens[0]->Data, vnt::EncodeDateTime(2025, 5, 6));
    EXPECT_EQ(itens[0]->TipoLancamento, norta::tlCentroCusto);
    EXPECT_EQ(itens[1]->IdCentroCusto, 71);
    EXPECT_DOUBLE_EQ(itens[1]->Valor, 199.75);
    EXPECT_NE(itens[0]->IdMovimento, itens[1]->IdMovimento);
}

TEST_F(TLancamentoCentroCustoTest, LoadByOrigemSkipsRowsWhoseCostCentreIsGone) {
    InsereCentro(72, "USINA QUE SAI");
    TLancamentosCentroCusto lancamentos;
    lancamentos.Origem = {norta::olRecDocumento, 62};
    lancamentos.Add(Lancamento(66, 1));
    lancamentos.Add(Lancamento(72, 2));
    lancamentos.Save();
    // Entries whose cost centre no longer exists are not loaded.
    vnt::ExecSQL("DELETE FROM TCCUCENTROCUSTO WHERE IDCENTROCUSTO = 72");

    TLancamentosCentroCusto carregados;
    carregados.LoadByOrigem({norta::olRecDocumento, 62});
    ASSERT_EQ(carregados.Count(), 1);
    EXPECT_EQ(carregados.Items(0).IdCentroCusto, 66);
}

TEST_F(TLancamentoCentroCustoTest, AStoredOriginOf7OrMoreIsReadAsNoOrigin) {
    for (const int origem : {6, 7, 9, -1}) {
        SCOPED_TRACE(origem);
        vnt::ExecSQL("DELETE FROM TCCUMOVIMENTO");
        // The row is found through IDRECDOCUMENTO alone, and the collection's Origem is then taken
        // from the stored ORIGEM: 6 reads as olColLancamento with IDCOLLANCAMENTO 58, while 7, 9
        // and -1 read as olNenhuma with id 0.
        vnt::ExecSQL(vnt::FormatStr(
            "INSERT INTO TCCUMOVIMENTO (EMPRESA, IDMOVIMENTO, TIPO, TIPOLANCAMENTO, "
            "IDCENTROCUSTO, VALOR, ORIGEM, IDRECDOCUMENTO, IDCOLLANCAMENTO) VALUES (1, 1, 'R', 0, "
            "66, 2, %d, 57, 58)",
            origem));
        TLancamentosCentroCusto carregados;
        carregados.LoadByOrigem({norta::olRecDocumento, 57});
        ASSERT_EQ(carregados.Count(), 1);
        EXPECT_EQ(carregados.Origem.Tipo, origem == 6 ? norta::olColLancamento : norta::olNenhuma);
        EXPECT_EQ(carregados.Origem.Id, origem == 6 ? 58 : 0);
    }
}

TEST_F(TLancamentoCentroCustoTest, SavingTwiceInsertsEveryEntryTwice) {
    TLancamentosCentroCusto lancamentos;
    lancamentos.Origem = {norta::olRecDocumento, 63};
    lancamentos.Add(Lancamento(66, 1));
    lancamentos.Add(Lancamento(66, 2));
    lancamentos.Save();
    // The collection does not track what it wrote, so a second Save inserts both entries again,
    // giving ids 1 to 4.
    lancamentos.Save();
    auto q = vnt::OpenQuery("SELECT IDMOVIMENTO FROM TCCUMOVIMENTO ORDER BY IDMOVIMENTO");
    std::vector<int> ids;
    for (; !q->Eof(); q->Next()) ids.push_back(q->Fields(0).AsInteger());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(TLancamentoCentroCustoTest, IdsAreCountedWithinTheCompany) {
    // Id 40 of company 2 does not raise company 1's MAX, so its first id is still 1.
    vnt::ExecSQL(
        "INSERT INTO TCCUMOVIMENTO (EMPRESA, IDMOVIMENTO, TIPO, TIPOLANCAMENTO, VALOR, ORIGEM) "
        "VALUES (2, 40, 'R', 0, 1, 0)");
    TLancamentosCentroCusto lancamentos;
    lancamentos.Origem = {norta::olRecDocumento, 64};
    lancamentos.Add(Lancamento(66, 1));
    lancamentos.Save();
    EXPECT_EQ(Linhas("EMPRESA = 1 AND IDMOVIMENTO = 1"), 1);

    // Another company's rows are neither read nor deleted.
    Contexto().SetEmpresa(2);
    TLancamentosCentroCusto outra;
    outra.LoadByOrigem({norta::olRecDocumento, 64});
    EXPECT_EQ(outra.Count(), 0);
    EXPECT_EQ(
        TLancamentosCentroCusto::DeleteByOrigem(norta::tlCentroCusto, {norta::olRecDocumento, 64}),
        0);
    EXPECT_EQ(Linhas("EMPRESA = 1"), 1);
}

TEST_F(TLancamentoCentroCustoTest, AnObservationIsCutTo255Characters) {
    struct Caso {
        const char* nome;
        std::string observacao;
        std::string gravada;
    };
    // Cut to 255 characters, not bytes: 150 'C' + 150 'Ç' keeps 150 'C' + 105 'Ç', 255 characters
    // although each 'Ç' takes two bytes.
    const std::vector<Caso> casos = {
        {"300 characters", std::string(300, 'A'), std::string(255, 'A')},
        {"255 characters", std::string(255, 'B'), std::string(255, 'B')},
        {"accented, counted in characters",
         std::string(300 / 2, 'C') +
             [] {
                 std::string s;
                 for (int i = 0; i < 150; ++i) s += "Ç";
                 return s;
             }(),
         std::string(150, 'C') +
             [] {
                 std::string s;
                 for (int i = 0; i < 105; ++i) s += "Ç";
                 return s;
             }()},
    };
    // A new origin id per case, so each case reads back only its own row.
    std::int32_t id = 100;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        TLancamentosCentroCusto lancamentos;
        lancamentos.Origem = {norta::olRecDocumento, ++id};
        lancamentos.Observacao = caso.observacao;
        lancamentos.Add(Lancamento(66, 1));
        lancamentos.Save();
        auto q =
            vnt::OpenQuery("SELECT OBSERVACAO FROM TCCUMOVIMENTO WHERE IDRECDOCUMENTO = %d", id);
        EXPECT_EQ(q->Fields(0).AsString(), caso.gravada);
        EXPECT_EQ(lancamentos.Observacao, caso.observacao) << "the collection keeps its text";
    }
}

TEST_F(TLancamentoCentroCustoTest, AFailingEntryLeavesNothingWritten) {
    // A check that fails on a value of 13, so the third insert of this collection fails.
    Conn().RunAutonomous(
        "ALTER TABLE TCCUMOVIMENTO ADD CONSTRAINT CK_TESTE_VALOR CHECK (VALOR <> 13)");
    TLancamentosCentroCusto lancamentos;
    lancamentos.Origem = {norta::olRecDocumento, 65};
    lancamentos.Add(Lancamento(66, 10));
    lancamentos.Add(Lancamento(66, 11));
    lancamentos.Add(Lancamento(66, 13));

    EXPECT_THROW(lancamentos.Save(), vnt::EDatabaseError);
    // The first two inserts are undone with the third.
    EXPECT_EQ(Linhas(), 0);

    // Joined to an enclosing transaction, the failure undoes the owner's delete too.
    lancamentos.Items(2).Valor = 12;
    lancamentos.Save();
    ASSERT_EQ(Linhas(), 3);
    lancamentos.Items(2).Valor = 13;
    try {
        // Save joins this transaction, so its failure also undoes the DeleteByOrigem before it,
        // leaving the three rows with value 12.
        vnt::TTransactionScope transacao(Conn());
        TLancamentosCentroCusto::DeleteByOrigem(norta::tlCentroCusto, lancamentos.Origem);
        lancamentos.Save();
        ADD_FAILURE() << "Save did not fail";
    } catch (const vnt::EDatabaseError&) {
    }
    EXPECT_EQ(Linhas(), 3);
    EXPECT_EQ(Linhas("VALOR = 12"), 1);
}

TEST_F(TLancamentoCentroCustoTest, DeleteByOrigemKeepsTheOtherKindOfApportionment) {
    // Only item 7 exists for the patrimony lookup.
    norta::BuscaPatrimonio = [](std::int32_t id) -> std::unique_ptr<norta::IPatrimonio> {
        return id == 7 ? std::make_unique<TPatrimonioTeste>(7) : nullptr;
    };
    TLancamentosCentroCusto centros;
    centros.Origem = {norta::olCtaLancamento, 70};
    centros.Add(Lancamento(66, 1));
    centros.Save();
    // A patrimony collection: its rows get TIPOLANCAMENTO 1 and a NULL cost centre.
    TLancamentosCentroCusto patrimonios(norta::tlPatrimonio);
    patrimonios.Origem = {norta::olCtaLancamento, 70};
    patrimonios.Add(
        std::make_unique<TLancamentoCentroCusto>(std::make_unique<TPatrimonioTeste>(7), 5.5, 0.0));
    patrimonios.Add(
        std::make_unique<TLancamentoCentroCusto>(std::make_unique<TPatrimonioTeste>(8), 6.5, 0.0));
    patrimonios.Save();
    EXPECT_EQ(Linhas("TIPOLANCAMENTO = 1 AND IDPATRIMONIO = 7 AND IDCENTROCUSTO IS NULL"), 1);

    // Item 8 no longer exists for the patrimony module: its row is skipped.
    TLancamentosCentroCusto carregados(norta::tlPatrimonio);
    carregados.LoadByOrigem({norta::olCtaLancamento, 70});
    ASSERT_EQ(carregados.Count(), 1);
    EXPECT_EQ(carregados.Items(0).IdPatrimonio, 7);
    EXPECT_EQ(carregados.Items(0).Patrimonio()->IdPatrimonio(), 7);
    EXPECT_EQ(carregados.Items(0).CentroCusto(), nullptr);
    EXPECT_DOUBLE_EQ(carregados.Items(0).Valor, 5.5);

    // Both patrimony rows, of items 7 and 8, are deleted, while the cost-centre row of the same
    // origin stays.
    EXPECT_EQ(
        TLancamentosCentroCusto::DeleteByOrigem(norta::tlPatrimonio, {norta::olCtaLancamento, 70}),
        2);
    EXPECT_EQ(Linhas(), 1);
    EXPECT_EQ(Linhas("TIPOLANCAMENTO = 0"), 1);
}

TEST_F(TLancamentoCentroCustoTest, WithoutAPatrimonyModulePatrimonyRowsAreSkipped) {
    vnt::ExecSQL(
        "INSERT INTO TCCUMOVIMENTO (EMPRESA, IDMOVIMENTO, TIPO, TIPOLANCAMENTO, IDPATRIMONIO, "
        "VALOR, ORIGEM, IDRECDOCUMENTO) VALUES (1, 1, 'R', 1, 7, 2, 2, 57)");
    // With no patrimony lookup installed, the patrimony row is skipped.
    TLancamentosCentroCusto carregados(norta::tlPatrimonio);
    carregados.LoadByOrigem({norta::olRecDocumento, 57});
    EXPECT_EQ(carregados.Count(), 0);
    EXPECT_EQ(carregados.Origem.Id, 57) << "the shared values are read all the same";
}

TEST_F(TLancamentoCentroCustoTest, ConstructionErrors) {
    try {
        // An entry needs a cost centre or a patrimony item; a null one throws at construction.
        TLancamentoCentroCusto semCentro(std::unique_ptr<TCentroCusto>(), 1, 0);
        ADD_FAILURE() << "accepted";
    } catch (const vnt::VntException& e) {
        EXPECT_STREQ(e.what(), "Centro de Custo não definido!");
    }
    try {
        TLancamentoCentroCusto semPatrimonio(std::unique_ptr<norta::IPatrimonio>(), 1, 0);
        ADD_FAILURE() << "accepted";
    } catch (const vnt::VntException& e) {
        EXPECT_STREQ(e.what(), "Patrimônio não definido!");
    }
    // An entry without a collection has no shared values, so its Save throws.
    TLancamentoCentroCusto solto(TCentroCusto::FindById(66), 1, 0);
    try {
        solto.Save();
        ADD_FAILURE() << "saved outside a collection";
    } catch (const vnt::VntException& e) {
        EXPECT_STREQ(e.what(), "Lançamento de centro de custo sem coleção!");
    }
    TLancamentosCentroCusto vazia;
    try {
        // Items checks the index and throws EListError.
        vazia.Items(0);
        ADD_FAILURE() << "no error";
    } catch (const vnt::EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (0)");
    }
    // Saving an empty collection writes nothing and does not throw.
    vazia.Save();
    EXPECT_EQ(Linhas(), 0);
}

TEST_F(TLancamentoCentroCustoTest, ACopyHasItsOwnCostCentre) {
    auto centro = TCentroCusto::FindById(66);
    TLancamentoCentroCusto original(std::move(centro), 12.5, 3.25);
    original.IdMovimento = 4;
    original.Indice = 0.5;
    original.Data = vnt::EncodeDateTime(2025, 2, 3);
    // The copy clones the cost centre and copies every value, but it belongs to no collection.
    TLancamentoCentroCusto copia(original);
    EXPECT_EQ(copia.IdCentroCusto, 66);
    EXPECT_EQ(copia.IdMovimento, 4);
    EXPECT_DOUBLE_EQ(copia.Valor, 12.5);
    EXPECT_DOUBLE_EQ(copia.Auxiliar, 3.25);
    EXPECT_DOUBLE_EQ(copia.Indice, 0.5);
    EXPECT_EQ(copia.Data, original.Data);
    EXPECT_EQ(copia.TipoLancamento, norta::tlCentroCusto);
    ASSERT_NE(copia.CentroCusto(), nullptr);
    EXPECT_NE(copia.CentroCusto(), original.CentroCusto());
    EXPECT_EQ(copia.CentroCusto()->Descricao, "FATURAMENTO GERAL");
    EXPECT_EQ(copia.Owner(), nullptr);

    TLancamentosCentroCusto lancamentos;
    lancamentos.Origem = {norta::olRecDocumento, 5};
    lancamentos.ValorBase = 12.5;
    lancamentos.Add(std::make_unique<TLancamentoCentroCusto>(original));
    TLancamentosCentroCusto outra;
    // Assign copies the shared values and the entries, which then belong to the target collection.
    outra.Assign(lancamentos);
    ASSERT_EQ(outra.Count(), 1);
    EXPECT_EQ(outra.Items(0).Owner(), &outra);
    EXPECT_EQ(outra.Origem.Id, 5);
    EXPECT_DOUBLE_EQ(outra.ValorBase, 12.5);

    norta::TUsuario alvo;
    try {
        // AssignTo into an object that is not an entry throws EAssertionFailed.
        original.AssignTo(alvo);
        ADD_FAILURE() << "no error";
    } catch (const vnt::EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "Assertion failure (CentroCusto/ULancamentoCentroCusto)");
    }
}

}  // namespace
}  // namespace soltra

/*
 * Tests the receivable account classes. TCompetencia's month/year text, parsing and month
 * arithmetic are checked without a database. TContaReceber and TParcelaReceber are checked against
 * a test database. Before each database test the fixture sets up a work context, the current
 * user's name and the parameters, and it releases them in reverse order afterwards. Most tests
 * build an account with the Conta helper and save it. They then check the stored rows through
 * Linhas and Quantas, or the exact SQL a save issues through StatementsRunBy. Cases are tables of
 * structs looped under SCOPED_TRACE, so a failure names its case.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backoffice/clients/UCliente.h"
#include "backoffice/core/UParametros.h"
#include "backoffice/core/UUsuario.h"
#include "backoffice/costcentre/UCentroCusto.h"
#include "backoffice/costcentre/ULancamentoCentroCusto.h"
#include "backoffice/finance/UContaReceber.h"
#include "foundation/VntDateUtils.h"
#include "foundation/VntException.h"
#include "foundation/VntMoney.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "foundation/database/VntErrorList.h"
#include "foundation/database/VntQuery.h"
#include "support/TestDatabase.h"
#include "support/TestEmpresaAtual.h"

namespace soltra {
namespace {

using norta::TCompetencia;
using norta::TContaReceber;
using norta::TParcelaReceber;
using vnt::Currency;

// Builds a Currency from raw units, which are ten-thousandths (see the test below that reads
// 1234568 units for 123.456789). So Reais(1000000) is 100.00, which the stored rows show as "100".
Currency Reais(std::int64_t unidades) {
    return Currency::FromUnits(unidades);
}

// ---------------------------------------------------------------------------------------
// Competence and instalment text (no database)

TEST(TCompetenciaTest, TextAndReading) {
    // The competence is written year first, then month: {2025, 3} reads as "03/2025".
    struct Caso {
        const char* nome;
        TCompetencia competencia;
        const char* texto;
    };
    const std::vector<Caso> casos = {
        {"march", {2025, 3}, "03/2025"},
        {"december", {2024, 12}, "12/2024"},
        {"no month", {2025, 0}, ""},
        {"no year", {0, 5}, ""},
    };
    // Each case checks the text, then reads that text back.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(c.competencia.Texto(), c.texto);
        // The round trip is skipped for an empty competence. Reading "" gives month 0 with the
        // current year, not {2025, 0} or {0, 5}, so the comparison would fail.
        if (!c.competencia.Vazia()) EXPECT_EQ(TCompetencia::Le(c.texto), c.competencia);
    }
}

TEST(TCompetenciaTest, ReadingOddTexts) {
    // Le fills a missing year with the current one, so the expected year is taken from today's
    // date rather than a fixed number.
    const int anoAtual = vnt::DecodeDateTime(vnt::Date()).Year;
    struct Caso {
        const char* texto;
        int mes;
        int ano;
    };
    // The cases show how Le reads text. A year longer than four digits is cut to 2023. A
    // non-numeric month gives 0. A non-numeric year gives 0, while an absent year gives the
    // current one. A space before the slash is tolerated.
    const std::vector<Caso> casos = {
        {"7/2023", 7, 2023},  {"07/20231999", 7, 2023}, {"xx/2023", 0, 2023}, {"05/abcd", 5, 0},
        {"11", 11, anoAtual}, {"", 0, anoAtual},        {"3 /2020", 3, 2020},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        const TCompetencia lida = TCompetencia::Le(c.texto);
        EXPECT_EQ(lida.Mes, c.mes);
        EXPECT_EQ(lida.Ano, c.ano);
    }
}

// Avanca carries months over into years. For example, {2025, 6} plus 19 months is month 25, which
// becomes January two years on, "01/2027". An empty competence stays empty.
TEST(TCompetenciaTest, AdvancesAcrossTheYear) {
    struct Caso {
        TCompetencia de;
        int meses;
        const char* texto;
    };
    const std::vector<Caso> casos = {
        {{2025, 1}, 0, "01/2025"},
        {{2025, 11}, 1, "12/2025"},
        {{2025, 12}, 1, "01/2026"},
        {{2025, 6}, 19, "01/2027"},
        {{0, 0}, 3, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(c.de.Avanca(c.meses).Texto(), c.texto);
    }
}

// ---------------------------------------------------------------------------------------
// With a database

class TContaReceberTest : public test::DatabaseTest {
protected:
    // The base class sets up the database first, so the context and parameters built next can use
    // it. The user name set here is what the USUARIO column shows later.
    void SetUp() override {
        DatabaseTest::SetUp();
        // The 7 here appears as IDUSUARIO in the apportionment insert checked below.
        contexto_ = std::make_unique<test::TContextoTrabalho>(1, 7);
        norta::UsuarioAtual->Nome = "SUPERVISOR";
        norta::Parametros = std::make_unique<norta::TParametros>(1, 1);
    }
    void TearDown() override {
        // The teardown releases things in the reverse order of SetUp, and the database goes last.
        norta::Parametros.reset();
        contexto_.reset();
        DatabaseTest::TearDown();
    }

    // An account of the seed's client 1 with one instalment and one entry on cost centre 66.
    static std::unique_ptr<TContaReceber> Conta(const std::string& documento, Currency valor,
                                                bool comRateio = true) {
        // The account uses client 1, whose name comes back as "CONSUMIDOR FINAL". Its one
        // instalment carries the whole value, due 10/04/2025. Passing comRateio false leaves the
        // account without any cost-centre row.
        auto conta = std::make_unique<TContaReceber>();
        // Given, as the import gives the client it already read: nothing read for it.
        conta->AtribuiCliente(*norta::TCliente::FindById(1));
        conta->SetIdTipo(1);
        conta->Origem = "EXT";
        conta->Documento = documento;
        conta->Complemento = "UC-1";
        conta->Emissao = vnt::EncodeDateTime(2025, 3, 14, 10, 30);
        conta->Valor = valor;
        conta->QtdeParcela = 1;
        // The instalment takes the account's value. With a zero value, the test below shows the
        // account ends up with no instalment at all.
        auto parcela = std::make_unique<TParcelaReceber>(valor);
        parcela->IdTipoDocumento = 1;
        parcela->QtdeParcela = 1;
        parcela->Vencimento = vnt::EncodeDateTime(2025, 4, 10);
        conta->AddParcela(std::move(parcela));
        if (comRateio)
            conta->CentrosCusto().Add(std::make_unique<norta::TLancamentoCentroCusto>(
                norta::TCentroCusto::FindById(66), valor.ToDouble(), 0.0));
        return conta;
    }

    // Each row comes back as one string with its columns joined by "|". A NULL or empty column
    // shows as nothing between two bars, as the empty competence in the instalment row shows.
    static std::vector<std::string> Linhas(const std::string& sql) {
        return test::RowsOf(sql, "|");
    }
    static int Quantas(const std::string& tabela) { return test::CountOf(tabela); }

private:
    std::unique_ptr<test::TContextoTrabalho> contexto_;
};

TEST_F(TContaReceberTest, ANewAccountIsStoredWithItsInstalmentAndApportionment) {
    auto conta = Conta("B-1", Reais(1000000));
    // StatementsRunBy records every SQL statement the lambda runs, in order.
    const auto comandos = StatementsRunBy([&] { conta->Save(); });

    // The later checks assume document id 1, which the generator gives on a fresh database.
    ASSERT_EQ(conta->IdDocumento, 1);
    // The stored header keeps the time of the emission date, a zero down payment, and Valido 'S'
    // for a live document.
    EXPECT_EQ(Linhas("SELECT Empresa, IdDocumento, IdCliente, IdTipo, IdOrigem, IdFilial, "
                     "Documento, Complemento, Emissao, Valor, Valor_entrada, QtdeParcela, Origem, "
                     "Valido, Usuario FROM TRecDocumento"),
              std::vector<std::string>{
                  "1|1|1|1|1|1|B-1|UC-1|14/03/2025 10:30:00|100|0|1|EXT|S|SUPERVISOR"});
    // The competence is empty because Conta sets none. The open value is 100, since nothing is
    // settled yet.
    EXPECT_EQ(Linhas("SELECT Parcela, IdDocumento, IdTipoDocumento, IdCliente, Vencimento, "
                     "Competencia, Valor, ValorBaixado, ValorPendente, IdPortador, Impresso, "
                     "UltimoRecebimento FROM TRecParcela"),
              std::vector<std::string>{"1|1|1|1|10/04/2025||100|0|100|1|N|"});
    // The apportionment row takes the emission date without its time, uses the account's
    // Complemento as its note, and points back to document 1.
    EXPECT_EQ(Linhas("SELECT TIPO, TIPOLANCAMENTO, IDCENTROCUSTO, VALOR, VALORBASE, ORIGEM, "
                     "IDRECDOCUMENTO, DATA, CLIENTEFORNECEDOR, OBSERVACAO FROM TCCUMOVIMENTO"),
              std::vector<std::string>{"R|0|66|100|100|2|1|14/03/2025|CONSUMIDOR FINAL|UC-1"});

    // A new account has nothing stored to delete or compare with (the ids come from the
    // generators, outside the trace).
    ASSERT_EQ(comandos.size(), 4u) << ::testing::PrintToString(comandos);
    // Dates in statements are written as dd.mm.yyyy, while Linhas reads them back as dd/mm/yyyy.
    EXPECT_EQ(comandos[0],
              "INSERT INTO TRecDocumento (EMPRESA, IDDOCUMENTO, IDREGISTRO, IDPEDIDO, "
              "IDIMOVELVENDA, USUARIO, IDCLIENTE, IDCONVENIADO, IDORIGEM, ORIGEM, IDFILIAL, "
              "IDTIPO, DOCUMENTO, COMPLEMENTO, EMISSAO, VALOR, VALOR_ENTRADA, QTDEPARCELA, "
              "VALIDO) VALUES (1, 1, NULL, NULL, NULL, 'SUPERVISOR', 1, NULL, 1, 'EXT', 1, 1, "
              "'B-1', 'UC-1', '14.03.2025 10:30:00', 100, 0, 1, 'S')");
    // The header is a plain INSERT, but the instalment is written with UPDATE OR INSERT keyed on
    // its id.
    EXPECT_EQ(comandos[1],
              "UPDATE OR INSERT INTO TRecParcela (EMPRESA, IDPARCELA, IDTIPODOCUMENTO, "
              "IDDOCUMENTO, IDCLIENTE, IDCONVENIADO, PARCELA, VENCIMENTO, COMPETENCIA, VALOR, "
              "VALORBAIXADO, IDREGISTRO, IDPORTADOR, IMPRESSO, ULTIMORECEBIMENTO, NOSSONUMERO) "
              "VALUES (1, 1, 1, 1, 1, NULL, 1, '10.04.2025', NULL, 100, 0, NULL, 1, 'N', NULL, "
              "NULL)");
    // The apportionment id is the stored maximum read inside the save, unlike the generator ids,
    // so this SELECT appears in the trace.
    EXPECT_EQ(comandos[2], "SELECT MAX(IDMOVIMENTO) Id FROM TCCUMOVIMENTO WHERE Empresa = 1");
    EXPECT_EQ(comandos[3],
              "INSERT INTO TCCUMOVIMENTO (EMPRESA, IDUSUARIO, IDMOVIMENTO, TIPO, TIPOLANCAMENTO, "
              "IDCENTROCUSTO, IDPATRIMONIO, DATA, VALOR, VALORBASE, CLIENTEFORNECEDOR, "
              "OBSERVACAO, IDREGISTRO, IDPERIODO, ORIGEM, IDRECDOCUMENTO) VALUES (1, 7, 1, 'R', "
              "0, 66, NULL, '14.03.2025', 100, 100, 'CONSUMIDOR FINAL', 'UC-1', NULL, NULL, 2, "
              "1)");

    // Made in memory, the instalment has nothing open.
    EXPECT_TRUE(conta->Parcelas().Items(0).Quitada());
    // ToString gives the document id padded to seven digits, then the instalment number and the
    // instalment count, each padded to three. The count 001 here comes from the QtdeParcela the
    // helper sets.
    EXPECT_EQ(conta->Parcelas().Items(0).ToString(), "0000001-001/001");
}

TEST_F(TContaReceberTest, MoneyIsKeptToFourDecimalsAndStoredAsTheColumnKeepsIt) {
    // 123.456789 rounds to 1234568 units, which is 123.4568 held in memory.
    auto conta = Conta("B-2", Currency::FromDouble(123.456789));
    EXPECT_EQ(conta->Valor.Units(), 1234568);
    conta->Save();
    // Both value columns keep two decimals, so 123.4568 is stored as 123.46.
    EXPECT_EQ(Linhas("SELECT Valor FROM TRecDocumento"), std::vector<std::string>{"123.46"});
    EXPECT_EQ(Linhas("SELECT Valor FROM TRecParcela"), std::vector<std::string>{"123.46"});
}

TEST_F(TContaReceberTest, AZeroValueGivesAnAccountWithoutInstalment) {
    // A zero value makes no instalment and, with comRateio false, no apportionment either.
    auto conta = Conta("B-0", Reais(0), false);
    EXPECT_EQ(conta->Parcelas().Count(), 0);
    EXPECT_EQ(conta->QtdeParcela, 1);  // as set: a zero instalment does not count
    // Saving writes the header alone.
    conta->Save();
    EXPECT_EQ(Quantas("TRecDocumento"), 1);
    EXPECT_EQ(Quantas("TRecParcela"), 0);
}

// One stored account is looked up by several document texts.
TEST_F(TContaReceberTest, FindsByNumberAndById) {
    Conta("B-7", Reais(500000))->Save();
    struct Caso {
        const char* nome;
        std::string documento;
        bool achada;
    };
    // The lookup is exact: a different letter case, an unknown number or an empty text each find
    // nothing.
    const std::vector<Caso> casos = {
        {"stored", "B-7", true},
        {"other case", "b-7", false},
        {"unknown", "B-8", false},
        {"empty", "", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto achada = TContaReceber::FindByDocumento(c.documento);
        ASSERT_EQ(achada != nullptr, c.achada);
        if (!achada) continue;
        EXPECT_EQ(achada->IdDocumento, 1);
        EXPECT_EQ(achada->Valor.Units(), 500000);
        // A read account is in the persisted state, so saving it updates rows instead of inserting
        // new ones.
        EXPECT_EQ(achada->State, TContaReceber::rsPersisted);
        ASSERT_EQ(achada->Parcelas().Count(), 1);
        EXPECT_EQ(achada->Parcelas().Items(0).Valor.Units(), 500000);
        // Read from the database, the instalment is open for its whole value and not settled,
        // unlike the one made in memory.
        EXPECT_EQ(achada->Parcelas().Items(0).ValorPendente.Units(), 500000);
        EXPECT_FALSE(achada->Parcelas().Items(0).Quitada());
        EXPECT_EQ(achada->Parcelas().Items(0).Cliente, "CONSUMIDOR FINAL");
        // Reading also fills ParcelasGravadas with the one stored instalment, alongside the
        // current list.
        EXPECT_EQ(achada->ParcelasGravadas().Count(), 1);
    }
    EXPECT_EQ(TContaReceber::FindById(1)->Documento, "B-7");
    EXPECT_EQ(TContaReceber::FindById(2), nullptr);
}

TEST_F(TContaReceberTest, TheInstalmentsAreItsOwnAndThoseItTookOverOnceEachInNumberOrder) {
    // Documents 1 and 2 are inserted directly, with no instalments and no apportionment.
    for (int doc : {1, 2})
        vnt::ExecSQLFmt(
            "INSERT INTO TRecDocumento (Empresa, IdDocumento, IdCliente, Documento, Valor) "
            "VALUES (1, %d, 1, 'D-%d', 100)",
            doc, doc);
    // IdParcela, IdDocumento, IdDocumentoOrigem, Parcela.
    const int parcelas[][4] = {{10, 1, 0, 2}, {11, 1, 0, 1}, {12, 2, 1, 1},
                               {13, 1, 1, 3}, {14, 1, 0, 0}, {15, 2, 0, 2}};
    // An origin of 0 becomes NULL through NULLIF, so only ids 12 and 13 were taken over from
    // document 1.
    for (const auto& p : parcelas)
        vnt::ExecSQLFmt(
            "INSERT INTO TRecParcela (Empresa, IdParcela, IdDocumento, IdDocumentoOrigem, "
            "IdCliente, Parcela, Vencimento, Valor) VALUES (1, %d, %d, NULLIF(%d, 0), 1, %d, "
            "'2025-04-10', 50)",
            p[0], p[1], p[2], p[3]);
    // Document 1 sorts by instalment number. Id 14 is number 0 and left out. Ids 11 and 12 are
    // both number 1 and come in that order, then 10 (number 2) and 13 (number 3). Id 13 is both
    // its own and taken over, yet appears once. Document 2 keeps 12 even though 12 points to
    // document 1 as its origin.
    const struct {
        const char* caso;
        int documento;
        std::vector<int> ids;
    } casos[] = {
        {"own ones, one taken over and one that is both; the down payment left out",
         1,
         {11, 12, 10, 13}},
        {"the one it gave away stays its own too", 2, {12, 15}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const auto conta = TContaReceber::FindById(c.documento);
        ASSERT_NE(conta, nullptr);
        std::vector<int> ids;
        for (int i = 0; i < conta->Parcelas().Count(); ++i)
            ids.push_back(conta->Parcelas().Items(i).IdParcela);
        EXPECT_EQ(ids, c.ids);
    }
}

// Once the instalments are locked, a save leaves the instalments and the apportionment untouched.
TEST_F(TContaReceberTest, LockedInstalmentsRewriteOnlyTheHeader) {
    Conta("B-3", Reais(1000000))->Save();
    auto conta = TContaReceber::FindByDocumento("B-3");
    ASSERT_NE(conta, nullptr);
    conta->SetParcelasBloqueadas(true);
    conta->Emissao = vnt::EncodeDateTime(2025, 5, 2);
    conta->Complemento = "UC-2";
    conta->Origem = "XXX";
    conta->Valor = Reais(2000000);

    const auto comandos = StatementsRunBy([&] { conta->Save(); });

    ASSERT_EQ(comandos.size(), 1u) << ::testing::PrintToString(comandos);
    // Only the origin id, branch, document, complement and emission date are rewritten. The new
    // Origem and Valor are not written, as the row read next confirms.
    EXPECT_EQ(comandos[0],
              "UPDATE TRecDocumento SET IDORIGEM=1, IDFILIAL=1, DOCUMENTO='B-3', "
              "COMPLEMENTO='UC-2', EMISSAO='02.05.2025 00:00:00'  WHERE EMPRESA=1 AND "
              "IDDOCUMENTO=1");
    EXPECT_EQ(Linhas("SELECT Origem, Valor, Complemento FROM TRecDocumento"),
              std::vector<std::string>{"EXT|100|UC-2"});
}

// Instalments count as locked once any part is settled or a ticket row names the instalment.
TEST_F(TContaReceberTest, InstalmentsAreLockedBySettlementOrTicket) {
    struct Caso {
        const char* nome;
        const char* preparo;
        bool bloqueadas;
    };
    const std::vector<Caso> casos = {
        {"untouched", "", false},
        {"partly settled", "UPDATE TRecParcela SET ValorBaixado = 10", true},
        {"ticket", "INSERT INTO TCOBBOLETO (EMPRESA, IDBOLETO, IDPARCELA) VALUES (1, 1, 1)", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Child tables are emptied before TRecDocumento, so each case starts from an empty store.
        vnt::ExecSQL("DELETE FROM TCOBBOLETO");
        vnt::ExecSQL("DELETE FROM TRecParcela");
        vnt::ExecSQL("DELETE FROM TCCUMOVIMENTO");
        vnt::ExecSQL("DELETE FROM TRecDocumento");
        Conta("B-4", Reais(1000000))->Save();
        if (*c.preparo) vnt::ExecSQL(c.preparo);
        // The generator keeps counting across cases, so the instalment id is forced to 1. That
        // makes the ticket's IDPARCELA 1 match it.
        vnt::ExecSQL("UPDATE TRecParcela SET IdParcela = 1");
        EXPECT_EQ(TContaReceber::FindByDocumento("B-4")->ParcelasBloqueadas(), c.bloqueadas);
    }
}

// The trigger makes the last insert of the save fail, after the header and instalment are already
// written. The checks then show that every row is undone.
TEST_F(TContaReceberTest, AFailureInsideTheSaveLeavesNoRow) {
    // The last statement of the save fails: the apportionment row.
    vnt::ExecSQL("CREATE EXCEPTION FALHA_TESTE 'falha provocada'");
    vnt::ExecSQL(
        "CREATE TRIGGER TCCUMOVIMENTO_FALHA FOR TCCUMOVIMENTO BEFORE INSERT AS BEGIN "
        "EXCEPTION FALHA_TESTE; END");
    auto conta = Conta("B-5", Reais(1000000));

    EXPECT_THROW(conta->Save(), vnt::VntException);

    EXPECT_EQ(Quantas("TRecDocumento"), 0);
    EXPECT_EQ(Quantas("TRecParcela"), 0);
    EXPECT_EQ(Quantas("TCCUMOVIMENTO"), 0);
    // The failed save also resets the ids in memory, so the same object can be saved again as new.
    EXPECT_EQ(conta->IdDocumento, 0);
    ASSERT_EQ(conta->Parcelas().Count(), 1);
    EXPECT_EQ(conta->Parcelas().Items(0).IdParcela, 0);
    EXPECT_EQ(conta->Parcelas().Items(0).IdDocumento, 0);

    // Saved again once the cause is gone: whole, once.
    vnt::ExecSQL("DROP TRIGGER TCCUMOVIMENTO_FALHA");
    // The second save writes each row once, and the join ties the instalment and the apportionment
    // to the same document.
    conta->Save();
    EXPECT_EQ(Quantas("TRecDocumento"), 1);
    EXPECT_EQ(Quantas("TRecParcela"), 1);
    EXPECT_EQ(Quantas("TCCUMOVIMENTO"), 1);
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM TRecParcela P JOIN TRecDocumento D ON "
                     "D.IdDocumento = P.IdDocumento JOIN TCCUMOVIMENTO M ON M.IDRECDOCUMENTO = "
                     "D.IdDocumento"),
              std::vector<std::string>{"1"});
}

TEST_F(TContaReceberTest, ShorteningBelowWhatWasSettledIsRefused) {
    struct Caso {
        const char* nome;
        std::vector<std::int64_t> gravadas;  // values, the first one settled 50.00
        std::vector<std::int64_t> novas;
        const char* mensagem;
    };
    // Each case settles 50.00 and then tries a change below it. With one instalment, 100 lowered
    // to 40 breaks the document rule. With two, instalment 001 lowered to 40 breaks the instalment
    // rule. Dropping the settled second instalment breaks the deletion rule.
    const std::vector<Caso> casos = {
        {"one instalment",
         {1000000},
         {400000},
         "O novo valor do documento é menor que o valor já baixado."},
        {"two instalments",
         {1000000, 1000000},
         {400000, 1000000},
         "O valor da parcela 001 é menor que o valor ja baixado."},
        {"settled one dropped",
         {1000000, 1000000},
         {},
         "Não é possível excluir parcela !!!\r\nMotivo..: Existe baixas na(s) parcela(s) que "
         "foram eliminada(s)..."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        vnt::ExecSQL("DELETE FROM TRecParcela");
        vnt::ExecSQL("DELETE FROM TRecDocumento");
        // The account is built without apportionment, and its default instalment is replaced by
        // the listed values, all due 01/04/2025.
        auto nova = Conta("B-6", Reais(2000000), false);
        nova->Parcelas().Clear();
        for (const auto v : c.gravadas)
            nova->AddParcela(
                std::make_unique<TParcelaReceber>(vnt::EncodeDateTime(2025, 4, 1), Reais(v)));
        nova->Save();
        // The last one settled: it is the one a save without it would drop.
        vnt::ExecSQL("UPDATE TRecParcela SET ValorBaixado = 50 WHERE Parcela = " +
                     std::to_string(c.novas.empty() ? 2 : 1));

        auto conta = TContaReceber::FindByDocumento("B-6");
        // The settlement locks the instalments (see the test above), so they are unlocked here to
        // make the save check the values.
        conta->SetParcelasBloqueadas(false);
        const int antes = conta->Parcelas().Count();
        if (c.novas.empty()) {
            // This removes instalment 2, the one settled in this case.
            conta->Parcelas().Remove(conta->Parcelas().Items(1));
        } else {
            for (std::size_t i = 0; i < c.novas.size(); ++i)
                conta->Parcelas().Items(static_cast<int>(i)).Valor = Reais(c.novas[i]);
        }
        try {
            conta->Save();
            ADD_FAILURE() << "saved";
        } catch (const vnt::VntException& e) {
            EXPECT_EQ(std::string(e.what()), c.mensagem);
        }
        // The refused save changes nothing: the count and the total stay as stored, 100 for one
        // instalment and 200 for two.
        EXPECT_EQ(Quantas("TRecParcela"), antes);
        EXPECT_EQ(Linhas("SELECT SUM(Valor) FROM TRecParcela"),
                  std::vector<std::string>{antes == 1 ? "100" : "200"});
    }
}

// Three instalments of 100 are stored, due in April, May and June.
TEST_F(TContaReceberTest, AStoredInstalmentBeyondTheCurrentOnesIsDeleted) {
    auto nova = Conta("B-9", Reais(3000000), false);
    nova->Parcelas().Clear();
    for (int i = 0; i < 3; ++i)
        nova->AddParcela(
            std::make_unique<TParcelaReceber>(vnt::EncodeDateTime(2025, 4 + i, 1), Reais(1000000)));
    nova->Save();
    ASSERT_EQ(Quantas("TRecParcela"), 3);

    auto conta = TContaReceber::FindByDocumento("B-9");
    conta->SetParcelasBloqueadas(false);
    // After the third instalment is removed, the save deletes its stored row and rewrites
    // instalment 2 with 200.
    conta->Parcelas().Remove(conta->Parcelas().Items(2));
    conta->Parcelas().Items(1).Valor = Reais(2000000);
    conta->Save();

    EXPECT_EQ(Linhas("SELECT Parcela, Valor FROM TRecParcela ORDER BY Parcela"),
              (std::vector<std::string>{"1|100", "2|200"}));
}

TEST_F(TContaReceberTest, InstalmentsAreNumberedAndTakeTheFollowingCompetences) {
    auto conta = Conta("B-12", Reais(3000000), false);
    conta->Parcelas().Clear();
    conta->Competencia = {2025, 11};
    // AddParcelas drops the zero-value instalment and numbers the other three 1 to 3. Each takes
    // the account's competence advanced by its position, so 11/2025, 12/2025 and 01/2026.
    // QtdeParcela becomes the count of instalments kept.
    conta->AddParcelas({{vnt::EncodeDateTime(2025, 11, 10), Reais(1000000)},
                        {vnt::EncodeDateTime(2025, 12, 10), Reais(0)},
                        {vnt::EncodeDateTime(2025, 12, 10), Reais(1000000)},
                        {vnt::EncodeDateTime(2026, 1, 10), Reais(1000000)}});
    EXPECT_EQ(conta->QtdeParcela, 3);

    TContaReceber copia;
    // Assign copies the instalments along with their competences.
    copia.Assign(*conta);
    ASSERT_EQ(copia.Parcelas().Count(), 3);
    EXPECT_EQ(copia.Parcelas().Items(2).Competencia.Texto(), "01/2026");

    conta->Save();
    EXPECT_EQ(Linhas("SELECT Parcela, Competencia, Vencimento, Valor FROM TRecParcela ORDER BY "
                     "Parcela"),
              (std::vector<std::string>{"1|11/2025|10/11/2025|100", "2|12/2025|10/12/2025|100",
                                        "3|01/2026|10/01/2026|100"}));
    EXPECT_EQ(Linhas("SELECT QtdeParcela FROM TRecDocumento"), std::vector<std::string>{"3"});
    // Before reading back, the count part is 000, because AddParcelas left each instalment's own
    // count unset. Read back, it becomes 003.
    EXPECT_EQ(conta->Parcelas().Items(2).ToString(), "0000001-003/000");
    const auto lida = TContaReceber::FindByDocumento("B-12");
    EXPECT_EQ(lida->Parcelas().Items(2).ToString(), "0000001-003/003");
    EXPECT_EQ(lida->Competencia, (TCompetencia{2025, 11}));
}

TEST_F(TContaReceberTest, ACancellationMarksTheAccountInvalidAndRemovesItsApportionment) {
    Conta("B-11", Reais(1000000))->Save();
    auto conta = TContaReceber::FindByDocumento("B-11");
    // A save in the deleted state invalidates the document instead of deleting its row.
    conta->State = TContaReceber::rsDeleted;
    conta->Save();
    EXPECT_EQ(Linhas("SELECT Valido FROM TRecDocumento"), std::vector<std::string>{"N"});
    // The instalments stay, of an invalid document.
    EXPECT_EQ(Quantas("TRecParcela"), 1);
    EXPECT_EQ(Quantas("TCCUMOVIMENTO"), 0);
}

TEST_F(TContaReceberTest, AnIndexedInstalmentIsCorrectedByTheLatestQuotation) {
    Conta("B-10", Reais(1000000), false)->Save();
    // The stored instalment is tied to index 3, with a reference price of 2 and an original value
    // of 100.
    vnt::ExecSQL(
        "UPDATE TRecParcela SET IdIndice = 3, PrecoReferencia = 2, ValorOriginal = 100, "
        "ValorAjuste = 1");
    vnt::ExecSQL(
        "INSERT INTO TFinIndiceCotacao (IDINDICE, DATA, VALOR) VALUES (3, "
        "'01.01.2020', 2.5)");
    // The 2099 quotation lies after today, so it is not the current one. CotacaoAtual is 2.5 from
    // the 2020 row.
    vnt::ExecSQL(
        "INSERT INTO TFinIndiceCotacao (IDINDICE, DATA, VALOR) VALUES (3, "
        "'01.01.2099', 9)");
    const auto parcela = TParcelaReceber::FindById(1);
    ASSERT_NE(parcela, nullptr);
    EXPECT_TRUE(parcela->Indexada());
    EXPECT_DOUBLE_EQ(parcela->CotacaoAtual, 2.5);
    // 100 / 2 = 50 units at 2.50 = 125.00, 25.00 above what is open.
    EXPECT_EQ(parcela->CorrecaoIndice().Units(), 250000);
    EXPECT_EQ(parcela->ValorDevido().Units(), 1250000);
    // An unknown instalment id gives nullptr rather than an empty instalment.
    EXPECT_EQ(TParcelaReceber::FindById(99), nullptr);
}

}  // namespace
}  // namespace soltra

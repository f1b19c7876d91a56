/*
 * Exercises the cost-centre record against a test database: Save on new, persisted and deleted
 * records, the undo of every write when the adjusting procedure fails, Load and the three lookups,
 * Assign and AssignTo, and where the working company and user come from. Each test runs on a
 * database fixture plus a working context of company 1 and user 7. Helpers insert rows with plain
 * SQL and read single stored columns back, so assertions check the database rather than the
 * object. StatementsRunBy collects the SQL a lambda issues, which lets tests pin exact statements
 * and their order. The seed holds cost centre 66, "FATURAMENTO GERAL", as company 1's largest id.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backoffice/core/USessaoAtiva.h"
#include "backoffice/core/UUsuario.h"
#include "backoffice/costcentre/UCentroCusto.h"
#include "foundation/VntException.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "foundation/database/VntQuery.h"
#include "support/TestDatabase.h"
#include "support/TestEmpresaAtual.h"

namespace soltra {
namespace {

using norta::TCentroCusto;
using vnt::TActiveRecord;

// 2^32, used to build external ids whose low 32 bits differ from the full 64-bit value.
constexpr std::int64_t k2a32 = std::int64_t{1} << 32;

// Fixture adding a working context on top of the database fixture; TCentroCusto takes its Empresa
// and the IDUSUARIO it writes from that context.
class TCentroCustoTest : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // Company 1 and user 7: the tests expect EMPRESA=1 and IDUSUARIO=7 in the statements;
        // SetEmpresa changes the company later.
        contexto_ = std::make_unique<test::TContextoTrabalho>(1, 7);
    }
    void TearDown() override {
        // Released in the reverse order of SetUp, so the context goes before the database fixture
        // is torn down.
        contexto_.reset();
        DatabaseTest::TearDown();
    }

    // Writes a row directly, bypassing Save, so no id is allocated and AJUSTACENTROCUSTO does not
    // run; an empty idExterno becomes NULL and the description is placed between quotes as given.
    static void Insere(std::int32_t empresa, std::int32_t id, const std::string& descricao,
                       std::optional<std::int64_t> idExterno = std::nullopt) {
        vnt::ExecSQL(vnt::FormatStr(
            "INSERT INTO TCCUCENTROCUSTO (EMPRESA, IDCENTROCUSTO, DESCRICAO, ID_EXTERNO) VALUES "
            "(%d, %d, '%s', %s)",
            empresa, id, descricao, idExterno ? std::to_string(*idExterno) : "NULL"));
    }

    // One column of the stored cost centre (Null when the row or the value is missing).
    static vnt::TVariant Coluna(std::int32_t empresa, std::int32_t id, const std::string& coluna) {
        auto q = vnt::OpenQuery(
            "SELECT " + coluna + " FROM TCCUCENTROCUSTO WHERE EMPRESA = %d AND IDCENTROCUSTO = %d",
            empresa, id);
        // A missing row reads as Null like a NULL column, which is how the tests check with
        // IDCENTROCUSTO that a row is gone.
        return q->IsEmpty() ? vnt::TVariant::Null() : q->Fields(0).Value();
    }

    static int Quantos() {
        // Counts rows of every company.
        return vnt::QueryValue("SELECT COUNT(*) FROM TCCUCENTROCUSTO").AsInteger();
    }

    test::TContextoTrabalho& Contexto() { return *contexto_; }

private:
    std::unique_ptr<test::TContextoTrabalho> contexto_;
};

// ---------------------------------------------------------------------------------------
// Save

TEST_F(TCentroCustoTest, SaveOfANewCostCentreInsertsTheNextIdThenAdjusts) {
    TCentroCusto centro;
    // A new record takes its company from the context, starts as rsNew and stays inactive until it
    // is saved.
    EXPECT_EQ(centro.Empresa, 1);
    EXPECT_EQ(centro.State, TActiveRecord::rsNew);
    EXPECT_FALSE(centro.Ativo);
    centro.Descricao = "USINA SOLAR NORTE";
    centro.Abreviatura = "USINA SOLA";
    centro.IdExterno = 812;

    // Only the statements issued inside the lambda are collected.
    const auto comandos = StatementsRunBy([&] { centro.Save(); });

    // The seed holds cost centre 66, the company's largest.
    EXPECT_EQ(centro.IdCentroCusto, 67);
    // The insert made the record active and persisted; it is written as 'S' below.
    EXPECT_TRUE(centro.Ativo);
    EXPECT_EQ(centro.State, TActiveRecord::rsPersisted);
    ASSERT_EQ(comandos.size(), 3u) << ::testing::PrintToString(comandos);
    // The id comes from MAX within the company: 66 + 1 = 67.
    EXPECT_EQ(comandos[0], "SELECT MAX(IDCENTROCUSTO) Id FROM TCCUCENTROCUSTO WHERE Empresa = 1");
    // A parent id of 0 is written as NULL, Tipo 0 as 0 and IDUSUARIO 7 comes from the context.
    EXPECT_EQ(comandos[1],
              "INSERT INTO TCCUCENTROCUSTO (IDCENTROCUSTO, EMPRESA, IDCENTROCUSTOPAI, DESCRICAO, "
              "ABREVIATURA, IDUSUARIO, TIPO, ATIVO, ID_EXTERNO) VALUES (67, 1, NULL, 'USINA SOLAR "
              "NORTE', 'USINA SOLA', 7, 0, 'S', 812)");
    // The procedure runs last, after the statement that wrote the row, in the same Save.
    EXPECT_EQ(comandos[2], "EXECUTE PROCEDURE AJUSTACENTROCUSTO");

    EXPECT_EQ(Coluna(1, 67, "DESCRICAO").AsString(), "USINA SOLAR NORTE");
    EXPECT_EQ(Coluna(1, 67, "ABREVIATURA").AsString(), "USINA SOLA");
    EXPECT_EQ(Coluna(1, 67, "ATIVO").AsString(), "S");
    EXPECT_EQ(Coluna(1, 67, "IDUSUARIO").AsInteger(), 7);
    EXPECT_EQ(Coluna(1, 67, "ID_EXTERNO").AsInt64(), 812);
    EXPECT_TRUE(Coluna(1, 67, "IDCENTROCUSTOPAI").IsNull());
}

// Company 3 has no rows, so its first id is 1.
TEST_F(TCentroCustoTest, TheFirstCostCentreOfACompanyGetsId1) {
    Contexto().SetEmpresa(3);
    TCentroCusto centro;
    centro.Descricao = "SEDE";
    centro.Save();
    EXPECT_EQ(centro.Empresa, 3);
    EXPECT_EQ(centro.IdCentroCusto, 1);
    EXPECT_EQ(Coluna(3, 1, "DESCRICAO").AsString(), "SEDE");
}

TEST_F(TCentroCustoTest, InsertThenUpdateKeepsTheId) {
    TCentroCusto centro;
    centro.Descricao = "USINA A";
    centro.Save();
    ASSERT_EQ(centro.IdCentroCusto, 67);
    const int antes = Quantos();

    centro.Descricao = "USINA A RENOMEADA";
    // The insert set Ativo to true; an update writes what the object holds, here 'N'.
    centro.Ativo = false;
    const auto comandos = StatementsRunBy([&] { centro.Save(); });

    EXPECT_EQ(centro.IdCentroCusto, 67);
    EXPECT_EQ(Quantos(), antes);
    ASSERT_EQ(comandos.size(), 2u);
    // An empty abbreviation and an external id of 0 are written as NULL; the two blanks before
    // WHERE are part of the expected text.
    EXPECT_EQ(comandos[0],
              "UPDATE TCCUCENTROCUSTO SET IDCENTROCUSTOPAI=NULL, DESCRICAO='USINA A RENOMEADA', "
              "ABREVIATURA=NULL, IDUSUARIO=7, TIPO=0, ATIVO='N', ID_EXTERNO=NULL  WHERE EMPRESA=1 "
              "AND IDCENTROCUSTO=67");
    EXPECT_EQ(comandos[1], "EXECUTE PROCEDURE AJUSTACENTROCUSTO");
    EXPECT_EQ(Coluna(1, 67, "DESCRICAO").AsString(), "USINA A RENOMEADA");
    EXPECT_EQ(Coluna(1, 67, "ATIVO").AsString(), "N");
}

// A record found by its external id is rsPersisted, so Save updates the stored row instead of
// inserting.
TEST_F(TCentroCustoTest, AFoundCostCentreIsUpdatedInPlace) {
    Insere(1, 80, "USINA B", 5);
    auto centro = TCentroCusto::FindByIdExterno(5);
    ASSERT_NE(centro, nullptr);
    EXPECT_EQ(centro->State, TActiveRecord::rsPersisted);
    centro->Descricao = "USINA B2";
    centro->Abreviatura = "USINA B2";

    const auto comandos = StatementsRunBy([&] { centro->Save(); });

    ASSERT_EQ(comandos.size(), 2u);
    // rfind at position 0 returning 0 checks that the statement begins with that prefix.
    EXPECT_EQ(comandos[0].rfind("UPDATE TCCUCENTROCUSTO SET ", 0), 0u) << comandos[0];
    EXPECT_NE(comandos[0].find("  WHERE EMPRESA=1 AND IDCENTROCUSTO=80"), std::string::npos);
    EXPECT_EQ(comandos[1], "EXECUTE PROCEDURE AJUSTACENTROCUSTO");
    EXPECT_EQ(centro->IdCentroCusto, 80);
    EXPECT_EQ(centro->State, TActiveRecord::rsPersisted);
    EXPECT_EQ(Coluna(1, 80, "DESCRICAO").AsString(), "USINA B2");
    EXPECT_EQ(Coluna(1, 80, "ID_EXTERNO").AsInt64(), 5);
}

TEST_F(TCentroCustoTest, TheStoredProcedureRunsAfterEveryWrite) {
    // The procedure fills a missing abbreviation and drops a parent that does not exist:
    // both show it ran after the statement that wrote the row.
    TCentroCusto centro;
    // The stored abbreviation below is the first 10 characters of this text without its leading
    // blanks.
    centro.Descricao = "  GERADORA DO NORTE";
    centro.IdCentroCustoPai = 999;
    centro.Save();
    EXPECT_EQ(Coluna(1, 67, "ABREVIATURA").AsString(), "GERADORA D");
    EXPECT_TRUE(Coluna(1, 67, "IDCENTROCUSTOPAI").IsNull());

    centro.Descricao = "OUTRA GERADORA";
    // Cleared so the update writes no abbreviation and the procedure fills it again.
    centro.Abreviatura.clear();
    centro.IdCentroCustoPai = 998;
    centro.Save();
    EXPECT_EQ(Coluna(1, 67, "ABREVIATURA").AsString(), "OUTRA GERA");
    EXPECT_TRUE(Coluna(1, 67, "IDCENTROCUSTOPAI").IsNull());

    // A child makes its parent synthetic.
    TCentroCusto filho;
    filho.Descricao = "FILHO";
    filho.IdCentroCustoPai = 67;
    filho.Save();
    // The child gets 68, the id after 67.
    EXPECT_EQ(Coluna(1, 68, "IDCENTROCUSTOPAI").AsInteger(), 67);
    EXPECT_EQ(Coluna(1, 67, "ANALITICO").AsString(), "N");
}

TEST_F(TCentroCustoTest, LiteralRulesOfTheWrittenColumns) {
    struct Caso {
        const char* nome;
        std::string descricao;
        std::int64_t idExterno;
        std::string descricaoGravada;
        bool externoNulo;
    };
    // 120 characters, 20 more than the 100 the column holds.
    const std::string longa(120, 'X');
    const std::vector<Caso> casos = {
        {"external id 0 is NULL", "USINA", 0, "USINA", true},
        {"negative external id is kept", "USINA", -3, "USINA", false},
        {"description cut to the column", longa, 9, std::string(100, 'X'), false},
        {"quote doubled", "USINA D'OESTE", 10, "USINA D'OESTE", false},
        {"accented text", "USINA SÃO JOÃO", 11, "USINA SÃO JOÃO", false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        TCentroCusto centro;
        centro.Descricao = caso.descricao;
        centro.IdExterno = caso.idExterno;
        // Each case inserts a new record, so each one reads back its own id.
        centro.Save();
        EXPECT_EQ(Coluna(1, centro.IdCentroCusto, "DESCRICAO").AsString(), caso.descricaoGravada);
        const vnt::TVariant externo = Coluna(1, centro.IdCentroCusto, "ID_EXTERNO");
        // An external id of 0 is stored as NULL; any other value, negative ones included, is
        // stored as given.
        EXPECT_EQ(externo.IsNull(), caso.externoNulo);
        if (!caso.externoNulo) {
            EXPECT_EQ(externo.AsInt64(), caso.idExterno);
        }
    }
}

TEST_F(TCentroCustoTest, ACostCentreMarkedForDeletionIsDeletedThenAdjusted) {
    Insere(1, 81, "PAI");
    Insere(1, 82, "FILHO");
    // Row 82 becomes a child of 81 directly in the database.
    vnt::ExecSQL("UPDATE TCCUCENTROCUSTO SET IDCENTROCUSTOPAI = 81 WHERE IDCENTROCUSTO = 82");
    auto pai = TCentroCusto::FindByDescricao("PAI");
    ASSERT_NE(pai, nullptr);
    // Marking the record rsDeleted makes Save issue a DELETE instead of an UPDATE.
    pai->State = TActiveRecord::rsDeleted;

    const auto comandos = StatementsRunBy([&] { pai->Save(); });

    ASSERT_EQ(comandos.size(), 2u);
    EXPECT_EQ(comandos[0], "DELETE FROM TCCUCENTROCUSTO  WHERE EMPRESA=1 AND IDCENTROCUSTO=81");
    EXPECT_EQ(comandos[1], "EXECUTE PROCEDURE AJUSTACENTROCUSTO");
    EXPECT_TRUE(Coluna(1, 81, "IDCENTROCUSTO").IsNull());
    // The orphan lost its parent through the procedure.
    EXPECT_TRUE(Coluna(1, 82, "IDCENTROCUSTOPAI").IsNull());
}

// ---------------------------------------------------------------------------------------
// All or nothing

TEST_F(TCentroCustoTest, AFailingProcedureUndoesTheInsert) {
    // Replaces the procedure with one that divides by zero, so every Save fails at its last
    // statement.
    Conn().RunAutonomous(
        "CREATE OR ALTER PROCEDURE AJUSTACENTROCUSTO AS DECLARE I INTEGER; BEGIN I = 1 / 0; END");
    const int antes = Quantos();
    TCentroCusto centro;
    centro.Descricao = "USINA C";
    centro.IdExterno = 44;

    EXPECT_THROW(centro.Save(), vnt::EDatabaseError);

    // The insert is undone and the object returns to its unsaved values, id 0, inactive and rsNew,
    // so a later Save inserts again.
    EXPECT_EQ(Quantos(), antes);
    EXPECT_EQ(centro.IdCentroCusto, 0);
    EXPECT_FALSE(centro.Ativo);
    EXPECT_EQ(centro.State, TActiveRecord::rsNew);
    EXPECT_EQ(TCentroCusto::FindByIdExterno(44), nullptr);
}

TEST_F(TCentroCustoTest, AFailingProcedureUndoesTheUpdate) {
    Insere(1, 83, "USINA D", 45);
    Conn().RunAutonomous(
        "CREATE OR ALTER PROCEDURE AJUSTACENTROCUSTO AS DECLARE I INTEGER; BEGIN I = 1 / 0; END");
    auto centro = TCentroCusto::FindByIdExterno(45);
    ASSERT_NE(centro, nullptr);
    centro->Descricao = "USINA D ALTERADA";

    EXPECT_THROW(centro->Save(), vnt::EDatabaseError);

    // The stored description is the old one, and the object keeps its id and its rsPersisted
    // state.
    EXPECT_EQ(Coluna(1, 83, "DESCRICAO").AsString(), "USINA D");
    EXPECT_EQ(centro->IdCentroCusto, 83);
    EXPECT_EQ(centro->State, TActiveRecord::rsPersisted);
}

TEST_F(TCentroCustoTest, AnUpdateOfAVanishedRowFailsWithoutRunningTheProcedure) {
    Insere(1, 84, "USINA E", 46);
    auto centro = TCentroCusto::FindByIdExterno(46);
    ASSERT_NE(centro, nullptr);
    // The row disappears behind the loaded object.
    vnt::ExecSQL("DELETE FROM TCCUCENTROCUSTO WHERE IDCENTROCUSTO = 84");
    centro->Descricao = "USINA E2";

    const auto comandos = StatementsRunBy([&] {
        try {
            centro->Save();
            ADD_FAILURE() << "Save did not fail";
        } catch (const vnt::ERecordNotFound& e) {
            EXPECT_STREQ(e.what(), "Centro de custo não encontrado !!!");
        }
    });
    // Only the UPDATE ran: an update that finds no row throws before the procedure is called.
    ASSERT_EQ(comandos.size(), 1u);
    EXPECT_EQ(comandos[0].rfind("UPDATE ", 0), 0u);
    EXPECT_TRUE(Coluna(1, 84, "IDCENTROCUSTO").IsNull());
}

// ---------------------------------------------------------------------------------------
// Load and the lookups

TEST_F(TCentroCustoTest, FindByIdLoadsTheRowAndStaysNew) {
    // A row with every column set, so each field Load reads can be checked.
    vnt::ExecSQL(
        "INSERT INTO TCCUCENTROCUSTO (EMPRESA, IDCENTROCUSTO, IDCENTROCUSTOPAI, TIPO, DESCRICAO, "
        "ABREVIATURA, ATIVO, ID_EXTERNO) VALUES (1, 90, 66, 2, 'USINA F', 'USF', 'N', 77)");
    Insere(2, 91, "OUTRA EMPRESA");

    auto centro = TCentroCusto::FindById(90);
    ASSERT_NE(centro, nullptr);
    // Unlike the other lookups, FindById leaves the record rsNew, so saving it inserts a copy.
    EXPECT_EQ(centro->State, TActiveRecord::rsNew);
    EXPECT_EQ(centro->Empresa, 1);
    EXPECT_EQ(centro->IdCentroCusto, 90);
    EXPECT_EQ(centro->IdCentroCustoPai, 66);
    EXPECT_EQ(centro->Tipo, 2);
    EXPECT_EQ(centro->Descricao, "USINA F");
    EXPECT_EQ(centro->Abreviatura, "USF");
    EXPECT_FALSE(centro->Ativo);
    EXPECT_EQ(centro->IdExterno, 77);

    EXPECT_EQ(TCentroCusto::FindById(999), nullptr);
    // Rows of another company are not found by id.
    EXPECT_EQ(TCentroCusto::FindById(91), nullptr) << "a row of another company";
}

TEST_F(TCentroCustoTest, LoadRules) {
    TCentroCusto centro;
    try {
        // A missing id throws ERecordNotFound with the message checked below.
        centro.Load(999);
        ADD_FAILURE() << "Load did not fail";
    } catch (const vnt::ERecordNotFound& e) {
        EXPECT_STREQ(e.what(), "Centro de custo não encontrado !!!");
    }

    auto comandos = StatementsRunBy([&] { centro.Load(66); });
    ASSERT_EQ(comandos.size(), 1u);
    // The trailing blank is part of the expected statement.
    EXPECT_EQ(comandos[0],
              "Select * From TCCUCENTROCUSTO Where Empresa = 1 AND IDCENTROCUSTO = 66 ");
    EXPECT_EQ(centro.Descricao, "FATURAMENTO GERAL");
    EXPECT_EQ(centro.IdExterno, 0) << "NULL reads as 0";
    EXPECT_EQ(centro.State, TActiveRecord::rsNew);

    // Neither id 0 nor the id held touch the database.
    comandos = StatementsRunBy([&] {
        // Id 0 and the id already held both return without querying.
        centro.Load(0);
        centro.Load(66);
    });
    EXPECT_TRUE(comandos.empty());
}

TEST_F(TCentroCustoTest, SavingACostCentreFoundByIdInsertsACopy) {
    auto centro = TCentroCusto::FindById(66);
    ASSERT_NE(centro, nullptr);
    centro->Save();
    // Saved while rsNew, the loaded record is inserted as 67 and row 66 stays unchanged.
    EXPECT_EQ(centro->IdCentroCusto, 67);
    EXPECT_EQ(Coluna(1, 67, "DESCRICAO").AsString(), "FATURAMENTO GERAL");
    EXPECT_EQ(Coluna(1, 66, "DESCRICAO").AsString(), "FATURAMENTO GERAL");
}

// The lookup compares only the low 32 bits of the requested id, read as signed: 2^32 + 5 becomes 5
// and matches row 100, 2^32 - 1 becomes -1 and matches row 102, while 2^32 + 7 becomes 7, which
// neither 5, -1 nor the whole value 2^32 + 7 held by row 101 equals.
TEST_F(TCentroCustoTest, FindByIdExternoMatchesTheLow32Bits) {
    Insere(1, 100, "BAIXO 5", 5);
    Insere(1, 101, "ALTO 2^32+7", k2a32 + 7);
    Insere(1, 102, "MENOS UM", -1);
    Insere(2, 103, "EMPRESA 2", 9);
    // Two rows of one external id in a company cannot exist: the schema refuses them.

    struct Caso {
        const char* nome;
        std::int64_t procurado;
        std::int32_t esperado;  // 0: none
    };
    const std::vector<Caso> casos = {
        {"plain id", 5, 100},
        {"2^32 + 5 looks up 5", k2a32 + 5, 100},
        {"2^33 + 5 looks up 5", 2 * k2a32 + 5, 100},
        {"2^32 + 7 looks up 7, not the row holding 2^32 + 7", k2a32 + 7, 0},
        {"7 does not match 2^32 + 7", 7, 0},
        {"2^32 - 1 looks up -1", k2a32 - 1, 102},
        {"-1", -1, 102},
        {"a row of another company", 9, 0},
        {"unknown", 4242, 0},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        auto centro = TCentroCusto::FindByIdExterno(caso.procurado);
        if (caso.esperado == 0) {
            EXPECT_EQ(centro, nullptr);
            continue;
        }
        ASSERT_NE(centro, nullptr);
        EXPECT_EQ(centro->IdCentroCusto, caso.esperado);
        // Records found by external id come back rsPersisted.
        EXPECT_EQ(centro->State, TActiveRecord::rsPersisted);
    }
}

TEST_F(TCentroCustoTest, AnExternalIdBeyond32BitsIsReadWholeAndSavedUnchanged) {
    Insere(1, 101, "ALTO", k2a32 + 7);
    auto centro = TCentroCusto::FindByDescricao("ALTO");
    ASSERT_NE(centro, nullptr);
    // Read with all 64 bits, and the update writes the same value back.
    EXPECT_EQ(centro->IdExterno, k2a32 + 7);
    centro->Save();
    EXPECT_EQ(Coluna(1, 101, "ID_EXTERNO").AsInt64(), k2a32 + 7);
}

// The requested text is trimmed and compared without regard to case, accented letters included;
// the stored text must match it whole, within the working company.
TEST_F(TCentroCustoTest, FindByDescricaoCaseRules) {
    Insere(1, 110, "USINA SOLAR NORTE");
    Insere(1, 111, " USINA LUA");
    Insere(1, 112, "USINA SÃO JOÃO");
    Insere(1, 113, "USINA VENTO ");
    Insere(2, 114, "USINA DA EMPRESA 2");
    Insere(1, 115, "usina minúscula");
    // Exactly fills the 100-character column, so the 120-character request below matches once cut
    // to 100.
    Insere(1, 116, std::string(100, 'L'));

    struct Caso {
        const char* nome;
        std::string procurado;
        std::int32_t esperado;  // 0: none
    };
    const std::vector<Caso> casos = {
        {"same text", "USINA SOLAR NORTE", 110},
        {"lower case with blanks around", "  usina solar norte  ", 110},
        {"mixed case", "Usina Solar Norte", 110},
        {"a prefix is no match", "usina solar", 0},
        {"a stored leading blank is kept", "usina lua", 0},
        {"accented letters", "usina são joão", 112},
        {"stored lower case", "USINA MINÚSCULA", 115},
        // The database compares texts ignoring trailing blanks.
        {"a stored trailing blank", "usina vento", 113},
        {"a row of another company", "USINA DA EMPRESA 2", 0},
        {"empty text", "   ", 0},
        // Save stores a longer description cut to the column's 100 characters.
        {"longer than the column", std::string(120, 'L'), 116},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        auto centro = TCentroCusto::FindByDescricao(caso.procurado);
        if (caso.esperado == 0) {
            EXPECT_EQ(centro, nullptr);
            continue;
        }
        ASSERT_NE(centro, nullptr);
        EXPECT_EQ(centro->IdCentroCusto, caso.esperado);
        EXPECT_EQ(centro->State, TActiveRecord::rsPersisted);
    }
}

// Each lookup filters by the company that is working when it is called, not when the row was
// inserted.
TEST_F(TCentroCustoTest, LookupsUseTheWorkingCompany) {
    Insere(2, 120, "USINA G", 50);
    EXPECT_EQ(TCentroCusto::FindByIdExterno(50), nullptr);
    Contexto().SetEmpresa(2);
    auto centro = TCentroCusto::FindByIdExterno(50);
    ASSERT_NE(centro, nullptr);
    EXPECT_EQ(centro->Empresa, 2);
    EXPECT_EQ(centro->IdCentroCusto, 120);
    ASSERT_NE(TCentroCusto::FindByDescricao("usina g"), nullptr);
    ASSERT_NE(TCentroCusto::FindById(120), nullptr);
}

// ---------------------------------------------------------------------------------------
// AssignTo and the working context

TEST_F(TCentroCustoTest, AssignToCopiesTheDescribedFields) {
    TCentroCusto origem;
    origem.IdCentroCusto = 5;
    origem.IdCentroCustoPai = 4;
    origem.Descricao = "ORIGEM";
    origem.Abreviatura = "ORI";
    origem.Ativo = true;
    origem.Tipo = 3;
    origem.IdExterno = 99;
    // Set before the target is built, so the target's company is 2 while the source's is 1.
    Contexto().SetEmpresa(2);
    TCentroCusto destino;
    destino.IdExterno = 11;
    // Every field shown is copied except IdExterno and Empresa.
    destino.Assign(origem);
    EXPECT_EQ(destino.IdCentroCusto, 5);
    EXPECT_EQ(destino.IdCentroCustoPai, 4);
    EXPECT_EQ(destino.Descricao, "ORIGEM");
    EXPECT_EQ(destino.Abreviatura, "ORI");
    EXPECT_TRUE(destino.Ativo);
    EXPECT_EQ(destino.Tipo, 3);
    EXPECT_EQ(destino.IdExterno, 11) << "the link is not copied";
    EXPECT_EQ(destino.Empresa, 2) << "the company is not copied";

    norta::TUsuario outro;
    try {
        // AssignTo into an object that is not a cost centre throws EAssertionFailed.
        origem.AssignTo(outro);
        ADD_FAILURE() << "AssignTo did not fail";
    } catch (const vnt::EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "Assertion failure (CentroCusto/UCentroCusto)");
    }
}

TEST_F(TCentroCustoTest, TheCompanyComesFromTheSessionWhenThereIsNoCompanyObject) {
    // With no company object, the company comes from the active session, here 4.
    norta::EmpresaAtual = nullptr;
    norta::SessaoAtiva = std::make_shared<norta::TAppSession>(4, 1);
    TCentroCusto centro;
    EXPECT_EQ(centro.Empresa, 4);

    // Without either source, building a cost centre throws.
    norta::SessaoAtiva.reset();
    try {
        TCentroCusto semEmpresa;
        ADD_FAILURE() << "no working company accepted";
    } catch (const vnt::VntException& e) {
        EXPECT_STREQ(e.what(), "Empresa atual não definida!");
    }
}

TEST_F(TCentroCustoTest, WithoutAUserIdUsuarioIsNull) {
    // Without a current user, the insert writes IDUSUARIO as NULL.
    norta::UsuarioAtual.reset();
    TCentroCusto centro;
    centro.Descricao = "SEM USUARIO";
    centro.Save();
    EXPECT_TRUE(Coluna(1, centro.IdCentroCusto, "IDUSUARIO").IsNull());
}

}  // namespace
}  // namespace soltra

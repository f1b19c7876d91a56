/*
 * Exercises the city record TCidade against rows already in the test database: loading by id and
 * by name and state, the state and country fields that come with it, the defaults of a new object,
 * NULL and short columns, and Clear and Assign. It also covers the free function NormalizaDDD.
 * Fixture tests run on test::DatabaseTest, while the plain TEST cases check only strings and need
 * no rows. Some tests insert or update rows before loading, so their expectations depend on the
 * data written just before.
 */
#include <gtest/gtest.h>

#include <string>

#include "backoffice/core/UCidade.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "foundation/database/VntQuery.h"
#include "support/TestDatabase.h"

namespace soltra {
namespace {

using norta::TCidade;

// Adds nothing of its own; database setup and teardown come entirely from test::DatabaseTest.
class TCidadeTest : public test::DatabaseTest {};

TEST_F(TCidadeTest, LoadLeCidadeEstadoEPais) {
    TCidade cidade;
    cidade.Load(3998);
    EXPECT_EQ(cidade.IdCidade, 3998);
    EXPECT_EQ(cidade.Nome, "CUIABÁ");
    EXPECT_EQ(cidade.Tipo, "M");
    EXPECT_EQ(cidade.CEP, "78.045-100");
    EXPECT_EQ(cidade.CodigoIBGE, 5103403);
    EXPECT_EQ(cidade.DDD, "65");
    EXPECT_DOUBLE_EQ(cidade.IssQn, 3);
    EXPECT_EQ(cidade.UF, "MT");
    EXPECT_EQ(cidade.Usuario, "SUPERVISOR");
    EXPECT_EQ(cidade.Estado.UF, "MT");
    EXPECT_EQ(cidade.Estado.Nome, "MATO GROSSO");
    EXPECT_EQ(cidade.Estado.CodigoIBGE, 51);
    EXPECT_EQ(cidade.Estado.SiglaPais, "BRA");
    EXPECT_EQ(cidade.Estado.Pais.Sigla, "BRA");
    EXPECT_EQ(cidade.Estado.Pais.Nome, "BRASIL");
    EXPECT_EQ(cidade.Estado.Pais.Codigo, 1058);
    EXPECT_EQ(cidade.Estado.Pais.DDI, "55");
    // ToString joins Nome and UF with " - ", so CUIABÁ and MT give "CUIABÁ - MT".
    EXPECT_EQ(cidade.ToString(), "CUIABÁ - MT");
    // A successful Load leaves the record in rsNew, not rsPersisted.
    EXPECT_EQ(cidade.State, vnt::TActiveRecord::rsNew);
    EXPECT_EQ(cidade.ClassName(), "TCidade");
    EXPECT_EQ(cidade.GetTableName(), "TGerCidade");
}

// Other Norta programs recognise the city query by its text.
TEST(TCidadeSql, TextoDaConsulta) {
    // The LEFT JOINs keep a city whose state or country row is missing, and the aliases keep state
    // and country columns apart from the city's own. The trailing blank lets each WHERE clause be
    // appended directly.
    const std::string comum =
        "SELECT Cid.*, Est.UF, Est.Nome AS NomeEstado, Est.CodigoIBGE AS CodIBGEEstado, "
        "Pai.Sigla AS SiglaPais, Pai.Nome AS NomePais, Pai.Codigo AS CodPais FROM TGerCidade Cid "
        "LEFT JOIN TGerEstados Est ON Est.UF=Cid.UF LEFT JOIN TGerPaises Pai ON "
        "Pai.Sigla=Est.Pais ";
    // %d takes the id and each %s takes a value. Both strings must match character for character.
    EXPECT_EQ(TCidade::SqlPorId, comum + "WHERE IdCidade=%d");
    EXPECT_EQ(TCidade::SqlPorNome, comum + "WHERE Cid.Nome=%s AND Cid.UF=%s");
}

TEST_F(TCidadeTest, NovaCidadeTemOsPadroes) {
    TCidade cidade;
    // The defaults of a new object differ from a loaded row: DDD is "00" and the DDI is "55"
    // before any read.
    EXPECT_EQ(cidade.IdCidade, 0);
    EXPECT_EQ(cidade.Tipo, "M");
    EXPECT_EQ(cidade.DDD, "00");
    EXPECT_DOUBLE_EQ(cidade.IssQn, 0);
    EXPECT_EQ(cidade.Estado.Pais.DDI, "55");
}

TEST_F(TCidadeTest, CidadeInexistente) {
    TCidade cidade;
    try {
        // No row has id 9999, so Load throws, and the message carries the requested id.
        cidade.Load(9999);
        FAIL() << "sem exceção";
    } catch (const vnt::ERecordNotFound& e) {
        EXPECT_STREQ(e.what(), "Cidade não localizada !!! (Id: 9999)");
    }
}

// The id held, or 0, reads nothing: a change in the row is not seen.
TEST_F(TCidadeTest, MesmoIdOuZeroNaoLeDeNovo) {
    TCidade cidade;
    cidade.Load(3509);
    vnt::ExecSQL("UPDATE TGerCidade SET Nome = 'OUTRO NOME' WHERE IdCidade = 3509");
    // This id equals the one already held, so nothing is read and the renamed row goes unseen.
    cidade.Load(3509);
    EXPECT_EQ(cidade.Nome, "CAMPINAS");
    // Id 0 neither reads nor clears: the previous city stays.
    cidade.Load(0);
    EXPECT_EQ(cidade.IdCidade, 3509);
    EXPECT_EQ(cidade.Nome, "CAMPINAS");
}

// Columns the registry may leave empty.
TEST_F(TCidadeTest, ColunasNulasECurtas) {
    vnt::ExecSQL(
        "INSERT INTO TGerPaises (Sigla, Nome, Codigo, DDI) VALUES ('ARG', 'ARGENTINA', "
        "NULL, '54')");
    vnt::ExecSQL(
        "INSERT INTO TGerEstados (UF, Nome, CodigoIBGE, Pais) VALUES ('EX', 'EXTERIOR', "
        "NULL, 'ARG')");
    // DDD ' 6' trims to "6", and one character is too short, so it loads as "".
    vnt::ExecSQL(
        "INSERT INTO TGerCidade (IdCidade, Nome, Tipo, Cep, CodigoIBGE, DDD, IssQn, UF, "
        "Usuario) VALUES (9001, 'BUENOS AIRES', 'E', NULL, NULL, ' 6', NULL, 'EX', NULL)");
    vnt::ExecSQL(
        "INSERT INTO TGerCidade (IdCidade, Nome, Tipo, Cep, CodigoIBGE, DDD, IssQn, UF, "
        "Usuario) VALUES (9002, 'ROSARIO', 'E', '7804', NULL, '065', NULL, 'EX', NULL)");
    TCidade cidade;
    cidade.Load(9001);
    EXPECT_EQ(cidade.Tipo, "E");
    EXPECT_EQ(cidade.CEP, "");
    EXPECT_EQ(cidade.CodigoIBGE, 0);
    EXPECT_EQ(cidade.DDD, "");
    EXPECT_DOUBLE_EQ(cidade.IssQn, 0);
    EXPECT_EQ(cidade.Usuario, "");
    EXPECT_EQ(cidade.Estado.CodigoIBGE, 0);
    EXPECT_EQ(cidade.Estado.Pais.Codigo, 0);
    EXPECT_EQ(cidade.Estado.Pais.Sigla, "ARG");
    // The city query does not read the country's DDI.
    EXPECT_EQ(cidade.Estado.Pais.DDI, "55");

    cidade.Load(9002);
    // The CEP '7804' is laid into the mask from the left and the missing places become blanks,
    // giving "78.04 -   ".
    EXPECT_EQ(cidade.CEP, "78.04 -   ");
    // '065' keeps its first two characters, giving "06".
    EXPECT_EQ(cidade.DDD, "06");
}

TEST(NormalizaDDD, PrimeirosTresCaracteresAparadosCortadosEmDois) {
    struct Caso {
        std::string Coluna, DDD;
    };
    // Each input is cut to three characters, trimmed, and kept at two only if at least two remain.
    // Examples: '1234' gives "123" then "12"; '6 5' stays "6 5" after trimming and then gives "6
    // "; ' 6' trims to "6", which is too short and gives "".
    const Caso casos[] = {
        {"65", "65"}, {" 65", "65"}, {"65 ", "65"}, {"065", "06"}, {"6", ""},
        {" 6", ""},   {"", ""},      {"  ", ""},    {"6 5", "6 "}, {"1234", "12"},
    };
    for (const Caso& c : casos) {
        // The input is quoted in the trace so that leading and trailing blanks show.
        SCOPED_TRACE("'" + c.Coluna + "'");
        EXPECT_EQ(norta::NormalizaDDD(c.Coluna), c.DDD);
    }
}

// Name and state upper-cased for a to z only, quotes doubled, nothing trimmed, compared
// exactly.
TEST_F(TCidadeTest, LoadByNome) {
    // The doubled quote stores the name MIRASSOL D'OESTE with a single apostrophe.
    vnt::ExecSQL(
        "INSERT INTO TGerCidade (IdCidade, Nome, Tipo, Cep, CodigoIBGE, DDD, IssQn, UF, "
        "Usuario) VALUES (5000, 'MIRASSOL D''OESTE', 'M', '78280000', 5105622, '65', 2, "
        "'MT', 'SUPERVISOR')");
    struct Caso {
        const char* Descricao;
        std::string Nome, UF;
        bool Achou;
        int IdCidade;
    };
    // Only a to z are upper-cased. So "Cuiabá" becomes "CUIABá" and misses "CUIABÁ", while "sÃo
    // paulo" becomes "SÃO PAULO" and finds 3550.
    const Caso casos[] = {
        {"minúsculas sem acento", "campinas", "sp", true, 3509},
        {"maiúsculas com acento", "CUIABÁ", "MT", true, 3998},
        {"mistura sem acento na letra minúscula", "Cuiabá", "mt", false, 0},
        {"letra acentuada minúscula", "cuiabá", "MT", false, 0},
        {"acento minúsculo no meio", "são paulo", "SP", false, 0},
        {"acento maiúsculo, resto minúsculo", "sÃo paulo", "sp", true, 3550},
        {"espaço no fim do nome", "CAMPINAS ", "SP", false, 0},
        {"espaço no início do nome", " CAMPINAS", "SP", false, 0},
        {"espaço no fim da UF", "CAMPINAS", "SP ", false, 0},
        {"outro estado", "CAMPINAS", "MT", false, 0},
        {"aspa simples", "mirassol d'oeste", "mt", true, 5000},
        {"nome vazio", "", "SP", false, 0},
        {"tentativa de injeção", "X' OR '1'='1", "SP", false, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Descricao);
        TCidade cidade;
        // A different city is loaded first so a failed lookup can be shown to leave every field as
        // it was.
        cidade.Load(4001);
        EXPECT_EQ(cidade.LoadByNome(c.Nome, c.UF), c.Achou);
        if (c.Achou) {
            EXPECT_EQ(cidade.IdCidade, c.IdCidade);
        } else {
            // A city not found leaves the object as it was.
            EXPECT_EQ(cidade.IdCidade, 4001);
            EXPECT_EQ(cidade.Nome, "VÁRZEA GRANDE");
            EXPECT_EQ(cidade.CEP, "78.110-000");
        }
    }
}

// Firebird itself ignores trailing blanks when comparing: LoadByNome must not rely on it.
TEST_F(TCidadeTest, BancoIgnoraEspacosNoFim) {
    // The count is 1 although the stored name has no trailing blank. The LoadByNome cases with
    // trailing blanks above still expect false.
    EXPECT_EQ(
        vnt::QueryValue("SELECT COUNT(*) FROM TGerCidade WHERE Nome = 'CAMPINAS '").AsInteger(), 1);
}

TEST_F(TCidadeTest, LoadByNomeLeEstado) {
    TCidade cidade;
    // ASSERT stops here so the checks below are not run against an object that was never filled.
    ASSERT_TRUE(cidade.LoadByNome("belo horizonte", "mg"));
    EXPECT_EQ(cidade.Nome, "BELO HORIZONTE");
    EXPECT_EQ(cidade.CEP, "30.000-000");
    EXPECT_EQ(cidade.Estado.Nome, "MINAS GERAIS");
    EXPECT_EQ(cidade.ToString(), "BELO HORIZONTE - MG");
}

TEST_F(TCidadeTest, ClearMantemUFEEstado) {
    TCidade cidade;
    cidade.Load(3998);
    // Clear empties the city's own fields but keeps UF and the Estado already read.
    cidade.Clear();
    EXPECT_EQ(cidade.IdCidade, 0);
    EXPECT_EQ(cidade.Nome, "");
    EXPECT_EQ(cidade.CEP, "");
    EXPECT_EQ(cidade.DDD, "");
    EXPECT_EQ(cidade.CodigoIBGE, 0);
    EXPECT_EQ(cidade.Usuario, "");
    EXPECT_EQ(cidade.UF, "MT");
    EXPECT_EQ(cidade.Estado.Nome, "MATO GROSSO");
}

TEST_F(TCidadeTest, AssignCopiaEstadoEPais) {
    TCidade origem;
    origem.Load(3998);
    TCidade copia;
    // Assign copies the nested Estado and its Pais as well as the city columns.
    copia.Assign(origem);
    EXPECT_EQ(copia.IdCidade, 3998);
    EXPECT_EQ(copia.Nome, "CUIABÁ");
    EXPECT_EQ(copia.CEP, "78.045-100");
    EXPECT_EQ(copia.DDD, "65");
    EXPECT_EQ(copia.Estado.Nome, "MATO GROSSO");
    EXPECT_EQ(copia.Estado.Pais.Nome, "BRASIL");

    norta::TPais pais;
    // Assigning from a TCidade into a TPais throws EConvertError.
    EXPECT_THROW(pais.Assign(origem), vnt::EConvertError);
}

}  // namespace
}  // namespace soltra

/*
 * Tests the query builder by creating its own tables in the test database, building INSERT,
 * UPDATE, DELETE, INSERT RETURNING and UPDATE OR INSERT statements, comparing the generated SQL
 * text exactly, then executing it and reading the stored value back through Le. Each test follows
 * the same order of calls: NewStatement or SetSQL first, then AddValue, AddWhereValue or the other
 * Add calls, then GetSQL or Execute. The TAbstractQueryBuilder tests use a local subclass whose
 * ExecuteSQL only records the text, so they run without a database. vnt::TableList is shared
 * across tests and is cleared around each fixture test.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/VntDateUtils.h"
#include "foundation/VntStrUtils.h"
#include "foundation/database/VntQuery.h"
#include "foundation/database/VntQueryBuilder.h"
#include "support/TestDatabase.h"

namespace soltra {
namespace {

using vnt::TVariant;

// One column of each category, nullable and NOT NULL (the NOT NULL ones with defaults so that
// a row can be written one column at a time).
constexpr const char* kTabela =
    "CREATE TABLE TTesteBuilder ("
    "  Id        INTEGER NOT NULL PRIMARY KEY,"
    "  Texto     VARCHAR(10),"
    "  TextoNN   VARCHAR(10) DEFAULT 'x' NOT NULL,"
    "  Sigla     CHAR(3),"
    "  Pequeno   SMALLINT,"
    "  Inteiro   INTEGER,"
    "  InteiroNN INTEGER DEFAULT 7 NOT NULL,"
    "  Grande    BIGINT,"
    "  Real4     FLOAT,"
    "  Real8     DOUBLE PRECISION,"
    "  Valor     NUMERIC(15,2),"
    "  ValorNN   NUMERIC(15,2) DEFAULT 9 NOT NULL,"
    "  Valor9    NUMERIC(9,2),"
    "  Valor9NN  NUMERIC(9,2) DEFAULT 9 NOT NULL,"
    "  Taxa      NUMERIC(4,1),"
    "  Qtd       NUMERIC(18,4),"
    "  Dia       DATE,"
    "  DiaNN     DATE DEFAULT '02.02.2002' NOT NULL,"
    "  Hora      TIME,"
    "  HoraNN    TIME DEFAULT '01:01:01' NOT NULL,"
    "  Momento   TIMESTAMP,"
    "  MomentoNN TIMESTAMP DEFAULT '02.02.2002 01:01:01' NOT NULL,"
    "  Obs       BLOB SUB_TYPE TEXT,"
    "  ObsNN     BLOB SUB_TYPE TEXT DEFAULT 'x' NOT NULL,"
    "  Bruto     BLOB SUB_TYPE 0)";

// Only the foreign-key test uses these two tables. The constraint name FK_FILHO_PAI reappears in
// the exception message that test expects.
constexpr const char* kPai = "CREATE TABLE TTestePai (Id INTEGER NOT NULL PRIMARY KEY)";
constexpr const char* kFilho =
    "CREATE TABLE TTesteFilho (Id INTEGER NOT NULL PRIMARY KEY, IdPai INTEGER,"
    " CONSTRAINT FK_FILHO_PAI FOREIGN KEY (IdPai) REFERENCES TTestePai (Id))";

// Each test gets the three tables freshly created on the test database, so row ids can start from
// 1 in every test.
class TQueryBuilderTest : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // vnt::TableList is cleared before the tables are created and again in TearDown, so no
        // test starts with entries left by another.
        vnt::TableList.Clear();
        Conn().RunAutonomous(kTabela);
        // The parent table must exist before the child table, because the child's FOREIGN KEY
        // references TTestePai.
        Conn().RunAutonomous(kPai);
        Conn().RunAutonomous(kFilho);
    }
    void TearDown() override {
        vnt::TableList.Clear();
        DatabaseTest::TearDown();
    }

    // Column of the row Id as text ("<null>" when null).
    static std::string Le(const std::string& coluna, int id) {
        // The column name is concatenated into the SELECT and the id is formatted with %d, so
        // callers must pass a real column name.
        const vnt::IQueryPtr q =
            vnt::OpenQuery("SELECT " + coluna + " FROM TTesteBuilder WHERE Id = %d", id);
        // A missing row gives a text different from "<null>", so a failed insert cannot pass for a
        // null column.
        if (q->IsEmpty()) return "<sem linha>";
        const vnt::TField f = q->Fields(0);
        return f.IsNull() ? "<null>" : f.AsString();
    }
};

// Builds long or repeated inputs. A count of zero or less returns an empty string.
std::string Repete(const std::string& pedaco, int vezes) {
    std::string texto;
    for (int i = 0; i < vezes; ++i) texto += pedaco;
    return texto;
}

// Each value written into one column by an insert: the literal in the statement and what the
// database gives back.
struct CasoLiteral {
    // Column name in mixed case. The expected SQL upper-cases it.
    const char* Coluna;
    TVariant Valor;
    // Exact text expected inside the VALUES list, including quotes.
    std::string Literal;
    // Text Le returns after execution, in the reader's format, for example dates as dd/mm/yyyy and
    // "<null>" for null.
    std::string Lido;
};

// Writes one row per case and checks both the literal the builder generates and what the database
// stores. Nullable columns turn empty, zero-like or unparsable input into NULL, while NOT NULL
// columns get a fallback literal instead: ' ' for text, 0 or 0.00 for numbers, '01.01.1900' for
// dates and '00:00:00' for times.
TEST_F(TQueryBuilderTest, LiteraisPorCategoriaGravadosELidosDeVolta) {
    const double dia = vnt::EncodeDateTime(2025, 3, 5);
    const double momento = vnt::EncodeDateTime(2025, 3, 5, 14, 30, 15);
    // Texts are cut to the declared length in characters: the 13-character accented input keeps
    // 10, and Sigla keeps 3. Single quotes are doubled and double quotes become spaces.
    // NUMERIC(9,2) gets exactly two decimals and rounds 0.125 to 0.13 and -0.125 to -0.13.
    // "31/02/2025" and "25:00" are rejected as NULL. A date with no time part, written into Hora,
    // is NULL like "00:00:00". 255 accented characters still go inline.
    const std::vector<CasoLiteral> casos = {
        // integers: 0 is NULL only in a nullable column
        {"Inteiro", 0, "NULL", "<null>"},
        {"InteiroNN", 0, "0", "0"},
        {"Inteiro", 42, "42", "42"},
        {"Inteiro", -3, "-3", "-3"},
        {"Inteiro", TVariant::Null(), "NULL", "<null>"},
        {"InteiroNN", TVariant::Null(), "0", "0"},
        {"Inteiro", "abc", "NULL", "<null>"},
        {"InteiroNN", "abc", "0", "0"},
        {"Inteiro", " 15 ", "15", "15"},
        {"InteiroNN", true, "1", "1"},
        {"InteiroNN", false, "0", "0"},
        {"Inteiro", 12.6, "13", "13"},
        {"Pequeno", 32767, "32767", "32767"},
        {"Grande", static_cast<std::int64_t>(5000000000LL), "5000000000", "5000000000"},
        // texts
        {"TextoNN", TVariant::Null(), "' '", " "},
        {"TextoNN", "NULL", "' '", " "},
        {"TextoNN", "", "' '", " "},
        {"Texto", "", "NULL", "<null>"},
        {"Texto", "NULL", "NULL", "<null>"},
        {"Texto", TVariant::Null(), "NULL", "<null>"},
        {"Texto", "ÁÉÍÓÚçãõâêxyz", "'ÁÉÍÓÚçãõâê'", "ÁÉÍÓÚçãõâê"},
        {"Texto", "0123456789A", "'0123456789'", "0123456789"},
        {"Texto", "0123456789", "'0123456789'", "0123456789"},
        {"Texto", "diz \"oi\"", "'diz  oi '", "diz  oi "},
        {"Texto", "D'Ávila", "'D''Ávila'", "D'Ávila"},
        {"Texto", true, "'S'", "S"},
        {"TextoNN", false, "'N'", "N"},
        {"Texto", ":abc", "':abc'", ":abc"},
        {"Sigla", "abcdef", "'abc'", "abc"},
        {"Texto", 12.5, "'12.5'", "12.5"},
        // NUMERIC(15,2) is a scaled BIGINT: the value's own text
        {"Valor", 1234.5, "1234.5", "1234.5"},
        {"Valor", vnt::Currency::FromDouble(1234.5), "1234.5", "1234.5"},
        {"Valor", 0.0, "0", "0"},
        {"Valor", 0, "0", "0"},
        {"Valor", "", "NULL", "<null>"},
        {"Valor", TVariant::Null(), "NULL", "<null>"},
        {"ValorNN", "", "0.00", "0"},
        {"ValorNN", TVariant::Null(), "0.00", "0"},
        {"Valor", "1234,56", "1234.56", "1234.56"},
        {"Valor", "'7'", "7", "7"},
        {"Valor", -0.01, "-0.01", "-0.01"},
        {"Qtd", 2.5, "2.5", "2.5"},
        {"Real8", 1.5, "1.5", "1.5"},
        {"Real4", 0.25, "0.25", "0.25"},
        // NUMERIC(9,2) is an INTEGER with sub-type: exactly the scale's decimals
        {"Valor9", 1234.5, "1234.50", "1234.5"},
        {"Valor9", vnt::Currency::FromDouble(1234.5), "1234.50", "1234.5"},
        {"Valor9", 0, "NULL", "<null>"},
        {"Valor9", 0.0, "NULL", "<null>"},
        {"Valor9NN", 0, "0.00", "0"},
        {"Valor9", "1.234,56", "1234.56", "1234.56"},
        {"Valor9", "1234.56", "1234.56", "1234.56"},
        {"Valor9", "R$ -12,3", "-12.30", "-12.3"},
        {"Valor9", vnt::Currency::FromDouble(0.125), "0.13", "0.13"},
        {"Valor9", vnt::Currency::FromDouble(-0.125), "-0.13", "-0.13"},
        {"Valor9", 7, "7.00", "7"},
        {"Taxa", 12.34, "12.3", "12.3"},
        // dates and timestamps
        {"DiaNN", TVariant::Null(), "'01.01.1900'", "01/01/1900"},
        {"DiaNN", "", "'01.01.1900'", "01/01/1900"},
        {"DiaNN", "não é data", "'01.01.1900'", "01/01/1900"},
        {"Dia", TVariant::Null(), "NULL", "<null>"},
        {"Dia", "", "NULL", "<null>"},
        {"Dia", "31/02/2025", "NULL", "<null>"},
        {"Dia", 0.0, "NULL", "<null>"},
        {"Dia", TVariant::FromDateTime(0), "NULL", "<null>"},
        {"Dia", "05/03/2025", "'05.03.2025'", "05/03/2025"},
        {"Dia", TVariant::FromDateTime(dia), "'05.03.2025'", "05/03/2025"},
        {"Dia", TVariant::FromDateTime(momento), "'05.03.2025'", "05/03/2025"},
        {"Dia", 45721, "'05.03.2025'", "05/03/2025"},
        {"DiaNN", 45721, "'05.03.2025'", "05/03/2025"},
        {"Momento", TVariant::FromDateTime(momento), "'05.03.2025 14:30:15'",
         "05/03/2025 14:30:15"},
        {"Momento", "05/03/2025 14:30:15", "'05.03.2025 14:30:15'", "05/03/2025 14:30:15"},
        {"MomentoNN", TVariant::Null(), "'01.01.1900 00:00:00'", "01/01/1900"},
        {"Momento", "", "NULL", "<null>"},
        // times
        {"HoraNN", TVariant::Null(), "'00:00:00'", "00:00:00"},
        {"HoraNN", "xx", "'00:00:00'", "00:00:00"},
        {"HoraNN", "14:30", "'14:30:00'", "14:30:00"},
        {"Hora", "14:30:05", "'14:30:05'", "14:30:05"},
        {"Hora", "00:00:00", "NULL", "<null>"},
        {"Hora", "00/00/00", "NULL", "<null>"},
        {"Hora", "null", "NULL", "<null>"},
        {"Hora", "25:00", "NULL", "<null>"},
        {"Hora", TVariant::Null(), "NULL", "<null>"},
        {"Hora", TVariant::FromDateTime(momento), "'14:30:15'", "14:30:15"},
        {"Hora", 0.5, "'12:00:00'", "12:00:00"},
        {"Hora", TVariant::FromDateTime(dia), "NULL", "<null>"},
        // short blobs inline
        {"Obs", "", "NULL", "<null>"},
        {"Obs", "é d'água \"x\"", "'é d''água \"x\"'", "é d'água \"x\""},
        {"Obs", ":abc", "':abc'", ":abc"},
        {"ObsNN", "", "' '", " "},
        {"ObsNN", "null", "' '", " "},
        {"ObsNN", TVariant::Null(), "' '", " "},
        {"Obs", Repete("á", 255), "'" + Repete("á", 255) + "'", Repete("á", 255)},
    };
    // The id is incremented before use, so the first case writes Id 1 and every case has its own
    // row.
    int id = 0;
    // One builder serves every case. NewStatement starts each insert from scratch.
    vnt::TQueryBuilder builder;
    for (const CasoLiteral& c : casos) {
        ++id;
        // Labels any failure with the column and the input value.
        SCOPED_TRACE(std::string(c.Coluna) + " <- '" + c.Valor.AsString() + "'");
        builder.NewStatement(vnt::qkInsert, "TTesteBuilder");
        builder.AddValue("Id", id);
        builder.AddValue(c.Coluna, c.Valor);
        // The expected statement keeps the table name as given but writes column names
        // upper-cased.
        const std::string coluna = vnt::UpperAscii(c.Coluna);
        EXPECT_EQ(builder.GetSQL(), "INSERT INTO TTesteBuilder (ID, " + coluna + ") VALUES (" +
                                        std::to_string(id) + ", " + c.Literal + ")");
        // An execution error is recorded and the read-back is skipped with continue, since the row
        // would not exist and would only add a second, misleading failure.
        try {
            builder.Execute();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_EQ(Le(coluna, id), c.Lido);
    }
}

// Text that does not parse as a number for a NUMERIC column throws EConvertError inside AddValue,
// so it never reaches the statement text. "1.234.56" fails here although "1.234,56" was accepted
// in the literal cases.
TEST_F(TQueryBuilderTest, ValoresQueNaoSaoNumerosNaoEntramNaInstrucao) {
    vnt::TQueryBuilder builder;
    for (const char* valor : {"1; DELETE FROM TTesteBuilder", "1.234.56", "abc", "1e"}) {
        SCOPED_TRACE(valor);
        builder.NewStatement(vnt::qkInsert, "TTesteBuilder");
        builder.AddValue("Id", 1);
        try {
            builder.AddValue("Valor", valor);
            // Reaching this line means AddValue accepted the value, so the generated SQL is
            // printed.
            ADD_FAILURE() << "aceitou " << builder.GetSQL();
        } catch (const vnt::EConvertError& e) {
            // The message quotes the raw input and names the field upper-cased.
            EXPECT_EQ(e.Message(), "'" + std::string(valor) +
                                       "' não é um valor numérico válido para o campo VALOR");
        }
    }
}

// Blob text of 300 characters is written as a named parameter (:OBS, :OBSNN) rather than inline.
// The literal cases show 255 characters still going inline.
TEST_F(TQueryBuilderTest, BlobLongoViajaComoParametro) {
    const std::string longo = Repete("Ação ", 60);  // 300 characters
    // "Ação " has 5 characters but more bytes, so this checks the length counted in characters,
    // which is what the builder's inline limit is measured in.
    ASSERT_EQ(vnt::Utf8Length(longo), 300u);
    vnt::TQueryBuilder builder;
    builder.NewStatement(vnt::qkInsert, "TTesteBuilder");
    builder.AddValue("Id", 1);
    builder.AddValue("Obs", longo);
    builder.AddValue("ObsNN", longo);
    EXPECT_EQ(builder.GetSQL(),
              "INSERT INTO TTesteBuilder (ID, OBS, OBSNN) VALUES (1, :OBS, :OBSNN)");
    builder.Execute();
    EXPECT_EQ(Le("Obs", 1), longo);
    EXPECT_EQ(Le("ObsNN", 1), longo);

    // The builder goes on with statements without parameters.
    builder.NewStatement(vnt::qkUpdate, "TTesteBuilder");
    builder.AddValue("Obs", "curto");
    // Adds the condition ID=1, so the update touches only the row just inserted.
    builder.AddWhereValue("Id", 1);
    builder.Execute();
    EXPECT_EQ(Le("Obs", 1), "curto");
}

// Uses TGerParametros from the test database rather than a table SetUp creates. The 300-character
// Valor goes as :VALOR, and Empresa given 0 is written as NULL.
TEST_F(TQueryBuilderTest, ParametroDeTabelaDoBancoNorta) {
    // 30 copies of ten digits give 300 characters.
    const std::string valor = Repete("0123456789", 30);
    vnt::TQueryBuilder builder;
    builder.NewStatement(vnt::qkInsert, "TGerParametros");
    builder.AddValue("IdParametro", 9001);
    builder.AddValue("Parametro", "TESTE_LONGO");
    builder.AddValue("Valor", valor);
    builder.AddValue("Empresa", 0);
    EXPECT_EQ(builder.GetSQL(),
              "INSERT INTO TGerParametros (IDPARAMETRO, PARAMETRO, VALOR, EMPRESA) VALUES (9001, "
              "'TESTE_LONGO', :VALOR, NULL)");
    builder.Execute();
    EXPECT_EQ(
        vnt::QueryValue("SELECT Valor FROM TGerParametros WHERE IdParametro = 9001").AsString(),
        valor);
    EXPECT_TRUE(vnt::OpenQuery("SELECT Empresa FROM TGerParametros WHERE IdParametro = 9001")
                    ->Fields(0)
                    .IsNull());
}

// With SetHexBlobs(true) blob text is written as x'...' literals, one two-digit pair per character
// as the expected text shows. 300 characters therefore give 600 hex digits, and the single quote
// needs no doubling.
TEST_F(TQueryBuilderTest, BlobsEmHexadecimal) {
    const std::string longo = Repete("é", 300);
    vnt::TQueryBuilder builder;
    builder.SetHexBlobs(true);
    builder.NewStatement(vnt::qkInsert, "TTesteBuilder");
    builder.AddValue("Id", 1);
    builder.AddValue("Obs", "Aé'");
    builder.AddValue("ObsNN", longo);
    EXPECT_EQ(builder.GetSQL(),
              "INSERT INTO TTesteBuilder (ID, OBS, OBSNN) VALUES (1, x'41E927', " +
                  std::string("x'") + Repete("E9", 300) + "')");
    builder.Execute();  // the long one still goes as a parameter
    EXPECT_EQ(Le("Obs", 1), "Aé'");
    EXPECT_EQ(Le("ObsNN", 1), longo);

    // NewQueryBuilder with no argument is used here without passing the fixture connection.
    // AddHexBlob from FromBytes writes arbitrary bytes, including a zero byte, as a hex literal.
    vnt::IQueryBuilderPtr hex = vnt::NewQueryBuilder();
    hex->NewStatement(vnt::qkInsert, "TTesteBuilder");
    hex->AddValue("Id", 2);
    hex->AddHexBlob("Bruto", vnt::TFirebirdHexBLOB::FromBytes(std::string("\x00\xFF\x41", 3)));
    EXPECT_EQ(hex->GetSQL(), "INSERT INTO TTesteBuilder (ID, BRUTO) VALUES (2, x'00FF41')");
    hex->Execute();
    EXPECT_EQ(Le("Bruto", 2), std::string("\x00\xFF\x41", 3));
    // A TFirebirdHexBLOB built straight from text that is not hex digits is rejected with
    // VntInvalidArgument when it is added.
    EXPECT_THROW(hex->AddHexBlob("Bruto", vnt::TFirebirdHexBLOB{"'); DELETE"}),
                 vnt::VntInvalidArgument);
}

// A stream's content is always bound as the :BRUTO parameter. The exact read-back shows every
// byte, zeros included, is stored unchanged.
TEST_F(TQueryBuilderTest, StreamViajaComoBlob) {
    std::string bytes;
    // i % 256 cycles through the byte values 0 to 255, covering them nearly four times in 1000
    // bytes.
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i % 256);
    std::istringstream stream(bytes);
    vnt::TQueryBuilder builder;
    builder.NewStatement(vnt::qkInsert, "TTesteBuilder");
    builder.AddValue("Id", 1);
    builder.AddStream("Bruto", stream);
    EXPECT_EQ(builder.GetSQL(), "INSERT INTO TTesteBuilder (ID, BRUTO) VALUES (1, :BRUTO)");
    builder.Execute();
    EXPECT_EQ(Le("Bruto", 1), bytes);
}

// Inserts the row with only Id first, so the later update has something to change.
TEST_F(TQueryBuilderTest, UpdateComCondicoesEDoisBrancosAntesDoWhere) {
    vnt::TQueryBuilder builder;
    builder.NewStatement(vnt::qkInsert, "TTesteBuilder");
    builder.AddValue("Id", 5);
    builder.Execute();

    // Conditions added with AddWhereValue follow two spaces before WHERE and are joined with AND.
    // The zero for nullable Inteiro becomes NULL in a condition just as it does in a value.
    builder.NewStatement(vnt::qkUpdate, "TTesteBuilder");
    builder.AddValue("Inteiro", 1);
    builder.AddValue("Texto", "X");
    builder.AddWhereValue("Id", 5);
    builder.AddWhereValue("Inteiro", 0);
    EXPECT_EQ(builder.GetSQL(),
              "UPDATE TTesteBuilder SET INTEIRO=1, TEXTO='X'  WHERE ID=5 AND INTEIRO=NULL");
    // The statement is rebuilt without the Inteiro condition before executing, since
    // "INTEIRO=NULL" would match no row. RowsAffected then counts the single updated row.
    builder.NewStatement(vnt::qkUpdate, "TTesteBuilder");
    builder.AddValue("Inteiro", 1);
    builder.AddValue("Texto", "X");
    builder.AddWhereValue("Id", 5);
    builder.Execute();
    EXPECT_EQ(builder.RowsAffected(), 1);
    EXPECT_EQ(Le("Texto", 5), "X");
    EXPECT_EQ(Le("Inteiro", 5), "1");
}

// Both rows start with Inteiro 3, so only the Id condition decides which row the update changes.
TEST_F(TQueryBuilderTest, WhereDadoNoInicioNaoSePerdeComOutraCondicao) {
    vnt::TQueryBuilder builder;
    for (int id : {1, 2}) {
        builder.NewStatement(vnt::qkInsert, "TTesteBuilder");
        builder.AddValue("Id", id);
        builder.AddValue("Inteiro", 3);
        builder.Execute();
    }
    // For an update, the third argument is a WHERE text kept exactly as given while it is the only
    // condition.
    builder.NewStatement(vnt::qkUpdate, "TTesteBuilder", "WHERE Id = 1 OR Id = 9");
    builder.AddValue("Texto", "novo");
    EXPECT_EQ(builder.GetSQL(), "UPDATE TTesteBuilder SET TEXTO='novo' WHERE Id = 1 OR Id = 9");
    // Once another condition is added, the given WHERE is wrapped in parentheses before AND.
    // Otherwise its OR would also match row 2 through INTEIRO=3.
    builder.AddWhereValue("Inteiro", 3);
    EXPECT_EQ(builder.GetSQL(),
              "UPDATE TTesteBuilder SET TEXTO='novo'  WHERE (Id = 1 OR Id = 9) AND INTEIRO=3");
    builder.Execute();
    EXPECT_EQ(Le("Texto", 1), "novo");
    EXPECT_EQ(Le("Texto", 2), "<null>");
}

// A delete records values, so HasValues is true, but leaves them out of its text, including the
// 300-character blob that would otherwise be a parameter.
TEST_F(TQueryBuilderTest, DeleteIgnoraValores) {
    vnt::TQueryBuilder builder;
    for (int id : {1, 2, 3}) {
        builder.NewStatement(vnt::qkInsert, "TTesteBuilder");
        builder.AddValue("Id", id);
        builder.Execute();
    }
    builder.NewStatement(vnt::qkDelete, "TTesteBuilder", "WHERE Id = 1");
    builder.AddValue("Texto", "ignorado");
    builder.AddValue("Obs", Repete("x", 300));
    EXPECT_TRUE(builder.HasValues());
    EXPECT_EQ(builder.GetSQL(), "DELETE FROM TTesteBuilder WHERE Id = 1");
    builder.Execute();
    // Field names are still checked against the table after the delete has executed.
    EXPECT_THROW(builder.AddValue("NaoExiste", 1), vnt::EFieldNotFound);

    // DeleteRowsFmt formats the condition and executes at once. Of the three rows, Id 1 and then
    // Id 2 are deleted, which leaves the count of 1.
    builder.DeleteRowsFmt("TTesteBuilder", "Id = %d", 2);
    EXPECT_EQ(builder.StatementText(), "DELETE FROM TTesteBuilder WHERE Id = 2");
    EXPECT_EQ(vnt::QueryValue("SELECT COUNT(*) FROM TTesteBuilder").AsString(), "1");
}

TEST_F(TQueryBuilderTest, InsertReturningDevolveOValor) {
    vnt::TQueryBuilder builder;
    // For INSERT RETURNING the third argument is the column appended after RETURNING.
    builder.NewStatement(vnt::qkInsertReturning, "TTesteBuilder", "Id");
    builder.AddValue("Id", 77);
    builder.AddValue("Texto", "r");
    EXPECT_EQ(builder.GetSQL(),
              "INSERT INTO TTesteBuilder (ID, TEXTO) VALUES (77, 'r') RETURNING Id");
    builder.Execute();
    // After Execute, GetReturningValue gives the value the database returned for Id.
    EXPECT_EQ(builder.GetReturningValue(), 77);
    EXPECT_EQ(Le("Texto", 77), "r");
}

// GetReturningValue throws EAssertionFailed unless the last executed statement was an INSERT
// RETURNING.
TEST_F(TQueryBuilderTest, GetReturningValueDepoisDeOutroTipoFalha) {
    vnt::TQueryBuilder builder;
    auto falha = [&] {
        try {
            builder.GetReturningValue();
            ADD_FAILURE() << "não falhou";
        } catch (const vnt::EAssertionFailed& e) {
            EXPECT_EQ(e.Message(),
                      "A última instrução executada deve ser do tipo \"INSERT RETURNING\" "
                      "(Database/VntQueryBuilder)");
        }
    };
    falha();  // nothing executed yet
    builder.NewStatement(vnt::qkInsert, "TTesteBuilder");
    builder.AddValue("Id", 1);
    builder.Execute();
    falha();
    // Started but not executed: the last executed one still counts.
    builder.NewStatement(vnt::qkInsertReturning, "TTesteBuilder", "Id");
    // Only execution counts, so an INSERT RETURNING that was started but not executed still fails.
    falha();
}

// Both passes use Id 4 with MATCHING (Id). The first inserts the row and the second updates it, so
// "dois" is what remains.
TEST_F(TQueryBuilderTest, UpdateOrInsertComMatching) {
    vnt::TQueryBuilder builder;
    for (const char* texto : {"um", "dois"}) {
        builder.NewStatement(vnt::qkUpdateOrInsert, "TTesteBuilder", "Id");
        builder.AddValue("Id", 4);
        builder.AddValue("Texto", texto);
        EXPECT_EQ(builder.GetSQL(), "UPDATE OR INSERT INTO TTesteBuilder (ID, TEXTO) VALUES (4, '" +
                                        std::string(texto) + "') MATCHING (Id)");
        builder.Execute();
    }
    EXPECT_EQ(Le("Texto", 4), "dois");
    // A matching text made only of spaces produces no MATCHING clause at all.
    builder.NewStatement(vnt::qkUpdateOrInsert, "TTesteBuilder", "  ");
    builder.AddValue("Id", 4);
    EXPECT_EQ(builder.GetSQL(), "UPDATE OR INSERT INTO TTesteBuilder (ID) VALUES (4)");
}

// An empty or blank table name throws before any statement is started. A name with surrounding
// spaces is trimmed.
TEST_F(TQueryBuilderTest, ErrosDoNomeDaTabelaEDoCampo) {
    vnt::TQueryBuilder builder;
    for (const char* nome : {"", "   "}) {
        SCOPED_TRACE(std::string("'") + nome + "'");
        try {
            builder.NewStatement(vnt::qkInsert, nome);
            ADD_FAILURE() << "não falhou";
        } catch (const vnt::VntException& e) {
            EXPECT_EQ(e.Message(), "Nome da tabela não informado!");
        }
    }
    builder.NewStatement(vnt::qkInsert, " TTesteBuilder ");
    EXPECT_EQ(builder.GetTableName(), "TTesteBuilder");
    EXPECT_FALSE(builder.HasValues());
    try {
        builder.AddValue("Xpto", 1);
        FAIL() << "não falhou";
    } catch (const vnt::EFieldNotFound& e) {
        // The message names the field as given and the table upper-cased, with CRLF between the
        // lines.
        EXPECT_EQ(e.Message(), "Campo não econtrado !!!\r\nCampo: Xpto\r\nTabela: TTESTEBUILDER ");
    }
    // After the rejected AddValue, HasValues reports true. SetKind(qkUpdate) then makes it false.
    EXPECT_TRUE(builder.HasValues());
    builder.SetKind(vnt::qkUpdate);
    EXPECT_FALSE(builder.HasValues());
}

// The database's foreign key error arrives as EForeignKeyViolation, naming the constraint and the
// upper-cased table.
TEST_F(TQueryBuilderTest, ViolacaoDeChaveEstrangeira) {
    vnt::TQueryBuilder builder;
    builder.NewStatement(vnt::qkInsert, "TTesteFilho");
    builder.AddValue("Id", 1);
    builder.AddValue("IdPai", 99);
    try {
        builder.Execute();
        FAIL() << "não falhou";
    } catch (const vnt::EForeignKeyViolation& e) {
        EXPECT_EQ(e.Message(),
                  "Violação da Chave Estrangeira FK_FILHO_PAI da tabela TTESTEFILHO !");
    }
    // The failed statement leaves the parts; a second attempt fails the same way.
    EXPECT_EQ(builder.GetSQL(), "INSERT INTO TTesteFilho (ID, IDPAI) VALUES (1, 99)");
    // The statement is unchanged after the failure, so running it again fails the same way.
    EXPECT_THROW(builder.Execute(), vnt::EForeignKeyViolation);
}

TEST_F(TQueryBuilderTest, OutrosErrosDoBancoPropagam) {
    vnt::TQueryBuilder builder;
    builder.NewStatement(vnt::qkInsert, "TTesteBuilder");
    builder.AddValue("Id", 1);
    builder.Execute();
    // Executing the same statement again inserts Id 1 a second time. That error propagates as an
    // EDatabaseError whose class name is EPrimaryKeyViolation and whose message keeps the
    // database's own text.
    try {
        builder.Execute();
        FAIL() << "não falhou";
    } catch (const vnt::EDatabaseError& e) {
        EXPECT_STREQ(e.ClassName(), "EPrimaryKeyViolation");
        EXPECT_NE(e.Message().find("violation of PRIMARY or UNIQUE KEY"), std::string::npos);
    }
}

// SetSQL reads the table name after INSERT INTO, UPDATE OR INSERT INTO, UPDATE, DELETE FROM or
// DELETE * FROM. It ignores case and newlines and upper-cases the result. A SELECT, or INSERT INTO
// with no name, gives an empty name. The kind is always qkSQL, and GetSQL returns the text with
// only its leading spaces removed.
TEST(TAbstractQueryBuilder, SetSQLLeONomeDaTabela) {
    struct Caso {
        const char* Texto;
        const char* Tabela;
    };
    const Caso casos[] = {
        {"INSERT INTO TRecDocumento (A) VALUES (:A)", "TRECDOCUMENTO"},
        {"  insert into tgerpessoa(idpessoa) values (1)", "TGERPESSOA"},
        {"UPDATE OR INSERT INTO TGerBloqueio (Tabela) VALUES (:T) MATCHING (Tabela)",
         "TGERBLOQUEIO"},
        {"UPDATE TRecParcela SET Valor = :V", "TRECPARCELA"},
        {"update\n  TRecParcela\n set Valor = 1", "TRECPARCELA"},
        {"DELETE FROM TGerBloqueio WHERE Chave = :C", "TGERBLOQUEIO"},
        {"DELETE * FROM TGerBloqueio", "TGERBLOQUEIO"},
        {"SELECT * FROM TGerPessoa", ""},
        {"INSERT INTO", ""},
    };
    // ExecuteSQL only records each statement, and AddHexBlob does nothing, so this test needs no
    // connection.
    class TSemBanco : public vnt::TAbstractQueryBuilder {
    public:
        void ExecuteSQL(const std::string& s) override { Executadas.push_back(s); }
        void AddHexBlob(std::string_view, const vnt::TFirebirdHexBLOB&) override {}
        std::vector<std::string> Executadas;
    } builder;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Texto);
        builder.SetSQL(c.Texto);
        EXPECT_EQ(builder.Kind(), vnt::qkSQL);
        EXPECT_EQ(builder.GetTableName(), c.Tabela);
        EXPECT_EQ(builder.GetSQL(), vnt::TrimLeft(c.Texto));
    }
}

// Placeholders are matched to AddValue names regardless of case and order: ":ab" takes "ab" and
// ":id" takes "ID". ":A" does not match inside ":ab", and the quoted ':A' is left alone. The text
// inserted for ":ab" is trimmed and its quotes are doubled, and the ":A" it contains is not
// replaced again.
TEST(TAbstractQueryBuilder, SetSQLPreencheMarcadoresInteiros) {
    class TSemBanco : public vnt::TAbstractQueryBuilder {
    public:
        void ExecuteSQL(const std::string& s) override { Executadas.push_back(s); }
        void AddHexBlob(std::string_view, const vnt::TFirebirdHexBLOB&) override {}
        std::vector<std::string> Executadas;
    } builder;
    builder.SetSQL(
        "UPDATE T SET A = :A, AB = :ab, N = :N, D = :D, T = :T, X = :X, M = :M WHERE ID = :id "
        "AND C = ':A'");
    builder.AddValue("ab", " texto :A com 'aspas' ");
    builder.AddValue("A", 1.5);
    builder.AddValue("N", TVariant::Null());
    builder.AddValue("D", TVariant::FromDateTime(vnt::EncodeDateTime(2025, 3, 5)));
    builder.AddValue("T", TVariant::FromDateTime(vnt::EncodeDateTime(2025, 3, 5, 8, 9, 10)));
    builder.AddValue("X", true);
    builder.AddValue("M", vnt::Currency::FromDouble(12.34));
    builder.AddValue("ID", 42);
    EXPECT_TRUE(builder.HasValues());
    EXPECT_EQ(builder.GetSQL(),
              "UPDATE T SET A = 1.5, AB = 'texto :A com ''aspas''', N = NULL, D = '05.03.2025', "
              "T = '05.03.2025 08:09:10', X = 'S', M = 12.34 WHERE ID = 42 AND C = ':A'");
    builder.Execute();
    ASSERT_EQ(builder.Executadas.size(), 1u);
    // Execute hands exactly the GetSQL text to ExecuteSQL, once.
    EXPECT_EQ(builder.Executadas[0], builder.GetSQL());
}

TEST(TAbstractQueryBuilder, AntesDeExecutarEAddValueText) {
    class TSemBanco : public vnt::TAbstractQueryBuilder {
    public:
        void ExecuteSQL(const std::string& s) override { Executadas.push_back(s); }
        void AddHexBlob(std::string_view, const vnt::TFirebirdHexBLOB&) override {}
        std::vector<std::string> Executadas;
    } builder;
    int chamadas = 0;
    // OnBeforeExecute runs once, inside Execute and before the text is built, so the condition it
    // adds appears in the executed statement.
    builder.OnBeforeExecute = [&](vnt::TAbstractQueryBuilder& b) {
        ++chamadas;
        b.AddWhere("ID = 3");
    };
    builder.NewStatement(vnt::qkUpdate, "T");
    // AddValueText puts raw assignment text into SET unchanged, and it counts for HasValues.
    builder.AddValueText("A = A + 1");
    builder.AddValueText("B = 2");
    EXPECT_TRUE(builder.HasValues());
    builder.Execute();
    EXPECT_EQ(chamadas, 1);
    ASSERT_EQ(builder.Executadas.size(), 1u);
    EXPECT_EQ(builder.Executadas[0], "UPDATE T SET A = A + 1, B = 2  WHERE ID = 3");
    // StatementText afterwards holds the text that was executed.
    EXPECT_EQ(builder.StatementText(), builder.Executadas[0]);
}

// The using declaration makes AddFieldValue callable here. The field definition is built by hand,
// so no table lookup takes place.
TEST(TAbstractQueryBuilder, CategoriaDesconhecidaFalha) {
    class TSemBanco : public vnt::TAbstractQueryBuilder {
    public:
        void ExecuteSQL(const std::string&) override {}
        void AddHexBlob(std::string_view, const vnt::TFirebirdHexBLOB&) override {}
        using TAbstractQueryBuilder::AddFieldValue;
    } builder;
    builder.NewStatement(vnt::qkInsert, "T");
    vnt::TFieldDefinition campo;
    campo.Name = "A";
    // A category value the builder does not handle, which the expected message reports as an
    // unknown field type.
    campo.Category = static_cast<vnt::TFieldCategory>(11);
    try {
        builder.AddFieldValue(campo, 1, vnt::qkInsert);
        FAIL() << "não falhou";
    } catch (const vnt::VntException& e) {
        EXPECT_EQ(e.Message(), "tipo de campo desconhecido");
    }
    campo.Category = vnt::fcBlob;
    // After the rejected call the builder still works, and the failed field left nothing in the
    // statement, which holds only A='x'.
    builder.AddFieldValue(campo, "x", vnt::qkInsert);
    EXPECT_EQ(builder.GetSQL(), "INSERT INTO T (A) VALUES ('x')");
}

TEST_F(TQueryBuilderTest, InterfaceContadaPorReferencia) {
    // The builder is bound to the fixture's connection.
    vnt::IQueryBuilderPtr builder = vnt::NewQueryBuilder(&Conn());
    builder->NewStatement(vnt::qkInsert, "TTesteBuilder");
    builder->AddValue("Id", 8);
    builder->AddValue("Valor9", 1234.5);
    builder->Execute();
    // The literal for Valor9 was 1234.50, but the stored value reads back as 1234.5.
    EXPECT_EQ(Le("Valor9", 8), "1234.5");
    // SetSQL replaces the statement on the same builder, and the table name comes from parsing
    // this text.
    builder->SetSQL("UPDATE TTesteBuilder SET Texto = :T WHERE Id = :ID");
    builder->AddValue("T", "via SQL");
    builder->AddValue("Id", 8);
    EXPECT_EQ(builder->GetTableName(), "TTESTEBUILDER");
    builder->Execute();
    EXPECT_EQ(Le("Texto", 8), "via SQL");
    // Builder() gives access to the underlying builder, whose RowsAffected counts the one row
    // updated.
    EXPECT_EQ(builder->Builder().RowsAffected(), 1);
}

}  // namespace
}  // namespace soltra

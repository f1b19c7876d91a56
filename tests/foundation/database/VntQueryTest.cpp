/*
 * Tests the database query layer against a live connection, once for each access mode the support
 * fixture supplies. Each parameterised test starts with a fresh TTipos table holding one column
 * per supported SQL type, and some tests also read TGerCidade rows that the fixture provides. The
 * tests cover typed field reads, named and positional parameters, the parameter parser, navigation
 * and counts, and the single-value and delete helpers. They also check generators, the cached
 * server clock and the error messages. The last test runs without the fixture and checks the
 * failure when no connection pool exists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/VntDateUtils.h"
#include "foundation/database/VntQuery.h"
#include "support/TestDatabase.h"

namespace soltra {
namespace {

using vnt::Currency;
using vnt::TFieldType;
using vnt::TVariant;

// Builds on the access-mode fixture. SetUp adds the typed table that most tests write to and read
// back.
class VntQueryTest : public test::DatabaseAccessTest {
protected:
    void SetUp() override {
        test::DatabaseAccessTest::SetUp();
        // A skipped access mode has no usable connection, so the table is not created and the test
        // body is skipped.
        if (IsSkipped()) return;
        vnt::ExecSQL(
            "CREATE TABLE TTipos (Id INTEGER NOT NULL PRIMARY KEY, Pequeno SMALLINT, "
            "Grande BIGINT, Texto VARCHAR(60), Fixo CHAR(5), Duplo DOUBLE PRECISION, "
            "Valor NUMERIC(15,2), Taxa NUMERIC(15,4), Fino NUMERIC(18,6), Momento TIMESTAMP, "
            "Dia DATE, Hora TIME, Memo BLOB SUB_TYPE TEXT, Nulo INTEGER)");
    }
};

// Runs every TEST_P below once for each access mode from DatabaseAccesses, naming each run with
// DatabaseAccessName.
INSTANTIATE_TEST_SUITE_P(Acessos, VntQueryTest, test::DatabaseAccesses(), test::DatabaseAccessName);

TEST_P(VntQueryTest, LeCamposTipados) {
    // The large memo, with non-ASCII characters appended, checks that a big text blob round-trips
    // through a parameter without truncation or re-encoding.
    const std::string memo(70000, 'm');
    vnt::IQueryPtr insert = vnt::NewQuery();
    // The literal for Grande is one more than 2^53. It only reads back exactly if the value never
    // passes through a double.
    insert->SetSQL(
        "INSERT INTO TTipos (Id, Pequeno, Grande, Texto, Fixo, Duplo, Valor, Taxa, Fino, Momento, "
        "Dia, Hora, Memo) VALUES (1, -7, 9007199254740993, 'Ação é ÇÃO', 'é', 2.5, 1234.56, "
        "-0.0001, 1.123456, '31.12.2023 23:59:58', '29.02.2024', '13:14:15', :Memo)");
    // The SQL names the marker :Memo but the lookup uses "memo", which shows that parameter lookup
    // ignores case.
    insert->ParamByName("memo").SetAsMemo(memo + "çã");
    insert->ExecSQL();
    EXPECT_EQ(insert->RowsAffected(), 1);

    vnt::IQueryPtr q = vnt::OpenQuery("SELECT * FROM TTipos WHERE Id = %d", 1);
    ASSERT_FALSE(q->IsEmpty());
    // The column is declared as Id but is looked up as "ID": field lookup ignores case as well.
    EXPECT_EQ(q->FieldByName("ID").AsInteger(), 1);
    EXPECT_EQ(q->FieldByName("Id").DataType(), TFieldType::ftInteger);
    EXPECT_EQ(q->FieldByName("Pequeno").AsInteger(), -7);
    EXPECT_EQ(q->FieldByName("Pequeno").DataType(), TFieldType::ftSmallint);
    EXPECT_EQ(q->FieldByName("Grande").AsLargeInt(), 9007199254740993LL);
    EXPECT_EQ(q->FieldByName("Grande").DataType(), TFieldType::ftLargeint);
    EXPECT_EQ(q->FieldByName("Texto").AsString(), "Ação é ÇÃO");
    // Size reports the declared VARCHAR(60) length, not the length of the stored text.
    EXPECT_EQ(q->FieldByName("Texto").Size(), 60);
    // Fixo is CHAR(5) holding a single character. The expected value shows that the padding is
    // removed when read.
    EXPECT_EQ(q->FieldByName("Fixo").AsString(), "é");
    EXPECT_EQ(q->FieldByName("Fixo").DataType(), TFieldType::ftFixedChar);
    EXPECT_DOUBLE_EQ(q->FieldByName("Duplo").AsFloat(), 2.5);
    EXPECT_EQ(q->FieldByName("Valor").DataType(), TFieldType::ftFMTBcd);
    EXPECT_EQ(q->FieldByName("Valor").Value().Kind(), TVariant::TKind::Currency);
    // Currency keeps four decimal places, so 1234.56 is 12345600 units. Taxa at -0.0001 is a
    // single negative unit.
    EXPECT_EQ(q->FieldByName("Valor").AsCurrency(), Currency::FromUnits(12345600));
    EXPECT_EQ(q->FieldByName("Taxa").AsCurrency(), Currency::FromUnits(-1));
    EXPECT_EQ(q->FieldByName("Valor").AsString(), "1234.56");
    // Beyond four decimals a NUMERIC reads as a double.
    EXPECT_EQ(q->FieldByName("Fino").Value().Kind(), TVariant::TKind::Double);
    EXPECT_DOUBLE_EQ(q->FieldByName("Fino").AsFloat(), 1.123456);
    EXPECT_EQ(q->FieldByName("Momento").DataType(), TFieldType::ftDateTime);
    EXPECT_NEAR(q->FieldByName("Momento").AsDateTime(),
                vnt::EncodeDateTime(2023, 12, 31, 23, 59, 58), 1e-9);
    // The value is written as dd.mm.yyyy with dots but formats back with slashes, date first.
    EXPECT_EQ(q->FieldByName("Momento").AsString(), "31/12/2023 23:59:58");
    // A leap day checks that DATE columns decode to a whole-day TDateTime.
    EXPECT_EQ(q->FieldByName("Dia").AsDateTime(), vnt::EncodeDateTime(2024, 2, 29));
    EXPECT_EQ(q->FieldByName("Hora").AsString(), "13:14:15");
    EXPECT_EQ(q->FieldByName("Memo").DataType(), TFieldType::ftMemo);
    EXPECT_EQ(q->FieldByName("Memo").AsString(), memo + "çã");
    EXPECT_TRUE(q->FieldByName("Nulo").IsNull());
    // A null field reads as the zero value of its accessor rather than failing.
    EXPECT_EQ(q->FieldByName("Nulo").AsInteger(), 0);
    EXPECT_EQ(q->FieldByName("Nulo").AsString(), "");
    EXPECT_FALSE(q->FieldByName("Texto").IsNull());
}

TEST_P(VntQueryTest, ParametrosPorNomeComTodosOsTipos) {
    vnt::IQueryPtr insert = vnt::NewQuery();
    insert->SetSQL(
        "INSERT INTO TTipos (Id, Pequeno, Grande, Texto, Fixo, Duplo, Valor, Momento, Nulo) "
        "VALUES (:Id, :Pequeno, :Grande, :Texto, :Fixo, :Duplo, :Valor, :Momento, :Nulo)");
    // Nine distinct markers give nine parameters, one per name.
    ASSERT_EQ(insert->Params().size(), 9u);
    insert->ParamByName("Id").SetAsInteger(2);
    // A Boolean set on a SMALLINT parameter is stored as 1, which is confirmed below.
    insert->ParamByName("pequeno").SetAsBoolean(true);
    insert->ParamByName("Grande").SetAsLargeInt(-5000000000LL);
    insert->ParamByName("Texto").SetAsString("José D'Ávila");
    insert->ParamByName("Fixo").SetAsString("ab");
    insert->ParamByName("Duplo").SetAsFloat(-0.125);
    insert->ParamByName("Valor").SetAsCurrency(Currency::FromUnits(-99990000));
    // A negative TDateTime, with a whole part and a fraction, must survive the write and read
    // without losing either part.
    insert->ParamByName("Momento").SetAsDateTime(-1.25);
    // Clear leaves the parameter with an explicit null, so the insert runs and Nulo reads back as
    // null.
    insert->ParamByName("Nulo").Clear();
    insert->ExecSQL();

    // Positional ? markers bind the list in order: the first value to Id and the second to the
    // 64-bit Grande.
    const TVariant texto = vnt::QueryValue("SELECT Texto FROM TTipos WHERE Id = ? AND Grande = ?",
                                           {TVariant(2), TVariant(-5000000000LL)});
    EXPECT_EQ(texto, TVariant("José D'Ávila"));
    vnt::IQueryPtr q = vnt::OpenQuery("SELECT * FROM TTipos WHERE Id = 2");
    EXPECT_EQ(q->FieldByName("Pequeno").AsInteger(), 1);
    EXPECT_EQ(q->FieldByName("Fixo").AsString(), "ab");
    EXPECT_DOUBLE_EQ(q->FieldByName("Duplo").AsFloat(), -0.125);
    EXPECT_EQ(q->FieldByName("Valor").AsCurrency(), Currency::FromUnits(-99990000));
    EXPECT_NEAR(q->FieldByName("Momento").AsDateTime(), -1.25, 1e-9);
    EXPECT_TRUE(q->FieldByName("Nulo").IsNull());
}

TEST_P(VntQueryTest, ParametroRepetidoSemValorOuInexistente) {
    vnt::IQueryPtr q = vnt::NewQuery();
    // :Id and :ID differ only in case, so they form one parameter, and both places receive the
    // same value.
    q->SetSQL("SELECT COUNT(*) FROM TGerCidade WHERE IdCidade = :Id OR IdCidade = :ID + 0");
    ASSERT_EQ(q->Params().size(), 1u);
    try {
        q->Open();
        FAIL() << "abriu sem valor de parâmetro";
    } catch (const vnt::EDatabaseError& e) {
        // Opening with a parameter that was never given a value fails and names it with its first
        // spelling, not the later :ID.
        EXPECT_STREQ(e.what(), "Nenhum valor para o parâmetro 'Id'");
    }
    q->ParamByName("id").SetAsInteger(3998);
    q->Open();
    EXPECT_EQ(q->Fields(0).AsInteger(), 1);
    try {
        q->ParamByName("Outro");
        FAIL() << "achou um parâmetro que não existe";
    } catch (const vnt::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Parâmetro 'Outro' não encontrado");
    }
    // A new text keeps the values of parameters of the same name.
    q->SetSQL("SELECT Nome FROM TGerCidade WHERE IdCidade = :ID");
    q->Open();
    EXPECT_FALSE(q->IsEmpty());
}

TEST_P(VntQueryTest, AnaliseDeParametrosLigadaEDesligada) {
    const std::string bloco =
        "execute block returns (n integer) as declare x integer = 5; "
        "begin n = :x + 1; suspend; end";
    // OpenQuery runs with parameter checking off, so :x inside the block stays PSQL and no
    // parameters are created.
    vnt::IQueryPtr q = vnt::OpenQuery(bloco);
    EXPECT_FALSE(q->GetParamCheck());
    EXPECT_TRUE(q->Params().empty());
    EXPECT_EQ(q->Fields(0).AsInteger(), 6);

    vnt::IQueryPtr ligado = vnt::NewQuery();
    EXPECT_TRUE(ligado->GetParamCheck());
    ligado->SetSQL(bloco);
    // A query from NewQuery has checking on by default, so the block's :x is taken as a parameter
    // named x.
    ASSERT_EQ(ligado->Params().size(), 1u);
    EXPECT_EQ(ligado->Params()[0].Name(), "x");
    ligado->SetParamCheck(false);
    // Turning checking off afterwards drops the parameters already parsed, which lets the block
    // run as written.
    EXPECT_TRUE(ligado->Params().empty());
    ligado->Open();
    EXPECT_EQ(ligado->Fields(0).AsInteger(), 6);

    // Markers inside quotes and comments are text; "::" is one colon.
    const vnt::TParsedSql parsed = vnt::ParseSqlParams(
        "SELECT ':a', \":b\" /* :c */ -- :d\n FROM T WHERE x = :e AND y = ? "
        "AND z = :\"F g\" AND w = '::'::");
    // Each real marker, :e, ? and :"F g", becomes a ?. The trailing :: outside quotes collapses to
    // a single colon.
    EXPECT_EQ(parsed.Text,
              "SELECT ':a', \":b\" /* :c */ -- :d\n FROM T WHERE x = ? AND y = ? AND z = ? AND "
              "w = '::':");
    // Names line up with the ? markers in order. A bare ? has an empty name, and a quoted name
    // keeps its space and case.
    EXPECT_EQ(parsed.Names, (std::vector<std::string>{"e", "", "F g"}));
}

TEST_P(VntQueryTest, NavegacaoRecNoERecordCount) {
    vnt::IQueryPtr q = vnt::OpenQuery(
        "SELECT IdCidade FROM TGerCidade WHERE IdCidade IN (3998, 5002, 9999999) ORDER BY 1");
    EXPECT_TRUE(q->Active());
    EXPECT_TRUE(q->Bof());
    EXPECT_EQ(q->RecNo(), 1);
    int linhas = 0;
    while (!q->Eof()) {
        ++linhas;
        q->Next();
    }
    // After Next steps past the last row, RecNo is one past the row count.
    EXPECT_EQ(q->RecNo(), linhas + 1);
    EXPECT_EQ(q->RecordCount(), linhas);
    // RecordCount works directly on a freshly opened query. The expected 16 is the fixture's row
    // count for TGerCidade.
    EXPECT_EQ(vnt::OpenQuery("SELECT * FROM TGerCidade")->RecordCount(), 16);
    q->First();
    EXPECT_TRUE(q->Bof());
    EXPECT_EQ(q->Fields(0).AsInteger(), 3998);

    // The count gets the query's parameter values.
    vnt::IQueryPtr p = vnt::NewQuery();
    p->SetSQL("SELECT * FROM TGerCidade WHERE IdCidade = :Id");
    p->ParamByName("Id").SetAsInteger(3998);
    // p is never opened, yet RecordCount binds its current parameter values to get the count.
    EXPECT_EQ(p->RecordCount(), 1);

    vnt::IQueryPtr vazia = vnt::OpenQuery("SELECT * FROM TGerCidade WHERE 1 = 0");
    EXPECT_TRUE(vazia->IsEmpty());
    // An empty result is at both Bof and Eof together.
    EXPECT_TRUE(vazia->Bof() && vazia->Eof());
    EXPECT_EQ(vazia->RecordCount(), 0);
    // On an empty result an existing field still resolves and reads as null. Only an unknown name
    // throws.
    EXPECT_TRUE(vazia->FieldByName("Nome").IsNull());
    EXPECT_TRUE(vazia->FieldExists("nome"));
    EXPECT_FALSE(vazia->FieldExists("NaoExiste"));
    try {
        vazia->FieldByName("NaoExiste");
        FAIL();
    } catch (const vnt::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Campo 'NaoExiste' não encontrado");
    }
}

TEST_P(VntQueryTest, RowsAffectedEExecSQL) {
    // ExecSQL returns the number of rows affected, which here equals the matching COUNT.
    EXPECT_EQ(vnt::ExecSQL("UPDATE TGerCidade SET Nome = Nome WHERE UF = 'MT'"),
              vnt::QueryValue("SELECT COUNT(*) FROM TGerCidade WHERE UF = 'MT'").AsInteger());
    EXPECT_EQ(vnt::ExecSQL("UPDATE TGerCidade SET Nome = Nome WHERE 1 = 0"), 0);
    // ExecSQLFmt formats with printf-style arguments before running. The inserted double reads
    // back below as 1234567.89, not with its third decimal.
    EXPECT_EQ(vnt::ExecSQLFmt("INSERT INTO TTipos (Id, Duplo, Texto) VALUES (%d, %f, '%s')", 3,
                              1234567.891, "x"),
              1);
    EXPECT_DOUBLE_EQ(vnt::QueryValue("SELECT Duplo FROM TTipos WHERE Id = 3").AsDouble(),
                     1234567.89);
    vnt::IQueryPtr q = vnt::NewQuery();
    q->SetSQL("DELETE FROM TTipos");
    q->ExecSQL();
    // Only the row with Id 3 exists in this test's fresh table, so the delete affects exactly one
    // row.
    EXPECT_EQ(q->RowsAffected(), 1);
    // A statement run through ExecSQL does not leave the query open.
    EXPECT_FALSE(q->Active());
}

TEST_P(VntQueryTest, QueryValuePorTipoEResultadoVazio) {
    vnt::ExecSQL(
        "INSERT INTO TTipos (Id, Pequeno, Grande, Texto, Fixo, Duplo, Valor, Momento, Dia) "
        "VALUES (4, 3, 40, 'quatro', 'q', 4.5, 4.25, '01.02.2024 10:00:00', '01.02.2024')");
    // Each case holds a column, its value for row 4, and the typed default that QueryValue returns
    // when no row matches.
    struct Caso {
        std::string coluna;
        TVariant cheio;
        TVariant vazio;
    };
    const Caso casos[] = {
        {"Texto", TVariant("quatro"), TVariant("")},
        {"Fixo", TVariant("q"), TVariant("")},
        {"Pequeno", TVariant(3), TVariant(0)},
        {"Id", TVariant(4), TVariant(0)},
        {"Grande", TVariant(std::int64_t{40}), TVariant(std::int64_t{0})},
        {"Duplo", TVariant(4.5), TVariant(0.0)},
        {"Valor", TVariant(4.25), TVariant(0.0)},
        {"Momento", TVariant::FromDateTime(vnt::EncodeDateTime(2024, 2, 1, 10)),
         TVariant::FromDateTime(0)},
        {"Dia", TVariant::FromDateTime(vnt::EncodeDateTime(2024, 2, 1)), TVariant::FromDateTime(0)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.coluna);
        // Each column is read three ways: from a literal condition, through a bound ? and from a
        // condition that matches no row.
        EXPECT_EQ(vnt::QueryValue("SELECT " + c.coluna + " FROM TTipos WHERE Id = 4"), c.cheio);
        EXPECT_EQ(
            vnt::QueryValue("SELECT " + c.coluna + " FROM TTipos WHERE Id = ?", {TVariant(4)}),
            c.cheio);
        EXPECT_EQ(vnt::QueryValue("SELECT " + c.coluna + " FROM TTipos WHERE Id = -1"), c.vazio);
    }
    // A Boolean column has no value of its own.
    EXPECT_TRUE(vnt::QueryValue("SELECT TRUE FROM RDB$DATABASE").IsEmpty());
    try {
        // Two values are passed for one marker, so binding fails on the second.
        vnt::QueryValue("SELECT 1 FROM RDB$DATABASE WHERE 1 = ?", {TVariant(1), TVariant(2)});
        FAIL();
    } catch (const vnt::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "A instrução não tem o parâmetro 2");
    }
}

TEST_P(VntQueryTest, DeleteFromComCondicaoEmBrancoApagaTudo) {
    for (int id = 10; id < 15; ++id) vnt::ExecSQLFmt("INSERT INTO TTipos (Id) VALUES (%d)", id);
    // The condition is formatted with the arguments. Ids 10 and 11 match, and the count of deleted
    // rows is returned.
    EXPECT_EQ(vnt::DeleteFrom("TTipos", "Id >= %d AND Id < %d", 10, 12), 2);
    EXPECT_EQ(vnt::DeleteFrom("TTipos", "Id = %d", 10), 0);
    // A condition that is blank or only whitespace adds no WHERE, so the three remaining rows are
    // all deleted.
    EXPECT_EQ(vnt::DeleteFrom("TTipos", "   "), 3);
    EXPECT_EQ(vnt::QueryValue("SELECT COUNT(*) FROM TTipos").AsInteger(), 0);
    vnt::ExecSQL("INSERT INTO TTipos (Id) VALUES (20)");
    EXPECT_EQ(vnt::DeleteFrom("TTipos", ""), 1);
    // An unknown table still reaches the server and raises a database error.
    EXPECT_THROW(vnt::DeleteFrom("TNaoExiste", ""), vnt::EDatabaseError);
}

TEST_P(VntQueryTest, ReopenQueryVeOQueMudou) {
    vnt::IQueryPtr q = vnt::OpenQuery("SELECT Id FROM TTipos ORDER BY Id");
    EXPECT_TRUE(q->IsEmpty());
    vnt::ExecSQL("INSERT INTO TTipos (Id) VALUES (30)");
    // Next on an empty result must not break the reopen that follows.
    q->Next();
    // ReopenQuery runs the query again, returns to the first row, and returns true because rows
    // now exist.
    EXPECT_TRUE(vnt::ReopenQuery(q));
    EXPECT_EQ(q->RecNo(), 1);
    EXPECT_EQ(q->Fields(0).AsInteger(), 30);
    vnt::ExecSQL("DELETE FROM TTipos");
    // Reopening an empty result returns false but keeps the dataset active.
    EXPECT_FALSE(vnt::ReopenDataSet(*q));
    EXPECT_TRUE(q->Active());
}

TEST_P(VntQueryTest, GenNextIdCriaGeradorQueFalta) {
    // A generator that does not exist is created on first use, and its first value is 0.
    EXPECT_EQ(vnt::GenNextId("TTeste_Gen"), 0);
    EXPECT_EQ(vnt::GenNextId("TTeste_Gen"), 1);
    // GenId adds the given step: 1 + 10 gives 11. A step of 0 reads the current value without
    // moving it.
    EXPECT_EQ(vnt::GenId("TTeste_Gen", 10), 11);
    EXPECT_EQ(vnt::GenId("TTeste_Gen", 0), 11);
    const std::int64_t documento = vnt::GenNextId("TRecDocumento_Gen");
    EXPECT_EQ(vnt::GenNextId("TRecDocumento_Gen"), documento + 1);
    // An existing sequence is not an error.
    vnt::CreateSequence("TTeste_Gen");
    vnt::CreateSequence("TTeste_Gen", &Conn());
    // Creating the sequence again did not reset it, so the next value continues from 11 to 12.
    EXPECT_EQ(vnt::GenNextId("TTeste_Gen"), 12);
    // An invalid identifier is passed to the server, which rejects it with a database error.
    EXPECT_THROW(vnt::CreateSequence("Nome Invalido"), vnt::EDatabaseError);
}

TEST_P(VntQueryTest, GeradorAlemDe32BitsFalhaSemRecriarNemDevolverZero) {
    vnt::ExecSQL("CREATE SEQUENCE TGrande_Gen");
    vnt::ExecSQL("ALTER SEQUENCE TGrande_Gen RESTART WITH 2147483646");
    // The restart value plus one gives 2147483647, the largest 32-bit signed integer.
    EXPECT_EQ(vnt::GenNextId("TGrande_Gen"), 2147483647);
    // The value drawn no longer fits the statement's INTEGER: an error, never a repeated 0.
    try {
        vnt::GenNextId("TGrande_Gen");
        FAIL() << "devolveu um valor";
    } catch (const vnt::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("overflow"), std::string::npos) << e.what();
    }
}

TEST_P(VntQueryTest, GeradorCriadoDentroDeEscopoSobreviveAoRollback) {
    try {
        // The scope is left by the exception, so its transaction does not commit normally.
        vnt::TTransactionScope scope(Conn());
        EXPECT_EQ(vnt::GenNextId("TEscopo_Gen"), 0);
        EXPECT_EQ(vnt::GenNextId("TEscopo_Gen"), 1);
        throw std::runtime_error("desfaz");
    } catch (const std::runtime_error&) {
    }
    // Generators are outside transactions: the values drawn stay drawn.
    EXPECT_EQ(vnt::GenNextId("TEscopo_Gen"), 2);
}

TEST_P(VntQueryTest, ServerNowConsultaOServidorUmaVez) {
    int consultas = 0;
    // The trace counts each statement that asks the server for CURRENT_TIMESTAMP.
    Conn().SetStatementTrace([&](const std::string& sql) {
        if (sql.find("CURRENT_TIMESTAMP") != std::string::npos) ++consultas;
    });
    const vnt::TDateTime primeiro = vnt::ServerNow();
    const vnt::TDateTime segundo = vnt::ServerNow();
    Conn().SetStatementTrace(nullptr);
    // The second ServerNow call does not query again. It uses the server time taken by the first
    // call.
    EXPECT_EQ(consultas, 1);
    // The tolerance of one second is 1/86400 of a day.
    EXPECT_GE(segundo, primeiro - 1.0 / 86400);
    // Same machine: the server's clock is the local one.
    EXPECT_NEAR(primeiro, vnt::Now(), 1.0 / 24);
}

TEST_P(VntQueryTest, TextoForaDoWin1252EErroDoCliente) {
    try {
        // The literal carries a multibyte character that the connection's character set cannot
        // store, so the server's message is passed through unchanged.
        vnt::ExecSQL("INSERT INTO TTipos (Id, Texto) VALUES (40, 'emoji \xF0\x9F\x98\x80')");
        FAIL() << "gravou um caractere fora do WIN1252";
    } catch (const vnt::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot transliterate character"), std::string::npos)
            << e.what();
    }
}

// A plain test outside the fixture, so no connection pool has been set up.
TEST(VntQuerySemPool, SemPoolAConsultaFalhaComMensagemClara) {
    ASSERT_EQ(vnt::ConnectionPool, nullptr);
    try {
        vnt::ExecSQL("SELECT 1 FROM RDB$DATABASE");
        FAIL();
    } catch (const vnt::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Pool de conexões não iniciado");
    }
}

}  // namespace
}  // namespace soltra

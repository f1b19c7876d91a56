/*
 * Tests the financial period record against a test database: its defaults when built, reading by
 * id, the refusals and row that opening writes, the collected reasons why a period cannot open,
 * finding the day's period of a register, and the register lookup. SetUp installs a session for
 * company 1 and user 1, which the period reads as its company and, when none is given, as its
 * opening user. TearDown drops that session before the database fixture shuts down. Rows are
 * seeded through InserePeriodo, where Status 1 reads back as open and 2 as closed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backoffice/core/USessaoAtiva.h"
#include "backoffice/finance/UPeriodoFinanceiro.h"
#include "backoffice/finance/URegistradora.h"
#include "foundation/VntDateUtils.h"
#include "foundation/VntFormat.h"
#include "foundation/database/VntQuery.h"
#include "support/TestDatabase.h"

namespace soltra {
namespace {

using norta::TPeriodoFinanceiro;
using vnt::EncodeDateTime;

// Expected refusal when the same register has a closed period opened on a later date; the %d takes
// that period's id and the %s its date with slashes, for example 7 and "12/03/2025".
constexpr const char* kFechadoPosterior =
    "Não foi possível abrir o período !!!\r\nExiste(m) período(s) fechado com data posterior à "
    "este. \r\nPeríodo: %d \r\nData: %s ";

class TPeriodoFinanceiroTest : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // Company 1 and user 1 are the values the tests expect for the period's Empresa and for
        // the opener when Abrir gets no user.
        norta::SessaoAtiva = std::make_shared<norta::TAppSession>(1, 1);
    }
    void TearDown() override {
        // Reset before the base teardown so no session outlives the database it points at.
        norta::SessaoAtiva.reset();
        DatabaseTest::TearDown();
    }

    // A period row; Data "dd.mm.yyyy".
    void InserePeriodo(int id, int registradora, const std::string& data, int status,
                       int empresa = 1) {
        // Opening time is fixed at 08:00:00 and the opener at user 1; passing empresa 2 makes the
        // row invisible to the working company 1.
        vnt::ExecSQLFmt(
            "INSERT INTO TRegPeriodo (Empresa, IdPeriodo, IdRegistradora, Status, AberturaData, "
            "AberturaHora, AberturaIdUsuario) VALUES (%d, %d, %d, %d, '%s', '08:00:00', 1)",
            empresa, id, registradora, status, data);
    }
};

TEST_F(TPeriodoFinanceiroTest, CreatedEmptyInTheWorkingCompany) {
    const vnt::TDateTime antes = vnt::Now();
    TPeriodoFinanceiro periodo;
    EXPECT_EQ(periodo.Empresa, 1);
    EXPECT_EQ(periodo.IdPeriodo, 0);
    EXPECT_EQ(periodo.GetIdRegistradora(), 0);
    EXPECT_EQ(periodo.Status, TPeriodoFinanceiro::psNaoAberto);
    // The opening instant is stamped with the current time at construction, so it cannot be
    // earlier than the instant taken just before.
    EXPECT_GE(periodo.Abertura.DataHora, antes);
    // A zero closing instant means the period has no closing.
    EXPECT_EQ(periodo.Fechamento.DataHora, 0);
}

TEST_F(TPeriodoFinanceiroTest, LoadReadsThePeriodWithItsOpener) {
    vnt::ExecSQL(
        "INSERT INTO TRegPeriodo (Empresa, IdPeriodo, IdPeriodoPDV, IdRegistradora, Status, "
        "IdAtendente, AberturaData, AberturaHora, AberturaIdUsuario, FechamentoData, "
        "FechamentoIdUsuario, IdUsuarioPeriodo, DinheiroInicial, DinheiroApurado, "
        "DinheiroExistente, DinheiroProximoDia, ChequeApurado, ChequeInformado) VALUES (1, 7, "
        "'PDV-7', 3, 2, 4, '12.03.2025', '14:30:00', 1, '13.03.2025', 1, 1, 100.5, 12.34, 0, "
        "-3.21, 7, 8.99)");
    TPeriodoFinanceiro periodo;
    periodo.Load(7);
    EXPECT_EQ(periodo.IdPeriodo, 7);
    EXPECT_EQ(periodo.IdPeriodoPDV, "PDV-7");
    EXPECT_EQ(periodo.GetIdRegistradora(), 3);
    EXPECT_EQ(periodo.Status, TPeriodoFinanceiro::psFechado);
    EXPECT_EQ(periodo.IdAtendente, 4);
    EXPECT_DOUBLE_EQ(periodo.Abertura.DataHora, EncodeDateTime(2025, 3, 12, 14, 30));
    EXPECT_EQ(periodo.Abertura.IdUsuario, 1);
    // The opener's name is not a TRegPeriodo column; it comes from user 1's row in the test
    // database.
    EXPECT_EQ(periodo.Abertura.NomeUsuario, "SUPERVISOR");
    // Only a closing date is stored, so the closing instant falls at midnight of 13 March.
    EXPECT_DOUBLE_EQ(periodo.Fechamento.DataHora, EncodeDateTime(2025, 3, 13));
    EXPECT_EQ(periodo.Fechamento.IdUsuario, 1);
    EXPECT_EQ(periodo.IdUsuarioPeriodo, 1);
    EXPECT_EQ(periodo.DinheiroInicial, vnt::Currency::FromUnits(1005000));
    EXPECT_EQ(periodo.DinheiroApurado, vnt::Currency::FromUnits(123400));
    EXPECT_EQ(periodo.DinheiroExistente, vnt::Currency());
    EXPECT_EQ(periodo.DinheiroProximoDia, vnt::Currency::FromUnits(-32100));
    EXPECT_EQ(periodo.ChequeApurado, vnt::Currency::FromUnits(70000));
    EXPECT_EQ(periodo.ChequeInformado, vnt::Currency::FromUnits(89900));
    // A successful load marks the record as persisted.
    EXPECT_EQ(periodo.State, vnt::TActiveRecord::rsPersisted);

    // Reload reads the row again.
    vnt::ExecSQL("UPDATE TRegPeriodo SET IdAtendente = 9 WHERE IdPeriodo = 7");
    // Reload queries the row again by the loaded IdPeriodo, so the change made directly in SQL
    // shows up.
    periodo.Reload();
    EXPECT_EQ(periodo.IdAtendente, 9);

    TPeriodoFinanceiro copia;
    // Assign copies the register id, the opener's name, the closing instant and the money fields
    // as well as the id.
    copia.Assign(periodo);
    EXPECT_EQ(copia.IdPeriodo, 7);
    EXPECT_EQ(copia.GetIdRegistradora(), 3);
    EXPECT_EQ(copia.Abertura.NomeUsuario, "SUPERVISOR");
    EXPECT_DOUBLE_EQ(copia.Fechamento.DataHora, EncodeDateTime(2025, 3, 13));
    EXPECT_EQ(copia.ChequeInformado, vnt::Currency::FromUnits(89900));
}

// Load(0) runs no statement at all and still clears what an earlier load left, here both the id 7
// and the PDV text "X".
TEST_F(TPeriodoFinanceiroTest, LoadZeroReadsNothing) {
    InserePeriodo(7, 3, "12.03.2025", 1);
    TPeriodoFinanceiro periodo;
    periodo.Load(7);
    periodo.IdPeriodoPDV = "X";
    const auto comandos = StatementsRunBy([&] { periodo.Load(0); });
    EXPECT_TRUE(comandos.empty());
    EXPECT_EQ(periodo.IdPeriodo, 0);
    EXPECT_EQ(periodo.IdPeriodoPDV, "");
}

// Both cases raise EPeriodoNaoEncontrado: id 99 has no row, and id 8 exists only for company 2,
// which shows Load filters by the working company.
TEST_F(TPeriodoFinanceiroTest, LoadOfAMissingPeriod) {
    InserePeriodo(8, 3, "12.03.2025", 1, 2);  // another company's
    const struct {
        const char* Caso;
        int Id;
        const char* Mensagem;
    } casos[] = {
        {"inexistente", 99, "Período 99 não encontrado!"},
        {"de outra empresa", 8, "Período 8 não encontrado!"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Caso);
        TPeriodoFinanceiro periodo;
        try {
            periodo.Load(c.Id);
            // Reached only if Load returns instead of throwing.
            ADD_FAILURE() << "sem exceção";
        } catch (const norta::EPeriodoNaoEncontrado& e) {
            EXPECT_EQ(e.Message(), c.Mensagem);
            EXPECT_STREQ(e.ClassName(), "EPeriodoNaoEncontrado");
        }
    }
}

// The check looks for closed periods of the same register and company opened after the requested
// date. Open period 6 and company 2's period 30 never count. Registers 99 and 5 are refused, but
// 100 and 150 open despite a closed period on 12 March, so the check applies only below 100.
TEST_F(TPeriodoFinanceiroTest, AbrirRefusesBeforeAClosedPeriodOfTheSameRegister) {
    InserePeriodo(7, 5, "12.03.2025", 2);
    InserePeriodo(6, 5, "20.03.2025", 1);  // open: no obstacle
    InserePeriodo(9, 150, "12.03.2025", 2);
    InserePeriodo(30, 5, "11.04.2025", 2, 2);  // another company's
    InserePeriodo(10, 99, "12.03.2025", 2);
    InserePeriodo(11, 100, "12.03.2025", 2);
    const vnt::TDateTime dia10 = EncodeDateTime(2025, 3, 10, 9, 15);
    const struct {
        const char* Caso;
        int Registradora;
        vnt::TDateTime Data;
        bool Abre;
        std::string Erros;
    } casos[] = {
        {"registradora 5 antes do período fechado", 5, dia10, false,
         vnt::FormatStr(kFechadoPosterior, 7, "12/03/2025")},
        {"registradora 5 no dia do período fechado", 5, EncodeDateTime(2025, 3, 12, 23), true, ""},
        {"registradora 5 depois do período fechado", 5, EncodeDateTime(2025, 3, 13), true, ""},
        {"registradora 150 não é verificada", 150, dia10, true, ""},
        {"registradora 99 é verificada", 99, dia10, false,
         vnt::FormatStr(kFechadoPosterior, 10, "12/03/2025")},
        {"registradora 100 não é verificada", 100, dia10, true, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Caso);
        TPeriodoFinanceiro periodo;
        periodo.SetIdRegistradora(c.Registradora);
        // A refusal returns false and leaves its reason in Errors; an accepted opening leaves
        // Errors empty.
        EXPECT_EQ(periodo.Abrir(1, c.Data), c.Abre);
        EXPECT_EQ(periodo.Errors().Text(), c.Erros);
        // A refused opening writes nothing back onto the object.
        if (!c.Abre) {
            EXPECT_EQ(periodo.IdPeriodo, 0);
            EXPECT_EQ(periodo.Status, TPeriodoFinanceiro::psNaoAberto);
        }
    }
}

// Company 2's period 40 is ignored by the MAX query, so the new id is 7 + 1 = 8.
TEST_F(TPeriodoFinanceiroTest, AbrirWritesTheNewOpenPeriod) {
    InserePeriodo(7, 5, "01.03.2025", 2);
    InserePeriodo(40, 5, "01.03.2025", 2, 2);  // ids count within the company
    vnt::ExecSQL(
        "INSERT INTO TGerUsuario (IdUsuario, Usuario, Nome, NomeCompleto) VALUES (2, 'MARIA', "
        "'MARIA', 'MARIA DA SILVA')");

    TPeriodoFinanceiro periodo;
    int avisos = 0;
    // OnAlterado must fire once, with the same object that was opened.
    periodo.OnAlterado = [&](TPeriodoFinanceiro& p) {
        ++avisos;
        EXPECT_EQ(&p, &periodo);
    };
    periodo.SetIdRegistradora(5);
    periodo.IdAtendente = 3;
    periodo.IdUsuarioPeriodo = 2;
    bool aberto = false;
    const auto comandos =
        StatementsRunBy([&] { aberto = periodo.Abrir(2, EncodeDateTime(2025, 3, 10, 9, 15, 30)); });
    ASSERT_TRUE(aberto);
    // At least three statements are expected; only the first, second and last are checked, so
    // others may run in between.
    ASSERT_GE(comandos.size(), 3u);
    // The closed-period check comes first, with the requested date written as dd.mm.yyyy and
    // compared with a strict "greater than", which lets a closed period on the same day pass.
    EXPECT_EQ(comandos.front(),
              "SELECT IdPeriodo, AberturaData FROM   TRegPeriodo             WHERE  Empresa        "
              "= 1       AND  IdRegistradora = 5       AND  AberturaData > '10.03.2025'         "
              "AND  Status        = 2       ");
    EXPECT_EQ(comandos[1], "SELECT MAX(IdPeriodo) Id FROM TRegPeriodo WHERE Empresa = 1");
    // The INSERT writes NULL for an empty PDV id, splits the instant into date and time, and
    // stores status 1.
    EXPECT_EQ(comandos.back(),
              "INSERT INTO TRegPeriodo (EMPRESA, IDPERIODO, IDPERIODOPDV, IDREGISTRADORA, "
              "IDATENDENTE, ABERTURADATA, ABERTURAHORA, ABERTURAIDUSUARIO, IDUSUARIOPERIODO, "
              "STATUS) VALUES (1, 8, NULL, 5, 3, '10.03.2025', '09:15:30', 2, 2, 1)");
    EXPECT_EQ(periodo.IdPeriodo, 8);
    EXPECT_EQ(periodo.Status, TPeriodoFinanceiro::psAberto);
    EXPECT_EQ(avisos, 1);
    EXPECT_TRUE(periodo.Errors().IsEmpty());

    TPeriodoFinanceiro lido;
    lido.Load(8);
    EXPECT_EQ(lido.GetIdRegistradora(), 5);
    EXPECT_EQ(lido.Status, TPeriodoFinanceiro::psAberto);
    EXPECT_EQ(lido.IdAtendente, 3);
    EXPECT_EQ(lido.IdUsuarioPeriodo, 2);
    EXPECT_EQ(lido.IdPeriodoPDV, "");
    EXPECT_DOUBLE_EQ(lido.Abertura.DataHora, EncodeDateTime(2025, 3, 10, 9, 15, 30));
    EXPECT_EQ(lido.Abertura.IdUsuario, 2);
    // The name comes from user 2's Nome column, not from NomeCompleto.
    EXPECT_EQ(lido.Abertura.NomeUsuario, "MARIA");
    // Periods 7 and 8 of company 1 both hold NULL, because InserePeriodo never sets the PDV id
    // either.
    EXPECT_EQ(vnt::QueryValue("SELECT COUNT(*) FROM TRegPeriodo WHERE IdPeriodoPDV IS NULL AND "
                              "Empresa = 1")
                  .AsInteger(),
              2);

    // Without user and date: the working user, now.
    TPeriodoFinanceiro outro;
    outro.SetIdRegistradora(150);
    const vnt::TDateTime antes = vnt::Now();
    // With no arguments Abrir uses the session user 1 and the current time; register 150 skips the
    // closed-period check, and the id goes on to 9.
    ASSERT_TRUE(outro.Abrir());
    EXPECT_EQ(outro.IdPeriodo, 9);
    EXPECT_EQ(outro.Abertura.IdUsuario, 1);
    EXPECT_GE(outro.Abertura.DataHora, antes);
}

// Period 7 is closed, belongs to register 0 and opens in 2999, so any opening for register 0 is
// refused for it. The reasons build up in this order, joined by CRLF: missing register, then a
// future date, then a later closed period.
TEST_F(TPeriodoFinanceiroTest, PodeAbrirListsEveryReason) {
    const vnt::TDateTime hoje = vnt::Date();
    const vnt::TDateTime amanha = hoje + 1;
    InserePeriodo(7, 0, "01.01.2999", 2);
    const std::string futuro = vnt::FormatStr(
        "Não é permitido abrir períodos com data posterior a atual! Data do período: %s Data "
        "atual: %s",
        vnt::FormatDataBarra(amanha), vnt::FormatDataBarra(hoje));
    const struct {
        const char* Caso;
        int Registradora;
        vnt::TDateTime Data;
        std::string Erros;
    } casos[] = {
        {"hoje", 150, hoje + 0.99, ""},
        {"amanhã", 150, amanha, futuro},
        {"sem registradora", 0, hoje,
         "É necessário informar uma Registradora para o Período\r\n" +
             vnt::FormatStr(kFechadoPosterior, 7, "01/01/2999")},
        {"sem registradora e amanhã", 0, amanha + 0.5,
         "É necessário informar uma Registradora para o Período\r\n" + futuro + "\r\n" +
             vnt::FormatStr(kFechadoPosterior, 7, "01/01/2999")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Caso);
        TPeriodoFinanceiro periodo;
        periodo.SetIdRegistradora(c.Registradora);
        periodo.Abertura.DataHora = c.Data;
        EXPECT_EQ(periodo.PodeAbrir(), c.Erros.empty());
        EXPECT_EQ(periodo.Errors().Text(), c.Erros);
        // Abrir gives the same verdict and the same messages as PodeAbrir.
        EXPECT_EQ(periodo.Abrir(1, c.Data), c.Erros.empty());
        EXPECT_EQ(periodo.Errors().Text(), c.Erros);
    }
    // Only the "hoje" case writes a row, which joins seeded period 7 for a total of two.
    EXPECT_EQ(vnt::QueryValue("SELECT COUNT(*) FROM TRegPeriodo").AsInteger(), 2);
}

// The lookup matches company, register and an opening date equal to today. Period 4 is on an older
// date, and period 6 belongs to company 2.
TEST_F(TPeriodoFinanceiroTest, LocalizarPeriodoDoDiaFindsTodaysPeriodOfTheRegister) {
    const std::string hoje = vnt::FormatDataPonto(vnt::Date());
    InserePeriodo(4, 3, "01.03.2025", 2);
    InserePeriodo(5, 3, hoje, 1);
    InserePeriodo(6, 8, hoje, 1, 2);

    TPeriodoFinanceiro periodo;
    bool achou = false;
    const auto comandos = StatementsRunBy([&] { achou = periodo.LocalizarPeriodoDoDia(3); });
    ASSERT_TRUE(achou);
    EXPECT_EQ(periodo.IdPeriodo, 5);
    EXPECT_EQ(periodo.GetIdRegistradora(), 3);
    ASSERT_FALSE(comandos.empty());
    // Unlike Abrir's check, this query binds named parameters instead of writing the values into
    // the SQL.
    EXPECT_EQ(comandos[0],
              "SELECT IdPeriodo                        FROM   TRegPeriodo                      "
              "WHERE  Empresa        = :Empresa          AND  IdRegistradora = :IdRegistradora   "
              "AND  AberturaData   = :Data           ");

    const struct {
        const char* Caso;
        int Registradora;
    } casos[] = {{"sem período", 4}, {"de outra empresa", 8}};
    // Register 4 has no period, and register 8's period is company 2's; both return false and
    // leave IdPeriodo at 0.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Caso);
        TPeriodoFinanceiro outro;
        EXPECT_FALSE(outro.LocalizarPeriodoDoDia(c.Registradora));
        EXPECT_EQ(outro.IdPeriodo, 0);
    }
}

// Registradora() follows the current register id: id 0 gives an empty register without querying,
// and each new id loads the matching row. Register 1 ("CAIXA 01") comes from the test database and
// register 2 from the INSERT here. Id 77 has no row, so the lookup throws ERecordNotFound.
TEST_F(TPeriodoFinanceiroTest, RegistradoraFollowsTheRegisterId) {
    vnt::ExecSQL(
        "INSERT INTO TRegRegistradora (Empresa, IdRegistradora, Descricao) VALUES (1, 2, 'CAIXA "
        "02')");
    TPeriodoFinanceiro periodo;
    EXPECT_EQ(periodo.Registradora().IdRegistradora, 0);
    periodo.SetIdRegistradora(1);
    EXPECT_EQ(periodo.Registradora().Descricao, "CAIXA 01");
    periodo.SetIdRegistradora(2);
    EXPECT_EQ(periodo.Registradora().IdRegistradora, 2);
    EXPECT_EQ(periodo.Registradora().Descricao, "CAIXA 02");
    periodo.SetIdRegistradora(77);
    EXPECT_THROW(periodo.Registradora(), vnt::ERecordNotFound);
}

}  // namespace
}  // namespace soltra

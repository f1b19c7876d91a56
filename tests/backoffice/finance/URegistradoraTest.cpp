/*
 * Tests TRegistradora's load, validation, next-id and save against the test database, and the way
 * TRegistradoraAtiva reacts to events posted on the event bus. The events are a period closing, a
 * cancelled register movement and the main window finishing its start. SetUp installs a session
 * for company 1 and user 1. TearDown clears the working company, parameters, current user and
 * session, because several tests set these globals and they would otherwise leak into the next
 * test. Comandos records every SQL statement run during an action, in order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backoffice/core/UContextoTrabalho.h"
#include "backoffice/core/UEmpresa.h"
#include "backoffice/core/UParametros.h"
#include "backoffice/core/USessaoAtiva.h"
#include "backoffice/core/UUsuario.h"
#include "backoffice/finance/URegistradora.h"
#include "backoffice/finance/URegistradoraAtiva.h"
#include "foundation/VntDateUtils.h"
#include "foundation/database/VntQuery.h"
#include "support/TestDatabase.h"

namespace soltra {
namespace {

using norta::TParametroEnum;
using norta::TRegistradora;
using norta::TRegistradoraAtiva;

class TRegistradoraTest : public test::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        norta::SessaoAtiva = std::make_shared<norta::TAppSession>(1, 1);
    }
    void TearDown() override {
        norta::EmpresaAtual = nullptr;
        norta::Parametros.reset();
        norta::UsuarioAtual.reset();
        norta::SessaoAtiva.reset();
        DatabaseTest::TearDown();
    }

    std::vector<std::string> Comandos(const std::function<void()>& acao) {
        std::vector<std::string> comandos;
        // The trace collects statements only while the action runs and is removed afterwards, so
        // later statements are not captured.
        Conn().SetStatementTrace([&](const std::string& sql) { comandos.push_back(sql); });
        acao();
        Conn().SetStatementTrace(nullptr);
        return comandos;
    }
};

// Flag columns stored as 'S' or 'N' become booleans, while Situacao is numeric and 0 reads as
// false. ToString joins the id and the description with a dash.
TEST_F(TRegistradoraTest, LoadReadsTheRegisterOfTheWorkingCompany) {
    vnt::ExecSQL(
        "INSERT INTO TRegRegistradora (Empresa, IdRegistradora, Descricao, UsuarioExclusivo, "
        "IdUsuarioPadrao, Situacao, PDV, AlmoxPadrao, IdListaProdutos, INTEGRADO_CTA_FINANCEIRA, "
        "INTEGRADO_CTA_PAGAR, INTEGRADO_CTA_RECEBER) VALUES (1, 7, 'CAIXA 07', 'S', 1, 0, 'S', 3, "
        "4, 'S', 'N', 'S')");
    TRegistradora registradora;
    const auto comandos = Comandos([&] { registradora.Load(7); });
    // The load takes exactly one statement, filtered by the working company and the id.
    ASSERT_EQ(comandos.size(), 1u);
    EXPECT_EQ(comandos[0],
              "SELECT * FROM TRegRegistradora WHERE Empresa = 1               AND IdRegistradora "
              "= 7      ");
    EXPECT_EQ(registradora.IdRegistradora, 7);
    EXPECT_EQ(registradora.Descricao, "CAIXA 07");
    EXPECT_TRUE(registradora.UsuarioExclusivo);
    EXPECT_EQ(registradora.IdUsuarioPadrao, 1);
    EXPECT_FALSE(registradora.Situacao);
    EXPECT_TRUE(registradora.PDV);
    EXPECT_EQ(registradora.AlmoxPadrao, 3);
    EXPECT_EQ(registradora.IdListaProdutos, 4);
    EXPECT_TRUE(registradora.IntegradoCtaFinanceira);
    EXPECT_FALSE(registradora.IntegradoCtaPagar);
    EXPECT_TRUE(registradora.IntegradoCtaReceber);
    EXPECT_EQ(registradora.Empresa, 1);
    EXPECT_EQ(registradora.ToString(), "7-CAIXA 07");

    // Load(0) resets every field, so ToString gives "0-".
    registradora.Load(0);
    EXPECT_EQ(registradora.IdRegistradora, 0);
    EXPECT_EQ(registradora.Descricao, "");
    EXPECT_EQ(registradora.IdUsuarioPadrao, 0);
    EXPECT_FALSE(registradora.PDV);
    EXPECT_EQ(registradora.ToString(), "0-");
}

// The message ends in a space, and register 8 exists only for company 2, so the company filter
// makes it "not found" as well.
TEST_F(TRegistradoraTest, LoadOfAMissingRegister) {
    vnt::ExecSQL("INSERT INTO TRegRegistradora (Empresa, IdRegistradora) VALUES (2, 8)");
    const struct {
        const char* Caso;
        int Id;
        const char* Mensagem;
    } casos[] = {
        {"inexistente", 77, "Registradora 77 não encontrada !!! "},
        {"de outra empresa", 8, "Registradora 8 não encontrada !!! "},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Caso);
        TRegistradora registradora;
        try {
            registradora.Load(c.Id);
            ADD_FAILURE() << "sem exceção";
        } catch (const vnt::ERecordNotFound& e) {
            EXPECT_EQ(e.Message(), c.Mensagem);
        }
    }
}

TEST_F(TRegistradoraTest, ExclusiveRegisterNeedsItsUser) {
    const struct {
        const char* Caso;
        bool Exclusivo;
        int Usuario;
        std::string Erros;
    } casos[] = {
        {"comum", false, 0, ""},
        {"exclusiva com usuário", true, 1, ""},
        {"exclusiva sem usuário", true, 0,
         "É obrigatório informar um usuário para registradora com Usuário Exclusivo"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Caso);
        TRegistradora registradora;
        registradora.UsuarioExclusivo = c.Exclusivo;
        registradora.IdUsuarioPadrao = c.Usuario;
        // Validate fails only when the register is exclusive and has no default user; the message
        // then lands in Errors.
        EXPECT_EQ(registradora.Validate(), c.Erros.empty());
        EXPECT_EQ(registradora.Errors().Text(), c.Erros);
    }
}

// The next id is one more than the highest id below 100 in the register's company. Company 1's
// register 1 gives 2, while 150 and company 2's 40 are ignored. Company 3 has no rows, so it
// starts at 1.
TEST_F(TRegistradoraTest, NextIdCountsOnlyIdsBelowOneHundredOfTheCompany) {
    vnt::ExecSQL("INSERT INTO TRegRegistradora (Empresa, IdRegistradora) VALUES (1, 150)");
    vnt::ExecSQL("INSERT INTO TRegRegistradora (Empresa, IdRegistradora) VALUES (2, 40)");
    TRegistradora registradora;
    int proximo = 0;
    const auto comandos = Comandos([&] { proximo = registradora.GetProximoId(); });
    EXPECT_EQ(proximo, 2);
    ASSERT_EQ(comandos.size(), 1u);
    EXPECT_EQ(comandos[0],
              "SELECT MAX(IdRegistradora) Id FROM   TRegRegistradora       Where  Empresa = 1      "
              "        AND IdRegistradora<100     ");

    registradora.Empresa = 3;
    EXPECT_EQ(registradora.GetProximoId(), 1);

    TRegistradora nova;
    nova.Descricao = "CAIXA NOVO";
    nova.UsuarioExclusivo = true;
    // Save validates first and throws without assigning an id; once the user is set it takes the
    // next id, 2.
    EXPECT_THROW(nova.Save(), vnt::EValidationError);
    EXPECT_EQ(nova.IdRegistradora, 0);
    nova.IdUsuarioPadrao = 1;
    nova.Save();
    EXPECT_EQ(nova.IdRegistradora, 2);
    TRegistradora lida;
    lida.Load(2);
    EXPECT_EQ(lida.Descricao, "CAIXA NOVO");
    EXPECT_TRUE(lida.UsuarioExclusivo);
    // A new register is saved as active.
    EXPECT_TRUE(lida.Situacao);
}

// ---- the active register ----

class TRegistradoraAtivaContando : public TRegistradoraAtiva {
public:
    int Estornos = 0;

protected:
    // Counts the calls that reach the reversal hook instead of reversing anything.
    void EstornaRegistroCancelado(const norta::TEventoRegistroCancelado&) override { ++Estornos; }
};

// A fresh active register has no register id and no period, carries the description "REGISTRADORA"
// and belongs to the working company 1.
TEST_F(TRegistradoraTest, ActiveRegisterStaysAsConstructed) {
    TRegistradoraAtiva ativa;
    EXPECT_EQ(ativa.PeriodoId(), 0);
    EXPECT_EQ(ativa.IdRegistradora, 0);
    EXPECT_EQ(ativa.Descricao, "REGISTRADORA");
    EXPECT_EQ(ativa.Empresa, norta::EmpresaDeTrabalho());
    EXPECT_EQ(ativa.Empresa, 1);
    EXPECT_FALSE(ativa.UsuarioExclusivo);
    EXPECT_TRUE(ativa.Situacao);
    EXPECT_EQ(ativa.ClassName(), "TRegistradoraAtiva");
    EXPECT_EQ(ativa.Periodo().Status, norta::TPeriodoFinanceiro::psNaoAberto);
}

// Both objects capture the company at construction from the loaded working company. The session
// ids are changed too, and clearing EmpresaAtual afterwards leaves the captured value at 1.
TEST_F(TRegistradoraTest, CompanyComesFromTheWorkingCompany) {
    norta::Parametros = std::make_unique<norta::TParametros>(1, 1);
    auto empresa = norta::TEmpresa::LoadById(1);
    norta::EmpresaAtual = empresa.get();
    norta::SessaoAtiva->SetIds(2, 1);
    TRegistradoraAtiva ativa;
    norta::TPeriodoFinanceiro periodo;
    norta::EmpresaAtual = nullptr;
    EXPECT_EQ(ativa.Empresa, 1);
    EXPECT_EQ(periodo.Empresa, 1);
}

TEST_F(TRegistradoraTest, ClosingOfTheActivePeriodReloadsIt) {
    vnt::ExecSQL(
        "INSERT INTO TRegPeriodo (Empresa, IdPeriodo, IdRegistradora, Status, AberturaData, "
        "AberturaIdUsuario) VALUES (1, 7, 1, 1, '12.03.2025', 1)");
    TRegistradoraAtiva ativa;
    int avisos = 0;
    ativa.OnPeriodoAlterado = [&](norta::TPeriodoFinanceiro& p) {
        ++avisos;
        EXPECT_EQ(&p, &ativa.Periodo());
    };
    ativa.Periodo().Load(7);
    vnt::ExecSQL("UPDATE TRegPeriodo SET Status = 2 WHERE IdPeriodo = 7");

    // The closing of another period (8) is ignored, so the status stays open and no notice is
    // sent.
    vnt::EventBus().Post(std::make_unique<norta::TEventoFechamentoPeriodo>(8));
    EXPECT_EQ(ativa.Periodo().Status, norta::TPeriodoFinanceiro::psAberto);
    EXPECT_EQ(avisos, 0);

    // When the closing matches the active period's id, the period is reloaded from the database,
    // now closed, and OnPeriodoAlterado fires once with that period object.
    vnt::EventBus().Post(std::make_unique<norta::TEventoFechamentoPeriodo>(7));
    EXPECT_EQ(ativa.Periodo().Status, norta::TPeriodoFinanceiro::psFechado);
    EXPECT_EQ(avisos, 1);
}

TEST_F(TRegistradoraTest, CancelledCashMovementsReachTheReversalHook) {
    TRegistradoraAtivaContando ativa;
    using norta::TEventoRegistroCancelado;
    // Only the sangria and suprimento kinds reach the hook, so the third event leaves the count at
    // 2.
    vnt::EventBus().Post(
        std::make_unique<TEventoRegistroCancelado>(TEventoRegistroCancelado::trSangria, 1));
    vnt::EventBus().Post(
        std::make_unique<TEventoRegistroCancelado>(TEventoRegistroCancelado::trSuprimento, 2));
    vnt::EventBus().Post(
        std::make_unique<TEventoRegistroCancelado>(TEventoRegistroCancelado::trOutro, 3));
    EXPECT_EQ(ativa.Estornos, 2);
}

// On the main window's start, a centralised setup or an administrator user leaves the register
// unset and sends no warning. A default of 0 or a register that cannot be found produces a warning
// instead. Default register 1 is loaded, and its period is opened only when RegPeriodoAbre is set.
TEST_F(TRegistradoraTest, MainWindowStartActivatesTheDefaultRegister) {
    const struct {
        const char* Caso;
        bool Centralizada;
        int Padrao;
        bool Abre;
        bool Administrador;
        int Registradora;
        bool PeriodoAberto;
        std::string Aviso;
    } casos[] = {
        {"centralizada", true, 1, false, false, 0, false, ""},
        {"administrador", false, 1, false, true, 0, false, ""},
        {"sem registradora padrão", false, 0, false, false, 0, false,
         "Registradora padrão não definida nos parâmetros"},
        {"registradora inexistente", false, 77, false, false, 0, false,
         "Registradora não localizada ou sem usuário exclusivo no cadastro"},
        {"carrega sem abrir período", false, 1, false, false, 1, false, ""},
        {"carrega e abre o período", false, 1, true, false, 1, true, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Caso);
        // Clearing the periods and rebuilding the parameters gives each case the same starting
        // state.
        vnt::ExecSQL("DELETE FROM TRegPeriodo");
        norta::Parametros = std::make_unique<norta::TParametros>(1, 1);
        norta::Parametro(TParametroEnum::RegCentralizada).SetValor(c.Centralizada);
        norta::Parametro(TParametroEnum::RegRegistradoraPadrao).SetValor(c.Padrao);
        norta::Parametro(TParametroEnum::RegPeriodoAbre).SetValor(c.Abre);

        TRegistradoraAtiva ativa;
        std::string aviso;
        // Every warning is shown with the title "Registradora", a time of 15000 and kind 4; only
        // the message varies.
        ativa.OnNotificacao = [&](const std::string& titulo, const std::string& mensagem, int tempo,
                                  int tipo) {
            EXPECT_EQ(titulo, "Registradora");
            EXPECT_EQ(tempo, 15000);
            EXPECT_EQ(tipo, 4);
            aviso = mensagem;
        };
        norta::UsuarioAtual.reset();
        if (c.Administrador) {
            norta::UsuarioAtual = std::make_unique<norta::TUsuario>();
            // Loading user 0 is how the administrator case is set up here.
            norta::UsuarioAtual->Load(0);
        }
        int alterado = 0;
        ativa.OnPeriodoAlterado = [&](norta::TPeriodoFinanceiro&) { ++alterado; };

        vnt::EventBus().Post(std::make_unique<norta::TInterfacePrincipalInicializada>());
        EXPECT_EQ(aviso, c.Aviso);
        EXPECT_EQ(ativa.IdRegistradora, c.Registradora);
        EXPECT_EQ(ativa.PeriodoId() != 0, c.PeriodoAberto);
        EXPECT_EQ(alterado, c.PeriodoAberto ? 1 : 0);
        if (c.PeriodoAberto) {
            EXPECT_EQ(ativa.Periodo().GetIdRegistradora(), 1);
            // The opened period carries register 1 and, as its period user, the session user 1.
            EXPECT_EQ(ativa.Periodo().IdUsuarioPeriodo, 1);
            // The next start finds the period of the day instead of opening another.
            const int id = ativa.PeriodoId();
            // A second start finds the day's period instead of opening another, so the id, the
            // notice count and the single row all stay the same.
            vnt::EventBus().Post(std::make_unique<norta::TInterfacePrincipalInicializada>());
            EXPECT_EQ(ativa.PeriodoId(), id);
            EXPECT_EQ(alterado, 1);
            EXPECT_EQ(vnt::QueryValue("SELECT COUNT(*) FROM TRegPeriodo").AsInteger(), 1);
        }
    }
}

}  // namespace
}  // namespace soltra

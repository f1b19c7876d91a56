/*
 * Tests a financial register and its payment forms against the database seeded by the
 * FinanceiroTest fixture. The register tests cover saving with forms, reading back, retrying a
 * failed insert, the texts and the form kind names. The form tests cover the columns each kind
 * writes. Each test sets fields, calls Save or Load, and then checks the stored rows. Linhas
 * returns each row as a pipe-joined string with nulls left empty, and Quantas returns a table's
 * row count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backoffice/finance/TestFinanceiro.h"
#include "backoffice/finance/UFormaRegistro.h"
#include "backoffice/finance/URegistroFinanceiro.h"
#include "foundation/VntException.h"
#include "foundation/VntMoney.h"
#include "foundation/database/VntDatabaseErrors.h"

namespace soltra {
namespace {

using norta::TFormaRegistro;
using norta::TRegistroFinanceiro;
using vnt::Currency;

class TRegistroFinanceiroTest : public test::FinanceiroTest {
protected:
    // Builds a cash form with the given description and value. The value goes through
    // Currency::FromUnits, so 1505000 units is stored as 150.5 in the expected rows below, meaning
    // ten thousand units make one.
    static std::unique_ptr<TFormaRegistro> Forma(const char* descricao, std::int64_t valor) {
        auto forma = std::make_unique<TFormaRegistro>();
        forma->TipoForma = TFormaRegistro::tfDinheiro;
        forma->TipoValor = 1;
        forma->Descricao = descricao;
        forma->Valor = Currency::FromUnits(valor);
        return forma;
    }
};

// The first Save gets a positive id and hands it to its forms. A second Save on the same object
// inserts the register again under a new id. The old register row stays, but the old forms and
// movements are gone.
TEST_F(TRegistroFinanceiroTest, EverySaveWritesTheRegisterAnewUnderANewId) {
    TRegistroFinanceiro registro;
    registro.TipoRegistro = TRegistroFinanceiro::trBaixaReceber;
    registro.Valor = Currency::FromUnits(1505000);
    registro.Descricao = "BAIXA";
    registro.IdPedido = 12;
    registro.Identificador = 34;
    registro.Formas().Add(Forma("Dinheiro (Caixa Padrão)", 1505000));
    registro.Save();
    const std::int32_t primeiro = registro.IdRegistro;
    ASSERT_GT(primeiro, 0);
    // The form received the register's id during Save, so forms are written after the register row
    // exists.
    EXPECT_EQ(registro.Formas().Items(0).IdRegistro, primeiro);
    // Rows of the register that a new save replaces.
    vnt::ExecSQLFmt(
        "INSERT INTO TCtaLancamento (Empresa, IdLancamento, IdRegistro, Data, Valor) VALUES (1, "
        "50, %d, '14.03.2025', 1)",
        primeiro);

    // Nothing in the object marks it as stored, so this Save writes a second register row instead
    // of updating the first.
    registro.Save();
    const std::int32_t segundo = registro.IdRegistro;
    EXPECT_NE(segundo, primeiro);
    // IdPedido comes back empty although 12 was set, because kind 3 keeps no order (see
    // OrdersAreNamedTwice). IdPeriodo is empty because none was set.
    EXPECT_EQ(Linhas("SELECT IdRegistro, TipoRegistro, Valido, Valor, Descricao, IdPedido, "
                     "Identificador, IdPeriodo FROM TRegRegistro ORDER BY IdRegistro"),
              (std::vector<std::string>{
                  std::to_string(primeiro) + "|3|1|150.5|BAIXA||34|",
                  std::to_string(segundo) + "|3|1|150.5|BAIXA||34|",
              }));
    // The first save's forms and movements are gone; the forms are under the new id.
    EXPECT_EQ(
        Linhas("SELECT IdRegistro, TipoForma, TipoValor, Descricao, Valor FROM "
               "TRegRegistroForma"),
        std::vector<std::string>{std::to_string(segundo) + "|1|1|Dinheiro (Caixa Padrão)|150.5"});
    // The movement inserted under the first id was removed by the second Save, even though its
    // IdRegistro no longer matches the object.
    EXPECT_EQ(Quantas("TCtaLancamento"), 0);

    TRegistroFinanceiro lido;
    lido.Load(segundo);
    EXPECT_EQ(lido.TipoRegistro, 3);
    EXPECT_EQ(lido.Valor, Currency::FromUnits(1505000));
    EXPECT_EQ(lido.Identificador, 34);
    // Data was never set, so the positive value shows Save stamped a date on the register.
    EXPECT_GT(lido.Data, 0);
}

// Kinds 1, 6 and 14 write the order id into both IdPedido and Identificador, so 12 replaces 34.
// Kinds 3 and 4 leave IdPedido null and keep Identificador at 34.
TEST_F(TRegistroFinanceiroTest, OrdersAreNamedTwice) {
    struct Caso {
        int tipo;
        const char* colunas;
    };
    const std::vector<Caso> casos = {
        {1, "12|12"}, {6, "12|12"}, {14, "12|12"}, {3, "|34"}, {4, "|34"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tipo);
        // Cleared on every pass so the query sees only this case's row.
        vnt::ExecSQL("DELETE FROM TRegRegistro");
        TRegistroFinanceiro registro;
        registro.TipoRegistro = static_cast<std::uint8_t>(c.tipo);
        registro.IdPedido = 12;
        registro.Identificador = 34;
        registro.Save();
        EXPECT_EQ(Linhas("SELECT IdPedido, Identificador FROM TRegRegistro"),
                  std::vector<std::string>{c.colunas});
    }
}

// A failing insert is retried, so Save makes at most four attempts before the database error
// escapes.
TEST_F(TRegistroFinanceiroTest, TheInsertIsTriedFourTimes) {
    // The first Falhas inserts fail; the sequence counts every attempt, rolled back or not.
    vnt::ExecSQL("CREATE EXCEPTION TESTE_FALHA 'falha de teste'");
    vnt::ExecSQL("CREATE SEQUENCE TESTE_TENTATIVAS");
    vnt::ExecSQL("CREATE SEQUENCE TESTE_FALHAS");
    // Each insert advances TESTE_TENTATIVAS and raises TESTE_FALHA while that count is at most
    // TESTE_FALHAS. Read at step 0, TESTE_FALHAS only supplies the limit.
    vnt::ExecSQL(
        "CREATE TRIGGER TESTE_FALHA_REGISTRO FOR TRegRegistro ACTIVE BEFORE INSERT POSITION 9 "
        "AS BEGIN IF (GEN_ID(TESTE_TENTATIVAS, 1) <= GEN_ID(TESTE_FALHAS, 0)) THEN EXCEPTION "
        "TESTE_FALHA; END");
    struct Caso {
        int falhas;
        int tentativas;
        bool gravado;
    };
    // For {3, 4, true}, attempts 1 to 3 are refused and attempt 4 succeeds. For {4, 4, false}, all
    // four are refused and no fifth attempt is made.
    const std::vector<Caso> casos = {{0, 1, true}, {1, 2, true}, {3, 4, true}, {4, 4, false}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.falhas);
        vnt::ExecSQL("DELETE FROM TRegRegistroForma");
        vnt::ExecSQL("DELETE FROM TRegRegistro");
        // Restarting at 0 makes the first insert's GEN_ID(…, 1) return 1, so the count equals the
        // number of attempts.
        vnt::ExecSQL("ALTER SEQUENCE TESTE_TENTATIVAS RESTART WITH 0");
        vnt::ExecSQLFmt("ALTER SEQUENCE TESTE_FALHAS RESTART WITH %d", c.falhas);
        TRegistroFinanceiro registro;
        registro.TipoRegistro = TRegistroFinanceiro::trBaixaReceber;
        registro.Formas().Add(Forma("Dinheiro (Caixa Padrão)", 10000));
        if (c.gravado) {
            registro.Save();
            EXPECT_GT(registro.IdRegistro, 0);
        } else {
            try {
                registro.Save();
                ADD_FAILURE() << "no error";
            } catch (const vnt::EDatabaseError& e) {
                EXPECT_NE(e.Message().find("TESTE_FALHA"), std::string::npos) << e.Message();
            }
            // A Save that gives up leaves both the register and its form without ids, so nothing
            // points at a row that was never written.
            EXPECT_EQ(registro.IdRegistro, 0);
            EXPECT_EQ(registro.Formas().Items(0).IdRegistroForma, 0);
        }
        EXPECT_EQ(
            vnt::QueryValue("SELECT GEN_ID(TESTE_TENTATIVAS, 0) FROM RDB$DATABASE").AsInteger(),
            c.tentativas);
        EXPECT_EQ(Quantas("TRegRegistro"), c.gravado ? 1 : 0);
        EXPECT_EQ(Quantas("TRegRegistroForma"), c.gravado ? 1 : 0);
    }
}

// A missing id raises ERecordNotFound whose message carries the id.
TEST_F(TRegistroFinanceiroTest, LoadOfAMissingRegister) {
    TRegistroFinanceiro registro;
    try {
        registro.Load(77);
        ADD_FAILURE() << "no error";
    } catch (const vnt::ERecordNotFound& e) {
        EXPECT_EQ(e.Message(), "Registro financeiro 77 não encontrado.");
    }
}

// ToString names kinds 4 and 5 and falls back to "Registro Financeiro" for any other kind,
// including 0. NomeTipoForma returns an empty name outside 0 to 15, at both ends.
TEST_F(TRegistroFinanceiroTest, Texts) {
    struct Caso {
        int tipo;
        const char* texto;
    };
    for (const Caso& c : std::vector<Caso>{{3, "Registro Financeiro"},
                                           {4, "Sangria"},
                                           {5, "Suprimento"},
                                           {0, "Registro Financeiro"}}) {
        SCOPED_TRACE(c.tipo);
        TRegistroFinanceiro registro;
        registro.TipoRegistro = static_cast<std::uint8_t>(c.tipo);
        EXPECT_EQ(registro.ToString(), c.texto);
    }
    struct Nome {
        int tipo;
        const char* nome;
    };
    for (const Nome& n : std::vector<Nome>{{0, "Indefinido"},
                                           {1, "Dinheiro"},
                                           {3, "Cartão"},
                                           {6, "Vale troco concedido"},
                                           {12, "Conta Financeira"},
                                           {15, "Pix"},
                                           {16, ""},
                                           {-1, ""}}) {
        SCOPED_TRACE(n.tipo);
        EXPECT_EQ(TFormaRegistro::NomeTipoForma(n.tipo), n.nome);
    }
}

// A form saved without IdRegistro raises EAssertionFailed and writes no row.
TEST_F(TRegistroFinanceiroTest, AFormNeedsARegister) {
    TFormaRegistro forma;
    forma.TipoForma = TFormaRegistro::tfContaFinanceira;
    try {
        forma.Save();
        ADD_FAILURE() << "no error";
    } catch (const vnt::EAssertionFailed& e) {
        EXPECT_EQ(e.Message(),
                  "IdRegistro deve estar definido nesse ponto (Financeiro/UFormaRegistro)");
    }
    EXPECT_EQ(Quantas("TRegRegistroForma"), 0);
}

// Kinds 16 and 17 are refused with a message naming the kind, and the form gets no id.
TEST_F(TRegistroFinanceiroTest, UnusedKindsAreRefused) {
    for (int tipo : {16, 17}) {
        SCOPED_TRACE(tipo);
        TFormaRegistro forma;
        forma.IdRegistro = 1;
        forma.TipoForma = static_cast<std::uint8_t>(tipo);
        try {
            forma.Save();
            ADD_FAILURE() << "no error";
        } catch (const vnt::VntException& e) {
            EXPECT_EQ(e.Message(),
                      "Tipo de forma de registro não utilizado: " + std::to_string(tipo));
        }
        EXPECT_EQ(forma.IdRegistroForma, 0);
    }
    EXPECT_EQ(Quantas("TRegRegistroForma"), 0);
}

// Every form gets all card, instalment and instant payment fields set, and only the fields of its
// own kind reach the row. A card writes its card fields and the instalment count. An instalment
// plan writes only QtdeParcela, an instant payment writes only IdTransacaoPix, and a financial
// account writes none.
TEST_F(TRegistroFinanceiroTest, EachKindWritesItsOwnColumns) {
    struct Caso {
        const char* nome;
        std::uint8_t tipo;
        const char* linha;
    };
    const std::vector<Caso> casos = {
        {"card", TFormaRegistro::tfCartao, "3|2|1|NSU1|AUT1|12345678000195|3|"},
        {"instalment plan", TFormaRegistro::tfCrediario, "||||||3|"},
        {"instant payment", TFormaRegistro::tfPix, "|||||||E123"},
        {"financial account", TFormaRegistro::tfContaFinanceira, "|||||||"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        vnt::ExecSQL("DELETE FROM TRegRegistroForma");
        TFormaRegistro forma;
        forma.IdRegistro = 9;
        forma.TipoForma = c.tipo;
        forma.TipoBandeira = 3;
        forma.CartaoTipo = 2;
        forma.FormaCaptura = 1;
        forma.NSU = "NSU1";
        forma.NumeroAutorizacao = "AUT1";
        // The card row holds 12345678000195, so the punctuation is stripped from the CNPJ before
        // it is written.
        forma.CnpjAdquirente = "12.345.678/0001-95";
        forma.QtdeParcela = 3;
        forma.IdTransacaoPix = "E123";
        forma.Save();
        EXPECT_GT(forma.IdRegistroForma, 0);
        EXPECT_EQ(Linhas("SELECT tipo_bandeira, cartao_tipo, forma_captura, NSU, "
                         "numero_autorizacao, cnpj_adquirente, QtdeParcela, IdTransacaoPix FROM "
                         "TRegRegistroForma WHERE IdRegistro = 9"),
                  std::vector<std::string>{c.linha});
    }
}

}  // namespace
}  // namespace soltra

/*
 * Tests the financial movement, its list, its operation and its account against the seeded
 * database. The setters look up the account and operation they are given, fill the type and
 * history from them, and keep value, money and cheques consistent. Save picks insert, update or
 * delete from State and sends the cost-centre and client-credit statements around the row; tests
 * set State by hand because Save leaves it at rsNew. StatementsRunBy returns the SQL text run
 * inside a callable, so several tests pin the exact order of statements. Linhas shows dates as
 * dd/mm/yyyy and nulls as empty.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backoffice/costcentre/UCentroCusto.h"
#include "backoffice/costcentre/ULancamentoCentroCusto.h"
#include "backoffice/finance/TestFinanceiro.h"
#include "backoffice/finance/UTransacaoFinanceira.h"
#include "foundation/VntDateUtils.h"
#include "foundation/VntException.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "foundation/database/VntQuery.h"

namespace soltra {
namespace {

using norta::TContaFinanceira;
using norta::TOperacaoFinanceira;
using norta::TTransacaoFinanceira;
using norta::TTransacoesFinanceiras;
using vnt::EncodeDateTime;

// The seed's bank account and cash box, and its debit and credit operations.
constexpr int kContaBanco = 3;
constexpr int kContaCaixa = 20;
constexpr int kDebito = 1;
constexpr int kCredito = 2;

// Reads the whole row in id order, so transfers and re-saves show every row written.
constexpr const char* kColunas =
    "SELECT Empresa, IdLancamento, IdFilial, IdConta, IdConta2, IdOperacao, Tipo, Valor, "
    "Dinheiro, Cheque, Data, Vencimento, Conciliacao, Origem, Complemento, IdCliente, "
    "IdTransferencia, Usuario FROM TCtaLancamento ORDER BY IdLancamento";

class TTransacaoFinanceiraTest : public test::FinanceiroTest {
protected:
    // An operation of company 1.
    static void InsereOperacao(int id, const char* letra, int tipo) {
        // The letter goes into DebitoCredito, which SetIdOperacao turns into the movement's Tipo:
        // "C" gives a credit and any other letter a debit.
        vnt::ExecSQLFmt(
            "INSERT INTO TCtaOperacao (Empresa, IdOperacao, Descricao, DebitoCredito, "
            "TipoOperacao) VALUES (1, %d, 'OPERACAO %d', '%s', %d)",
            id, id, letra, tipo);
    }

    // A credit of client 1 on that account, dated 14.03.2025.
    static std::unique_ptr<TTransacaoFinanceira> Movimento(int conta, double valor) {
        auto m = std::make_unique<TTransacaoFinanceira>();
        m->SetIdConta(conta);
        m->SetIdPessoa(1);
        m->SetHistorico("Recebimento Soltra: 12-Padaria São João");
        m->SetIdOperacao(kCredito);
        m->Data = EncodeDateTime(2025, 3, 14);
        // SetValor is called last, so with no cheques the money equals the value. A value of 0
        // here leads to no row being written.
        m->SetValor(valor);
        return m;
    }
};

// A new movement belongs to company 1, branch 1 and user SUPERVISOR, is a credit, and has no date,
// origin or instant payment id.
TEST_F(TTransacaoFinanceiraTest, CreatedAsACreditOfTheWorkingCompanyAndUser) {
    TTransacaoFinanceira m;
    EXPECT_EQ(m.Empresa, 1);
    EXPECT_EQ(m.IdFilial, 1);
    EXPECT_EQ(m.IdLancamento, 0);
    EXPECT_EQ(m.Tipo, "C");
    EXPECT_EQ(m.Usuario, "SUPERVISOR");
    EXPECT_EQ(m.Data, 0);
    EXPECT_EQ(m.Origem, "");
    EXPECT_FALSE(m.Pix());
    EXPECT_EQ(m.State, vnt::TActiveRecord::rsNew);
}

// Tipo is set to "?" first to show that SetIdOperacao overwrites it from the operation's letter.
// Operation 5 with letter "X" falls to "D".
TEST_F(TTransacaoFinanceiraTest, TheOperationsLetterMakesTheType) {
    InsereOperacao(5, "X", 0);
    struct Caso {
        const char* nome;
        int operacao;
        const char* tipo;
    };
    const std::vector<Caso> casos = {
        {"debit", kDebito, "D"},
        {"credit", kCredito, "C"},
        {"any other letter is a debit", 5, "D"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TTransacaoFinanceira m;
        m.Tipo = "?";
        m.SetIdOperacao(c.operacao);
        EXPECT_EQ(m.IdOperacao, c.operacao);
        EXPECT_EQ(m.Tipo, c.tipo);
        EXPECT_EQ(m.Operacao().IdOperacao, c.operacao);
    }
}

// The operation is cached: setting the same id again runs no statement and does not copy the
// letter back.
TEST_F(TTransacaoFinanceiraTest, TheSameOperationIsReadOnce) {
    TTransacaoFinanceira m;
    const auto primeira = StatementsRunBy([&] { m.SetIdOperacao(kDebito); });
    // The statement text, including its spacing, is compared exactly, so any change to the lookup
    // query breaks this test.
    ASSERT_EQ(primeira.size(), 1u) << ::testing::PrintToString(primeira);
    EXPECT_EQ(primeira[0],
              "SELECT * FROM TCtaOperacao      WHERE Empresa    = :Empresa      AND IdOperacao = "
              ":IdOperacao");
    m.Tipo = "C";
    const auto segunda = StatementsRunBy([&] { m.SetIdOperacao(kDebito); });
    EXPECT_TRUE(segunda.empty()) << ::testing::PrintToString(segunda);
    // Nothing was set either: the letter is only taken when the operation changes.
    EXPECT_EQ(m.Tipo, "C");
    EXPECT_EQ(m.Operacao().Descricao, "PAGAMENTO DE DESPESAS");
}

// Each lookup raises ERecordNotFound with its own message, while FindById answers a missing id
// with nullptr instead of throwing.
TEST_F(TTransacaoFinanceiraTest, WhatDoesNotExistIsRefusedByTheSetters) {
    TTransacaoFinanceira m;
    try {
        m.SetIdConta(99);
        ADD_FAILURE() << "no error";
    } catch (const vnt::ERecordNotFound& e) {
        EXPECT_EQ(e.Message(), "Conta Financeira 99 não encontrado !!!");
    }
    try {
        m.SetIdOperacao(98);
        ADD_FAILURE() << "no error";
    } catch (const vnt::ERecordNotFound& e) {
        EXPECT_EQ(e.Message(), "Operação Financeira não encontrada!!! (Id Registro = 98)");
    }
    try {
        m.Load(97);
        ADD_FAILURE() << "no error";
    } catch (const vnt::ERecordNotFound& e) {
        EXPECT_EQ(e.Message(), "Lançamento 97 não encontrado.");
    }
    // The movement keeps what it had.
    EXPECT_EQ(m.IdConta, 0);
    EXPECT_EQ(m.IdOperacao, 0);
    EXPECT_EQ(m.Tipo, "C");
    EXPECT_EQ(TTransacaoFinanceira::FindById(97), nullptr);
}

// Upper-casing covers accented letters, and an empty history stays empty. The same object is
// reused across cases, so each call replaces the previous history.
TEST_F(TTransacaoFinanceiraTest, TheHistoryIsHeldInUpperCase) {
    struct Caso {
        const char* entrada;
        const char* esperado;
    };
    const std::vector<Caso> casos = {
        {"Recebimento Soltra: 12-Padaria São João", "RECEBIMENTO SOLTRA: 12-PADARIA SÃO JOÃO"},
        {"ação é útil à vovó", "AÇÃO É ÚTIL À VOVÓ"},
        {"", ""},
    };
    TTransacaoFinanceira m;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.entrada);
        m.SetHistorico(c.entrada);
        EXPECT_EQ(m.Complemento, c.esperado);
    }
}

// The steps run on one movement, and Valor always equals Dinheiro plus Cheque. SetValor keeps the
// cheques and sets the money to the rest: with 50 in cheques, SetValor(100) leaves 50 money.
// SetCheque and SetDinheiro move the value: cheques of 50 on 150.5 give 200.5, and money 20 with
// cheques 50 gives 70. Negative values are accepted.
TEST_F(TTransacaoFinanceiraTest, ValueIsMoneyPlusCheques) {
    enum Campo { Valor, Dinheiro, Cheque };
    struct Passo {
        const char* nome;
        Campo campo;
        double x;
        double valor, dinheiro, cheque;
    };
    const std::vector<Passo> passos = {
        {"value on a new movement", Valor, 150.5, 150.5, 150.5, 0},
        {"the same value again", Valor, 150.5, 150.5, 150.5, 0},
        {"cheques added", Cheque, 50, 200.5, 150.5, 50},
        {"value keeps the cheques", Valor, 100, 100, 50, 50},
        {"money", Dinheiro, 20, 70, 20, 50},
        {"cheques gone", Cheque, 0, 20, 20, 0},
        {"negative value", Valor, -10.25, -10.25, -10.25, 0},
    };
    TTransacaoFinanceira m;
    for (const Passo& p : passos) {
        SCOPED_TRACE(p.nome);
        if (p.campo == Valor) m.SetValor(p.x);
        if (p.campo == Dinheiro) m.SetDinheiro(p.x);
        if (p.campo == Cheque) m.SetCheque(p.x);
        EXPECT_DOUBLE_EQ(m.Valor, p.valor);
        EXPECT_DOUBLE_EQ(m.Dinheiro, p.dinheiro);
        EXPECT_DOUBLE_EQ(m.Cheque, p.cheque);
    }
}

// With value 0, no id is taken and no row is inserted. The cost-centre deletes for both kinds and
// the client-credit delete still run with IdCtaLancamento 0.
TEST_F(TTransacaoFinanceiraTest, AZeroMovementWritesNoRowButSendsTheDeletes) {
    auto m = Movimento(kContaBanco, 0);
    const auto comandos = StatementsRunBy([&] { m->Save(); });
    EXPECT_EQ(m->IdLancamento, 0);
    EXPECT_EQ(Quantas("TCtaLancamento"), 0);
    EXPECT_EQ(comandos, (std::vector<std::string>{
                            "DELETE FROM TCCUMovimento WHERE Empresa=1 AND TipoLancamento = 1 AND "
                            "IdCtaLancamento=0",
                            "DELETE FROM TCCUMovimento WHERE Empresa=1 AND TipoLancamento = 0 AND "
                            "IdCtaLancamento=0",
                            "DELETE FROM TRecCreditoMovimento WHERE Empresa = 1 AND "
                            "IdCtaLancamento = 0",
                        }));
}

// Cost-centre entries are deleted while the id is still 0. The new id is taken from
// MAX(IdLancamento), which gives 1 on the empty table. The insert lists every column, with unset
// ids as NULL. Dates are written as dd.mm.yyyy and Vencimento defaults to Data. The client-credit
// delete runs last with the new id.
TEST_F(TTransacaoFinanceiraTest, TheStatementsOfANewMovement) {
    auto m = Movimento(kContaBanco, 150.5);
    m->Origem = "BXR";
    m->IdRegistro = 4;
    m->IdRecBaixa = 5;
    const auto comandos = StatementsRunBy([&] { m->Save(); });
    // The account and operation were read by the setters: nothing is read again.
    EXPECT_EQ(comandos,
              (std::vector<std::string>{
                  "DELETE FROM TCCUMovimento WHERE Empresa=1 AND TipoLancamento = 1 AND "
                  "IdCtaLancamento=0",
                  "DELETE FROM TCCUMovimento WHERE Empresa=1 AND TipoLancamento = 0 AND "
                  "IdCtaLancamento=0",
                  "SELECT MAX(IdLancamento) Id FROM TCtaLancamento WHERE Empresa = 1",
                  "INSERT INTO TCtaLancamento (EMPRESA, IDLANCAMENTO, USUARIO, IDPERIODO, "
                  "IDREGISTRO, PAGDOCUMENTO, IDPAGBAIXA, IDRECBAIXA, IDTRANSFERENCIA, IDDEPOSITO, "
                  "IDCOLABORADOR, IDCONTA, IDCONTA2, IDOPERACAO, IDCHEQUE, TIPO, DATA, VENCIMENTO, "
                  "CONCILIACAO, COMPLEMENTO, CHEQUE, DINHEIRO, VALOR, IDRECIBO, IDFILIAL, "
                  "IDTIPODESPESA, IDORIGEM, ORIGEM, IDFORNECEDOR, IDCLIENTE, IDQUITACAO, "
                  "IDCOLLANCAMENTO, IDTRANSACAOPIX) VALUES (1, 1, 'SUPERVISOR', NULL, 4, NULL, "
                  "NULL, 5, NULL, NULL, NULL, 3, NULL, 2, NULL, 'C', '14.03.2025', '14.03.2025', "
                  "NULL, 'RECEBIMENTO SOLTRA: 12-PADARIA SÃO JOÃO', 0, 150.5, 150.5, NULL, 1, "
                  "NULL, NULL, 'BXR', NULL, 1, NULL, NULL, NULL)",
                  "DELETE FROM TRecCreditoMovimento WHERE Empresa = 1 AND IdCtaLancamento = 1",
              }));
}

// On the cash box, both due and reconciliation dates are forced to the movement date. On the bank
// account, a missing due date becomes the movement date, a given one is kept, and reconciliation
// is always written empty, even when given.
TEST_F(TTransacaoFinanceiraTest, TheAccountKindDecidesTheDates) {
    struct Caso {
        const char* nome;
        int conta;
        vnt::TDateTime vencimento;
        vnt::TDateTime conciliacao;
        const char* linha;
    };
    const std::vector<Caso> casos = {
        {"cash box: due and reconciled on the day", kContaCaixa, 0, 0,
         "1|1|1|20||2|C|150.5|150.5|0|14/03/2025|14/03/2025|14/03/2025||RECEBIMENTO SOLTRA: "
         "12-PADARIA SÃO JOÃO|1||SUPERVISOR"},
        {"cash box: dates given are replaced", kContaCaixa, EncodeDateTime(2025, 4, 1),
         EncodeDateTime(2025, 3, 1),
         "1|1|1|20||2|C|150.5|150.5|0|14/03/2025|14/03/2025|14/03/2025||RECEBIMENTO SOLTRA: "
         "12-PADARIA SÃO JOÃO|1||SUPERVISOR"},
        {"bank: due on the day, not reconciled", kContaBanco, 0, 0,
         "1|1|1|3||2|C|150.5|150.5|0|14/03/2025|14/03/2025|||RECEBIMENTO SOLTRA: 12-PADARIA SÃO "
         "JOÃO|1||SUPERVISOR"},
        {"bank: a due date given is kept", kContaBanco, EncodeDateTime(2025, 4, 1),
         EncodeDateTime(2025, 3, 20),
         "1|1|1|3||2|C|150.5|150.5|0|14/03/2025|01/04/2025|||RECEBIMENTO SOLTRA: 12-PADARIA SÃO "
         "JOÃO|1||SUPERVISOR"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        vnt::ExecSQL("DELETE FROM TCtaLancamento");
        auto m = Movimento(c.conta, 150.5);
        m->Vencimento = c.vencimento;
        m->Conciliacao = c.conciliacao;
        m->Save();
        EXPECT_EQ(m->IdLancamento, 1);
        // Save does not move State to rsPersisted, so a later Save would insert again unless the
        // caller changes State.
        EXPECT_EQ(m->State, vnt::TActiveRecord::rsNew);
        EXPECT_EQ(Linhas(kColunas), std::vector<std::string>{c.linha});
    }
}

// The value read back is 170.5 because SetCheque(20) after SetValor(150.5) adds the cheques to the
// value and keeps 150.5 money. FindById, Load and LoadByColLancamento must all yield the same
// persisted movement, with account and operation resolved.
TEST_F(TTransacaoFinanceiraTest, AStoredMovementIsReadBack) {
    auto m = Movimento(kContaBanco, 150.5);
    m->SetCheque(20);
    m->Origem = "BXR";
    m->IdRegistro = 4;
    m->IdRecBaixa = 5;
    m->IdColLancamento = 6;
    m->Save();
    ASSERT_EQ(m->IdLancamento, 1);

    struct Caso {
        const char* nome;
        std::function<std::unique_ptr<TTransacaoFinanceira>()> le;
    };
    const std::vector<Caso> casos = {
        {"FindById", [] { return TTransacaoFinanceira::FindById(1); }},
        {"Load",
         [] {
             auto lido = std::make_unique<TTransacaoFinanceira>();
             lido->Load(1);
             return lido;
         }},
        {"LoadByColLancamento",
         [] {
             auto lido = std::make_unique<TTransacaoFinanceira>();
             EXPECT_TRUE(lido->LoadByColLancamento(6));
             return lido;
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        auto lido = c.le();
        ASSERT_NE(lido, nullptr);
        EXPECT_EQ(lido->State, vnt::TActiveRecord::rsPersisted);
        EXPECT_EQ(lido->IdLancamento, 1);
        EXPECT_EQ(lido->IdConta, kContaBanco);
        EXPECT_EQ(lido->Conta().Descricao, "BANCO DO BRASIL C/C");
        EXPECT_EQ(lido->IdOperacao, kCredito);
        EXPECT_EQ(lido->Tipo, "C");
        EXPECT_DOUBLE_EQ(lido->Valor, 170.5);
        EXPECT_DOUBLE_EQ(lido->Dinheiro, 150.5);
        EXPECT_DOUBLE_EQ(lido->Cheque, 20);
        EXPECT_DOUBLE_EQ(lido->Data, EncodeDateTime(2025, 3, 14));
        EXPECT_DOUBLE_EQ(lido->Vencimento, EncodeDateTime(2025, 3, 14));
        EXPECT_EQ(lido->Conciliacao, 0);
        EXPECT_EQ(lido->Complemento, "RECEBIMENTO SOLTRA: 12-PADARIA SÃO JOÃO");
        EXPECT_EQ(lido->Origem, "BXR");
        EXPECT_EQ(lido->IdCliente, 1);
        EXPECT_EQ(lido->IdRegistro, 4);
        EXPECT_EQ(lido->IdRecBaixa, 5);
        EXPECT_EQ(lido->Usuario, "SUPERVISOR");
        // A credit through an account reads as "Recebimento com Conta Financeira".
        EXPECT_EQ(lido->ToString(), "Recebimento com Conta Financeira");
    }
    TTransacaoFinanceira nenhum;
    // LoadByColLancamento reports a miss by returning false and leaves the movement untouched,
    // unlike Load.
    EXPECT_FALSE(nenhum.LoadByColLancamento(99));
    EXPECT_EQ(nenhum.IdLancamento, 0);
}

TEST_F(TTransacaoFinanceiraTest, ASecondSaveUpdatesTheSameRow) {
    auto m = Movimento(kContaBanco, 150.5);
    m->Save();
    // Marked persisted so the second Save updates row 1. Switching to the debit operation rewrites
    // Tipo as "D".
    m->State = vnt::TActiveRecord::rsPersisted;
    m->SetIdOperacao(kDebito);
    m->SetValor(99);
    m->Save();
    EXPECT_EQ(m->IdLancamento, 1);
    EXPECT_EQ(Linhas("SELECT IdLancamento, Tipo, IdOperacao, Valor FROM TCtaLancamento"),
              std::vector<std::string>{"1|D|1|99"});
}

TEST_F(TTransacaoFinanceiraTest, AClosedPeriodLeavesNothingAndPutsTheIdBack) {
    FechaPeriodo(1, "10.03.2025", "20.03.2025");
    auto m = Movimento(kContaBanco, 150.5);
    m->CentrosCusto().Add(std::make_unique<norta::TLancamentoCentroCusto>(
        norta::TCentroCusto::FindById(66), 150.5, 0.0));
    try {
        m->Save();
        ADD_FAILURE() << "no error";
    } catch (const vnt::VntException& e) {
        EXPECT_NE(e.Message().find("MOVIMENTOFECHADO"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(Quantas("TCtaLancamento"), 0);
    EXPECT_EQ(Quantas("TCCUMovimento"), 0);
    EXPECT_EQ(m->IdLancamento, 0);
    EXPECT_EQ(m->Vencimento, 0);
    EXPECT_EQ(m->State, vnt::TActiveRecord::rsNew);
    EXPECT_EQ(m->CentrosCusto().Origem.Id, 0);

    // Outside the period the same movement goes through.
    m->Data = EncodeDateTime(2025, 3, 21);
    m->Save();
    EXPECT_EQ(m->IdLancamento, 1);
    EXPECT_EQ(Quantas("TCtaLancamento"), 1);
}

// The apportionment row carries the movement id as IdCtaLancamento and the client's name and the
// history as text. Because the second Save first deletes the movement's entries, there is still
// exactly one row.
TEST_F(TTransacaoFinanceiraTest, TheApportionmentHasTheMovementAsOrigin) {
    auto m = Movimento(kContaBanco, 150.5);
    m->CentrosCusto().Add(std::make_unique<norta::TLancamentoCentroCusto>(
        norta::TCentroCusto::FindById(66), 150.5, 0.0));
    m->Save();
    m->State = vnt::TActiveRecord::rsPersisted;
    // Saved again: the entries are replaced, not added.
    m->Save();
    EXPECT_EQ(Linhas("SELECT TIPOLANCAMENTO, IDCENTROCUSTO, VALOR, VALORBASE, ORIGEM, "
                     "IDCTALANCAMENTO, DATA, CLIENTEFORNECEDOR, OBSERVACAO FROM TCCUMOVIMENTO"),
              std::vector<std::string>{"0|66|150.5|150.5|4|1|14/03/2025|CONSUMIDOR FINAL|"
                                       "RECEBIMENTO SOLTRA: 12-PADARIA SÃO JOÃO"});
}

// A transfer-kind operation makes Save write a second row with the accounts swapped and the type
// reversed. Both rows carry the first row's id as IdTransferencia.
TEST_F(TTransacaoFinanceiraTest, ATransferWritesItsCounterpart) {
    InsereOperacao(7, "D", TOperacaoFinanceira::toTransferencia);
    TTransacaoFinanceira m;
    m.SetIdConta(kContaBanco);
    m.SetIdConta2(kContaCaixa);
    m.SetIdOperacao(7);
    m.Data = EncodeDateTime(2025, 3, 14);
    m.SetValor(80);
    m.Save();
    EXPECT_EQ(m.IdTransferencia, 1);
    EXPECT_EQ(Linhas("SELECT IdLancamento, IdConta, IdConta2, Tipo, IdTransferencia, Valor FROM "
                     "TCtaLancamento ORDER BY IdLancamento"),
              (std::vector<std::string>{"1|3|20|D|1|80", "2|20|3|C|1|80"}));

    // The counterpart is edited through the transfer's own row.
    auto lido = TTransacaoFinanceira::FindById(2);
    ASSERT_NE(lido, nullptr);
    EXPECT_EQ(lido->IdLancamento, 1);
    EXPECT_EQ(lido->IdConta, kContaBanco);

    // Deleted with it.
    lido->State = vnt::TActiveRecord::rsDeleted;
    lido->Save();
    EXPECT_EQ(Quantas("TCtaLancamento"), 0);
}

// A deposit-kind operation credits the client +40 with "Crédito em conta, " before the upper-cased
// history. A use-of-credit operation records −40 with "Débito em conta, ".
TEST_F(TTransacaoFinanceiraTest, AClientDepositCreditsTheClient) {
    InsereOperacao(8, "C", TOperacaoFinanceira::toDepositoCliente);
    InsereOperacao(9, "D", TOperacaoFinanceira::toUsoCredito);
    struct Caso {
        const char* nome;
        int operacao;
        const char* linha;
    };
    const std::vector<Caso> casos = {
        {"deposit", 8, "1|1|1|40|Crédito em conta, DEPÓSITO"},
        {"use of credit", 9, "1|1|1|-40|Débito em conta, DEPÓSITO"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        vnt::ExecSQL("DELETE FROM TRecCreditoMovimento");
        vnt::ExecSQL("DELETE FROM TCtaLancamento");
        TTransacaoFinanceira m;
        m.SetIdConta(kContaCaixa);
        m.SetIdOperacao(c.operacao);
        m.SetIdPessoa(1);
        m.SetHistorico("depósito");
        m.Data = EncodeDateTime(2025, 3, 14);
        m.SetValor(40);
        m.Save();
        EXPECT_EQ(Linhas("SELECT IdMovimento, IdCliente, IdCtaLancamento, Valor, Historico FROM "
                         "TRecCreditoMovimento"),
                  std::vector<std::string>{c.linha});
    }
}

// Origin CTA is refused with an exception that escapes StatementsRunBy, so no statement list is
// ever returned.
TEST_F(TTransacaoFinanceiraTest, WhatThisProgramCannotWriteIsRefusedBeforeWriting) {
    auto m = Movimento(kContaBanco, 150.5);
    m->Origem = "CTA";
    try {
        const auto comandos = StatementsRunBy([&] { m->Save(); });
        ADD_FAILURE() << ::testing::PrintToString(comandos);
    } catch (const vnt::VntException& e) {
        EXPECT_EQ(e.Message(),
                  "Lançamento com origem CTA (conta a pagar e lançamento de colaborador) não "
                  "suportado por este programa");
    }

    // A stored movement that moved cheques.
    m->Origem = "BXR";
    m->Save();
    // Linking a cheque movement to row 1 makes both the update and the delete of that movement
    // refuse, and the stored value stays 150.5.
    vnt::ExecSQL(
        "INSERT INTO TRecChequeMovimento (Empresa, IdMovimento, IdCheque, IdLancamento) VALUES "
        "(1, 1, 1, 1)");
    auto lido = TTransacaoFinanceira::FindById(1);
    ASSERT_NE(lido, nullptr);
    lido->SetValor(10);
    for (std::uint8_t estado : {vnt::TActiveRecord::rsPersisted, vnt::TActiveRecord::rsDeleted}) {
        SCOPED_TRACE(estado);
        lido->State = estado;
        try {
            lido->Save();
            ADD_FAILURE() << "no error";
        } catch (const vnt::VntException& e) {
            EXPECT_EQ(e.Message(),
                      "Lançamento 1 com movimentação de cheques não suportado por este programa");
        }
        EXPECT_EQ(Linhas("SELECT IdLancamento, Valor FROM TCtaLancamento"),
                  std::vector<std::string>{"1|150.5"});
    }
}

// Add returns the new index and adds the value to TotalPix when IdTransacaoPix is set, otherwise
// to TotalContas. Total is the sum of the two. Remove returns the removed index and subtracts from
// the matching total, and Clear empties both.
TEST_F(TTransacaoFinanceiraTest, TheTotalsOfTheCollection) {
    TTransacoesFinanceiras lista;
    auto conta = std::make_unique<TTransacaoFinanceira>();
    conta->SetValor(100);
    auto pix = std::make_unique<TTransacaoFinanceira>();
    pix->IdTransacaoPix = "E123";
    pix->SetValor(30.5);
    EXPECT_EQ(lista.Add(std::move(conta)), 0);
    EXPECT_DOUBLE_EQ(lista.TotalContas, 100);
    EXPECT_DOUBLE_EQ(lista.TotalPix, 0);
    EXPECT_EQ(lista.Add(std::move(pix)), 1);
    EXPECT_DOUBLE_EQ(lista.TotalContas, 100);
    EXPECT_DOUBLE_EQ(lista.TotalPix, 30.5);
    EXPECT_DOUBLE_EQ(lista.Total(), 130.5);
    EXPECT_EQ(lista.Count(), 2);
    EXPECT_TRUE(lista.Items(1).Pix());

    // A copy of the list copies the movements with their totals.
    TTransacoesFinanceiras copia;
    // Assign copies the movements and the two totals, so the copy holds 100 and 30.5 without
    // re-adding.
    copia.Assign(lista);
    ASSERT_EQ(copia.Count(), 2);
    EXPECT_DOUBLE_EQ(copia.Items(0).Valor, 100);
    EXPECT_EQ(copia.Items(1).IdTransacaoPix, "E123");
    EXPECT_DOUBLE_EQ(copia.TotalContas, 100);
    EXPECT_DOUBLE_EQ(copia.TotalPix, 30.5);

    EXPECT_EQ(lista.Remove(lista.Items(0)), 0);
    EXPECT_DOUBLE_EQ(lista.TotalContas, 0);
    EXPECT_DOUBLE_EQ(lista.TotalPix, 30.5);
    lista.Clear();
    EXPECT_EQ(lista.Count(), 0);
    EXPECT_DOUBLE_EQ(lista.Total(), 0);
}

TEST_F(TTransacaoFinanceiraTest, NamesAndTexts) {
    // NomeTipoOperacao returns an empty name past kind 7.
    EXPECT_EQ(TOperacaoFinanceira::NomeTipoOperacao(0), "Normal");
    EXPECT_EQ(TOperacaoFinanceira::NomeTipoOperacao(1), "Deposito Bancário");
    EXPECT_EQ(TOperacaoFinanceira::NomeTipoOperacao(7), "Transferência PIX");
    EXPECT_EQ(TOperacaoFinanceira::NomeTipoOperacao(8), "");

    TContaFinanceira banco;
    banco.Load(kContaBanco);
    // A bank account's text joins its code, description, agency and account number. The cash box
    // account has none of these and yields an empty text.
    EXPECT_EQ(banco.ToString(), "001 - BANCO DO BRASIL C/C (AG: 3325-2 CC: 45871-7)");
    EXPECT_EQ(banco.Tipo, 1);
    EXPECT_TRUE(banco.AceitaPix);
    EXPECT_EQ(banco.Titular, "NORTA ENERGIA COMPARTILHADA LTDA");
    TContaFinanceira caixa;
    caixa.Load(kContaCaixa);
    EXPECT_EQ(caixa.ToString(), "");
    EXPECT_EQ(caixa.Descricao, "CAIXA GERAL");

    TTransacaoFinanceira m;
    m.SetIdOperacao(kDebito);
    // A debit through an account reads as "Pagamento com Conta Financeira". Once an instant
    // payment id is set, ToString becomes "PIX " followed by the account's text.
    EXPECT_EQ(m.ToString(), "Pagamento com Conta Financeira");
    m.SetIdConta(kContaBanco);
    m.IdTransacaoPix = "E1";
    EXPECT_EQ(m.ToString(), "PIX 001 - BANCO DO BRASIL C/C (AG: 3325-2 CC: 45871-7)");
}

}  // namespace
}  // namespace soltra

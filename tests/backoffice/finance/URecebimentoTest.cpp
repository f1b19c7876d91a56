/*
 * Tests saving TRecebimentoBaixa, where each financial transaction added to the receipt becomes a
 * payment-form row in TRegRegistroForma plus an account entry in TCtaLancamento. Each entry is
 * stamped with origin BXR, the register id, the receipt's IdRecBaixa and the client. Prepara sets
 * those ids and the client before any Save. The fixture's Linhas returns rows as pipe-joined text,
 * with NULL shown as empty, and Quantas counts rows. A failure inside an atomic save rolls back
 * the database and puts back the values the save had stamped on the objects.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backoffice/finance/TestFinanceiro.h"
#include "backoffice/finance/URecebimento.h"
#include "backoffice/finance/URegistroFinanceiro.h"
#include "backoffice/finance/UTransacaoFinanceira.h"
#include "foundation/VntDateUtils.h"
#include "foundation/VntException.h"
#include "foundation/database/VntActiveRecord.h"
#include "foundation/database/VntErrorList.h"

namespace soltra {
namespace {

using norta::TRecebimentoBaixa;
using norta::TRegistroFinanceiro;
using norta::TTransacaoFinanceira;

class TRecebimentoBaixaTest : public test::FinanceiroTest {
protected:
    // The movement the settlement import adds: a credit of client 1 on the bank account.
    static std::unique_ptr<TTransacaoFinanceira> Movimento(vnt::TDateTime data, double valor) {
        auto m = std::make_unique<TTransacaoFinanceira>();
        m->SetIdConta(3);
        m->SetIdPessoa(1);
        m->SetHistorico("Recebimento Soltra: 12-Padaria São João");
        m->SetIdOperacao(2);
        m->Data = data;
        m->SetValor(valor);
        return m;
    }
    // IdRecBaixa 42 shows up in every saved entry and, padded to 000042, in the receipt's texts.
    static void Prepara(TRecebimentoBaixa& recebimento, std::int32_t idRegistro) {
        recebimento.IdRegistro = idRegistro;
        recebimento.IdRecBaixa = 42;
        recebimento.Cliente = {1, "CONSUMIDOR FINAL", ""};
    }
};

TEST_F(TRecebimentoBaixaTest, OneMovementWritesOneFormAndTheMovement) {
    TRegistroFinanceiro registro;
    registro.TipoRegistro = TRegistroFinanceiro::trBaixaReceber;
    registro.Save();

    TRecebimentoBaixa recebimento;
    Prepara(recebimento, registro.IdRegistro);
    auto movimento = Movimento(vnt::EncodeDateTime(2025, 3, 14), 150.5);
    // Set by the caller, replaced by the receipt's kind (this one would even be refused).
    movimento->Origem = "CTA";
    recebimento.TransacoesFinanceiras().Add(std::move(movimento));
    recebimento.Save();

    const std::string id = std::to_string(registro.IdRegistro);
    // A plain account receipt is written as form type 12 with value type 18 and an empty pix id.
    EXPECT_EQ(Linhas("SELECT IdRegistro, TipoForma, TipoValor, Descricao, Valor, IdTransacaoPix "
                     "FROM TRegRegistroForma"),
              std::vector<std::string>{id + "|12|18|Recebimento com Conta Financeira|150.5|"});
    // The period and settlement columns stay NULL, while IdCliente 1 comes from Prepara.
    EXPECT_EQ(Linhas("SELECT IdLancamento, IdConta, Tipo, Valor, Origem, IdRegistro, IdRecBaixa, "
                     "IdPeriodo, IdQuitacao, IdCliente FROM TCtaLancamento"),
              std::vector<std::string>{"1|3|C|150.5|BXR|" + id + "|42|||1"});
    // Save writes the new entry id and the BXR origin back onto the in-memory transaction.
    const TTransacaoFinanceira& gravado = recebimento.TransacoesFinanceiras().Items(0);
    EXPECT_EQ(gravado.IdLancamento, 1);
    EXPECT_EQ(gravado.Origem, "BXR");
    // This receipt does not create a client credit movement.
    EXPECT_EQ(Quantas("TRecCreditoMovimento"), 0);
}

TEST_F(TRecebimentoBaixaTest, AnInstantPaymentIsItsOwnKindOfForm) {
    TRecebimentoBaixa recebimento;
    Prepara(recebimento, 5);
    auto movimento = Movimento(vnt::EncodeDateTime(2025, 3, 14), 30);
    // A pix id turns the form into type 15 with value type 21, described by the account's name,
    // and it is copied onto the account entry as well.
    movimento->IdTransacaoPix = "E123";
    recebimento.TransacoesFinanceiras().Add(std::move(movimento));
    recebimento.Save();
    EXPECT_EQ(Linhas("SELECT IdRegistro, TipoForma, TipoValor, Descricao, Valor, IdTransacaoPix "
                     "FROM TRegRegistroForma"),
              std::vector<std::string>{
                  "5|15|21|PIX 001 - BANCO DO BRASIL C/C (AG: 3325-2 CC: 45871-7)|30|E123"});
    EXPECT_EQ(Linhas("SELECT Origem, IdTransacaoPix FROM TCtaLancamento"),
              std::vector<std::string>{"BXR|E123"});
}

TEST_F(TRecebimentoBaixaTest, NothingReceivedWritesNothing) {
    TRecebimentoBaixa recebimento;
    Prepara(recebimento, 5);
    // An empty receipt runs no SQL at all, not even for the register.
    const auto comandos = StatementsRunBy([&] { recebimento.Save(); });
    EXPECT_TRUE(comandos.empty()) << ::testing::PrintToString(comandos);
}

// The closed period from 10 to 20 March covers the 14 March entry, so the database raises an error
// containing MOVIMENTOFECHADO. The atomic block then rolls back all three tables and restores the
// ids and the origin that the save had set on the objects.
TEST_F(TRecebimentoBaixaTest, AClosedPeriodUndoesTheWholeSettlement) {
    FechaPeriodo(1, "10.03.2025", "20.03.2025");
    TRegistroFinanceiro registro;
    registro.TipoRegistro = TRegistroFinanceiro::trBaixaReceber;
    TRecebimentoBaixa recebimento;
    // The register id is 0 here; it is taken from the register's save inside the same atomic
    // block.
    Prepara(recebimento, 0);
    auto movimento = Movimento(vnt::EncodeDateTime(2025, 3, 14), 150.5);
    movimento->Origem = "DEP";
    recebimento.TransacoesFinanceiras().Add(std::move(movimento));

    try {
        vnt::TAtomicSave::Run(Conn(), [&] {
            registro.Save();
            recebimento.IdRegistro = registro.IdRegistro;
            recebimento.Save();
        });
        ADD_FAILURE() << "no error";
    } catch (const vnt::VntException& e) {
        EXPECT_NE(e.Message().find("MOVIMENTOFECHADO"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(Quantas("TRegRegistro"), 0);
    EXPECT_EQ(Quantas("TRegRegistroForma"), 0);
    EXPECT_EQ(Quantas("TCtaLancamento"), 0);
    // What the save stamped is put back.
    EXPECT_EQ(registro.IdRegistro, 0);
    const TTransacaoFinanceira& m = recebimento.TransacoesFinanceiras().Items(0);
    EXPECT_EQ(m.IdLancamento, 0);
    EXPECT_EQ(m.IdRegistro, 0);
    EXPECT_EQ(m.IdRecBaixa, 0);
    EXPECT_EQ(m.Origem, "DEP");
}

TEST_F(TRecebimentoBaixaTest, AReceiptReadFromARegisterIsNotSavedAgain) {
    TRecebimentoBaixa recebimento;
    Prepara(recebimento, 5);
    recebimento.IdPedido = 8;
    // A receipt marked as loaded from the register refuses to save, so its forms are not written
    // twice; ConfirmaComoOperacaoCorrente lifts the block.
    recebimento.CarregadoDoRegistro = true;
    recebimento.TransacoesFinanceiras().Add(Movimento(vnt::EncodeDateTime(2025, 3, 14), 10));
    try {
        recebimento.Save();
        ADD_FAILURE() << "no error";
    } catch (const vnt::EValidationError& e) {
        EXPECT_EQ(e.Message(),
                  "Recebimento carregado do registro financeiro não pode ser gravado de novo "
                  "(pedido 8, registro 5): gravá-lo duplicaria as formas já registradas. Use "
                  "Clear e informe as formas da operação corrente, ou "
                  "ConfirmaComoOperacaoCorrente se este recebimento É a operação corrente.");
    }
    EXPECT_EQ(Quantas("TRegRegistroForma"), 0);
    EXPECT_EQ(Quantas("TCtaLancamento"), 0);

    recebimento.ConfirmaComoOperacaoCorrente();
    recebimento.Save();
    EXPECT_EQ(Quantas("TRegRegistroForma"), 1);
}

TEST_F(TRecebimentoBaixaTest, OriginCodesAndTexts) {
    struct Caso {
        int tipo;
        const char* codigo;
        const char* descricao;
    };
    // Codes exist for types 0 to 18. Type 0 maps to "---", while 19 and -1 fall outside and give
    // empty strings.
    const std::vector<Caso> casos = {
        {0, "---", "---"},
        {1, "VDA", "Registro de pedido"},
        {3, "BXR", "Recebimento"},
        {6, "CRE", "Credito ao Cliente"},
        {13, "IMO", "Registro de venda de imovel"},
        {18, "DVC", "Devolução de compra"},
        {19, "", ""},
        {-1, "", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tipo);
        EXPECT_EQ(TRecebimentoBaixa::CodigoOrigem(c.tipo), c.codigo);
        EXPECT_EQ(TRecebimentoBaixa::DescricaoOrigem(c.tipo), c.descricao);
    }
    TRecebimentoBaixa recebimento;
    Prepara(recebimento, 5);
    // The receipt's own type is 3, the BXR code above.
    EXPECT_EQ(recebimento.TipoOperacao(), 3);
    EXPECT_EQ(recebimento.ToString(), "Recebimento Nr: 000042 [CONSUMIDOR FINAL]");
    EXPECT_EQ(recebimento.HistoricoTroco(),
              "TROCO CONCEDIDO AO CLIENTE: [CONSUMIDOR FINAL] CONF. BAIXA Nr: 000042");
}

}  // namespace
}  // namespace soltra

// The settlement import: the payment of a paid bill settled on its account, with its movement.

#include "backoffice/finance/UBaixaDeContaReceber.h"
#include "backoffice/finance/UContaReceber.h"
#include "backoffice/finance/UTransacaoFinanceira.h"
#include "foundation/VntStrUtils.h"
#include "foundation/VntUtils.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "sync/ULeituraPlataforma.h"
#include "sync/UProcessamento.h"

namespace soltra {
namespace {

// Payments before 1 May 2025 went to the cash account; from then on to the bank account.
const vnt::TDateTime kDataVirada = vnt::EncodeDateTime(2025, 5, 1);
constexpr std::int32_t kContaAteVirada = 20;
constexpr std::int32_t kContaDesdeVirada = 3;
// "Recebimento de clientes", a credit.
constexpr std::int32_t kOperacaoRecebimento = 2;

// The database refused the movement because its period is closed: the user exception
// MOVIMENTOFECHADO, known by its name in the error's codes whatever the server's text, or
// the name anywhere in the text (any case).
bool PeriodoFechado(const std::exception& e) {
    const auto* erro = dynamic_cast<const vnt::EDatabaseError*>(&e);
    if (erro != nullptr && vnt::SameText(erro->ExceptionName(), "MOVIMENTOFECHADO")) return true;
    return vnt::UpperAscii(e.what()).find("MOVIMENTOFECHADO") != std::string::npos;
}

}  // namespace

TProcessamento::TDecisaoBaixa TProcessamento::DecideBaixa(norta::TContaReceber& conta,
                                                         const vnt::TJsonObject& registro,
                                                         bool contaNova) {
    const auto recusa = [](std::string motivo) {
        return TDecisaoBaixa{TDecisaoBaixa::Recusada, std::move(motivo)};
    };
    if (!conta.Valido) return recusa("conta cancelada no Norta");
    const std::int32_t clienteDaFatura = BuscaIdCliente(registro);
    if (OutroCliente(conta.IdCliente, clienteDaFatura))
        return recusa("a conta é do cliente " + std::to_string(conta.IdCliente) +
                      " e a fatura é da unidade " + registro.AsText("uc_number") + " (cliente " +
                      std::to_string(clienteDaFatura) + ")");
    const vnt::Currency valorDaFatura = DinheiroDaPlataforma(registro, "value");
    if (conta.Parcelas().Count() == 0) {
        // A bill of value 0 has no instalment to settle; one worth more now would be cash
        // that no instalment shows.
        if (valorDaFatura.Units() == 0) return {TDecisaoBaixa::SemParcelas, ""};
        return recusa("conta sem parcelas no Norta e a fatura vale " + valorDaFatura.ToString());
    }
    // The job's accounts have one instalment; one payment says nothing of how to share itself
    // among several.
    if (conta.Parcelas().Count() != 1)
        return recusa("conta com " + std::to_string(conta.Parcelas().Count()) + " parcelas");
    // Stored just now: nothing of it is settled, and the database says so without a read.
    if (contaNova) return {TDecisaoBaixa::Baixar, ""};
    const auto estados = norta::EstadoDasParcelas(conta.IdDocumento);
    if (estados.size() != 1)
        return recusa("conta com " + std::to_string(estados.size()) + " parcelas");
    const norta::TEstadoParcela& parcela = estados[0];
    switch (parcela.Situacao()) {
        case norta::TSituacaoParcela::Aberta: return {TDecisaoBaixa::Baixar, ""};
        case norta::TSituacaoParcela::Quitada: return {TDecisaoBaixa::JaBaixada, ""};
        case norta::TSituacaoParcela::BaixadaEmParte: {
            std::string pago = "sem valor pago";
            try {
                pago = "pago " + DinheiroDaPlataforma(registro.AsObject("invoice_json_response")
                                                          .AsObject("dadosLiquidacao"),
                                                      "valor")
                                     .ToString();
            } catch (const std::exception& e) {
                if (!ErroDoRegistro(e)) throw;
            }
            return recusa("parcela baixada em parte no Norta (baixado " +
                          parcela.Baixado().ToString() + " de " + parcela.Valor.ToString() +
                          ", em aberto " + parcela.ValorPendente.ToString() +
                          "); a plataforma informa a fatura paga (" + pago +
                          "): lance a diferença no Norta");
        }
        case norta::TSituacaoParcela::Cancelada: return recusa("parcela cancelada no Norta");
        case norta::TSituacaoParcela::SemValor: break;
    }
    return recusa("parcela sem valor no Norta e a fatura vale " + valorDaFatura.ToString());
}

void TProcessamento::GravaBaixa(norta::TContaReceber& conta, const vnt::TJsonObject& registro,
                                bool contaNova) {
    const TDecisaoBaixa decisao = DecideBaixa(conta, registro, contaNova);
    switch (decisao.Tipo) {
        case TDecisaoBaixa::JaBaixada: return;
        case TDecisaoBaixa::SemParcelas:
            logger_.Info("Conta sem parcelas, baixa ignorada: " + conta.Documento);
            ++resumo_.BaixasSemParcelas;
            return;
        case TDecisaoBaixa::Recusada:
            logger_.Error("Baixa recusada para conta: " + conta.Documento + " - " +
                          decisao.Motivo);
            RegistraRecusa(conta.Documento, registro.AsTextAsSent("uc_number"),
                           conta.IdDocumento, decisao.Motivo);
            ++resumo_.BaixasRecusadas;
            return;
        case TDecisaoBaixa::Baixar: break;
    }
    vnt::TDateTime vencimento = 0, dataPagamento = 0;
    vnt::Currency valorPago, juros, multa;
    try {
        // Null is as absent: a bill paid without payment data.
        const vnt::TJsonObject pagamento =
            registro.AsObject("invoice_json_response").AsObject("dadosLiquidacao");
        // Without a payment date or amount there is nothing true to settle: a settlement dated
        // 30/12/1899, or closing the account without cash, would stand for good. The next run
        // looks again.
        if (pagamento.AsText("data").empty() || pagamento.Absent("valor")) {
            logger_.Info("Baixa ignorada (sem dados de liquidação) para conta: " + conta.Documento);
            ++resumo_.BaixasSemLiquidacao;
            return;
        }
        // Every figure as the money columns store it, so that the rows of the settlement, its
        // register, its payment form and its movement hold the same amounts.
        valorPago = DinheiroDaPlataforma(pagamento, "valor");
        juros = DinheiroDaPlataforma(pagamento, "juros");
        multa = DinheiroDaPlataforma(pagamento, "multa");
        vencimento = DataDoRegistro(registro, "invoice_due_date");
        dataPagamento = DataDoRegistro(pagamento, "data");
        // A payment of nothing would close the account with no cash in any account.
        if (valorPago.Units() <= 0)
            throw ERegistroRecusado("valor pago não positivo (valor " +
                                     pagamento.AsJsonText("valor") + ")");
    } catch (const std::exception& e) {
        if (!ErroDoRegistro(e)) throw;
        // The account stays stored, unsettled; the next run tries again.
        logger_.Error("Baixa recusada para conta: " + conta.Documento + " - " + e.what());
        RegistraRecusa(conta.Documento, registro.AsTextAsSent("uc_number"), conta.IdDocumento,
                       e.what());
        ++resumo_.BaixasRecusadas;
        return;
    }
    logger_.Info("Iniciando Gravacão da Baixa para conta: " + conta.Documento);
    try {
        logger_.Info("Criando nova baixa para conta");
        // The settlement takes the account's client as a copy: the one the run keeps is
        // enough (id and names) and spares reading the whole client again.
        if (conta.IdCliente != 0) AtribuiClienteDaExecucao(conta, conta.IdCliente);
        // Freed when this block ends, raised or not: that releases its instalment locks.
        norta::TBaixaDeContaReceber baixa(conta);

        // The platform says the bill is paid: the instalment is closed for its principal, with
        // the platform's interest and fine; what was paid short of the three is a discount,
        // so received = principal + interest + fine - discount on every row. What was paid
        // above them stays received.
        norta::TBaixaDeParcela& parcela = baixa.Parcelas().Items(0);
        parcela.ValorBaixado = parcela.ValorPendente;
        const vnt::Currency devido = parcela.ValorBaixado + juros + multa;
        parcela.MultaBaixa = multa;
        parcela.JurosBaixa = juros;
        parcela.Desconto = valorPago < devido ? devido - valorPago : vnt::Currency();
        parcela.ValorRecebido = valorPago;
        parcela.JurosAcumulado = vnt::Currency();
        parcela.SaldoParcela = vnt::Currency();
        parcela.Data = dataPagamento;
        parcela.Vencimento = vencimento;
        baixa.CalculaTotais();
        if (valorPago > devido)
            logger_.Warn("Valor pago acima do devido para conta: " + conta.Documento + " (pago " +
                         valorPago.ToString() + ", devido " + devido.ToString() +
                         "); a diferença fica no valor recebido");

        auto movimento = std::make_unique<norta::TTransacaoFinanceira>();
        movimento->SetIdConta(dataPagamento < kDataVirada ? kContaAteVirada : kContaDesdeVirada);
        movimento->SetIdPessoa(conta.IdCliente);
        movimento->SetHistorico(
            vnt::FormatStr("Recebimento Soltra: %d-%s", conta.IdCliente, conta.Cliente().Nome));
        movimento->SetIdOperacao(kOperacaoRecebimento);
        movimento->Data = dataPagamento;
        movimento->SetValor(baixa.Totais().ValorRecebido.ToDouble());
        baixa.Recebimento().TransacoesFinanceiras().Add(std::move(movimento));

        baixa.Save();
        ++resumo_.BaixasGravadas;
        logger_.Info("Baixa concluída com sucesso para conta: " + conta.Documento);
    } catch (const EExecucaoInterrompida&) {
        throw;
    } catch (const norta::EBaixaRecusada& e) {
        // The instalment changed under the run (another program settled it meanwhile): the
        // rows say what is open now; nothing was written.
        logger_.Error("Baixa recusada para conta: " + conta.Documento + " - " + e.what());
        RegistraRecusa(conta.Documento, registro.AsTextAsSent("uc_number"), conta.IdDocumento,
                       e.what());
        ++resumo_.BaixasRecusadas;
    } catch (const vnt::ELockTimeout& e) {
        // Another program held a row of the settlement past the wait: the settlement's
        // savepoint undid it alone, the rest of the page is kept, and the next run tries again.
        logger_.Error("Baixa recusada para conta: " + conta.Documento + " - " + e.what());
        RegistraRecusa(conta.Documento, registro.AsTextAsSent("uc_number"), conta.IdDocumento,
                       e.what());
        ++resumo_.BaixasRecusadas;
    } catch (const std::exception& e) {
        const std::string mensagem = e.what();
        if (PeriodoFechado(e)) {
            logger_.Info("Baixa ignorada (movimento fechado) para conta: " + conta.Documento +
                         " - Msg: " + mensagem);
            ++resumo_.BaixasMovimentoFechado;
            return;
        }
        logger_.Error("Erro em GravaBaixa: " + mensagem + " (conta " + conta.Documento + ")");
        throw;
    }
}

}  // namespace soltra

/*
 * Describes operation origins and writes the movements of a settlement receipt. The origin table,
 * indexed by operation kind, gives both the code stamped on each movement and its description.
 * Save refuses a receipt read from a register. Otherwise, inside one atomic unit on the pooled
 * connection, GravaTransacoes turns each movement into a TFormaRegistro under IdRegistro, then
 * saves the movement stamped with the receipt's ids and origin. Clear and
 * ConfirmaComoOperacaoCorrente reset the flag that blocks saving.
 */
#include "backoffice/finance/URecebimento.h"

#include <iterator>

#include "backoffice/finance/UFormaRegistro.h"
#include "foundation/VntFormat.h"
#include "foundation/database/VntErrorList.h"

namespace norta {

namespace {

struct TOrigem {
    const char* Codigo;
    const char* Descricao;
};

// The position is the operation kind: index 3 holds "BXR", the kind TipoOperacao returns.
constexpr TOrigem kOrigens[] = {
    {"---", "---"},
    {"VDA", "Registro de pedido"},
    {"DEV", "Devolução de venda"},
    {"BXR", "Recebimento"},
    {"BXP", "Baixa de contas a pagar"},
    {"ADF", "Adiantamento Fornecedor"},
    {"CRE", "Credito ao Cliente"},
    {"PAG", "Lançamento de despesa"},
    {"REQ", "Requisição de Compra"},
    {"COM", "Compra de Mercadoria"},
    {"QTC", "Quitação de cheque"},
    {"RCH", "Renegociação de cheque"},
    {"RCE", "Retorno de Cheque Externo"},
    {"IMO", "Registro de venda de imovel"},
    {"DIS", "Distrato de venda de imovel"},
    {"RPS", "Repasse médico"},
    {"PRO", "Recebimento de Procedimento"},
    {"FLC", "Faturamento de Locação"},
    {"DVC", "Devolução de compra"},
};

const TOrigem* Origem(int tipo) {
    // Kinds outside 0 to 18 give null, which CodigoOrigem and DescricaoOrigem turn into empty
    // strings.
    if (tipo < 0 || tipo >= static_cast<int>(std::size(kOrigens))) return nullptr;
    return &kOrigens[tipo];
}

constexpr const char* kCarregadoDoRegistro =
    "Recebimento carregado do registro financeiro não pode ser gravado de novo (pedido %d, "
    "registro %d): gravá-lo duplicaria as formas já registradas. Use Clear e informe as formas "
    "da operação corrente, ou ConfirmaComoOperacaoCorrente se este recebimento É a operação "
    "corrente.";

}  // namespace

std::string TRecebimentoBaixa::CodigoOrigem(int tipo) {
    const TOrigem* origem = Origem(tipo);
    return origem != nullptr ? origem->Codigo : "";
}

std::string TRecebimentoBaixa::DescricaoOrigem(int tipo) {
    const TOrigem* origem = Origem(tipo);
    return origem != nullptr ? origem->Descricao : "";
}

std::string TRecebimentoBaixa::ToString() const {
    return vnt::FormatStr("Recebimento Nr: %.6d [%s]", IdRecBaixa, Cliente.Nome);
}

std::string TRecebimentoBaixa::HistoricoTroco() const {
    return vnt::FormatStr("TROCO CONCEDIDO AO CLIENTE: [%s] CONF. BAIXA Nr: %.6d", Cliente.Nome,
                          IdRecBaixa);
}

void TRecebimentoBaixa::Clear() {
    transacoes_.Clear();
    CarregadoDoRegistro = false;
}

void TRecebimentoBaixa::Save() {
    // Checked before any write, so a blocked receipt leaves the database and the movements
    // untouched.
    if (CarregadoDoRegistro)
        throw vnt::EValidationError(vnt::FormatStr(kCarregadoDoRegistro, IdPedido, IdRegistro));
    vnt::TAtomicSave::Run(dados_.Connection(), [this] {
        // A total of zero or less writes nothing, and Save still returns normally.
        if (transacoes_.Total() > 0) GravaTransacoes();
    });
}

void TRecebimentoBaixa::GravaTransacoes() {
    // Computed once for all movements; for kind 3 it is "BXR".
    const std::string origem = CodigoOrigem(TipoOperacao());
    for (TTransacaoFinanceira& movimento : transacoes_) {
        // A new form for each movement, so each form Save inserts its own row with a fresh id.
        TFormaRegistro forma;
        forma.IdRegistro = IdRegistro;
        forma.Descricao = movimento.ToString();
        forma.Valor = vnt::Currency::FromDouble(movimento.Valor);
        if (movimento.Pix()) {
            forma.TipoForma = TFormaRegistro::tfPix;
            forma.TipoValor = 21;
            forma.IdTransacaoPix = movimento.IdTransacaoPix;
        } else {
            forma.TipoForma = TFormaRegistro::tfContaFinanceira;
            forma.TipoValor = 18;
        }
        // The form is written before its movement, in the same atomic unit, so a failing movement
        // also undoes its form.
        forma.Save();

        // The five stamped fields are remembered before they are overwritten, so a later failure
        // in the unit restores each movement's own values.
        vnt::TAtomicSave::RememberValue(&movimento, movimento.IdPeriodo);
        vnt::TAtomicSave::RememberValue(&movimento, movimento.IdRegistro);
        vnt::TAtomicSave::RememberValue(&movimento, movimento.IdRecBaixa);
        vnt::TAtomicSave::RememberValue(&movimento, movimento.IdQuitacao);
        vnt::TAtomicSave::RememberValue(&movimento, movimento.Origem);
        movimento.IdPeriodo = IdPeriodo;
        movimento.IdRegistro = IdRegistro;
        movimento.IdRecBaixa = IdRecBaixa;
        movimento.IdQuitacao = IdQuitacao;
        // The receipt's kind decides the origin, whatever the caller had set.
        movimento.Origem = origem;
        movimento.Save();
    }
}

}  // namespace norta

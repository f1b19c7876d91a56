#pragma once

#include <cstdint>
#include <string>

#include "backoffice/clients/UCliente.h"
#include "backoffice/finance/UTransacaoFinanceira.h"
#include "foundation/VntDateUtils.h"
#include "foundation/VntMoney.h"
#include "foundation/database/VntActiveRecord.h"

namespace norta {

// The receipt of a settlement of receivables: the ways the amount came in, written as
// payment forms of the settlement's financial register together with the rows each way
// implies. In this program the only way is financial movements.
class TRecebimentoBaixa {
public:
    // Kinds of operation (TipoOperacao) and their origin codes.
    enum : int { toBaixaReceber = 3 };

    // An empty receipt (its connection taken from the pool when there is one).
    TRecebimentoBaixa() = default;
    TRecebimentoBaixa(const TRecebimentoBaixa&) = delete;
    TRecebimentoBaixa& operator=(const TRecebimentoBaixa&) = delete;

    // The movements received, owned by the receipt.
    TTransacoesFinanceiras& TransacoesFinanceiras() { return transacoes_; }
    // 3: a settlement of receivables.
    int TipoOperacao() const { return toBaixaReceber; }
    // The code written to TCtaLancamento.Origem for an operation kind ("---" for 0, "VDA",
    // "DEV", "BXR", ...); empty for an unknown kind.
    static std::string CodigoOrigem(int tipo);
    // The description of an operation kind ("Recebimento" for 3); empty for an unknown kind.
    static std::string DescricaoOrigem(int tipo);
    // "Recebimento Nr: 000042 [client name]".
    std::string ToString() const;
    // The history of the change given back: "TROCO CONCEDIDO AO CLIENTE: [name] CONF. BAIXA
    // Nr: 000042".
    std::string HistoricoTroco() const;
    // Frees the movements: the receipt holds the current operation's ways again.
    void Clear();
    // Takes a receipt read from a register as the current operation (it may be saved).
    void ConfirmaComoOperacaoCorrente() { CarregadoDoRegistro = false; }

    // When the movements add up to more than 0, for each in order: its payment form (12, 18,
    // or 15, 21 for an instant payment) under IdRegistro, then the movement stamped with the
    // receipt's period, register, settlement, clearance and origin code "BXR", and saved.
    // All of it or nothing, joining an enclosing save; the movements' ids and stamps are put
    // back on failure. Throws vnt::EValidationError for a receipt read from a register, and
    // what the forms' and movements' saves throw.
    void Save();

    std::int32_t IdRegistro = 0;
    std::int32_t IdPeriodo = 0;
    std::int32_t IdRecBaixa = 0;
    std::int32_t IdQuitacao = 0;
    std::int32_t IdPedido = 0;
    vnt::TDateTime Data = 0;
    TClienteRec Cliente;
    vnt::Currency Valor;
    vnt::Currency CreditoSaldo;
    // The receipt was read from a stored register: saving it would write its forms twice.
    bool CarregadoDoRegistro = false;

private:
    void GravaTransacoes();

    vnt::TPooledDataAccess dados_;
    TTransacoesFinanceiras transacoes_;
};

}  // namespace norta

#pragma once

#include <cstdint>
#include <string>

#include "foundation/VntDateUtils.h"
#include "foundation/VntMoney.h"
#include "foundation/database/VntActiveRecord.h"

namespace norta {

// One way of payment of a financial register (TRegRegistroForma). Always written as a new
// row: the register deletes its forms before writing them again.
class TFormaRegistro : public vnt::TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TFormaRegistro, vnt::TActiveRecord);

    // Values of TipoForma (16 and 17 are not used).
    enum : std::uint8_t {
        tfIndefinido = 0,
        tfDinheiro = 1,
        tfCheque = 2,
        tfCartao = 3,
        tfCrediario = 4,
        tfCredito = 5,
        tfValeTrocoConcedido = 6,
        tfValeTrocoRecebido = 7,
        tfParcelasAbatidas = 8,
        tfChequeUtilizado = 9,
        tfConvenio = 10,
        tfSemFinanceiro = 11,
        tfContaFinanceira = 12,
        tfTicket = 13,
        tfContaPagar = 14,
        tfPix = 15,
    };

    // An empty form of the working company.
    TFormaRegistro();

    // IdRegistroForma from "TRegRegistroForma_Gen" and the INSERT of the row with the columns
    // of its kind (card, instalment plan, instant payment), joining an enclosing save; the id
    // is put back on failure. Throws vnt::EAssertionFailed "IdRegistro deve estar definido
    // nesse ponto" without a register, vnt::VntException for TipoForma 16 or 17, and the
    // database's errors.
    void Save() override;

    // The name of a form kind ("Dinheiro", "Conta Financeira", ...); empty for codes without
    // one.
    static std::string NomeTipoForma(int tipo);

    std::int32_t Empresa = 0;
    std::int32_t IdRegistroForma = 0;
    std::int32_t IdRegistro = 0;
    vnt::Currency Valor;
    std::string Descricao;
    std::uint8_t TipoForma = tfIndefinido;
    std::uint8_t TipoValor = 0;
    std::int32_t IdPedido = 0;
    std::int32_t IdCheque = 0;
    std::int32_t IdParcela = 0;
    vnt::TDateTime Vencimento = 0;
    // Card (TipoForma 3).
    std::int32_t TipoBandeira = 0;
    std::int32_t CartaoTipo = 0;
    std::int32_t FormaCaptura = 0;
    std::string NSU;
    std::string NumeroAutorizacao;
    std::string CnpjAdquirente;  // stored as its digits
    // Card and instalment plan (TipoForma 3 and 4).
    std::int32_t QtdeParcela = 0;
    // Instant payment (TipoForma 15).
    std::string IdTransacaoPix;
};

}  // namespace norta

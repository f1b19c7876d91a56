#pragma once

#include <cstdint>
#include <string>

#include "backoffice/finance/UFormaRegistro.h"
#include "foundation/VntDateUtils.h"
#include "foundation/VntMoney.h"
#include "foundation/database/VntActiveRecord.h"

namespace norta {

// The owned payment forms of a register.
class TFormasRegistro : public vnt::TActiveCollectionOf<TFormaRegistro> {
public:
    std::string ClassName() const override { return "TFormasRegistro"; }
};

// A financial register (TRegRegistro): groups everything one operation moved, with one
// payment form per way of payment. Every save writes it under a new id.
class TRegistroFinanceiro : public vnt::TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TRegistroFinanceiro, vnt::TActiveRecord);

    // Values of TipoRegistro this program names.
    enum : std::uint8_t { trBaixaReceber = 3, trSangria = 4, trSuprimento = 5 };

    // An empty, valid register of the working company.
    TRegistroFinanceiro();

    // In one save (joining an enclosing one): what an earlier save of this register wrote
    // (cheque movements, cheques, forms, account movements) deleted, a new IdRegistro from
    // "TRegRegistro_Gen", the row inserted (tried four times, 300 ms apart), the forms saved
    // under the new id, then the database event "EVT_REGISTRO_ATUALIZADO" posted. On failure
    // the ids are put back and the error propagates (the fourth failure of the insert).
    void Save() override;
    // Reads the register Id of the company (its forms are not read). Throws
    // vnt::ERecordNotFound "Registro financeiro <id> não encontrado.".
    void Load(std::int32_t id) override;
    // The columns of TRegRegistro of the current row.
    void LoadFromDataSet(const vnt::IQuery& dataSet) override;
    // "Sangria" for TipoRegistro 4, "Suprimento" for 5, "Registro Financeiro" otherwise.
    std::string ToString() const override;

    // The payment forms, saved with the register.
    TFormasRegistro& Formas() { return formas_; }

    std::int32_t Empresa = 0;
    std::int32_t IdRegistro = 0;
    std::int32_t IdPeriodo = 0;
    std::uint8_t TipoRegistro = 0;
    std::int32_t Valido = 1;
    vnt::Currency Valor;
    std::string Descricao;
    std::int32_t IdPedido = 0;
    std::int32_t Identificador = 0;
    vnt::TDateTime Data = 0;  // read only
    vnt::TDateTime Hora = 0;  // read only

private:
    void InsereLinha();

    TFormasRegistro formas_;
};

}  // namespace norta

#pragma once

#include <cstdint>
#include <string>

#include "foundation/database/VntActiveRecord.h"

namespace norta {

// A cash register of the company (TRegRegistradora).
class TRegistradora : public vnt::TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TRegistradora, vnt::TActiveRecord);

    // The defaults, in the working company.
    TRegistradora();

    // Id 0, empty description, no default user, not a point of sale.
    virtual void Clear();
    // Clear, then the register of the working company with that id (nothing more for 0).
    // Throws ERecordNotFound "Registradora <id> não encontrada !!! " when there is none.
    void Load(std::int32_t id) override;
    // Reads the columns of the current row.
    void LoadFromDataSet(const vnt::IQuery& dataSet) override;
    // An exclusive register needs its default user.
    bool Validate() override;
    // The statement of the largest id below 100 in the register's company.
    std::string GetQueryProximoId() const override;
    // Largest id below 100 of the company plus 1 (1 when there is none).
    std::int32_t GetProximoId() override;
    // Validates (EValidationError), then inserts (a new id drawn when it is 0) or updates.
    void Save() override;
    // "<id>-<description>".
    std::string ToString() const override;

    std::int32_t IdRegistradora = 0;
    std::string Descricao = "REGISTRADORA";
    bool UsuarioExclusivo = false;
    std::int32_t IdUsuarioPadrao = 0;
    bool Situacao = true;
    bool PDV = false;
    std::int32_t AlmoxPadrao = 0;
    std::int32_t IdListaProdutos = 0;
    bool IntegradoCtaFinanceira = false;
    bool IntegradoCtaPagar = false;
    bool IntegradoCtaReceber = false;
    std::int32_t Empresa = 0;
};

}  // namespace norta

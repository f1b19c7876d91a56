#pragma once

#include <cstdint>
#include <string>

#include "foundation/database/VntActiveRecord.h"

namespace norta {

// A receivable document type of the working company (TRecDocumentoTipo). Read only.
class TTipoDocumento : public vnt::TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TTipoDocumento, vnt::TActiveRecord);

    // An empty type of the working company.
    TTipoDocumento();

    // Reads the type Id of the company (nothing for the id held). Throws vnt::ERecordNotFound
    // "Tipo de Documento não encontrado !!!".
    void Load(std::int32_t id) override;
    // IdTipo, Descricao, Sigla, CobraJuros and Ativo of the current row.
    void LoadFromDataSet(const vnt::IQuery& dataSet) override;

    std::int32_t Empresa = 0;
    std::int32_t IdTipo = 0;
    std::string Descricao;
    std::string Sigla;
    bool CobraJuros = true;
    bool Ativo = true;
};

// Where a receivable document came from (TRecDocumentoOrigem). Read only.
class TOrigemDocumento : public vnt::TActiveRecord {
public:
    VNT_DECLARE_RECORD_CLASS(TOrigemDocumento, vnt::TActiveRecord);

    // Reads the origin Id; Id 0 empties it without reading. Throws vnt::ERecordNotFound
    // "Origem do documento não encontrada. (IdOrigem: <id>)".
    void Load(std::int32_t id) override;
    // IdOrigem and Descricao of the current row.
    void LoadFromDataSet(const vnt::IQuery& dataSet) override;

    std::int32_t IdOrigem = 0;
    std::string Descricao;
};

}  // namespace norta

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/database/VntActiveRecord.h"

namespace norta {

// The taxpayer profile of a person (TFisContribuinte), a detail of its owner keyed by
// IdPessoa: read with the owner's key on first access, written with UPDATE OR INSERT when
// the owner is saved.
class TContribuinte : public vnt::TActiveRecordDetail {
public:
    VNT_DECLARE_RECORD_CLASS(TContribuinte, vnt::TActiveRecordDetail);

    std::uint8_t Atividade = 0;
    bool SubstitutoTributario = false;
    bool CreditoOutorgado = true;
    bool CreditoIcmsLimitado = false;
    double CreditoIcmsLimiteMaximo = 0;
    bool CreditoIcmsForcarCalculo = false;
    std::vector<std::string> SegmentosMercadoria;
    double ReducaoMVA = 0;
    std::uint8_t DestinoOperacao = 0;

    // The segments joined by commas, as stored.
    std::string SegmentosTexto() const;
    // The segments of a stored text: split at the commas, blanks around each removed,
    // empty ones dropped.
    void SetSegmentosTexto(const std::string& texto);
    // Copies the profile into another TContribuinte; vnt::EConvertError for any other
    // target.
    void AssignTo(vnt::TPersistentObject& dest) const override;
};

}  // namespace norta

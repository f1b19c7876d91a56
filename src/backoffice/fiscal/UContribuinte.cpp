/*
 * Maps the taxpayer profile onto table TFisContribuinte, binding each column to a field in
 * DescribeClass. The segment list is the exception: its column SEGMENTOSMERCADORIA is bound to the
 * SegmentosTexto/SetSegmentosTexto pair, which converts between the vector and one comma-joined
 * text.
 */
#include "backoffice/fiscal/UContribuinte.h"

#include "foundation/VntStrUtils.h"

namespace norta {

void TContribuinte::DescribeClass(vnt::TRecordClassBuilder<TContribuinte>& c) {
    c.Table("TFisContribuinte")
        .Field("ATIVIDADE", &TContribuinte::Atividade)
        .Field("SUBSTITUTOTRIBUTARIO", &TContribuinte::SubstitutoTributario)
        .Field("CREDITOOUTORGADO", &TContribuinte::CreditoOutorgado)
        .Field("CREDITOICMSLIMITADO", &TContribuinte::CreditoIcmsLimitado)
        .Field("CREDITOICMSLIMITEMAXIMO", &TContribuinte::CreditoIcmsLimiteMaximo)
        .Field("CREDITOICMSFORCARCALCULO", &TContribuinte::CreditoIcmsForcarCalculo)
        .Field("SEGMENTOSMERCADORIA", &TContribuinte::SegmentosTexto,
               &TContribuinte::SetSegmentosTexto)
        .Field("REDUCAOMVA", &TContribuinte::ReducaoMVA)
        .Field("DESTINOOPERACAO", &TContribuinte::DestinoOperacao);
}

std::string TContribuinte::SegmentosTexto() const {
    std::string texto;
    for (const std::string& s : SegmentosMercadoria) {
        if (!texto.empty()) texto += ',';
        texto += s;
    }
    return texto;
}

void TContribuinte::SetSegmentosTexto(const std::string& texto) {
    SegmentosMercadoria.clear();
    std::size_t inicio = 0;
    // The test uses <= so the piece after the last comma is still read. For "a, ,b," the pieces
    // are "a", " ", "b" and "", and trimming then dropping empties leaves {"a","b"}. An empty text
    // runs once and leaves the vector empty.
    while (inicio <= texto.size()) {
        std::size_t fim = texto.find(',', inicio);
        if (fim == std::string::npos) fim = texto.size();
        std::string s = vnt::Trim(std::string_view(texto).substr(inicio, fim - inicio));
        if (!s.empty()) SegmentosMercadoria.push_back(std::move(s));
        inicio = fim + 1;
    }
}

void TContribuinte::AssignTo(vnt::TPersistentObject& dest) const {
    vnt::TActiveRecordDetail::AssignTo(dest);
    // exists_ is not one of the columns bound in DescribeClass, so it is copied here, after the
    // base has copied the described fields.
    static_cast<TContribuinte&>(dest).exists_ = exists_;
}

}  // namespace norta

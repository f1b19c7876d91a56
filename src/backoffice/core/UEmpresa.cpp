/*
 * Loads a company row of TGerEmpresa into TEmpresa, normalising some columns on the way (document
 * characters, CRT, the S flags and the comma list of segments) and reading the address from the
 * same row. Loading also writes the company's interest and fine settings into the shared
 * parameters, so reading a company changes what Parametro returns afterwards.
 */
#include "backoffice/core/UEmpresa.h"

#include "backoffice/core/UParametros.h"
#include "foundation/VntFormat.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "foundation/database/VntQuery.h"

namespace norta {

namespace {

bool Sim(const vnt::IQuery& dataSet, std::string_view campo) {
    // Only an exact "S" counts as true; "s" and "S " read as false.
    return dataSet.FieldByName(campo).AsString() == "S";
}

std::vector<std::string> SeparaVirgulas(const std::string& texto) {
    std::vector<std::string> partes;
    // Empty text gives no parts, while a lone comma gives two empty ones.
    if (texto.empty()) return partes;
    std::size_t inicio = 0;
    for (;;) {
        const std::size_t virgula = texto.find(',', inicio);
        // When no comma is left, virgula is npos and the length npos - inicio exceeds the rest, so
        // substr takes everything to the end: "A,B" gives "A" then "B".
        partes.push_back(texto.substr(inicio, virgula - inicio));
        if (virgula == std::string::npos) break;
        inicio = virgula + 1;
    }
    return partes;
}

}  // namespace

std::uint8_t CrtDoTexto(const std::string& texto) {
    if (texto.size() == 1 && texto[0] >= '1' && texto[0] <= '4')
        return static_cast<std::uint8_t>(texto[0] - '1');
    return 2;
}

std::string CpfCnpjLimpo(const std::string& texto) {
    std::string limpo;
    for (const char c : texto)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) limpo += c;
    return limpo;
}

void TEmpresa::DescribeClass(vnt::TRecordClassBuilder<TEmpresa>& c) {
    c.Table("TGerEmpresa").Key("Codigo", &TEmpresa::codigo_);
}

std::unique_ptr<TEmpresa> TEmpresa::LoadById(std::int32_t codigo) {
    auto empresa = std::make_unique<TEmpresa>();
    empresa->Load(codigo);
    return empresa;
}

std::int32_t TEmpresa::Codigo() {
    // Draws an id only once; later calls return the same id until Load or LoadFromDataSet
    // overwrites it.
    if (codigo_ == 0) codigo_ = GetProximoIdMax("TGerEmpresa", "CODIGO", 0);
    return codigo_;
}

void TEmpresa::Load(std::int32_t codigo) {
    // The base Load runs before codigo_ is set and before the early return, so id 0 still goes
    // through it.
    TActiveRecord::Load(codigo);
    codigo_ = codigo;
    if (codigo == 0) return;
    vnt::IQuery& query = Query();
    query.SetSQL(vnt::FormatStr("SELECT * FROM TGerEmpresa WHERE Codigo=%d", codigo));
    if (!vnt::ReopenDataSet(query)) {
        // Released before throwing so the failed lookup does not keep the query.
        FreeQuery();
        throw vnt::ERecordNotFound(vnt::FormatStr("Empresa %d não localizada !!!", codigo));
    }
    LoadFromDataSet(query);
    FreeQuery();
}

void TEmpresa::LoadFromDataSet(const vnt::IQuery& dataSet) {
    codigo_ = dataSet.FieldByName("Codigo").AsInteger();
    tipo_ = static_cast<std::uint8_t>(dataSet.FieldByName("Tipo").AsInteger());
    razaoSocial_ = dataSet.FieldByName("RazaoSocial").AsString();
    nomeFantasia_ = dataSet.FieldByName("NomeFantasia").AsString();
    pessoa_ = dataSet.FieldByName("Pessoa").AsString();
    cpfCnpj_ = CpfCnpjLimpo(dataSet.FieldByName("CpfCnpj").AsString());
    rgie_ = dataSet.FieldByName("RGIE").AsString();
    iMunicipal_ = dataSet.FieldByName("IMunicipal").AsString();
    cnae_ = dataSet.FieldByName("CNAE").AsString();
    crt_ = CrtDoTexto(dataSet.FieldByName("CRT").AsString());
    ativa_ = Sim(dataSet, "Ativa");
    creditoOutorgado_ = Sim(dataSet, "CreditoOutorgado");
    numeroUltimoPDV_ = dataSet.FieldByName("NumeroUltimoPDV").AsInteger();
    // The address reads its own columns from this row and also reads its city, which can throw
    // ERecordNotFound.
    endereco_.LoadFromDataSet(dataSet);
    segmentosMercadoria_ = SeparaVirgulas(dataSet.FieldByName("SegmentosMercadoria").AsString());
    creditoIcmsLimitado_ = Sim(dataSet, "CreditoIcmsLimitado");
    creditoIcmsLimiteMaximo_ = dataSet.FieldByName("CreditoIcmsLimiteMaximo").AsFloat();
    creditoIcmsForcarCalculo_ = Sim(dataSet, "CreditoIcmsForcarCalculo");
    atividade_ = static_cast<std::uint8_t>(dataSet.FieldByName("Atividade").AsInteger());
    LoadedFromDataSet = true;

    // The company's own interest and fine settings replace the stored parameters.
    Parametro(TParametroEnum::GerJurosTipo)
        .SetValor(vnt::TVariant(dataSet.FieldByName("Juros_Tipo").AsInteger()));
    Parametro(TParametroEnum::GerJurosCarencia)
        .SetValor(vnt::TVariant(dataSet.FieldByName("Juros_APartir").AsInteger()));
    Parametro(TParametroEnum::GerJuros)
        .SetValor(vnt::TVariant(dataSet.FieldByName("Juros_Juros").AsFloat()));
    Parametro(TParametroEnum::GerMulta)
        .SetValor(vnt::TVariant(dataSet.FieldByName("Juros_Multa").AsFloat()));
}

}  // namespace norta

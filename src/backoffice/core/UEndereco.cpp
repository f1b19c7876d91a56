/*
 * Holds one postal address and the city it points to, filled from the row of whatever record owns
 * it. The address keeps the city id and an owned TCidade. Cidade() and SetIdCidade read that city
 * through TCidade::Load, which skips the query when the id is already held, while CEP() and
 * ToString() use the city object as it stands. Optional columns are read only when the row has
 * them, so absent ones keep their earlier values.
 */
#include "backoffice/core/UEndereco.h"

#include "foundation/VntException.h"
#include "foundation/VntUtils.h"
#include "foundation/database/VntQuery.h"

namespace norta {

namespace {

constexpr const char* kSource = "Core/UEndereco";

// A column that the row may lack: empty text when NULL; nothing read when absent.
bool LeOpcional(const vnt::IQuery& dataSet, std::string_view campo, std::string& destino) {
    if (!dataSet.FieldExists(campo)) return false;
    destino = dataSet.FieldByName(campo).AsString();
    return true;
}

}  // namespace

void TEndereco::DescribeClass(vnt::TRecordClassBuilder<TEndereco>&) {}

// The city id is set without reading the city; it is read on the first Cidade() call.
TEndereco::TEndereco()
    : endereco_("NÃO INFORMADO"), numero_("S/N"), idCidade_(3998), bairro_("NÃO INFORMADO") {}

TEndereco::TEndereco(std::uint8_t tipo) : tipo_(tipo) {}

std::string TEndereco::Numero() const {
    return numero_.empty() ? "S/N" : numero_;
}

std::string TEndereco::CEP() const {
    // Falls back to the city object's CEP without loading it, so this is empty until the city has
    // been read or assigned.
    return cep_.empty() ? cidade_->CEP : cep_;
}

TCidade& TEndereco::Cidade() {
    // Load does nothing for id 0 or an id already held, so repeated calls query once per city
    // change.
    cidade_->Load(idCidade_);
    return *cidade_;
}

void TEndereco::SetTelefone(const std::string& telefone) {
    telefone_ = vnt::SoDigitos(telefone);
}
void TEndereco::SetCelular(const std::string& celular) {
    celular_ = vnt::SoDigitos(celular);
}
void TEndereco::SetFax(const std::string& fax) {
    fax_ = vnt::SoDigitos(fax);
}

void TEndereco::SetIdCidade(std::int32_t idCidade) {
    // The id changes before the read, so it stays at the new value when Load throws; for 0 the
    // city object keeps what it held.
    idCidade_ = idCidade;
    cidade_->Load(idCidade);
}

void TEndereco::AssignCidade(const TCidade& cidade) {
    cidade.AssignTo(*cidade_);
    idCidade_ = cidade.IdCidade;
    cep_ = cidade.CEP;
}

void TEndereco::SetCidade(std::unique_ptr<TCidade> cidade) {
    vnt::Assert(cidade != nullptr, "Assertion failure", kSource);
    cidade_ = std::move(cidade);
    idCidade_ = cidade_->IdCidade;
    cep_ = cidade_->CEP;
}

void TEndereco::Clear() {
    vazio_ = true;
    endereco_.clear();
    numero_.clear();
    bairro_.clear();
    cep_.clear();
    telefone_.clear();
    celular_.clear();
    complemento_.clear();
    caixaPostal_.clear();
    homePage_.clear();
    email_.clear();
    fax_.clear();
    observacao_.clear();
    coordenada_ = {};
    idCidade_ = 0;
    // TCidade::Clear keeps its UF and state, so those survive here.
    cidade_->Clear();
}

void TEndereco::LoadFromDataSet(const vnt::IQuery& dataSet) {
    endereco_ = dataSet.FieldByName("Endereco").AsString();
    numero_ = dataSet.FieldByName("Numero").AsString();
    cep_ = dataSet.FieldByName("CEP").AsString();
    bairro_ = dataSet.FieldByName("Bairro").AsString();
    SetIdCidade(dataSet.FieldByName("IdCidade").AsInteger());

    LeOpcional(dataSet, "CoordenadaLatitude", coordenada_.Latitude);
    LeOpcional(dataSet, "CoordenadaLongitude", coordenada_.Longitude);
    std::string texto;
    const bool temTelefone = LeOpcional(dataSet, "Telefone", texto);
    std::string telefone = vnt::SoDigitos(texto);
    bool temFone = false;
    // Fone is tried only when Telefone gave no digits: Telefone "" with Fone "(11) 5555-0000"
    // stores "1155550000".
    if (telefone.empty() && LeOpcional(dataSet, "Fone", texto)) {
        temFone = true;
        telefone = vnt::SoDigitos(texto);
    }
    // telefone_ is kept unchanged when the row has neither column.
    if (temTelefone || temFone) telefone_ = telefone;
    if (LeOpcional(dataSet, "Celular", texto)) celular_ = vnt::SoDigitos(texto);
    if (LeOpcional(dataSet, "Fax", texto)) fax_ = vnt::SoDigitos(texto);
    LeOpcional(dataSet, "CaixaPostal", caixaPostal_);
    LeOpcional(dataSet, "HomePage", homePage_);
    LeOpcional(dataSet, "Email", email_);
    LeOpcional(dataSet, "Complemento", complemento_);
    LeOpcional(dataSet, "Observacao", observacao_);
    vazio_ = false;
    LoadedFromDataSet = true;
}

std::string TEndereco::ToString() const {
    return endereco_ + ", " + numero_ + ", " + cidade_->ToString();
}

void TEndereco::AssignTo(vnt::TPersistentObject& dest) const {
    auto* endereco = dynamic_cast<TEndereco*>(&dest);
    vnt::Assert(endereco != nullptr, "Assertion failure", kSource);
    // Assigning an address to itself changes nothing.
    if (endereco == this) return;
    endereco->tipo_ = tipo_;
    endereco->endereco_ = endereco_;
    endereco->numero_ = numero_;
    endereco->idCidade_ = idCidade_;
    // Copies into the target's own city object rather than sharing this one.
    cidade_->AssignTo(*endereco->cidade_);
    endereco->bairro_ = bairro_;
    endereco->cep_ = cep_;
    endereco->telefone_ = telefone_;
    endereco->celular_ = celular_;
    endereco->complemento_ = complemento_;
    endereco->caixaPostal_ = caixaPostal_;
    endereco->homePage_ = homePage_;
    endereco->email_ = email_;
    endereco->fax_ = fax_;
    endereco->observacao_ = observacao_;
    endereco->coordenada_ = coordenada_;
    endereco->vazio_ = vazio_;
}

}  // namespace norta

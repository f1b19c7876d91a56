#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "backoffice/core/UCidade.h"
#include "foundation/database/VntActiveRecord.h"

namespace norta {

// A geographic position as the registry keeps it: two texts.
struct TCoordenada {
    std::string Latitude;
    std::string Longitude;
};

// The read accessors of an address. Does not own the address.
class IEndereco {
public:
    virtual std::uint8_t Tipo() const = 0;
    virtual const std::string& Endereco() const = 0;
    // The house number, or "S/N" when none was given.
    virtual std::string Numero() const = 0;
    virtual std::int32_t IdCidade() const = 0;
    virtual const std::string& Bairro() const = 0;
    // The postal code, or the city's when none was given.
    virtual std::string CEP() const = 0;
    virtual const std::string& Telefone() const = 0;
    virtual const std::string& Celular() const = 0;
    virtual const std::string& Complemento() const = 0;
    virtual const std::string& CaixaPostal() const = 0;
    virtual const std::string& HomePage() const = 0;
    virtual const std::string& Email() const = 0;
    virtual const std::string& Fax() const = 0;
    virtual const std::string& Observacao() const = 0;
    virtual const TCoordenada& Coordenada() const = 0;
    // The city's IBGE code and state; read the city when needed (vnt::ERecordNotFound).
    virtual std::int32_t CodigoIBGE() = 0;
    virtual std::string UF() = 0;

protected:
    ~IEndereco() = default;
};

// One postal address with its city. It has no table: its owner (company, client) reads it
// from and writes it into its own rows.
class TEndereco : public vnt::TActiveRecord, public IEndereco {
public:
    VNT_DECLARE_RECORD_CLASS(TEndereco, vnt::TActiveRecord);

    // The main address of a new record: "NÃO INFORMADO", "S/N", "NÃO INFORMADO", city 3998.
    TEndereco();
    // An address of that kind, otherwise empty (no city).
    explicit TEndereco(std::uint8_t tipo);

    // IEndereco.
    std::uint8_t Tipo() const override { return tipo_; }
    const std::string& Endereco() const override { return endereco_; }
    std::string Numero() const override;
    std::int32_t IdCidade() const override { return idCidade_; }
    const std::string& Bairro() const override { return bairro_; }
    // Without reading the city: the city object as it is.
    std::string CEP() const override;
    const std::string& Telefone() const override { return telefone_; }
    const std::string& Celular() const override { return celular_; }
    const std::string& Complemento() const override { return complemento_; }
    const std::string& CaixaPostal() const override { return caixaPostal_; }
    const std::string& HomePage() const override { return homePage_; }
    const std::string& Email() const override { return email_; }
    const std::string& Fax() const override { return fax_; }
    const std::string& Observacao() const override { return observacao_; }
    const TCoordenada& Coordenada() const override { return coordenada_; }
    std::int32_t CodigoIBGE() override { return Cidade().CodigoIBGE; }
    std::string UF() override { return Cidade().UF; }

    // The house number and postal code exactly as given (possibly empty).
    const std::string& NumeroInformado() const { return numero_; }
    const std::string& CEPInformado() const { return cep_; }
    // Set by Clear, cleared by LoadFromDataSet.
    bool Vazio() const { return vazio_; }

    // The city of IdCidade, read first when the city object holds another id. Throws
    // vnt::ERecordNotFound "Cidade não localizada !!! (Id: <id>)".
    TCidade& Cidade();
    // The city object as it is, without reading anything.
    TCidade& CidadeAtual() { return *cidade_; }
    const TCidade& CidadeAtual() const { return *cidade_; }

    void SetTipo(std::uint8_t tipo) { tipo_ = tipo; }
    void SetEndereco(std::string endereco) { endereco_ = std::move(endereco); }
    void SetNumero(std::string numero) { numero_ = std::move(numero); }
    void SetBairro(std::string bairro) { bairro_ = std::move(bairro); }
    void SetCEP(std::string cep) { cep_ = std::move(cep); }
    // Keep the digits only.
    void SetTelefone(const std::string& telefone);
    void SetCelular(const std::string& celular);
    void SetFax(const std::string& fax);
    void SetComplemento(std::string complemento) { complemento_ = std::move(complemento); }
    void SetCaixaPostal(std::string caixaPostal) { caixaPostal_ = std::move(caixaPostal); }
    void SetHomePage(std::string homePage) { homePage_ = std::move(homePage); }
    void SetEmail(std::string email) { email_ = std::move(email); }
    void SetObservacao(std::string observacao) { observacao_ = std::move(observacao); }
    void SetCoordenada(TCoordenada coordenada) { coordenada_ = std::move(coordenada); }

    // IdCidade := Id, then the city is read (vnt::ERecordNotFound when it does not exist).
    void SetIdCidade(std::int32_t idCidade);
    // Copies Cidade into the owned city; IdCidade and CEP become the city's.
    virtual void AssignCidade(const TCidade& cidade);
    // Takes Cidade in place of the owned city; IdCidade and CEP become the city's. Throws
    // vnt::EAssertionFailed "Assertion failure (Core/UEndereco)" for no city.
    virtual void SetCidade(std::unique_ptr<TCidade> cidade);

    // Vazio; every text and both coordinates emptied; IdCidade 0; the city cleared.
    void Clear();
    // Endereco, Numero, CEP, Bairro (required columns), IdCidade (the city read when it
    // changed), then the optional columns present in the row (NULL as empty): coordinates,
    // Telefone (digits; Fone when that gives none), Celular, Fax (digits), CaixaPostal,
    // HomePage, Email, Complemento, Observacao. Throws vnt::EDatabaseError for a missing
    // required column, vnt::ERecordNotFound for a missing city.
    void LoadFromDataSet(const vnt::IQuery& dataSet) override;
    // "<Endereco>, <Numero as given>, <city as it is>".
    std::string ToString() const override;
    // Copies every field, the city included, into another TEndereco. Throws
    // vnt::EAssertionFailed "Assertion failure (Core/UEndereco)" for any other target.
    void AssignTo(vnt::TPersistentObject& dest) const override;

private:
    std::uint8_t tipo_ = 1;
    std::string endereco_;
    std::string numero_;
    std::int32_t idCidade_ = 0;
    std::unique_ptr<TCidade> cidade_ = std::make_unique<TCidade>();
    std::string bairro_;
    std::string cep_;
    std::string telefone_;
    std::string celular_;
    std::string complemento_;
    std::string caixaPostal_;
    std::string homePage_;
    std::string email_;
    std::string fax_;
    std::string observacao_;
    TCoordenada coordenada_;
    bool vazio_ = false;
};

}  // namespace norta

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backoffice/core/UEndereco.h"
#include "foundation/database/VntActiveRecord.h"

namespace norta {

// The company the program works for, as the rest of the system reads it. Does not own the
// company.
class IEmpresa {
public:
    virtual const std::string& RazaoSocial() const = 0;
    virtual const std::string& NomeFantasia() const = 0;
    virtual const std::string& Pessoa() const = 0;
    virtual const std::string& CpfCnpj() const = 0;
    virtual const std::string& RGIE() const = 0;
    virtual const std::string& IMunicipal() const = 0;
    virtual const std::string& CNAE() const = 0;
    virtual std::uint8_t CRT() const = 0;
    virtual IEndereco& Endereco() = 0;
    // The company id; a company not yet stored first takes MAX(CODIGO)+1 of TGerEmpresa.
    virtual std::int32_t Codigo() = 0;
    virtual std::uint8_t Tipo() const = 0;
    virtual bool CreditoOutorgado() const = 0;
    virtual const std::vector<std::string>& SegmentosMercadoria() const = 0;

protected:
    ~IEmpresa() = default;
};

// A company of TGerEmpresa with its address. Read only: loading it also puts its interest
// and fine settings into the process's parameters.
class TEmpresa : public vnt::TActiveRecord, public IEmpresa {
public:
    VNT_DECLARE_RECORD_CLASS(TEmpresa, vnt::TActiveRecord);

    // A new company: Pessoa "J", CRT 0, active, with CreditoOutorgado, the default address.
    TEmpresa() = default;

    // A new company loaded with Codigo. Throws what Load throws.
    static std::unique_ptr<TEmpresa> LoadById(std::int32_t codigo);

    // IEmpresa.
    const std::string& RazaoSocial() const override { return razaoSocial_; }
    const std::string& NomeFantasia() const override { return nomeFantasia_; }
    const std::string& Pessoa() const override { return pessoa_; }
    const std::string& CpfCnpj() const override { return cpfCnpj_; }
    const std::string& RGIE() const override { return rgie_; }
    const std::string& IMunicipal() const override { return iMunicipal_; }
    const std::string& CNAE() const override { return cnae_; }
    std::uint8_t CRT() const override { return crt_; }
    IEndereco& Endereco() override { return endereco_; }
    std::int32_t Codigo() override;
    std::uint8_t Tipo() const override { return tipo_; }
    bool CreditoOutorgado() const override { return creditoOutorgado_; }
    const std::vector<std::string>& SegmentosMercadoria() const override {
        return segmentosMercadoria_;
    }

    // The id as held (0 for a company not yet stored), without drawing one.
    std::int32_t CodigoAtual() const { return codigo_; }
    bool Ativa() const { return ativa_; }
    std::int32_t NumeroUltimoPDV() const { return numeroUltimoPDV_; }
    TEndereco& EnderecoEmpresa() { return endereco_; }
    const TEndereco& EnderecoEmpresa() const { return endereco_; }
    bool CreditoIcmsLimitado() const { return creditoIcmsLimitado_; }
    double CreditoIcmsLimiteMaximo() const { return creditoIcmsLimiteMaximo_; }
    bool CreditoIcmsForcarCalculo() const { return creditoIcmsForcarCalculo_; }
    std::uint8_t Atividade() const { return atividade_; }

    // The record counts as loaded and keeps Codigo; for an id other than 0 reads its row.
    // Throws vnt::ERecordNotFound "Empresa <id> não localizada !!!", the city's
    // vnt::ERecordNotFound for an address whose city does not exist, and what the
    // parameters throw when they were not created.
    void Load(std::int32_t codigo) override;
    // The company columns, the address, then GerJurosTipo, GerJurosCarencia, GerJuros and
    // GerMulta from Juros_Tipo, Juros_APartir, Juros_Juros and Juros_Multa.
    void LoadFromDataSet(const vnt::IQuery& dataSet) override;
    // NomeFantasia.
    std::string ToString() const override { return nomeFantasia_; }

private:
    std::int32_t codigo_ = 0;
    std::uint8_t tipo_ = 0;
    std::string razaoSocial_;
    std::string nomeFantasia_;
    std::string pessoa_ = "J";
    std::string cpfCnpj_;
    std::string rgie_;
    std::string iMunicipal_;
    std::string cnae_;
    std::uint8_t crt_ = 0;
    bool ativa_ = true;
    bool creditoOutorgado_ = true;
    std::int32_t numeroUltimoPDV_ = 0;
    TEndereco endereco_;
    std::vector<std::string> segmentosMercadoria_;
    bool creditoIcmsLimitado_ = false;
    double creditoIcmsLimiteMaximo_ = 0;
    bool creditoIcmsForcarCalculo_ = false;
    std::uint8_t atividade_ = 0;
};

// The tax regime kept by the company for a CRT column text: "1" to "4" give 0 to 3, any
// other text 2.
std::uint8_t CrtDoTexto(const std::string& texto);

// The CNPJ or CPF with every character that is not an ASCII letter or digit removed.
std::string CpfCnpjLimpo(const std::string& texto);

}  // namespace norta

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backoffice/core/UEmpresa.h"
#include "backoffice/core/USessaoAtiva.h"
#include "backoffice/core/UUsuario.h"

namespace soltra::test {

// A working company that is only a number, for entities that read EmpresaAtual.
class TEmpresaTeste : public norta::IEmpresa {
public:
    explicit TEmpresaTeste(std::int32_t codigo) : codigo_(codigo) {}

    void SetCodigo(std::int32_t codigo) { codigo_ = codigo; }

    const std::string& RazaoSocial() const override { return vazio_; }
    const std::string& NomeFantasia() const override { return vazio_; }
    const std::string& Pessoa() const override { return pessoa_; }
    const std::string& CpfCnpj() const override { return vazio_; }
    const std::string& RGIE() const override { return vazio_; }
    const std::string& IMunicipal() const override { return vazio_; }
    const std::string& CNAE() const override { return vazio_; }
    std::uint8_t CRT() const override { return 0; }
    norta::IEndereco& Endereco() override { return endereco_; }
    std::int32_t Codigo() override { return codigo_; }
    std::uint8_t Tipo() const override { return 0; }
    bool CreditoOutorgado() const override { return false; }
    const std::vector<std::string>& SegmentosMercadoria() const override { return segmentos_; }

private:
    std::int32_t codigo_;
    std::string vazio_;
    std::string pessoa_ = "J";
    norta::TEndereco endereco_;
    std::vector<std::string> segmentos_;
};

// Sets EmpresaAtual and UsuarioAtual (a user object holding only its id) for its lifetime;
// clears them again when it goes. Create it after the test's database and pool.
class TContextoTrabalho {
public:
    TContextoTrabalho(std::int32_t empresa, std::int32_t idUsuario)
        : empresa_(std::make_unique<TEmpresaTeste>(empresa)) {
        norta::EmpresaAtual = empresa_.get();
        norta::UsuarioAtual = std::make_unique<norta::TUsuario>();
        norta::UsuarioAtual->IdUsuario = idUsuario;
    }
    ~TContextoTrabalho() {
        norta::UsuarioAtual.reset();
        norta::EmpresaAtual = nullptr;
    }
    TContextoTrabalho(const TContextoTrabalho&) = delete;
    TContextoTrabalho& operator=(const TContextoTrabalho&) = delete;

    // Switches the working company.
    void SetEmpresa(std::int32_t codigo) { empresa_->SetCodigo(codigo); }

private:
    std::unique_ptr<TEmpresaTeste> empresa_;
};

}  // namespace soltra::test

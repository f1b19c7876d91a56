/*
 * Resolves the company and user that entity code works for, preferring the loaded EmpresaAtual and
 * UsuarioAtual over the active session.
 */
#include "backoffice/core/UContextoTrabalho.h"

#include "backoffice/core/UEmpresa.h"
#include "backoffice/core/USessaoAtiva.h"
#include "backoffice/core/UUsuario.h"
#include "foundation/VntException.h"

namespace norta {

std::int32_t EmpresaDeTrabalho() {
    if (EmpresaAtual != nullptr) return EmpresaAtual->Codigo();
    if (SessaoAtiva != nullptr) return SessaoAtiva->GetIdEmpresa();
    throw vnt::VntException("Empresa atual não definida!");
}

std::int32_t UsuarioDeTrabalho() {
    if (UsuarioAtual != nullptr) return UsuarioAtual->IdUsuario;
    // Unlike the company, no user gives 0 instead of throwing.
    return SessaoAtiva != nullptr ? SessaoAtiva->GetIdUsuario() : 0;
}

}  // namespace norta

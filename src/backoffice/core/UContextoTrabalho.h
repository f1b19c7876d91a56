#pragma once

#include <cstdint>

namespace norta {

// The company the entities work for: EmpresaAtual's code, else the active session's company.
// Throws vnt::VntException "Empresa atual não definida!" when neither is set: a row written
// for company 0 would belong to nobody.
std::int32_t EmpresaDeTrabalho();

// The user the entities write as: UsuarioAtual's id, else the active session's user; 0 when
// neither is set.
std::int32_t UsuarioDeTrabalho();

}  // namespace norta

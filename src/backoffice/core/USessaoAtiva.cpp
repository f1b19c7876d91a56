/*
 * Defines the process-wide active session and active company.
 */
#include "backoffice/core/USessaoAtiva.h"

namespace norta {

std::shared_ptr<IAppSession> SessaoAtiva;
IEmpresa* EmpresaAtual = nullptr;

}  // namespace norta

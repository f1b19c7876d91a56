/*
 * Answers the record locker's owner questions from the active session, which is looked up again on
 * each call rather than copied at construction.
 */
#include "backoffice/core/UDonoBloqueio.h"

#include "backoffice/core/USessaoAtiva.h"
#include "foundation/VntException.h"

namespace norta {

namespace {

const IAppSession& Sessao() {
    vnt::Assert(SessaoAtiva != nullptr, "É necessário que haja uma sessão ativa",
                "Database/VntRecordLocker", 111);
    return *SessaoAtiva;
}

}  // namespace

TDonoBloqueio::TDonoBloqueio() {
    // Called only for its assertion, so a locker cannot be built without an active session.
    Sessao();
}

std::int32_t TDonoBloqueio::GetIdEmpresa() const {
    return Sessao().GetIdEmpresa();
}

std::int32_t TDonoBloqueio::GetIdUsuario() const {
    return Sessao().GetIdUsuario();
}

std::string TDonoBloqueio::GetEstacao() const {
    std::string estacao;
    Sessao().GetEstacao(estacao);
    return estacao;
}

std::string TDonoBloqueio::GetIdProcesso() const {
    std::string idProcesso;
    Sessao().GetIdProcesso(idProcesso);
    return idProcesso;
}

std::unique_ptr<vnt::TRecordLocker> NovoRecordLocker() {
    // Each locker gets its own owner, shared with the locker.
    return std::make_unique<vnt::TRecordLocker>(std::make_shared<TDonoBloqueio>());
}

}  // namespace norta

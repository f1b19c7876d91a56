#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/database/VntRecordLocker.h"

namespace norta {

// The holder of the lock rows: the active session (company number, user id, station and
// process id), read at each use so that SetIds on the session is followed.
class TDonoBloqueio : public vnt::ILockOwner {
public:
    // Throws EAssertionFailed "É necessário que haja uma sessão ativa
    // (Database/VntRecordLocker, line 111)" when SessaoAtiva is empty.
    TDonoBloqueio();

    // Each throws the same assertion when SessaoAtiva was cleared meanwhile.
    std::int32_t GetIdEmpresa() const override;
    std::int32_t GetIdUsuario() const override;
    std::string GetEstacao() const override;
    std::string GetIdProcesso() const override;
};

// The record locker of the active session. Throws as TDonoBloqueio's constructor.
std::unique_ptr<vnt::TRecordLocker> NovoRecordLocker();

}  // namespace norta

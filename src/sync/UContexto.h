#pragma once

#include <string>

namespace vnt {
class TIniConfig;
}

namespace soltra {

// Starts the session context: configuration, main connection, its layout version, the run
// guard of the database, connection pool, parameters, company 1, user 1, session, record
// locker and active cash register, in that order. False, with nothing after the main connection
// started, when another run of the program holds the database. Throws the first error (what
// was created stays for EncerraContexto), e.g. EDatabaseError without a database,
// ERecordNotFound without company 1 or user 1, VntException for an older database layout.
[[nodiscard]] bool IniciaContexto(const std::string& arquivoConfiguracao);

// Frees what IniciaContexto created, in reverse dependency order; skips what is missing.
// Never throws.
void EncerraContexto() noexcept;

// The configuration read by IniciaContexto; nullptr outside the context.
const vnt::TIniConfig* ConfiguracaoAtual();

}  // namespace soltra

#pragma once

namespace vnt {
class TVntConnection;
}

namespace soltra {

// Layout of the Norta database this program is built for: the row of SincronizadorSoltra in
// TGerVersaoEsquema. Raised with each change of db/ that the program relies on, together
// with a step of db/upgrade.sql.
inline constexpr int kVersaoEsquema = 2;

// The database's layout version; 0 for a database made before the version table existed.
// Throws EDatabaseError.
int VersaoEsquema(vnt::TVntConnection& conexao);

// Throws VntException naming the upgrade step when Versao is older than kVersaoEsquema.
void ExigeVersaoEsquema(int versao);

}  // namespace soltra

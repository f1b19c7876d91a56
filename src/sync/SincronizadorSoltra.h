#pragma once

#include <string>

namespace soltra {

// Name of the single-instance lock for a program folder (with its trailing "/"):
// ":" removed, "/" turned into "_", after "Global\SincronizadorSoltra_".
std::string BuildMutexName(const std::string& pastaPrograma);

// One synchronisation run in the current directory; returns the exit code (0 or 1).
// Never throws.
int ExecutaPrograma();

}  // namespace soltra

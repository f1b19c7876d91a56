#pragma once

#include <string>
#include <vector>

namespace soltra {

// Name of the single-instance lock for a program folder (with its trailing "/"):
// ":" removed, "/" turned into "_", after "Global\SincronizadorSoltra_".
std::string BuildMutexName(const std::string& pastaPrograma);

// One synchronisation run in the current directory with that configuration file; returns
// the exit status (0, 1, or 2 for a run that refused records). Never throws.
int ExecutaPrograma(const std::string& arquivoConfiguracao = "./norta.ini");

// The program's start: Argumentos are those after its name. Without options one run
// (ExecutaPrograma); otherwise what the options ask (usage, version, check, scrambled
// credentials) without a log. Returns the exit status; 64 for a refused command line.
// Never throws.
int ExecutaLinhaComando(const std::vector<std::string>& argumentos);

}  // namespace soltra

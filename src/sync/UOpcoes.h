#pragma once

#include <string>
#include <vector>

namespace soltra {

// Exit statuses of the program.
inline constexpr int kSaidaSucesso = 0;  // run completed (or another run was going on)
inline constexpr int kSaidaFalha = 1;    // run failed, or the check found a problem
inline constexpr int kSaidaRecusas = 2;  // run completed, some records refused
inline constexpr int kSaidaUso = 64;     // unknown option or missing value: nothing ran

// The program's version, as the build names it.
const char* VersaoPrograma();

// What a start was asked to do.
enum class TAcao { Executa, Ajuda, Versao, Verifica, CifraCredenciais, ErroDeUso };

struct TOpcoes {
    TAcao Acao = TAcao::Executa;
    std::string ArquivoConfiguracao = "./norta.ini";
    std::string Erro;  // why the command line was refused (ErroDeUso)
};

// Reads the arguments after the program's name. Never throws beyond allocation: a refused
// command line gives ErroDeUso with its reason.
TOpcoes LeOpcoes(const std::vector<std::string>& argumentos);

// The usage text of --help: options, exit statuses, files read and written.
std::string TextoDeUso();

}  // namespace soltra

#include "sync/SincronizadorSoltra.h"

#include <iostream>
#include <optional>

#include "foundation/VntConfig.h"
#include "foundation/VntCredentialKeys.h"
#include "foundation/VntException.h"
#include "foundation/VntStrUtils.h"
#include "sync/UExecucao.h"
#include "sync/UOpcoes.h"
#include "sync/UVerificacao.h"

namespace soltra {
namespace {

std::string Descreve(const std::exception& e) {
    return vnt::ExceptionClassName(e) + ": " + e.what();
}

// The user name and the password of the database, one per line on standard input, as the
// two lines of section "Dados" that carry them scrambled.
int CifraCredenciais() {
    std::string usuario, senha;
    const bool lidos = static_cast<bool>(std::getline(std::cin, usuario)) &&
                       static_cast<bool>(std::getline(std::cin, senha));
    for (std::string* texto : {&usuario, &senha})
        if (!texto->empty() && texto->back() == '\r') texto->pop_back();
    if (!lidos || usuario.empty() || senha.empty()) {
        std::cerr << "SincronizadorSoltra: informe na entrada padrão o usuário (1ª linha) e a "
                     "senha (2ª linha) do banco de dados\n";
        return kSaidaFalha;
    }
    // Scrambled as UTF-8, the text the server compares: a terminal in Windows-1252 is
    // converted, as norta.ini itself is; what the configuration would refuse is refused here.
    const std::optional<std::string> usuarioTexto = vnt::CredentialText(usuario);
    const std::optional<std::string> senhaTexto = vnt::CredentialText(senha);
    if (!usuarioTexto || !senhaTexto) {
        std::cerr << "SincronizadorSoltra: o usuário e a senha do banco de dados devem ser texto "
                     "(UTF-8 ou Windows-1252) sem caracteres de controle\n";
        return kSaidaFalha;
    }
    // Both scrambled: the configuration reads a plain pair only for the default user or the
    // default password.
    namespace chaves = vnt::credential_keys;
    std::cout << "UserName="
              << vnt::TextToHex(vnt::EncodeCredential(*usuarioTexto, chaves::kConfigStartKey))
              << "\nPassword="
              << vnt::TextToHex(vnt::EncodeCredential(*senhaTexto, chaves::kConfigStartKey))
              << "\n";
    return kSaidaSucesso;
}

}  // namespace

std::string BuildMutexName(const std::string& pastaPrograma) {
    return "Global\\SincronizadorSoltra_" +
           vnt::ReplaceAll(vnt::ReplaceAll(pastaPrograma, ":", ""), "/", "_");
}

int ExecutaLinhaComando(const std::vector<std::string>& argumentos) {
    try {
        const TOpcoes opcoes = LeOpcoes(argumentos);
        switch (opcoes.Acao) {
            case TAcao::Executa:
                return ExecutaPrograma(opcoes.ArquivoConfiguracao);
            case TAcao::Ajuda:
                std::cout << TextoDeUso() << std::flush;
                return kSaidaSucesso;
            case TAcao::Versao:
                std::cout << "SincronizadorSoltra " << VersaoPrograma() << "\n" << std::flush;
                return kSaidaSucesso;
            case TAcao::Verifica: {
                const int codigo = VerificaInstalacao(opcoes.ArquivoConfiguracao, std::cout);
                std::cout.flush();
                return codigo;
            }
            case TAcao::CifraCredenciais:
                return CifraCredenciais();
            case TAcao::ErroDeUso:
                std::cerr << "SincronizadorSoltra: " << opcoes.Erro << "\n\n"
                          << TextoDeUso() << std::flush;
                return kSaidaUso;
        }
    } catch (const std::exception& e) {
        std::cerr << "SincronizadorSoltra: " << Descreve(e) << "\n";
    }
    return kSaidaFalha;
}

int ExecutaPrograma(const std::string& arquivoConfiguracao) {
    return TExecucao(arquivoConfiguracao).Executa();
}

}  // namespace soltra

#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "foundation/VntIniFile.h"
#include "foundation/VntLogging.h"
#include "foundation/VntLoggingAppenders.h"
#include "foundation/VntSystem.h"
#include "sync/UConfiguracaoExecucao.h"
#include "sync/UEstadoExecucao.h"
#include "sync/UOpcoes.h"

namespace soltra {

class TProcessamento;
class TRelatorioConciliacao;

// One synchronisation run from its configuration to its status file: what the run has
// reached so far, and the one ending every run goes through.
class TExecucao {
public:
    // Reads the configuration file; nothing else happens before Executa.
    explicit TExecucao(const std::string& arquivoConfiguracao);

    // Runs once and returns the exit status (0, 1, or 2 for refused records). Never throws.
    int Executa();

private:
    bool AbreLog();
    void AnexaSaidas();
    void RegistraInicio();
    bool ConfiguracaoUtilizavel();
    bool TomaTrava();
    void ExecutaTrabalho();
    void ExecutaProcessamento();
    void ExecutaFases(TProcessamento& processamento, TRelatorioConciliacao& relatorio);
    void GravaRelatorio(TRelatorioConciliacao& relatorio);
    void FechaContexto();
    int Encerra();
    void EncerraLog();
    void GravaEstadoSemLog();

    const std::chrono::steady_clock::time_point inicio_ = std::chrono::steady_clock::now();
    TEstadoExecucao estado_;
    const std::string arquivoConfiguracao_;
    const vnt::TIniFile ini_;
    TConfiguracaoExecucao execucao_ = TConfiguracaoExecucao::Padrao();
    std::string erroConfiguracao_;  // why section Execucao cannot be used; empty: it can
    int codigo_ = kSaidaSucesso;
    bool outraInstancia_ = false;
    bool sinalRelatado_ = false;  // a stop signal already named by the fatal line
    std::string falhaLog_;        // the line that says why the log could not be opened
    vnt::TLogger* logger_ = nullptr;              // null until the log is open
    const vnt::TFileAppender* arquivoLog_ = nullptr;  // owned by the logger
    const TPrimeiroErro* primeiroErro_ = nullptr;     // owned by the logger
    std::unique_ptr<vnt::TNamedMutex> trava_;         // null until the lock is tried
};

}  // namespace soltra

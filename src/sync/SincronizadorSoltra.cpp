#include "sync/SincronizadorSoltra.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "foundation/VntConfig.h"
#include "foundation/VntException.h"
#include "foundation/VntLogging.h"
#include "foundation/VntLoggingAppenders.h"
#include "foundation/VntStopSignals.h"
#include "foundation/VntStrUtils.h"
#include "foundation/VntSystem.h"
#include "foundation/database/VntFirebirdClient.h"
#include "sync/UContexto.h"
#include "sync/UProcessamento.h"

namespace soltra {
namespace {

constexpr const char* kArquivoLog = "./LOG/Soltra.log";
constexpr const char* kNomeAppender = "ProcessamentoSoltrai";
constexpr const char* kNomeLogger = "ProcessamentoSoltra";
constexpr const char* kArquivoConfiguracao = "./norta.ini";
constexpr const char* kOutraInstancia =
    "Outra instância do SincronizadorSoltra já está em execução. Encerrando sem processar.";
// Beside the program: reached only by those who may run it, the same for every session and
// service of the machine (a private /tmp does not hide it).
constexpr const char* kArquivoTrava = "SincronizadorSoltra.lock";

// The run completed, some records refused.
constexpr int kSaidaComRecusas = 2;

std::string Descreve(const std::exception& e) {
    return vnt::ExceptionClassName(e) + ": " + e.what();
}

}  // namespace

std::string BuildMutexName(const std::string& pastaPrograma) {
    return "Global\\SincronizadorSoltra_" +
           vnt::ReplaceAll(vnt::ReplaceAll(pastaPrograma, ":", ""), "/", "_");
}

int ExecutaPrograma() {
    const auto inicio = std::chrono::steady_clock::now();
    int codigoSaida = 0;

    vnt::TLogger* logger = nullptr;
    try {
        auto appender = std::make_unique<vnt::TFileAppender>(kArquivoLog);
        appender->Name = kNomeAppender;
        appender->Threshold = vnt::TLogLevel::INFO;
        logger = &vnt::TLogManager::GetLogger(kNomeLogger);
        vnt::ProcessLogger = logger;
        logger->AddAppender(std::move(appender));
    } catch (const std::exception& e) {
        std::printf("SincronizadorSoltra: falha ao inicializar o logger: %s\n",
                    Descreve(e).c_str());
        std::fflush(stdout);
        return 1;
    }

    // The database client converts file names by the character-type locale.
    if (vnt::UseUtf8CharacterType().empty())
        logger->Error(
            "Nenhuma localidade UTF-8 instalada: um caminho de banco com letras acentuadas não "
            "poderá ser aberto");

    vnt::TNamedMutex mutex(vnt::ProgramFolder() + kArquivoTrava);
    if (!mutex.Created()) {
        logger->Error("Não foi possível criar o mutex de execução única (GetLastError=" +
                      std::to_string(mutex.ErrorCode()) + "); prosseguindo sem essa proteção.");
        logger->Error("Trava de execução única: " + mutex.ErrorText());
    } else if (mutex.AlreadyExists()) {
        logger->Info(kOutraInstancia);
        mutex.Close();
        logger->RemoveAppender(kNomeAppender);
        return 0;
    }

    bool sinalRelatado = false;
    try {
        // A copy from another folder already runs on the same database.
        if (!IniciaContexto(kArquivoConfiguracao)) {
            logger->Info(kOutraInstancia);
        } else {
            {
                TProcessamento processamento(TConfiguracaoPlataforma::LeDoIni(*ConfiguracaoAtual()),
                                             inicio);
                processamento.VerificaContinuidade();
                processamento.Executa();
                // Completed, but without some of what the platform sent: a status of its own,
                // so that a scheduler shows it.
                if (const int recusas = processamento.Resumo().Recusas(); recusas > 0) {
                    logger->Warn("Execução concluída com " + std::to_string(recusas) +
                                 " registro(s) recusado(s); veja as linhas ERROR (código de "
                                 "saída 2)");
                    codigoSaida = kSaidaComRecusas;
                }
            }
            logger->Info("Finalizando programa");
        }
    } catch (const std::exception& e) {
        logger->Error("Erro fatal no SincronizadorSoltra: " + Descreve(e));
        codigoSaida = 1;
        sinalRelatado = dynamic_cast<const EExecucaoInterrompida*>(&e) != nullptr &&
                        dynamic_cast<const ETempoEsgotado*>(&e) == nullptr;
    }

    EncerraContexto();
    // Before the exit, not racing it: the client's own threads end here.
    vnt::ShutdownFirebirdClient();
    if (const int sinal = vnt::StopSignal(); sinal != 0) {
        // A signal that came when no record loop was there to see it.
        if (!sinalRelatado)
            logger->Error("Execução interrompida pelo sinal " + vnt::SignalName(sinal));
        codigoSaida = 1;
    }
    logger->RemoveAppender(kNomeAppender);
    mutex.Close();
    return codigoSaida;
}

}  // namespace soltra

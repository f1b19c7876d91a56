#include "sync/SincronizadorSoltra.h"

#include <cstdio>
#include <memory>

#include "foundation/VntConfig.h"
#include "foundation/VntException.h"
#include "foundation/VntLogging.h"
#include "foundation/VntLoggingAppenders.h"
#include "foundation/VntStrUtils.h"
#include "foundation/VntSystem.h"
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

std::string Descreve(const std::exception& e) {
    return vnt::ExceptionClassName(e) + ": " + e.what();
}

}  // namespace

std::string BuildMutexName(const std::string& pastaPrograma) {
    return "Global\\SincronizadorSoltra_" +
           vnt::ReplaceAll(vnt::ReplaceAll(pastaPrograma, ":", ""), "/", "_");
}

int ExecutaPrograma() {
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

    vnt::TNamedMutex mutex(BuildMutexName(vnt::ProgramFolder()));
    if (!mutex.Created()) {
        logger->Error("Não foi possível criar o mutex de execução única (GetLastError=" +
                      std::to_string(mutex.ErrorCode()) + "); prosseguindo sem essa proteção.");
    } else if (mutex.AlreadyExists()) {
        logger->Info(kOutraInstancia);
        mutex.Close();
        logger->RemoveAppender(kNomeAppender);
        return 0;
    }

    try {
        // A copy from another folder already runs on the same database.
        if (!IniciaContexto(kArquivoConfiguracao)) {
            logger->Info(kOutraInstancia);
        } else {
            {
                TProcessamento processamento(
                    TConfiguracaoPlataforma::LeDoIni(*ConfiguracaoAtual()));
                processamento.Executa();
            }
            logger->Info("Finalizando programa");
        }
    } catch (const std::exception& e) {
        logger->Error("Erro fatal no SincronizadorSoltra: " + Descreve(e));
        codigoSaida = 1;
    }

    EncerraContexto();
    logger->RemoveAppender(kNomeAppender);
    mutex.Close();
    return codigoSaida;
}

}  // namespace soltra

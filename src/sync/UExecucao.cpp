#include "sync/UExecucao.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "foundation/VntException.h"
#include "foundation/VntJournalAppender.h"
#include "foundation/VntStopSignals.h"
#include "foundation/VntStrUtils.h"
#include "foundation/database/VntFirebirdClient.h"
#include "sync/UChavesConfiguracao.h"
#include "sync/UContexto.h"
#include "sync/UProcessamento.h"
#include "sync/URelatorioConciliacao.h"

namespace soltra {
namespace {

constexpr const char* kArquivoLog = kArquivoLogExecucao;
constexpr const char* kNomeAppender = "ProcessamentoSoltrai";
constexpr const char* kNomeSaidaErro = "SaidaErroSoltra";
constexpr const char* kNomePrimeiroErro = "PrimeiroErroSoltra";
constexpr const char* kNomeLogger = "ProcessamentoSoltra";
constexpr const char* kArquivoEstado = kArquivoEstadoExecucao;
constexpr const char* kOutraInstancia =
    "Outra instância do SincronizadorSoltra já está em execução. Encerrando sem processar.";

// The reconciliation report lives beside the status file.
std::string ArquivoRelatorio() {
    return std::filesystem::path(kArquivoEstado)
        .replace_filename(kNomeRelatorioConciliacao)
        .string();
}

std::string Descreve(const std::exception& e) {
    return vnt::ExceptionClassName(e) + ": " + e.what();
}

std::string Absoluto(const std::string& arquivo) {
    std::error_code ec;
    const auto caminho = std::filesystem::absolute(arquivo, ec);
    return ec ? arquivo : caminho.lexically_normal().string();
}

// "a, b, c".
std::string Lista(const std::vector<std::string>& nomes) {
    std::string texto;
    for (const std::string& nome : nomes) texto += (texto.empty() ? "" : ", ") + nome;
    return texto;
}

// "12,345 s": the log's texts are Portuguese.
std::string Duracao(double segundos) {
    char texto[32];
    std::snprintf(texto, sizeof texto, "%.3f s", segundos);
    return vnt::ReplaceAll(texto, ".", ",");
}

// The single-instance lock: the configured or default file, else, for the default, the one
// in the current folder, said as a warning. Whether it failed is the caller's to say.
std::unique_ptr<vnt::TNamedMutex> TravaExecucao(const TConfiguracaoExecucao& execucao,
                                                vnt::TLogger& logger) {
    auto mutex = std::make_unique<vnt::TNamedMutex>(execucao.ArquivoTrava);
    const std::string& alternativo = execucao.ArquivoTravaAlternativo;
    if (mutex->Created() || alternativo.empty() ||
        Absoluto(alternativo) == Absoluto(execucao.ArquivoTrava))
        return mutex;
    auto outra = std::make_unique<vnt::TNamedMutex>(alternativo);
    if (!outra->Created()) return mutex;
    logger.Warn("Trava de execução única em " + Absoluto(alternativo) + " (" + mutex->ErrorText() +
                "); para outro lugar, indique [Execucao] ArquivoTrava no norta.ini");
    return outra;
}

TEstadoExecucao EstadoIniciado() {
    TEstadoExecucao estado;
    estado.Inicio = std::chrono::system_clock::now();
    return estado;
}

vnt::TLogLevel NivelDoCodigo(int codigo) {
    return codigo == kSaidaFalha     ? vnt::TLogLevel::ERROR
           : codigo == kSaidaSucesso ? vnt::TLogLevel::INFO
                                     : vnt::TLogLevel::WARN;
}

}  // namespace

// Section Execucao is read before the log opens: the log's retention, the journal and the
// lock follow it. Why it cannot be used is said once the log is open.
TExecucao::TExecucao(const std::string& arquivoConfiguracao)
    : estado_(EstadoIniciado()),
      arquivoConfiguracao_(arquivoConfiguracao),
      ini_(arquivoConfiguracao) {
    try {
        execucao_ = TConfiguracaoExecucao::LeDoIni(ini_);
    } catch (const std::exception& e) {
        erroConfiguracao_ = e.what();
    }
}

int TExecucao::Executa() {
    if (AbreLog()) {
        RegistraInicio();
        if (ConfiguracaoUtilizavel() && TomaTrava()) ExecutaTrabalho();
    }
    return Encerra();
}

// The log file first: a run that cannot write it says so on standard output only.
bool TExecucao::AbreLog() {
    try {
        auto appender = std::make_unique<vnt::TFileAppender>(kArquivoLog, "", execucao_.DiasLog);
        arquivoLog_ = appender.get();
        appender->Name = kNomeAppender;
        appender->Threshold = vnt::TLogLevel::INFO;
        vnt::TLogger& logger = vnt::TLogManager::GetLogger(kNomeLogger);
        vnt::ProcessLogger = &logger;
        logger.AddAppender(std::move(appender));
        logger_ = &logger;
    } catch (const std::exception& e) {
        falhaLog_ = "SincronizadorSoltra: falha ao inicializar o logger: " + Descreve(e);
        std::printf("%s\n", falhaLog_.c_str());
        std::fflush(stdout);
        codigo_ = kSaidaFalha;
        return false;
    }
    AnexaSaidas();
    return true;
}

// The journal's lines and the capture of the first ERROR line for the status file.
void TExecucao::AnexaSaidas() {
    if (execucao_.SaidaErro) {
        auto saidaErro = std::make_unique<vnt::TJournalAppender>();
        saidaErro->Name = kNomeSaidaErro;
        saidaErro->Threshold = vnt::TLogLevel::INFO;
        logger_->AddAppender(std::move(saidaErro));
    }
    auto captura = std::make_unique<TPrimeiroErro>();
    captura->Name = kNomePrimeiroErro;
    primeiroErro_ = captura.get();
    logger_->AddAppender(std::move(captura));
}

void TExecucao::RegistraInicio() {
    logger_->Info(std::string("SincronizadorSoltra versão ") + VersaoPrograma());
    if (const auto& apagados = arquivoLog_->RemovedLogs(); !apagados.empty())
        logger_->Info("Retenção de logs (DiasLog=" + std::to_string(execucao_.DiasLog) +
                      "): " + std::to_string(apagados.size()) +
                      " arquivo(s) apagado(s): " + Lista(apagados));
    // The database client converts file names by the character-type locale.
    if (vnt::UseUtf8CharacterType().empty())
        logger_->Error(
            "Nenhuma localidade UTF-8 instalada: um caminho de banco com letras acentuadas não "
            "poderá ser aberto");
    const std::string arquivo = Absoluto(arquivoConfiguracao_);
    if (const std::string aviso = AvisoPermissoes(arquivo); !aviso.empty()) logger_->Warn(aviso);
    for (const std::string& aviso : AvisosChavesDesconhecidas(ini_)) logger_->Warn(aviso);
    if (const std::string aviso = AvisoLeitura(arquivo, ini_.ReadString("Dados", "Password", ""));
        !aviso.empty())
        logger_->Warn(aviso);
}

// A configuration that cannot be used ends the run before anything else can be blamed.
bool TExecucao::ConfiguracaoUtilizavel() {
    std::string falha = erroConfiguracao_;
    if (falha.empty() && !ini_.ReadError().empty())
        falha = "Não foi possível ler o arquivo de configuração " +
                Absoluto(arquivoConfiguracao_) + ": " + ini_.ReadError();
    if (falha.empty()) return true;
    logger_->Error("Erro fatal no SincronizadorSoltra: " + Descreve(vnt::VntException(falha)));
    codigo_ = kSaidaFalha;
    return false;
}

// False when another run holds the lock; a lock that cannot be taken is only an error line.
bool TExecucao::TomaTrava() {
    trava_ = TravaExecucao(execucao_, *logger_);
    if (!trava_->Created()) {
        logger_->Error("Não foi possível criar a trava de execução única (" +
                       trava_->ErrorText() + "); prosseguindo sem essa proteção.");
    } else if (trava_->AlreadyExists()) {
        logger_->Info(kOutraInstancia);
        trava_->Close();
        outraInstancia_ = true;
        return false;
    }
    return true;
}

// The context, the job, and the context's teardown whatever happened.
void TExecucao::ExecutaTrabalho() {
    try {
        // A copy from another folder already runs on the same database.
        if (!IniciaContexto(arquivoConfiguracao_)) {
            logger_->Info(kOutraInstancia);
            outraInstancia_ = true;
        } else {
            ExecutaProcessamento();
            logger_->Info("Finalizando programa");
        }
    } catch (const std::exception& e) {
        logger_->Error("Erro fatal no SincronizadorSoltra: " + Descreve(e));
        codigo_ = kSaidaFalha;
        sinalRelatado_ = dynamic_cast<const EExecucaoInterrompida*>(&e) != nullptr &&
                         dynamic_cast<const ETempoEsgotado*>(&e) == nullptr;
    }
    FechaContexto();
}

void TExecucao::ExecutaProcessamento() {
    TRelatorioConciliacao relatorio(estado_.Inicio);
    TProcessamento processamento(TConfiguracaoPlataforma::LeDoIni(*ConfiguracaoAtual()), inicio_);
    processamento.UsaRelatorio(&relatorio);
    estado_.Conciliacao.emplace();
    // A previous report that cannot be read only costs the "new" marks.
    if (const std::string aviso = relatorio.Carrega(ArquivoRelatorio()); !aviso.empty())
        logger_->Warn(aviso);
    ExecutaFases(processamento, relatorio);
    GravaRelatorio(relatorio);
    // Completed, but without some of what the platform sent: a status of its own, so that a
    // scheduler shows it.
    if (const int recusas = processamento.Resumo().Recusas(); recusas > 0) {
        logger_->Warn("Execução concluída com " + std::to_string(recusas) +
                      " registro(s) recusado(s); veja as linhas ERROR (código de saída 2)");
        codigo_ = kSaidaRecusas;
    }
}

// The summary outlives the job, however it ended: the status file reports it.
void TExecucao::ExecutaFases(TProcessamento& processamento, TRelatorioConciliacao& relatorio) {
    const auto guardaResumo = [&] {
        estado_.Resumo = processamento.Resumo();
        estado_.Conciliacao->Contagens = relatorio.Contagens();
    };
    try {
        processamento.VerificaContinuidade();
        processamento.Executa();
    } catch (...) {
        guardaResumo();
        throw;
    }
    guardaResumo();
}

// Only a run that went through the receivable phase lists every divergence still open; one
// that stopped earlier keeps the previous report, whose lines it may not have reached. A
// report that cannot be written does not fail the run: estado.json then names none.
void TExecucao::GravaRelatorio(TRelatorioConciliacao& relatorio) {
    try {
        relatorio.Grava(ArquivoRelatorio());
        estado_.Conciliacao->Relatorio = kNomeRelatorioConciliacao;
    } catch (const std::exception& e) {
        logger_->Warn(e.what());
    }
}

void TExecucao::FechaContexto() {
    EncerraContexto();
    // Before the exit, not racing it: the client's own threads end here.
    vnt::ShutdownFirebirdClient();
    if (const int sinal = vnt::StopSignal(); sinal != 0) {
        // A signal that came when no record loop was there to see it.
        if (!sinalRelatado_)
            logger_->Error("Execução interrompida pelo sinal " + vnt::SignalName(sinal));
        codigo_ = kSaidaFalha;
    }
}

// Every run ends here: the status file, the log's last lines, then the lock.
int TExecucao::Encerra() {
    estado_.Fim = std::chrono::system_clock::now();
    estado_.DuracaoSeg =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio_).count();
    estado_.CodigoSaida = codigo_;
    estado_.OutraInstancia = outraInstancia_;
    if (logger_)
        EncerraLog();
    else
        GravaEstadoSemLog();
    if (trava_) trava_->Close();
    return codigo_;
}

// Status file, the log's closing line, then the journal's last line.
void TExecucao::EncerraLog() {
    estado_.PrimeiroErro = primeiroErro_->Linha();
    estado_.Log = TEstadoLog{Absoluto(arquivoLog_->FileName()), arquivoLog_->WriteError()};
    try {
        GravaEstado(kArquivoEstado, estado_);
    } catch (const std::exception& e) {
        logger_->Warn(e.what());
    }
    logger_->RemoveAppender(kNomeAppender);
    logger_->RemoveAppender(kNomePrimeiroErro);
    logger_->Log("SincronizadorSoltra encerrado com código de saída " + std::to_string(codigo_) +
                     " (" + SituacaoDoCodigo(codigo_, outraInstancia_) + ") em " +
                     Duracao(estado_.DuracaoSeg),
                 NivelDoCodigo(codigo_));
    logger_->RemoveAppender(kNomeSaidaErro);
}

void TExecucao::GravaEstadoSemLog() {
    estado_.PrimeiroErro = falhaLog_;
    try {
        GravaEstado(kArquivoEstado, estado_);
    } catch (const std::exception&) {
        // The exit status is the only report left.
    }
}

}  // namespace soltra

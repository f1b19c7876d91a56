#include "sync/UVerificacao.h"

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "foundation/VntConfig.h"
#include "foundation/VntException.h"
#include "foundation/VntLogging.h"
#include "foundation/VntLoggingAppenders.h"
#include "foundation/database/VntFirebird.h"
#include "foundation/database/VntFirebirdClient.h"
#include "sync/UChavesConfiguracao.h"
#include "sync/UConfiguracaoExecucao.h"
#include "sync/UObjetosBanco.h"
#include "sync/UOpcoes.h"
#include "sync/UProcessamento.h"

namespace soltra {
namespace {

// On one line: the database client's messages come in several.
std::string Descreve(const std::exception& e) {
    return vnt::OneLogLine(vnt::ExceptionClassName(e) + ": " + e.what());
}

// Database step: the company's name, or throws; what the database lacks in Ausentes.
std::string VerificaBanco(const vnt::TIniConfig& ini, TObjetosAusentes& ausentes) {
    auto conexao = vnt::CreateConnection(*ini.DatabaseConfig());
    conexao->Open();
    ausentes = ProcuraObjetosAusentes(*conexao);
    ExigeObjetosNecessarios(ausentes);
    const auto empresa =
        conexao->Run("SELECT RazaoSocial FROM TGerEmpresa WHERE Codigo = 1", {}, true);
    if (empresa.Rows.empty()) throw vnt::VntException("Empresa 1 não localizada !!!");
    return "aberto; empresa 1: " + empresa.Rows[0][0].AsString() +
           "; os objetos que o programa usa estão presentes";
}

// The recommended indexes the database lacks, one line each with what a run pays without it.
void ListaIndicesAusentes(const std::vector<TIndiceRecomendado>& indices, std::ostream& saida) {
    if (indices.empty()) {
        saida << "Índices recomendados: todos presentes\n";
        return;
    }
    saida << "Índices recomendados: " << indices.size()
          << (indices.size() == 1 ? " ausente" : " ausentes")
          << " (a execução funciona, mais devagar; share/sincronizador-soltra/scripts/"
             "create-db.sh --program-objects BANCO os cria):\n";
    for (const auto& indice : indices)
        saida << "  " << indice.Descricao() << ": " << indice.Custo << "\n";
}

// The job's "Causa: ..." lines (the HTTP library's words on a request without an answer,
// such as the certificate problem), which its exception leaves out.
class TCausas : public vnt::TLogAppender {
public:
    TCausas() : TLogAppender("TCausas") { Threshold = vnt::TLogLevel::ERROR; }
    void Append(const vnt::TLogEvent& event) override {
        if (event.Message.rfind("Causa: ", 0) == 0) linhas_ += "; " + event.Message;
    }
    const std::string& Linhas() const { return linhas_; }

private:
    std::string linhas_;
};

constexpr const char* kNomeCausas = "CausasVerificacao";

// Platform step: the first page of companies, read as the run reads it (proxy, authorities,
// credentials), asked once. Rota: how it was asked, once the settings are read.
std::string VerificaPlataforma(const vnt::TIniConfig& ini, std::string& rota) {
    TConfiguracaoPlataforma config = TConfiguracaoPlataforma::LeDoIni(ini);
    config.TentativasRequisicao = 1;
    rota = DescreveRota(config);
    TProcessamento processamento(config);
    const std::string corpo = processamento.BuscaApi("/companies?page_number=0");
    const auto documento = nlohmann::json::parse(corpo, nullptr, false);
    if (documento.is_discarded() || !documento.is_object())
        throw vnt::VntException("a resposta de /companies?page_number=0 não é um objeto JSON");
    const auto paginas = documento.find("total_pages");
    return "/companies?page_number=0 respondeu" +
           (paginas != documento.end() && paginas->is_number_integer()
                ? " (total_pages " + std::to_string(paginas->get<long long>()) + ")"
                : std::string());
}

// What a run refuses before it reaches the database: its own settings and the folders it
// writes, one line each; then what it would warn about in its log. Returns the problems.
int VerificaExecucao(const vnt::TIniConfig& ini, std::ostream& saida) {
    int problemas = 0;
    TConfiguracaoExecucao execucao = TConfiguracaoExecucao::Padrao();
    try {
        execucao = TConfiguracaoExecucao::LeDoIni(ini.File());
    } catch (const std::exception& e) {
        saida << "Configuração: ERRO: " << vnt::OneLogLine(e.what()) << "\n";
        ++problemas;
    }
    for (const std::string& problema : ProblemasPastas(execucao)) {
        saida << "Pastas: ERRO: " << problema << "\n";
        ++problemas;
    }
    // Warnings only: the run goes on without them too.
    for (const std::string& aviso : AvisosChavesDesconhecidas(ini.File()))
        saida << "Configuração: AVISO: " << aviso << "\n";
    return problemas;
}

}  // namespace

int VerificaInstalacao(const std::string& arquivoConfiguracao, std::ostream& saida) {
    int problemas = 0;
    saida << "SincronizadorSoltra " << VersaoPrograma() << ": verificação da instalação\n";
    std::error_code ec;
    const std::string caminho =
        std::filesystem::absolute(arquivoConfiguracao, ec).lexically_normal().string();
    const vnt::TIniConfig ini(arquivoConfiguracao);
    if (!ini.ReadError().empty()) {
        saida << "Configuração: " << caminho << ": ERRO: não pôde ser lido: " << ini.ReadError()
              << "\n";
        saida << "Verificação encerrada: 1 problema.\n";
        return kSaidaFalha;
    }
    saida << "Configuração: " << caminho << ": lida\n";
    const std::string senha = ini.ReadString("Dados", "Password", "");
    if (const std::string aviso = AvisoLeitura(caminho, senha); !aviso.empty())
        saida << "Aviso: " << aviso << "\n";
    problemas += VerificaExecucao(ini, saida);

    saida << "Banco de dados: " << ini.DatabaseConfig()->Database() << ": ";
    TObjetosAusentes ausentes;
    try {
        saida << VerificaBanco(ini, ausentes) << "\n";
        ListaIndicesAusentes(ausentes.Indices, saida);
    } catch (const std::exception& e) {
        saida << "ERRO: " << Descreve(e) << "\n";
        ++problemas;
    }
    // The client's own threads end before the process does.
    vnt::ShutdownFirebirdClient();

    saida << "Plataforma: " << ini.ReadString("Soltra", "ApiBase", "") << ": ";
    vnt::TLogger& logger = vnt::TLogManager::GetLogger("ProcessamentoSoltra");
    auto captura = std::make_unique<TCausas>();
    captura->Name = kNomeCausas;
    const TCausas& causas = *captura;
    logger.AddAppender(std::move(captura));
    std::string rota;
    try {
        saida << VerificaPlataforma(ini, rota) << ", " << rota << "\n";
    } catch (const std::exception& e) {
        saida << "ERRO: " << Descreve(e) << vnt::OneLogLine(causas.Linhas())
              << (rota.empty() ? "" : "; " + rota) << "\n";
        ++problemas;
    }
    logger.RemoveAppender(kNomeCausas);

    if (problemas == 0) {
        saida << "Verificação concluída: tudo certo.\n";
        return kSaidaSucesso;
    }
    saida << "Verificação encerrada: " << problemas << (problemas == 1 ? " problema" : " problemas")
          << ".\n";
    return kSaidaFalha;
}

}  // namespace soltra

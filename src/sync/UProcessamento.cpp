#include "sync/UProcessamento.h"

#include "foundation/VntConfig.h"
#include "foundation/VntException.h"
#include "foundation/VntStrUtils.h"

namespace soltra {
namespace {

vnt::TLogger& LoggerDoProcesso() {
    return vnt::ProcessLogger ? *vnt::ProcessLogger
                              : vnt::TLogManager::GetLogger("ProcessamentoSoltra");
}

std::string Ou(std::string valor, const char* padrao) {
    return valor.empty() ? std::string(padrao) : valor;
}

}  // namespace

TConfiguracaoPlataforma TConfiguracaoPlataforma::LeDoIni(const vnt::TIniConfig& ini) {
    TConfiguracaoPlataforma c;
    c.ApiBase = ini.ReadString("Soltra", "ApiBase", "");
    c.ApiKey = Ou(ini.ReadString("Soltra", "ApiKey", ""), kApiKeyPadrao);
    c.ApiSecret = Ou(ini.ReadString("Soltra", "ApiSecret", ""), kApiSecretPadrao);
    return c;
}

TProcessamento::TProcessamento(TConfiguracaoPlataforma config)
    : logger_(LoggerDoProcesso()), config_(std::move(config)) {}

TProcessamento::~TProcessamento() = default;

void TProcessamento::Executa() {
    try {
        ProcessaCadastros();
        logger_.Info("Processamento de rateio concluido");
        logger_.Info("Iniciando gravação de contas a receber");
        GravaContasReceber();
        logger_.Info("Gravação de contas a receber concluída");
    } catch (const std::exception& e) {
        logger_.Error(std::string("Erro durante a execução do processo: ") + e.what());
        throw;
    }
}

std::string TProcessamento::BuscaApi(const std::string& path) {
    logger_.Info("Buscando métricas: " + path);
    if (config_.ApiBase.empty())
        throw vnt::VntException(
            "Endereço da plataforma não configurado: informe a chave \"ApiBase\" da seção "
            "\"Soltra\" do norta.ini");
    // One client for the job: the connection is reused between pages.
    if (!http_) http_ = std::make_unique<vnt::THttpClient>(config_.Tempos);
    const vnt::THttpResposta r = http_->Get(config_.ApiBase + path,
                                            {{"Accept", "application/json"},
                                             {"API_KEY", config_.ApiKey},
                                             {"x-api-key", config_.ApiKey},
                                             {"API_SECRET", config_.ApiSecret}});
    if (!r.Respondeu) {
        logger_.Error("Falha de conexão ao buscar " + path);
        throw vnt::VntException("Falha de conexão ao buscar " + path +
                                " (sem resposta do servidor)");
    }
    if (r.Status != 200) {
        const std::string status = std::to_string(r.Status);
        logger_.Error("Erro HTTP " + status + " ao buscar " + path);
        throw vnt::VntException("Erro ao buscar " + path + " (HTTP " + status + ")");
    }
    logger_.Info("Sucesso ao buscar: " + path);
    return r.Corpo;
}

std::unique_ptr<vnt::TJsonDocument> TProcessamento::LeDocumento(const std::string& corpo,
                                                                 const std::string& path) {
    const std::string texto = vnt::LimitToWin1252(corpo);
    if (texto.empty() && !corpo.empty())
        throw vnt::EJsonError("Resposta de " + path + " não está em UTF-8 válido");
    auto doc = vnt::ParseJson(texto);
    if (!doc) throw vnt::EJsonError("Resposta de " + path + " não é um documento JSON válido");
    return doc;
}

void TProcessamento::PercorrePaginas(const std::string& recurso, const std::string& textoPagina,
                                     const TTratadorRegistro& tratador) {
    for (int pagina = 0;; ++pagina) {
        logger_.Info("Buscando página " + std::to_string(pagina) + textoPagina);
        const std::string path = recurso + std::to_string(pagina);
        // One page in memory at a time: the document goes when the iteration ends.
        const auto doc = LeDocumento(BuscaApi(path), path);
        const vnt::TJsonObject raiz = doc->Raiz();
        const int totalPaginas = raiz.AsInteger("total_pages");
        const vnt::TJsonArray registros = raiz.AsArray("registers");
        if (pagina == 0)
            logger_.Info("Total de páginas: " + std::to_string(totalPaginas) +
                         ", Registros: " + std::to_string(registros.Count()));
        for (std::size_t i = 0; i < registros.Count(); ++i) tratador(registros.Objeto(i));
        if (totalPaginas < pagina + 1) break;
    }
}

void TProcessamento::ProcessaCadastros() {
    try {
        logger_.Info("Iniciando gravação/atualização de clientes e geradorsas");
        PercorrePaginas("/companies?page_number=", " de registros (clientes e geradoras)",
                        [this](const vnt::TJsonObject& registro) {
                            switch (registro.AsInteger("company_type")) {
                                case 1: ++clientesRecebidos_; break;
                                case 2: ++geradorasRecebidas_; break;
                                default: logger_.Info("Tipo de registro não identificado");
                            }
                        });
    } catch (const std::exception& e) {
        logger_.Error(std::string("Soltra.ProcessaCadastros: ") + e.what());
        throw;
    }
}

void TProcessamento::GravaContasReceber() {
    try {
        PercorrePaginas("/invoice_bill?page_number=", " de contas a receber",
                        [this](const vnt::TJsonObject& conta) {
                            const std::string id = conta.AsText("id");
                            if (conta.AsInteger("cancelled") != -1 ||
                                conta.AsText("invoice_emission_date").empty()) {
                                logger_.Info("Conta ignorada (cancelada ou sem data): " + id);
                                return;
                            }
                            const int status = conta.AsInteger("invoice_generation_status");
                            if (status < -1 || status > 1) return;
                            logger_.Info("Processando conta: " + id);
                            ++contasRecebidas_;
                        });
    } catch (const std::exception& e) {
        logger_.Error(std::string("Erro em GravaContasReceber: ") + e.what());
        throw;
    }
}

}  // namespace soltra

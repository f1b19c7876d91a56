#include "sync/UProcessamento.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "backoffice/clients/UCliente.h"
#include "backoffice/core/UCidade.h"
#include "backoffice/costcentre/UCentroCusto.h"
#include "foundation/VntConfig.h"
#include "foundation/VntException.h"
#include "foundation/VntStopSignals.h"
#include "foundation/VntStrUtils.h"
#include "foundation/VntUtils.h"
#include "foundation/database/VntConnectionPool.h"
#include "foundation/database/VntFirebird.h"
#include "sync/ULeituraPlataforma.h"

namespace soltra {
namespace {

vnt::TLogger& LoggerDoProcesso() {
    return vnt::ProcessLogger ? *vnt::ProcessLogger
                              : vnt::TLogManager::GetLogger("ProcessamentoSoltra");
}

constexpr const char* kSecao = "Soltra";

// Pages asked ahead of the one being written, at most.
constexpr int kPaginasAdiante = 4;

std::string Ou(std::string valor, const char* padrao) {
    return valor.empty() ? std::string(padrao) : valor;
}

std::string Chave(const char* chave) {
    return std::string("chave \"") + chave + "\" da seção \"" + kSecao + "\" do norta.ini";
}

// The setting an answer's status points at, with what to do; empty when none does.
std::string CorrecaoStatus(long status) {
    if (status == 404)
        return "caminho inexistente na plataforma; confira a " + Chave("ApiBase") +
               " (deve terminar em /invoice)";
    if (status == 401 || status == 403)
        return "credenciais recusadas pela plataforma; confira as chaves \"ApiKey\" e "
               "\"ApiSecret\" da seção \"" + std::string(kSecao) + "\" do norta.ini";
    return "";
}

// A whole number from Minimo to Maximo; absent or empty gives Padrao.
long LeInteiro(const vnt::TIniConfig& ini, const char* chave, long padrao, long minimo,
               long maximo) {
    const std::string texto = vnt::Trim(ini.ReadString(kSecao, chave, ""));
    if (texto.empty()) return padrao;
    long valor = 0;
    std::size_t fim = 0;
    try {
        valor = std::stol(texto, &fim);
    } catch (const std::exception&) {
        fim = 0;
    }
    if (fim != texto.size() || valor < minimo || valor > maximo)
        throw vnt::VntException("Valor inválido na " + Chave(chave) + ": '" + texto +
                                "' (informe um número inteiro de " + std::to_string(minimo) +
                                " a " + std::to_string(maximo) + ")");
    return valor;
}

// Counts of one page's records.
struct TContagemPagina {
    int Processados = 0;
    int Recusados = 0;
};

// The connection a page's transaction runs on: the main thread's, when the job has a database.
vnt::TVntConnection* ConexaoDaPagina() {
    if (!vnt::ConnectionPool) return nullptr;
    vnt::TVntConnection& conexao = vnt::ConnectionPool->MainConnection();
    return conexao.Connected() ? &conexao : nullptr;
}

// Runs one page's records in one durable transaction, each save inside it a savepoint of its
// own (a failed save undoes only itself); lock rows are released after its end. The page's
// lines are held until it has committed, then written with one line for the page; when the
// work raised, what it completed is committed first and the error goes on. A commit that fails
// leaves nothing of the page: its INFO lines are dropped (they would claim rows that are not
// there), its WARN and ERROR lines kept, the counts put back, and the run ends.
void GravaPaginaNumaTransacao(vnt::TLogger& logger, TResumoExecucao& resumo,
                              const std::string& nomePagina,
                              const std::function<void(TContagemPagina&)>& trabalho) {
    const TResumoExecucao antes = resumo;
    TContagemPagina contagem;
    vnt::TLogHold linhas(logger);
    std::exception_ptr erro;
    const auto executa = [&] {
        try {
            trabalho(contagem);
        } catch (...) {
            erro = std::current_exception();
        }
    };
    // Right after the commit, before the lock rows go: what the lines say is stored by then.
    const auto confirmada = [&] {
        linhas.Release();
        logger.Info("Página" + nomePagina + " gravada: " + std::to_string(contagem.Processados) +
                    " registros processados, " + std::to_string(contagem.Recusados) +
                    " recusados");
    };
    try {
        if (vnt::TVntConnection* conexao = ConexaoDaPagina()) {
            vnt::TTransactionScope transacao(*conexao, vnt::TScopeKind::Batch);
            conexao->DeferToBatchEnd([&](bool commit) {
                if (commit) confirmada();
            });
            executa();
        } else {
            executa();
            confirmada();
        }
    } catch (const std::exception& e) {
        resumo = antes;
        linhas.Drop(vnt::TLogLevel::WARN);
        logger.Error("Página" + nomePagina + " desfeita, nada dela foi gravado: " + e.what());
        if (erro) std::rethrow_exception(erro);
        throw;
    }
    if (erro) std::rethrow_exception(erro);
}

}  // namespace

TConfiguracaoPlataforma TConfiguracaoPlataforma::LeDoIni(const vnt::TIniConfig& ini) {
    TConfiguracaoPlataforma c;
    c.ApiBase = ini.ReadString(kSecao, "ApiBase", "");
    // The key and the secret travel in every request: never in clear over a network.
    if (!c.ApiBase.empty()) {
        if (const std::string motivo = vnt::MotivoUrlInsegura(c.ApiBase); !motivo.empty())
            throw vnt::VntException("Endereço da plataforma recusado na " + Chave("ApiBase") +
                                    ": " + c.ApiBase + " (" + motivo + ")");
    }
    c.ApiKey = Ou(ini.ReadString(kSecao, "ApiKey", ""), kApiKeyPadrao);
    c.ApiSecret = Ou(ini.ReadString(kSecao, "ApiSecret", ""), kApiSecretPadrao);
    c.Limites.ConexaoMs = LeInteiro(ini, "TempoConexaoSeg", 20, 1, 600) * 1000;
    c.Limites.TotalMs = LeInteiro(ini, "TempoRequisicaoSeg", 180, 1, 86400) * 1000;
    c.Limites.SemDadosSeg = LeInteiro(ini, "TempoSemDadosSeg", 30, 1, 3600);
    c.Limites.MaxCorpoBytes =
        static_cast<std::size_t>(LeInteiro(ini, "TamanhoRespostaMB", 256, 1, 4096)) << 20;
    c.MaxFalhasRateio = static_cast<int>(LeInteiro(ini, "MaxFalhasRateio", 3, 1, 1000000));
    c.MaxPaginas = static_cast<int>(LeInteiro(ini, "MaxPaginas", 10000, 1, 1000000));
    c.TempoExecucaoMin = static_cast<int>(LeInteiro(ini, "TempoExecucaoMin", 0, 0, 10080));
    c.TentativasRequisicao = static_cast<int>(LeInteiro(ini, "TentativasRequisicao", 3, 1, 10));
    c.EsperaMaximaSeg = static_cast<int>(LeInteiro(ini, "EsperaMaximaSeg", 60, 0, 3600));
    c.RequisicoesSimultaneas = static_cast<int>(LeInteiro(ini, "RequisicoesSimultaneas", 8, 1, 32));
    // Present but empty means direct; absent leaves it to the environment.
    if (const std::string proxy = ini.ReadString(kSecao, "Proxy", "\x01"); proxy != "\x01")
        c.Rede.Proxy = vnt::Trim(proxy);
    c.Rede.ArquivoCA = vnt::Trim(ini.ReadString(kSecao, "ArquivoCA", ""));
    if (!c.Rede.ArquivoCA.empty()) {
        if (::access(c.Rede.ArquivoCA.c_str(), R_OK) != 0)
            throw vnt::VntException("Valor inválido na " + Chave("ArquivoCA") + ": '" +
                                    c.Rede.ArquivoCA + "' (" + std::strerror(errno) + ")");
        // Refused here, before any request: libcurl would only say it found no authority.
        if (const std::string motivo = vnt::MotivoSemCertificado(c.Rede.ArquivoCA);
            !motivo.empty())
            throw vnt::VntException("Valor inválido na " + Chave("ArquivoCA") + ": '" +
                                    c.Rede.ArquivoCA + "' (" + motivo + ")");
    }
    return c;
}

TProcessamento::TProcessamento(TConfiguracaoPlataforma config,
                               std::chrono::steady_clock::time_point inicio)
    : logger_(LoggerDoProcesso()), config_(std::move(config)) {
    if (config_.TempoExecucaoMin > 0)
        prazo_ = inicio + std::chrono::minutes(config_.TempoExecucaoMin);
}

bool TProcessamento::DeveParar() const {
    return vnt::StopSignal() != 0 || (prazo_ && std::chrono::steady_clock::now() >= *prazo_);
}

void TProcessamento::VerificaContinuidade() const {
    if (const int sinal = vnt::StopSignal())
        throw EExecucaoInterrompida("Execução interrompida pelo sinal " + vnt::SignalName(sinal));
    if (prazo_ && std::chrono::steady_clock::now() >= *prazo_)
        throw ETempoEsgotado(
            "Tempo máximo de execução esgotado: " + std::to_string(config_.TempoExecucaoMin) +
            " min (" + Chave("TempoExecucaoMin") + ")");
}

TProcessamento::~TProcessamento() = default;

void TProcessamento::Executa() {
    resumo_ = {};
    try {
        ProcessaCadastros();
        MontaCacheRateio();
        logger_.Info("Processamento de rateio concluido");
        logger_.Info("Iniciando gravação de contas a receber");
        GravaContasReceber();
        logger_.Info("Gravação de contas a receber concluída");
    } catch (const std::exception& e) {
        // What the run reached before the error, read before the error lines that end it.
        EscreveResumo();
        logger_.Error(std::string("Erro durante a execução do processo: ") + e.what());
        throw;
    }
    EscreveResumo();
}

void TProcessamento::EscreveResumo() {
    for (const std::string& linha : resumo_.Linhas()) logger_.Info(linha);
}

void TProcessamento::AnunciaBusca(const std::string& path) {
    VerificaContinuidade();
    logger_.Info("Buscando métricas: " + path);
    if (config_.ApiBase.empty())
        throw vnt::VntException(
            "Endereço da plataforma não configurado: informe a chave \"ApiBase\" da seção "
            "\"Soltra\" do norta.ini");
}

std::string TProcessamento::BuscaApi(const std::string& path) {
    AnunciaBusca(path);
    // One client for the job: the connection is reused between requests.
    if (!http_) http_ = std::make_unique<vnt::THttpClient>(config_.Limites, config_.Rede);
    return Resultado(
        path, Busca(*http_, path, {}, [this](const std::string& aviso) { logger_.Warn(aviso); }));
}

std::string TProcessamento::BuscaAntecipada(const std::string& path, TBuscasAntecipadas& buscas) {
    AnunciaBusca(path);
    return Resultado(path,
                     buscas.Proxima([this](const std::string& aviso) { logger_.Warn(aviso); }));
}

vnt::THttpResposta TProcessamento::Busca(
    vnt::THttpClient& http, const std::string& path, const std::function<bool()>& cancelar,
    const std::function<void(const std::string&)>& aviso) const {
    vnt::THttpResposta r;
    if (config_.ApiBase.empty()) return r;
    const auto parar = [&] { return DeveParar() || (cancelar && cancelar()); };
    for (int tentativa = 1;; ++tentativa) {
        r = http.Get(config_.ApiBase + path,
                     {{"Accept", "application/json"},
                      {"API_KEY", config_.ApiKey},
                      {"x-api-key", config_.ApiKey},
                      {"API_SECRET", config_.ApiSecret}},
                     parar);
        if ((!r.Respondeu && parar()) || tentativa >= config_.TentativasRequisicao ||
            !vnt::FalhaTransitoria(r))
            break;
        // A platform that is restarting or shedding load usually answers a moment later;
        // only the last failure is the request's.
        long espera = 1;
        for (int i = 1; i < tentativa && espera < config_.EsperaMaximaSeg; ++i) espera *= 4;
        if (r.RetryAfterSeg > 0) espera = r.RetryAfterSeg;
        espera = std::min<long>(espera, config_.EsperaMaximaSeg);
        if (aviso)
            aviso("Tentativa " + std::to_string(tentativa) + " de " +
                  std::to_string(config_.TentativasRequisicao) + " falhou para " + path + ": " +
                  (r.Respondeu ? "HTTP " + std::to_string(r.Status) : r.Erro) +
                  "; nova tentativa em " + std::to_string(espera) + " s");
        // In short steps: a stop or the run's deadline must not wait for the whole pause.
        const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(espera);
        while (!parar() && std::chrono::steady_clock::now() < fim)
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                fim - std::chrono::steady_clock::now(), std::chrono::milliseconds(100)));
        if (parar()) {
            // Stopped while waiting to try again: no answer of this request stands.
            r = vnt::THttpResposta{};
            r.Cancelada = true;
            r.Erro = "cancelada";
            break;
        }
    }
    return r;
}

std::string TProcessamento::CorrecaoCertificado() const {
    const std::string& ca = config_.Rede.ArquivoCA;
    return "o certificado do servidor não é de uma autoridade confiável; " +
           (ca.empty() ? "a " + Chave("ArquivoCA") +
                             " não foi informada: informe nela a autoridade da plataforma "
                             "(ou do proxy que inspeciona TLS)"
                       : "a " + Chave("ArquivoCA") + " ('" + ca +
                             "') não contém a autoridade que o emitiu");
}

std::string TProcessamento::CorrecaoProxy(const vnt::THttpResposta& r) const {
    const std::string variavel = vnt::RotaProxy(config_.ApiBase, config_.Rede).Variavel;
    const std::string proxy = "o proxy " + vnt::EnderecoSemCredenciais(r.Proxy);
    const std::string inicio =
        r.ProxySemResposta
            ? proxy + " não respondeu; "
            : proxy + " recusou a conexão com a plataforma (CONNECT respondeu " +
                  std::to_string(r.CodigoConnect) +
                  (r.CodigoConnect == 407
                       ? ": ele pede usuário e senha, que vão no endereço, "
                         "http://usuario:senha@servidor:porta"
                       : std::string()) +
                  "); ";
    if (variavel.empty())
        return inicio + "confira a " + Chave("Proxy") + " (vazia: conexão direta)";
    return inicio + "ele vem da variável de ambiente " + variavel +
           ": confira-a, ou informe a " + Chave("Proxy") +
           ", que vale sobre ela (vazia: conexão direta)";
}

std::string DescreveRota(const TConfiguracaoPlataforma& config) {
    const vnt::TRotaProxy rota = vnt::RotaProxy(config.ApiBase, config.Rede);
    if (rota.Proxy.empty())
        return rota.Variavel.empty()
                   ? std::string(config.Rede.Proxy ? "conexão direta (" + Chave("Proxy") + " vazia)"
                                                   : "conexão direta")
                   : "conexão direta (o endereço está na variável de ambiente " + rota.Variavel +
                         ")";
    return "pelo proxy " + vnt::EnderecoSemCredenciais(rota.Proxy) + " (" +
           (rota.Variavel.empty() ? Chave("Proxy") : "variável de ambiente " + rota.Variavel) +
           ")";
}

std::string TProcessamento::Resultado(const std::string& path, const vnt::THttpResposta& r) {
    if (!r.Respondeu) {
        // A transfer cut short for a stop is not the platform's failure.
        VerificaContinuidade();
        if (r.CorpoExcedido) {
            const std::size_t limite = config_.Limites.MaxCorpoBytes;
            const std::string tamanho = limite % (std::size_t(1) << 20) == 0
                                            ? std::to_string(limite >> 20) + " MB"
                                            : std::to_string(limite) + " bytes";
            const std::string msg = "Resposta de " + path + " maior que o limite de " + tamanho +
                                    " (" + Chave("TamanhoRespostaMB") + ")";
            logger_.Error(msg);
            throw EFalhaPlataforma(msg, "resposta acima do limite");
        }
        // A refused certificate came from a server that did answer: what failed was trusting it.
        const auto certificado = vnt::CertificadoRecusado(r);
        // The proxy's own failure is the cause: silent, or refusing the tunnel.
        const bool doProxy = r.ProxySemResposta || (!r.Proxy.empty() && r.CodigoConnect >= 300);
        const bool explicado = certificado != vnt::TCertificadoRecusado::Nao || doProxy;
        const std::string motivo =
            doProxy ? CorrecaoProxy(r)
            : certificado == vnt::TCertificadoRecusado::SemAutoridade ? CorrecaoCertificado()
            : certificado == vnt::TCertificadoRecusado::Outro
                ? "certificado do servidor recusado"
                : "sem resposta do servidor";
        logger_.Error("Falha de conexão ao buscar " + path +
                      (explicado ? ": " + motivo : std::string()));
        logger_.Error("Causa: " + r.Erro + (r.Detalhe.empty() ? "" : ": " + r.Detalhe));
        throw EFalhaPlataforma("Falha de conexão ao buscar " + path + " (" + motivo + ")",
                               "sem resposta: " + r.Erro);
    }
    if (r.Status != 200) {
        const std::string status = std::to_string(r.Status);
        const std::string correcao = CorrecaoStatus(r.Status);
        const std::string sufixo = correcao.empty() ? "" : ": " + correcao;
        logger_.Error("Erro HTTP " + status + " ao buscar " + path + sufixo);
        throw EFalhaPlataforma("Erro ao buscar " + path + " (HTTP " + status + ")" + sufixo,
                               "HTTP " + status);
    }
    logger_.Info("Sucesso ao buscar: " + path);
    return r.Corpo;
}

std::unique_ptr<TBuscasAntecipadas> TProcessamento::NovasBuscas(std::size_t simultaneas) const {
    return std::make_unique<TBuscasAntecipadas>(
        simultaneas, config_.Limites, config_.Rede,
        [this](vnt::THttpClient& http, const std::string& path,
               const std::function<bool()>& cancelar, const TBuscasAntecipadas::TAviso& aviso) {
            return Busca(http, path, cancelar, aviso);
        });
}

std::unique_ptr<vnt::TJsonDocument> TProcessamento::LeDocumento(const std::string& corpo,
                                                                const std::string& path) {
    if (!vnt::IsValidUtf8(corpo))
        throw vnt::EJsonError("Resposta de " + path + " não está em UTF-8 válido");
    // Texts are limited to Windows-1252 as they are read (TJsonObject::AsText): a check that
    // needs them as sent can still see them.
    auto doc = vnt::ParseJson(corpo);
    if (!doc) throw vnt::EJsonError("Resposta de " + path + " não é um documento JSON válido");
    return doc;
}

vnt::TJsonArray TProcessamento::Registros(const vnt::TJsonObject& raiz, const std::string& path) {
    // Without "registers" (absent or null) a page holds no record, and the loop still goes
    // on by "total_pages": the platform may answer the page past the last one this way.
    if (raiz.Absent("registers")) {
        logger_.Warn("Resposta de " + path + " sem \"registers\": nenhum registro nesta página");
        return {};
    }
    // Anything but a list would drop the page's records without a word.
    try {
        return raiz.AsArray("registers");
    } catch (const vnt::EJsonError& e) {
        throw vnt::EJsonError("Resposta de " + path + ": " + e.what());
    }
}

void TProcessamento::PercorrePaginas(
    const std::string& recurso, const std::string& textoPagina, const TTratadorRegistro& tratador,
    const TTratadorRecusa& recusa,
    const std::function<void(const vnt::TJsonArray&)>& antesDaPagina) {
    // A few pages are asked ahead while this one is written (a rerun writes a page of known
    // bills faster than the platform answers); records are still handled in the platform's
    // order, on this thread.
    const auto buscas = NovasBuscas(
        static_cast<std::size_t>(std::min(config_.RequisicoesSimultaneas, kPaginasAdiante)));
    buscas->Inicia(recurso + "0");
    int iniciadas = 1;  // pages asked so far: 0..iniciadas-1
    for (int pagina = 0;; ++pagina) {
        VerificaContinuidade();
        logger_.Info("Buscando página " + std::to_string(pagina) + textoPagina);
        const std::string path = recurso + std::to_string(pagina);
        // The document goes when the iteration ends: this page and the answers of the few
        // asked ahead are all that is in memory.
        const auto doc = LeDocumento(BuscaAntecipada(path, *buscas), path);
        const vnt::TJsonObject raiz = doc->Raiz();
        const int totalPaginas = raiz.AsInteger("total_pages");
        // The last page asked is total_pages itself: an absurd count would ask for ever.
        if (totalPaginas > config_.MaxPaginas)
            throw vnt::VntException(
                "A plataforma informou total_pages=" + std::to_string(totalPaginas) + " em " +
                path + ", acima do máximo de " + std::to_string(config_.MaxPaginas) + " (" +
                Chave("MaxPaginas") + ")");
        const vnt::TJsonArray registros = Registros(raiz, path);
        if (pagina == 0)
            logger_.Info("Total de páginas: " + std::to_string(totalPaginas) +
                         ", Registros: " + std::to_string(registros.Count()));
        for (; iniciadas <= totalPaginas &&
               iniciadas <= pagina + static_cast<int>(buscas->Simultaneas());
             ++iniciadas)
            buscas->Inicia(recurso + std::to_string(iniciadas));
        GravaPaginaNumaTransacao(
            logger_, resumo_, " " + std::to_string(pagina) + textoPagina,
            [&](TContagemPagina& contagem) {
                if (antesDaPagina) antesDaPagina(registros);
                // A stop waits for the record in hand, never cuts one in half.
                for (std::size_t i = 0; i < registros.Count(); ++i) {
                    VerificaContinuidade();
                    // One record that cannot be read or stored is refused alone: the platform
                    // sends it again on every run, and would otherwise stop every later record
                    // for good. Only what concerns the run (connection, database, page, stop)
                    // ends it.
                    std::optional<vnt::TJsonObject> registro;
                    try {
                        registro = registros.Objeto(i);
                        tratador(*registro);
                        ++contagem.Processados;
                    } catch (const std::exception& e) {
                        if (!ErroDoRegistro(e)) throw;
                        recusa(registro ? &*registro : nullptr, pagina, i, e.what());
                        ++contagem.Recusados;
                    }
                }
            });
        if (totalPaginas < pagina + 1) break;
    }
}

}  // namespace soltra

#include "sync/UProcessamento.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "backoffice/clients/UCliente.h"
#include "backoffice/clients/UPessoa.h"
#include "backoffice/core/UCidade.h"
#include "backoffice/core/UEndereco.h"
#include "backoffice/core/UParametros.h"
#include "backoffice/costcentre/UCentroCusto.h"
#include "backoffice/costcentre/ULancamentoCentroCusto.h"
#include "backoffice/finance/UBaixaDeContaReceber.h"
#include "backoffice/finance/UContaReceber.h"
#include "backoffice/finance/UTransacaoFinanceira.h"
#include "backoffice/fiscal/UDocumentos.h"
#include "foundation/VntConfig.h"
#include "foundation/VntDateUtils.h"
#include "foundation/VntException.h"
#include "foundation/VntStopSignals.h"
#include "foundation/VntStrUtils.h"
#include "foundation/VntUtils.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "foundation/database/VntSqlFormat.h"

namespace soltra {
namespace {

vnt::TLogger& LoggerDoProcesso() {
    return vnt::ProcessLogger ? *vnt::ProcessLogger
                              : vnt::TLogManager::GetLogger("ProcessamentoSoltra");
}

constexpr const char* kSecao = "Soltra";

std::string Ou(std::string valor, const char* padrao) {
    return valor.empty() ? std::string(padrao) : valor;
}

std::string Chave(const char* chave) {
    return std::string("chave \"") + chave + "\" da seção \"" + kSecao + "\" do norta.ini";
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

// True when the record's uc_number is stored exactly as sent: one that is not (outside the
// code page, a double quote, longer than the column) would be taken for another unit's.
bool UcGravavel(const vnt::TJsonObject& registro) {
    const std::string uc = registro.AsText("uc_number");
    return registro.AsTextAsSent("uc_number") == uc && norta::TCliente::MatriculaGravada(uc) == uc;
}

// The platform sends date-times with a blank or a "T" between date and time.
vnt::TDateTime DataDaConta(const vnt::TJsonObject& conta, const char* campo) {
    std::string texto = conta.AsText(campo);
    std::replace(texto.begin(), texto.end(), ' ', 'T');
    return vnt::IsoParaDataHora(texto);
}

// A date-time as a statement writes it: equal texts store the same value.
std::string DataGravada(vnt::TDateTime valor) {
    return vnt::FormatDataHoraPonto(valor);
}

// Money of the platform: the number in units of 1/10000, halves to the even neighbour.
vnt::Currency DinheiroDaPlataforma(const vnt::TJsonObject& objeto, const char* campo) {
    return vnt::Currency::FromDouble(objeto.AsNumber(campo));
}

// Payments before 1 May 2025 went to the cash account; from then on to the bank account.
const vnt::TDateTime kDataVirada = vnt::EncodeDateTime(2025, 5, 1);
constexpr std::int32_t kContaAteVirada = 20;
constexpr std::int32_t kContaDesdeVirada = 3;
// "Recebimento de clientes", a credit.
constexpr std::int32_t kOperacaoRecebimento = 2;

constexpr std::int32_t kTipoDocumento = 1;
constexpr const char* kOrigemConta = "EXT";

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
    // Present but empty means direct; absent leaves it to the environment.
    if (const std::string proxy = ini.ReadString(kSecao, "Proxy", "\x01"); proxy != "\x01")
        c.Rede.Proxy = vnt::Trim(proxy);
    c.Rede.ArquivoCA = vnt::Trim(ini.ReadString(kSecao, "ArquivoCA", ""));
    if (!c.Rede.ArquivoCA.empty() && ::access(c.Rede.ArquivoCA.c_str(), R_OK) != 0)
        throw vnt::VntException("Valor inválido na " + Chave("ArquivoCA") + ": '" +
                                c.Rede.ArquivoCA + "' (" + std::strerror(errno) + ")");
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

void TProcessamento::EsperaNovaTentativa(int segundos) const {
    // In short steps: a stop signal or the run's deadline must not wait for the whole pause.
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
    for (;;) {
        VerificaContinuidade();
        const auto agora = std::chrono::steady_clock::now();
        if (agora >= fim) return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            fim - agora, std::chrono::milliseconds(100)));
    }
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

std::string TProcessamento::BuscaApi(const std::string& path) {
    tipoUltimaFalha_.clear();
    VerificaContinuidade();
    logger_.Info("Buscando métricas: " + path);
    if (config_.ApiBase.empty())
        throw vnt::VntException(
            "Endereço da plataforma não configurado: informe a chave \"ApiBase\" da seção "
            "\"Soltra\" do norta.ini");
    // One client for the job: the connection is reused between pages.
    if (!http_) http_ = std::make_unique<vnt::THttpClient>(config_.Limites, config_.Rede);
    vnt::THttpResposta r;
    for (int tentativa = 1;; ++tentativa) {
        r = http_->Get(config_.ApiBase + path,
                       {{"Accept", "application/json"},
                        {"API_KEY", config_.ApiKey},
                        {"x-api-key", config_.ApiKey},
                        {"API_SECRET", config_.ApiSecret}},
                       [this] { return DeveParar(); });
        if (!r.Respondeu) VerificaContinuidade();
        if (tentativa >= config_.TentativasRequisicao || !vnt::FalhaTransitoria(r)) break;
        // A platform that is restarting or shedding load usually answers a moment later;
        // only the last failure is the request's.
        long espera = 1;
        for (int i = 1; i < tentativa && espera < config_.EsperaMaximaSeg; ++i) espera *= 4;
        if (r.RetryAfterSeg > 0) espera = r.RetryAfterSeg;
        espera = std::min<long>(espera, config_.EsperaMaximaSeg);
        logger_.Warn("Tentativa " + std::to_string(tentativa) + " de " +
                     std::to_string(config_.TentativasRequisicao) + " falhou para " + path + ": " +
                     (r.Respondeu ? "HTTP " + std::to_string(r.Status) : r.Erro) +
                     "; nova tentativa em " + std::to_string(espera) + " s");
        EsperaNovaTentativa(static_cast<int>(espera));
    }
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
            tipoUltimaFalha_ = "resposta acima do limite";
            logger_.Error(msg);
            throw vnt::VntException(msg);
        }
        tipoUltimaFalha_ = "sem resposta: " + r.Erro;
        logger_.Error("Falha de conexão ao buscar " + path);
        logger_.Error("Causa: " + r.Erro + (r.Detalhe.empty() ? "" : ": " + r.Detalhe));
        throw vnt::VntException("Falha de conexão ao buscar " + path +
                                " (sem resposta do servidor)");
    }
    if (r.Status != 200) {
        const std::string status = std::to_string(r.Status);
        tipoUltimaFalha_ = "HTTP " + status;
        logger_.Error("Erro HTTP " + status + " ao buscar " + path);
        throw vnt::VntException("Erro ao buscar " + path + " (HTTP " + status + ")");
    }
    logger_.Info("Sucesso ao buscar: " + path);
    return r.Corpo;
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

void TProcessamento::PercorrePaginas(const std::string& recurso, const std::string& textoPagina,
                                     const TTratadorRegistro& tratador) {
    for (int pagina = 0;; ++pagina) {
        VerificaContinuidade();
        logger_.Info("Buscando página " + std::to_string(pagina) + textoPagina);
        const std::string path = recurso + std::to_string(pagina);
        // One page in memory at a time: the document goes when the iteration ends.
        const auto doc = LeDocumento(BuscaApi(path), path);
        const vnt::TJsonObject raiz = doc->Raiz();
        const int totalPaginas = raiz.AsInteger("total_pages");
        // The last page asked is total_pages itself: an absurd count would ask for ever.
        if (totalPaginas > config_.MaxPaginas)
            throw vnt::VntException(
                "A plataforma informou total_pages=" + std::to_string(totalPaginas) + " em " +
                path + ", acima do máximo de " + std::to_string(config_.MaxPaginas) + " (" +
                Chave("MaxPaginas") + ")");
        const vnt::TJsonArray registros = raiz.AsArray("registers");
        if (pagina == 0)
            logger_.Info("Total de páginas: " + std::to_string(totalPaginas) +
                         ", Registros: " + std::to_string(registros.Count()));
        // A stop waits for the record in hand, never cuts one in half.
        for (std::size_t i = 0; i < registros.Count(); ++i) {
            VerificaContinuidade();
            tratador(registros.Objeto(i));
        }
        if (totalPaginas < pagina + 1) break;
    }
}

void TProcessamento::ProcessaCadastros() {
    try {
        logger_.Info("Iniciando gravação/atualização de clientes e geradorsas");
        PercorrePaginas("/companies?page_number=", " de registros (clientes e geradoras)",
                        [this](const vnt::TJsonObject& registro) {
                            switch (registro.AsInteger("company_type")) {
                                case 1:
                                    GravaClientes(registro);
                                    break;
                                case 2:
                                    GravaGeradoraComoCentroCusto(registro);
                                    break;
                                default:
                                    logger_.Info("Tipo de registro não identificado");
                            }
                        });
    } catch (const std::exception& e) {
        logger_.Error(std::string("Soltra.ProcessaCadastros: ") + e.what());
        throw;
    }
}

void TProcessamento::GravaClientes(const vnt::TJsonObject& registro) {
    logger_.Info("Processando registro de cliente...");
    if (registro.AsInteger("company_type") != 1) {
        logger_.Info("Ignorando registro que não é cliente: " + registro.AsText("subsidiary_name"));
        return;
    }
    ++resumo_.UnidadesLidas;
    try {
        const std::string nome = registro.AsText("subsidiary_name");
        const std::string uc = registro.AsText("uc_number");
        const std::string documento =
            vnt::EscolheDocumento(registro.AsText("invoice_cpf"), registro.AsText("invoice_cnpj"));

        // Stored without its number a unit could never be found again: every run would add
        // another client (or be refused, its document being in use).
        if (vnt::Trim(uc).empty()) {
            logger_.Info("Ignorando cliente sem uc_number: " + nome);
            ++resumo_.ClientesIgnorados;
            return;
        }

        // Units are told apart by their number as stored: one that cannot be stored exactly
        // as sent (outside the code page, a double quote, longer than the column) would be
        // taken for another unit and overwrite its client.
        const std::string ucEnviado = registro.AsTextAsSent("uc_number");
        if (!UcGravavel(registro)) {
            logger_.Error("uc_number recusado, não pode ser gravado exatamente como enviado: \"" +
                          ucEnviado + "\" (" + nome + ")");
            ++resumo_.ClientesRecusados;
            return;
        }

        std::unique_ptr<norta::TCliente> cliente;
        std::string retrato;  // what a stored client holds, to compare after the changes
        const std::int32_t id = norta::TCliente::GetIdByMatricula(uc);
        if (id > 0) {
            cliente = norta::TCliente::FindById(id);
            if (!cliente)
                throw vnt::ERecordNotFound("Cliente " + std::to_string(id) + " não encontrado!");
            logger_.Info("Cliente existente encontrado: " + nome + " uc_number=" + uc);
            retrato = cliente->Retrato();
        } else {
            if (!registro.AsBoolean("active")) {
                logger_.Info("Ignora cliente inativo:" + nome + "uc_number=" + uc);
                ++resumo_.ClientesIgnorados;
                return;
            }
            cliente = std::make_unique<norta::TCliente>();
            logger_.Info("Novo cliente: " + nome + " uc_number=" + uc);
        }

        // Punctuation does not count: a formatted CPF (14 characters) is still a natural
        // person; only a CNPJ has more than 11 letters and digits.
        cliente->Pessoa = norta::pessoaFisica;
        if (norta::SomenteLetrasEDigitos(documento).size() > 11)
            cliente->Pessoa = norta::pessoaJuridica;
        cliente->Nome = nome;
        cliente->CpfCnpj = documento;
        cliente->SetInscricaoEstadual(registro.AsText("state_inscription"));
        cliente->Matricula = uc;
        cliente->Contato().Celular = registro.AsText("client_number");
        cliente->Contato().Email = registro.AsText("invoice_email");

        norta::TEndereco& endereco = cliente->Endereco();
        endereco.SetEndereco(registro.AsText("address"));
        endereco.SetNumero(registro.AsText("number"));
        endereco.SetComplemento(registro.AsText("complement"));
        endereco.SetBairro(registro.AsText("district"));
        endereco.SetCelular(registro.AsText("contact_phone"));
        // The contact's e-mail is not stored; the main address's is, where the back office
        // looks for the invoice e-mail.
        endereco.SetEmail(registro.AsText("invoice_email"));

        if (const norta::TCidade* cidade = CidadeDaExecucao(
                registro.AsText("city_name"), registro.AsText("invoice_address_state_name"))) {
            endereco.Cidade().Assign(*cidade);
            endereco.SetIdCidade(cidade->IdCidade);
        }

        cliente->Ativo = registro.AsBoolean("active");
        // Unchanged since the last run: nothing to write.
        const bool novo = cliente->State != norta::TCliente::rsPersisted;
        if (novo || cliente->Retrato() != retrato) {
            cliente->Save();
            ++(novo ? resumo_.ClientesCriados : resumo_.ClientesAtualizados);
        } else {
            ++resumo_.ClientesSemAlteracao;
        }
        logger_.Info("Cliente gravado com sucesso: " + cliente->Nome + " uc=" + uc);

        MapaEmpresas.SetValue(uc, registro.AsText("id"));
    } catch (const std::exception& e) {
        logger_.Error(std::string("Erro em GravaClientes: ") + e.what());
        throw;
    }
}

void TProcessamento::GravaGeradoraComoCentroCusto(const vnt::TJsonObject& registro) {
    logger_.Info("Processando registro de Geradora...");
    if (registro.AsInteger("company_type") != 2) {
        logger_.Info("Ignorando registro que não é geradora: " +
                     registro.AsText("subsidiary_name"));
        return;
    }
    ++resumo_.GeradorasLidas;
    try {
        const std::int64_t idGeradora = registro.AsInteger("id");
        const std::string nome = vnt::Trim(registro.AsText("subsidiary_name"));
        logger_.Info(vnt::FormatStr("Processando geradora %s (ID=%d)", nome, idGeradora));

        auto centroCusto = norta::TCentroCusto::FindByIdExterno(idGeradora);
        if (centroCusto && centroCusto->IdCentroCusto == kCentroCustoPadrao) {
            // Taken over by an earlier run: the default goes back to being nobody's, or the
            // plant's new cost centre could not carry the link.
            centroCusto->IdExterno = 0;
            centroCusto->Save();
            centroCusto.reset();
        }
        bool porDescricao = false;
        if (!centroCusto) {
            centroCusto = norta::TCentroCusto::FindByDescricao(nome);
            // One already linked belongs to another plant: relinking it would leave that
            // plant without its cost centre. The default one takes the receivables of units
            // without a single plant and is never a plant's.
            if (centroCusto &&
                (centroCusto->IdExterno != 0 || centroCusto->IdCentroCusto == kCentroCustoPadrao))
                centroCusto.reset();
            porDescricao = centroCusto != nullptr;
        }
        if (!centroCusto) {
            logger_.Info(vnt::FormatStr(
                "Centro de Custo não encontrado no Norta. Cadastrando... Geradora=%s ID=%d", nome,
                idGeradora));
            centroCusto = std::make_unique<norta::TCentroCusto>();
        }
        const std::string retrato = centroCusto->Retrato();
        centroCusto->Descricao = nome;
        centroCusto->Abreviatura = vnt::Utf8Left(nome, 10);
        centroCusto->Tipo = 0;
        centroCusto->Ativo = true;
        centroCusto->IdExterno = idGeradora;
        // Unchanged since the last run: nothing to write.
        const bool novo = centroCusto->State != norta::TCentroCusto::rsPersisted;
        if (novo || centroCusto->Retrato() != retrato) {
            centroCusto->Save();
            ++(novo           ? resumo_.CentrosCriados
               : porDescricao ? resumo_.CentrosVinculados
                              : resumo_.CentrosAtualizados);
        } else {
            ++resumo_.CentrosSemAlteracao;
        }
        logger_.Info(vnt::FormatStr("Geradora vinculada ao Centro de Custo %s (ID_EXTERNO=%d)",
                                    nome, idGeradora));
    } catch (const std::exception& e) {
        logger_.Error(std::string("Soltra.GravaGeradoraComoCentroCusto: ") + e.what());
        throw;
    }
}

void TProcessamento::MontaCacheRateio() {
    MapaRateio.Clear();
    UnidadesSemRateio.clear();
    centros_.clear();
    std::string tipoFalha;
    int falhasSeguidas = 0;
    bool desistiu = false;
    for (std::size_t i = 0; i < MapaEmpresas.Count(); ++i) {
        const std::string uc = MapaEmpresas.NameAt(i);
        const std::string idEmpresa = MapaEmpresas.ValueAt(i);
        VerificaContinuidade();
        if (desistiu) {
            logger_.Error(
                vnt::FormatStr("Unidade sem rateio: uc_number=%s (company_id=%s)", uc, idEmpresa));
            // Its new bills wait for a run that reads its rules.
            UnidadesSemRateio.insert(uc);
            ++resumo_.UnidadesComFalha;
            continue;
        }
        try {
            logger_.Info("Buscando rateio da company_id=" + idEmpresa);
            const std::string path = "/invoice_share_rule?company_id=" + idEmpresa;
            const auto doc = LeDocumento(BuscaApi(path), path);
            const vnt::TJsonArray regras = doc->Raiz().AsArray("registers");
            for (std::size_t r = 0; r < regras.Count(); ++r) {
                const vnt::TJsonObject regra = regras.Objeto(r);
                ++resumo_.RegrasLidas;
                const std::string fim = regra.AsText("vigency_to");
                if (!fim.empty() && vnt::Now() > vnt::IsoParaDataHora(fim)) {
                    logger_.Info("Rateio expirado, ignorando para company_id=" + idEmpresa);
                    continue;
                }
                const std::int64_t fornecedora = regra.AsInteger("company_id_supplier");
                const auto& centroCusto = CentroDaGeradora(fornecedora);
                if (!centroCusto) {
                    logger_.Info("Centro de Custo não encontrado para company_id_supplier=" +
                                 std::to_string(fornecedora));
                    continue;
                }
                MapaRateio.Add(uc, std::to_string(centroCusto->first));
                logger_.Info(vnt::FormatStr(
                    "Rateio mapeado: company_id=%s -> uc_number=%s -> CentroCusto=%d (%s)",
                    idEmpresa, uc, centroCusto->first, centroCusto->second));
            }
            // As BuscaCentroCustoRateio will decide for its bills.
            const std::size_t centros = MapaRateio.CountOfExactName(uc);
            ++(centros == 0   ? resumo_.UnidadesSemRegras
               : centros == 1 ? resumo_.UnidadesMapeadas
                              : resumo_.UnidadesCentroPadrao);
            falhasSeguidas = 0;
        } catch (const EExecucaoInterrompida&) {
            throw;
        } catch (const std::exception& e) {
            logger_.Error(vnt::FormatStr(
                "Erro ao processar rateio do cliente uc_number=%s (company_id=%s): %s", uc,
                idEmpresa, std::string(e.what())));
            UnidadesSemRateio.insert(uc);
            ++resumo_.UnidadesComFalha;
            // Not this unit's fault: without the database no later unit can be mapped.
            if (dynamic_cast<const vnt::EConnectionLost*>(&e) != nullptr) throw;
            // Only failures of the platform itself count; a bad rule of one unit does not.
            if (tipoUltimaFalha_.empty()) {
                falhasSeguidas = 0;
            } else {
                falhasSeguidas = tipoUltimaFalha_ == tipoFalha ? falhasSeguidas + 1 : 1;
                tipoFalha = tipoUltimaFalha_;
            }
            // A platform failing the same way unit after unit (a stall costs a time-out each)
            // is not asked any more; the units left go without rules.
            if (falhasSeguidas >= config_.MaxFalhasRateio && i + 1 < MapaEmpresas.Count()) {
                logger_.Error(vnt::FormatStr(
                    "Busca de rateio interrompida após %d falhas seguidas da plataforma (%s)",
                    falhasSeguidas, tipoFalha));
                desistiu = true;
            }
        }
    }
    logger_.Info("Cache de rateio montado com " + std::to_string(MapaRateio.Count()) +
                 " registros");
}

const norta::TCidade* TProcessamento::CidadeDaExecucao(const std::string& nome,
                                                       const std::string& uf) {
    const auto chave = std::make_pair(nome, uf);
    auto posicao = cidades_.find(chave);
    if (posicao == cidades_.end()) {
        // Kept only once asked: a failed lookup is asked again next time.
        auto cidade = std::make_unique<norta::TCidade>();
        if (!cidade->LoadByNome(nome, uf)) cidade.reset();
        posicao = cidades_.emplace(chave, std::move(cidade)).first;
    }
    return posicao->second.get();
}

const std::optional<std::pair<std::int32_t, std::string>>& TProcessamento::CentroDaGeradora(
    std::int64_t idGeradora) {
    auto posicao = centros_.find(idGeradora);
    if (posicao == centros_.end()) {
        std::optional<std::pair<std::int32_t, std::string>> achado;
        if (const auto centro = norta::TCentroCusto::FindByIdExterno(idGeradora))
            achado.emplace(centro->IdCentroCusto, centro->Descricao);
        posicao = centros_.emplace(idGeradora, std::move(achado)).first;
    }
    return posicao->second;
}

int TProcessamento::BuscaCentroCustoRateio(const std::string& ucNumber) {
    if (ucNumber.empty()) return 0;
    // Looked up by the map's index, not by a scan: one call per bill.
    const int quantidade = static_cast<int>(MapaRateio.CountOfExactName(ucNumber));
    std::string valor;
    if (quantidade == 1)
        for (std::size_t i : MapaRateio.IndicesOfName(ucNumber))
            if (MapaRateio.NameAt(i) == ucNumber) valor = MapaRateio.ValueAt(i);
    if (quantidade == 0) {
        logger_.Info("Sem rateio para uc_number=" + ucNumber);
        return 0;
    }
    if (quantidade > 1) {
        logger_.Info(vnt::FormatStr("uc_number=%s tem %d geradoras ativas, usando padrão", ucNumber,
                                    quantidade));
        return -1;
    }
    try {
        return std::stoi(valor);
    } catch (const std::exception&) {
        return 0;
    }
}

void TProcessamento::GravaContasReceber() {
    try {
        PercorrePaginas("/invoice_bill?page_number=", " de contas a receber",
                        [this](const vnt::TJsonObject& conta) { GravaContaReceber(conta); });
    } catch (const std::exception& e) {
        logger_.Error(std::string("Erro em GravaContasReceber: ") + e.what());
        throw;
    }
}

void TProcessamento::GravaContaReceber(const vnt::TJsonObject& registro) {
    ++resumo_.ContasLidas;
    const std::string id = registro.AsText("id");
    if (registro.AsInteger("cancelled") != -1 || registro.AsText("invoice_emission_date").empty()) {
        logger_.Info("Conta ignorada (cancelada ou sem data): " + id);
        ++resumo_.ContasIgnoradas;
        return;
    }
    const int status = registro.AsInteger("invoice_generation_status");
    if (status < -1 || status > 1) {
        ++resumo_.ContasIgnoradas;
        return;
    }
    logger_.Info("Processando conta: " + id);

    // A unit the company import refused is no client of this bill: a cut or converted number
    // could be another unit's.
    const std::string uc = registro.AsText("uc_number");
    const std::string ucEnviado = registro.AsTextAsSent("uc_number");
    if (!UcGravavel(registro)) {
        logger_.Error("Conta ignorada, uc_number não pode ser gravado exatamente como enviado: \"" +
                      ucEnviado + "\" (conta " + id + ")");
        ++resumo_.ContasIgnoradas;
        return;
    }

    auto conta = norta::TContaReceber::FindByDocumento(id);
    const bool nova = !conta;
    const vnt::TDateTime emissao = DataDaConta(registro, "invoice_emission_date");
    const vnt::TDateTime vencimento = DataDaConta(registro, "invoice_due_date");

    if (conta) {
        logger_.Info("Conta existente encontrada: " + id);
        conta->SetParcelasBloqueadas(true);
        const std::string complemento =
            conta->IdCliente != 0 ? ClienteDaExecucao(conta->IdCliente).Matricula : std::string();
        const bool mudou =
            DataGravada(conta->Emissao) != DataGravada(emissao) ||
            conta->Complemento !=
                vnt::StoredTextOf(conta->Connection(), "TRecDocumento", "Complemento", complemento);
        conta->Emissao = emissao;
        conta->Complemento = complemento;
        // Unchanged since the last run: nothing to write.
        if (mudou) {
            conta->Save();
            ++resumo_.ContasAtualizadas;
        } else {
            ++resumo_.ContasSemAlteracao;
        }
    } else {
        if (UnidadesSemRateio.contains(uc)) {
            logger_.Info("Conta adiada, rateio indisponível: " + id + " uc_number=" + uc);
            ++resumo_.ContasAdiadas;
            return;
        }
        logger_.Info("Criando nova conta: " + id);
        conta = std::make_unique<norta::TContaReceber>();
        conta->AtribuiCliente(ClienteDaExecucao(BuscaIdCliente(registro)));
        conta->SetIdTipo(kTipoDocumento);
        conta->Origem = kOrigemConta;
        conta->Documento = id;
        conta->Emissao = emissao;
        conta->Valor = vnt::Currency::FromDouble(registro.AsNumber("value"));
        conta->Complemento = conta->Cliente().Matricula;
        conta->QtdeParcela = 1;
        auto parcela = std::make_unique<norta::TParcelaReceber>(conta->Valor);
        parcela->IdTipoDocumento = kTipoDocumento;
        parcela->QtdeParcela = 1;
        parcela->Vencimento = vencimento;
        conta->AddParcela(std::move(parcela));

        const int idCentro = BuscaCentroCustoRateio(uc);
        const norta::TCentroCusto* centro = nullptr;
        if (idCentro <= 0) {
            logger_.Info(vnt::FormatStr("Usando CentroCusto padrão (ID=%d) para uc_number=%s",
                                        kCentroCustoPadrao, uc));
            centro = CentroCustoDaExecucao(kCentroCustoPadrao);
        } else {
            centro = CentroCustoDaExecucao(idCentro);
            if (centro != nullptr)
                logger_.Info(
                    vnt::FormatStr("Vinculando CentroCusto %s à conta %s", centro->Descricao, id));
        }
        if (centro != nullptr) {
            auto copia = std::make_unique<norta::TCentroCusto>();
            copia->Empresa = centro->Empresa;
            copia->IdExterno = centro->IdExterno;
            centro->AssignTo(*copia);
            conta->CentrosCusto().Add(std::make_unique<norta::TLancamentoCentroCusto>(
                std::move(copia), conta->Valor.ToDouble(), 0.0));
        }
        conta->Save();
        ++resumo_.ContasCriadas;
    }

    if (registro.AsInteger("invoice_status") == 0) {
        logger_.Info("Baixando conta liquidada: " + id);
        // A bill of value 0 has no instalment to settle.
        if (conta->Parcelas().Count() == 0) {
            logger_.Info("Conta sem parcelas, baixa ignorada: " + id);
            ++resumo_.BaixasSemParcelas;
            return;
        }
        // An account stored just now holds its instalment as it was made, nothing open in
        // memory: read back what the database says is open, so a bill already paid when it
        // first arrives is settled in this run rather than the next.
        if (nova) conta->Parcelas().Items(0).Refresh();
        GravaBaixa(*conta, registro);
    }
}

void TProcessamento::GravaBaixa(norta::TContaReceber& conta, const vnt::TJsonObject& registro) {
    if (conta.Parcelas().Items(0).Quitada()) return;
    const vnt::TJsonObject pagamento =
        registro.AsObject("invoice_json_response").AsObject("dadosLiquidacao");
    // Without a payment date there is nothing true to settle: a settlement dated 30/12/1899 for
    // zero would close the account for good. The next run looks again.
    if (pagamento.AsText("data").empty()) {
        logger_.Info("Baixa ignorada (sem dados de liquidação) para conta: " + conta.Documento);
        ++resumo_.BaixasSemLiquidacao;
        return;
    }
    logger_.Info("Iniciando Gravacão da Baixa para conta: " + conta.Documento);
    try {
        const vnt::TDateTime vencimento = DataDaConta(registro, "invoice_due_date");
        const vnt::TDateTime dataPagamento = DataDaConta(pagamento, "data");
        logger_.Info("Criando nova baixa para conta");
        // The settlement takes the account's client as a copy: the one the run keeps is
        // enough (id and names) and spares reading the whole client again.
        if (conta.IdCliente != 0) conta.AtribuiCliente(ClienteDaExecucao(conta.IdCliente));
        // Freed when this block ends, raised or not: that releases its instalment locks.
        norta::TBaixaDeContaReceber baixa(conta);

        norta::TBaixaDeParcela& parcela = baixa.Parcelas().Items(0);
        parcela.MultaBaixa = DinheiroDaPlataforma(pagamento, "multa");
        parcela.JurosBaixa = DinheiroDaPlataforma(pagamento, "juros");
        parcela.ValorRecebido = DinheiroDaPlataforma(pagamento, "valor");
        parcela.Data = dataPagamento;
        parcela.Vencimento = vencimento;

        norta::TTotaisDaBaixa& totais = baixa.Totais();
        totais.Multa = DinheiroDaPlataforma(pagamento, "multa");
        totais.Juros = DinheiroDaPlataforma(pagamento, "juros");
        totais.ValorBaixado = DinheiroDaPlataforma(pagamento, "valor");
        totais.ValorRecebido = DinheiroDaPlataforma(pagamento, "valor");

        auto movimento = std::make_unique<norta::TTransacaoFinanceira>();
        movimento->SetIdConta(dataPagamento < kDataVirada ? kContaAteVirada : kContaDesdeVirada);
        movimento->SetIdPessoa(conta.IdCliente);
        movimento->SetHistorico(vnt::FormatStr("Recebimento Soltra: %d-%s", conta.IdCliente,
                                               conta.Cliente().Nome));
        movimento->SetIdOperacao(kOperacaoRecebimento);
        movimento->Data = dataPagamento;
        movimento->SetValor(pagamento.AsNumber("valor"));
        baixa.Recebimento().TransacoesFinanceiras().Add(std::move(movimento));

        baixa.Save();
        ++resumo_.BaixasGravadas;
        logger_.Info("Baixa concluída com sucesso para conta: " + conta.Documento);
    } catch (const EExecucaoInterrompida&) {
        throw;
    } catch (const std::exception& e) {
        const std::string mensagem = e.what();
        if (vnt::UpperAscii(mensagem).find("MOVIMENTOFECHADO") != std::string::npos) {
            logger_.Info("Baixa ignorada (movimento fechado) para conta: " + conta.Documento +
                         " - Msg: " + mensagem);
            ++resumo_.BaixasMovimentoFechado;
            return;
        }
        logger_.Error("Erro em GravaBaixa: " + mensagem);
        throw;
    }
}

std::int32_t TProcessamento::BuscaIdCliente(const vnt::TJsonObject& registro) {
    const std::string documento =
        vnt::EscolheDocumento(registro.AsText("invoice_cpf"), registro.AsText("invoice_cnpj"));
    const auto chave = std::make_pair(registro.AsText("uc_number"), documento);
    auto posicao = idsCliente_.find(chave);
    if (posicao == idsCliente_.end()) {
        // Clients do not change during this phase: each unit and document is asked once.
        std::int32_t id = norta::TCliente::GetIdByMatricula(chave.first, documento);
        if (id == 0) id = norta::Parametro(norta::TParametroEnum::VdaClienteConsumidor).AsInteger();
        posicao = idsCliente_.emplace(chave, id).first;
    }
    return posicao->second;
}

const norta::TCliente& TProcessamento::ClienteDaExecucao(std::int32_t id) {
    auto posicao = clientes_.find(id);
    if (posicao == clientes_.end()) {
        const auto cliente = norta::TCliente::FindById(id);
        if (!cliente)
            throw vnt::ERecordNotFound("Cliente " + std::to_string(id) + " não encontrado!");
        posicao =
            clientes_
                .emplace(id, TClienteDaConta{cliente->Nome, cliente->Fantasia, cliente->Matricula})
                .first;
    }
    // One client object for the job, refilled with the kept fields of the one asked.
    if (!clienteDaConta_) clienteDaConta_ = std::make_unique<norta::TCliente>();
    clienteDaConta_->IdCliente = id;
    clienteDaConta_->Nome = posicao->second.Nome;
    clienteDaConta_->Fantasia = posicao->second.Fantasia;
    clienteDaConta_->Matricula = posicao->second.Matricula;
    clienteDaConta_->State = norta::TCliente::rsPersisted;
    return *clienteDaConta_;
}

const norta::TCentroCusto* TProcessamento::CentroCustoDaExecucao(std::int32_t id) {
    auto posicao = centrosCusto_.find(id);
    if (posicao == centrosCusto_.end())
        posicao = centrosCusto_.emplace(id, norta::TCentroCusto::FindById(id)).first;
    return posicao->second.get();
}

}  // namespace soltra

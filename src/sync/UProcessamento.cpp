#include "sync/UProcessamento.h"

#include "backoffice/clients/UCliente.h"
#include "backoffice/clients/UPessoa.h"
#include "backoffice/core/UCidade.h"
#include "backoffice/core/UEndereco.h"
#include "backoffice/costcentre/UCentroCusto.h"
#include "backoffice/fiscal/UDocumentos.h"
#include "foundation/VntConfig.h"
#include "foundation/VntDateUtils.h"
#include "foundation/VntException.h"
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
        MontaCacheRateio();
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
    const vnt::THttpResposta r =
        http_->Get(config_.ApiBase + path, {{"Accept", "application/json"},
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
    try {
        const std::string nome = registro.AsText("subsidiary_name");
        const std::string uc = registro.AsText("uc_number");
        const std::string documento =
            vnt::EscolheDocumento(registro.AsText("invoice_cpf"), registro.AsText("invoice_cnpj"));

        // Stored without its number a unit could never be found again: every run would add
        // another client (or be refused, its document being in use).
        if (vnt::Trim(uc).empty()) {
            logger_.Info("Ignorando cliente sem uc_number: " + nome);
            return;
        }

        // Units are told apart by their number as stored: one that cannot be stored exactly
        // as sent (outside the code page, a double quote, longer than the column) would be
        // taken for another unit and overwrite its client.
        const std::string ucEnviado = registro.AsTextAsSent("uc_number");
        if (ucEnviado != uc || norta::TCliente::MatriculaGravada(uc) != uc) {
            logger_.Error("uc_number recusado, não pode ser gravado exatamente como enviado: \"" +
                          ucEnviado + "\" (" + nome + ")");
            return;
        }

        std::unique_ptr<norta::TCliente> cliente;
        const std::int32_t id = norta::TCliente::GetIdByMatricula(uc);
        if (id > 0) {
            cliente = norta::TCliente::FindById(id);
            if (!cliente)
                throw vnt::ERecordNotFound("Cliente " + std::to_string(id) + " não encontrado!");
            logger_.Info("Cliente existente encontrado: " + nome + " uc_number=" + uc);
        } else {
            if (!registro.AsBoolean("active")) {
                logger_.Info("Ignora cliente inativo:" + nome + "uc_number=" + uc);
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

        norta::TCidade& cidade = endereco.Cidade();
        if (cidade.LoadByNome(registro.AsText("city_name"),
                              registro.AsText("invoice_address_state_name")))
            endereco.SetIdCidade(cidade.IdCidade);

        cliente->Ativo = registro.AsBoolean("active");
        cliente->Save();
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
        if (!centroCusto) {
            centroCusto = norta::TCentroCusto::FindByDescricao(nome);
            // One already linked belongs to another plant: relinking it would leave that
            // plant without its cost centre. The default one takes the receivables of units
            // without a single plant and is never a plant's.
            if (centroCusto &&
                (centroCusto->IdExterno != 0 || centroCusto->IdCentroCusto == kCentroCustoPadrao))
                centroCusto.reset();
        }
        if (!centroCusto) {
            logger_.Info(vnt::FormatStr(
                "Centro de Custo não encontrado no Norta. Cadastrando... Geradora=%s ID=%d", nome,
                idGeradora));
            centroCusto = std::make_unique<norta::TCentroCusto>();
        }
        centroCusto->Descricao = nome;
        centroCusto->Abreviatura = vnt::Utf8Left(nome, 10);
        centroCusto->Tipo = 0;
        centroCusto->Ativo = true;
        centroCusto->IdExterno = idGeradora;
        centroCusto->Save();
        logger_.Info(vnt::FormatStr("Geradora vinculada ao Centro de Custo %s (ID_EXTERNO=%d)",
                                    nome, idGeradora));
    } catch (const std::exception& e) {
        logger_.Error(std::string("Soltra.GravaGeradoraComoCentroCusto: ") + e.what());
        throw;
    }
}

void TProcessamento::MontaCacheRateio() {
    MapaRateio.Clear();
    for (std::size_t i = 0; i < MapaEmpresas.Count(); ++i) {
        const std::string uc = MapaEmpresas.NameAt(i);
        const std::string idEmpresa = MapaEmpresas.ValueAt(i);
        try {
            logger_.Info("Buscando rateio da company_id=" + idEmpresa);
            const std::string path = "/invoice_share_rule?company_id=" + idEmpresa;
            const auto doc = LeDocumento(BuscaApi(path), path);
            const vnt::TJsonArray regras = doc->Raiz().AsArray("registers");
            for (std::size_t r = 0; r < regras.Count(); ++r) {
                const vnt::TJsonObject regra = regras.Objeto(r);
                const std::string fim = regra.AsText("vigency_to");
                if (!fim.empty() && vnt::Now() > vnt::IsoParaDataHora(fim)) {
                    logger_.Info("Rateio expirado, ignorando para company_id=" + idEmpresa);
                    continue;
                }
                const std::int64_t fornecedora = regra.AsInteger("company_id_supplier");
                const auto centroCusto = norta::TCentroCusto::FindByIdExterno(fornecedora);
                if (!centroCusto) {
                    logger_.Info("Centro de Custo não encontrado para company_id_supplier=" +
                                 std::to_string(fornecedora));
                    continue;
                }
                MapaRateio.Add(uc, std::to_string(centroCusto->IdCentroCusto));
                logger_.Info(vnt::FormatStr(
                    "Rateio mapeado: company_id=%s -> uc_number=%s -> CentroCusto=%d (%s)",
                    idEmpresa, uc, centroCusto->IdCentroCusto, centroCusto->Descricao));
            }
        } catch (const std::exception& e) {
            logger_.Error(vnt::FormatStr(
                "Erro ao processar rateio do cliente uc_number=%s (company_id=%s): %s", uc,
                idEmpresa, std::string(e.what())));
            // Not this unit's fault: without the database no later unit can be mapped.
            if (dynamic_cast<const vnt::EConnectionLost*>(&e) != nullptr) throw;
        }
    }
    logger_.Info("Cache de rateio montado com " + std::to_string(MapaRateio.Count()) +
                 " registros");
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
                        });
    } catch (const std::exception& e) {
        logger_.Error(std::string("Erro em GravaContasReceber: ") + e.what());
        throw;
    }
}

}  // namespace soltra

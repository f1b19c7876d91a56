#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backoffice/finance/USituacaoParcela.h"
#include "foundation/VntException.h"
#include "foundation/VntHttpClient.h"
#include "foundation/VntJson.h"
#include "foundation/VntLogging.h"
#include "sync/UBuscasAntecipadas.h"
#include "sync/UMapasDaExecucao.h"
#include "sync/UResumoExecucao.h"

namespace vnt {
class TIniConfig;
}
namespace norta {
class TCentroCusto;
class TCidade;
class TCliente;
class TContaReceber;
}  // namespace norta

namespace soltra {

class TRelatorioConciliacao;

// Fixed credentials of the deployment, sent on every request.
inline constexpr const char* kApiKeyPadrao = "7f3c0e9b1d84f2a6c5b07e13";
inline constexpr const char* kApiSecretPadrao = "e4d9a0c7b3f61e28d05c9a74";

// Cost centre of the receivables of units without a single mapped plant.
inline constexpr std::int32_t kCentroCustoPadrao = 66;

// The run was asked to stop (a signal) or ran out of its time; ends the run through the
// error chain, never swallowed by a per-unit guard.
using vnt::VntException;
VNT_DECLARE_EXCEPTION(EExecucaoInterrompida, VntException);
// The run's overall time limit passed.
VNT_DECLARE_EXCEPTION(ETempoEsgotado, EExecucaoInterrompida);

// The platform failed a request: no answer, a status other than 200, a body over the limit.
// Its class name in the fatal-error line is the base's, VntException.
class EFalhaPlataforma : public VntException {
public:
    EFalhaPlataforma(const std::string& message, std::string tipo)
        : VntException(message), tipo_(std::move(tipo)) {}
    // The kind of failure ("HTTP 503", "sem resposta: ..."): failures of one kind in a row
    // tell a platform that is down from a unit's bad answer.
    const std::string& Tipo() const { return tipo_; }

private:
    std::string tipo_;
};

// Where the platform is, how to reach it and how long to insist.
struct TConfiguracaoPlataforma {
    std::string ApiBase;  // full base URL ending in "/invoice"
    std::string ApiKey = kApiKeyPadrao;
    std::string ApiSecret = kApiSecretPadrao;
    vnt::THttpLimites Limites;
    vnt::THttpRede Rede;             // proxy and private authorities
    int MaxFalhasRateio = 3;         // consecutive share-rule failures of one kind before giving up
    int RequisicoesSimultaneas = 8;  // share-rule requests in flight at a time
    int MaxPaginas = 10000;          // largest total_pages accepted
    int TempoExecucaoMin = 0;        // overall limit of the run in minutes; 0: none
    int TentativasRequisicao = 3;    // tries of a request in all when the failure is transient
    int EsperaMaximaSeg = 60;        // longest wait before another try (Retry-After included)

    // Reads section "Soltra" of the configuration file; absent or empty keys keep the
    // defaults. Throws VntException for a value out of range or an API base that would send
    // the credentials in clear.
    static TConfiguracaoPlataforma LeDoIni(const vnt::TIniConfig& ini);
};

// How requests reach the platform: directly or through which proxy, and which setting or
// environment variable says so.
std::string DescreveRota(const TConfiguracaoPlataforma& config);

// The synchronisation job: reads the platform page by page and stores what it reads.
class TProcessamento {
public:
    // Takes the job logger from ProcessLogger (the logger "ProcessamentoSoltra" when unset);
    // the overall time limit counts from Inicio.
    explicit TProcessamento(
        TConfiguracaoPlataforma config,
        std::chrono::steady_clock::time_point inicio = std::chrono::steady_clock::now());
    ~TProcessamento();
    TProcessamento(const TProcessamento&) = delete;
    TProcessamento& operator=(const TProcessamento&) = delete;

    // Runs the phases in order and ends with the run's summary lines; on the first error
    // logs the summary of what was reached and the error, and re-raises it.
    void Executa();
    // What the phases did so far in this job (reset by Executa).
    const TResumoExecucao& Resumo() const { return resumo_; }
    // The run's reconciliation report, told of the divergences and refused records the
    // phases find; not owned; nullptr (the default) keeps none.
    void UsaRelatorio(TRelatorioConciliacao* relatorio) { relatorio_ = relatorio; }

    // Company import over "/companies"; throws on the first error.
    void ProcessaCadastros();
    // Stores one consumer unit as a client (found by its uc_number, else new; a new inactive
    // unit is skipped) and records its platform id in MapaEmpresas. Throws on error after its
    // ERROR line.
    void GravaClientes(const vnt::TJsonObject& registro);
    // Stores one generating plant as the cost centre linked to it (found by link, else by
    // description, else new). Throws on error after its ERROR line.
    void GravaGeradoraComoCentroCusto(const vnt::TJsonObject& registro);
    // Rebuilds MapaRateio from the share rules of every unit in MapaEmpresas; a failure of
    // one unit is logged and the next one goes on.
    void MontaCacheRateio();
    // The cost-centre id mapped for the unit: 0 for none (or an empty number), -1 for more
    // than one.
    int BuscaCentroCustoRateio(const std::string& ucNumber);
    // Receivable import over "/invoice_bill"; throws on the first error.
    void GravaContasReceber();
    // Stores one invoice bill as an account receivable (new: whole, with its instalment and
    // apportionment; known: its header refreshed when it changed), then settles it when paid.
    // Throws EJsonError / ERegistroRecusado for a bill that cannot be read or stored (the paging
    // loop refuses it alone), and the other errors.
    void GravaContaReceber(const vnt::TJsonObject& conta);
    // Settles the stored account of a paid bill with the platform's payment figures (to the
    // cent; a shortfall as discount) and one movement on the financial account of the payment
    // date; nothing when an instalment is settled (ContaBaixada) or the bill carries no payment
    // date or amount. Payment data that cannot be read, an amount of 0 or less or an account
    // of several instalments refuse the settlement (ERROR line, counted); a refusal for a
    // closed period is logged and skipped; any other error is logged and raised. ContaNova:
    // the account was stored just now, so no settlement of it can exist yet.
    void GravaBaixa(norta::TContaReceber& conta, const vnt::TJsonObject& registro,
                    bool contaNova = false);
    // What a payment of the bill may do on its stored account, decided in one place: settle
    // its open instalment; nothing (already settled, or a bill of value 0 without instalment);
    // or be refused, with the reason (an account or instalment cancelled in the back office,
    // an account of another client, an instalment settled in part by another program, an
    // account without instalment for a bill of value above 0, several instalments). ContaNova:
    // stored just now, so nothing of it can be settled yet. Throws on a database error and as
    // the reading of the bill's fields.
    struct TDecisaoBaixa {
        enum TTipo { Baixar, JaBaixada, SemParcelas, Recusada } Tipo = Baixar;
        std::string Motivo;  // why it is refused
    };
    TDecisaoBaixa DecideBaixa(norta::TContaReceber& conta, const vnt::TJsonObject& registro,
                              bool contaNova);
    // One difference between what the platform says of a known bill and what is stored.
    struct TDivergencia {
        std::string Tipo;     // "valor", "vencimento", "unidade", "pagamento", "cancelada"
        std::string Fatura;   // the bill's id
        std::string Unidade;  // its uc_number
        std::int32_t Conta = 0;  // the account's IdDocumento
        std::string Plataforma;  // what the platform says
        std::string Norta;       // what is stored
        std::string Detalhe;
    };
    // Reports a divergence: a WARN line the first time it is seen, a line of the report.
    void RegistraDivergencia(const TDivergencia& divergencia);
    // A refused record's line of the report (its ERROR line is the caller's): what names the
    // record, its unit, its account (0 for none) and why.
    void RegistraRecusa(const std::string& registro, const std::string& unidade,
                        std::int32_t conta, const std::string& motivo);
    // Whether an account's client and a bill's are two different clients: the fallback client
    // of parameter 70 counts as none.
    bool OutroCliente(std::int32_t daConta, std::int32_t daFatura) const;
    // The client of a bill: by uc_number, else by its document, else parameter 70.
    std::int32_t BuscaIdCliente(const vnt::TJsonObject& conta);

    // GET of API base + Path with the four headers; the raw body of a 200 answer. A transient
    // failure (vnt::FalhaTransitoria) is tried again, up to TentativasRequisicao tries in all,
    // after a wait of 1 s, 4 s, 16 s... or the answer's Retry-After, never over
    // EsperaMaximaSeg; each retry logs a WARN line.
    // Throws EFalhaPlataforma on no answer, on any other status and on a body over the
    // limit, after the last try; VntException on a missing API base; EExecucaoInterrompida
    // when the run must stop, also while it waits.
    std::string BuscaApi(const std::string& path);

    // Throws EExecucaoInterrompida when a stop signal arrived, ETempoEsgotado when the
    // overall time limit passed.
    void VerificaContinuidade() const;

    // One request to the platform with the tries of a transient failure (as BuscaApi),
    // logging nothing itself: each line of a try that is tried again goes to Aviso. Safe on
    // any thread; Cancelar, besides a stop or the deadline, ends its transfer and its waits.
    // Never throws for the platform's failures.
    vnt::THttpResposta Busca(vnt::THttpClient& http, const std::string& path,
                             const std::function<bool()>& cancelar,
                             const std::function<void(const std::string&)>& aviso) const;
    // As BuscaApi, for the oldest request Buscas made ahead: its lines and its outcome, on
    // this thread.
    std::string BuscaAntecipada(const std::string& path, TBuscasAntecipadas& buscas);

    // uc_number -> cost-centre ids.
    TMapaRateio MapaRateio;
    // uc_number -> platform company id.
    TMapaEmpresas MapaEmpresas;
    // Units whose share rules the platform did not answer in this run (the request failed, or
    // the phase stopped asking): their new bills wait for a run that reads them, rather than
    // going to the default cost centre for good.
    std::set<std::string> UnidadesSemRateio;

private:
    using TTratadorRegistro = std::function<void(const vnt::TJsonObject&)>;
    // Told of a refused record (nullptr when the item is not an object), its page, its
    // position on the page and the reason.
    using TTratadorRecusa =
        std::function<void(const vnt::TJsonObject*, int, std::size_t, const std::string&)>;
    // Requests pages 0..total_pages, handing every record to Tratador. A record whose fields
    // cannot be read or whose values cannot be stored goes to Recusa and the loop goes on;
    // any other error ends it; a page without "registers" holds no record. Throws for a page
    // that cannot be had or read, or whose "registers" is not a list.
    void PercorrePaginas(const std::string& recurso, const std::string& textoPagina,
                         const TTratadorRegistro& tratador, const TTratadorRecusa& recusa,
                         const std::function<void(const vnt::TJsonArray&)>& antesDaPagina = {});
    // The page's records; empty, with a WARN line naming Path, when "registers" is absent or
    // null. Throws EJsonError naming Path when it is not a list.
    vnt::TJsonArray Registros(const vnt::TJsonObject& raiz, const std::string& path);
    // Reads, in one statement each, the job's accounts of the page's bills and the settled
    // state of their instalments, for the bills whose account already reflects them.
    void LeContasDaPagina(const vnt::TJsonArray& registros);
    // True, after the lines the full path would write, when the page's read shows the bill's
    // account as the bill would leave it (header unchanged, nothing to settle); throws as the
    // full path for a field that cannot be read.
    bool ContaJaRefletida(const vnt::TJsonObject& registro, const std::string& id);
    // The bill's id when the page's read found an account of it.
    std::optional<std::string> IdDaPagina(const vnt::TJsonObject& registro) const;
    // The divergences of a known bill against its account as the page's read holds it (value,
    // due date, client, payment); throws as the reading of the fields.
    void ComparaComAConta(const vnt::TJsonObject& registro, const std::string& id);
    // A bill cancelled on the platform whose account stands valid in the books.
    void ComparaCancelada(const vnt::TJsonObject& registro, const std::string& id);
    // What every request to the platform starts with on this thread: the stop and deadline
    // check and the request's line; throws VntException when the platform's address is not
    // configured.
    void AnunciaBusca(const std::string& path);
    // The body of a 200 answer, with the lines of BuscaApi; throws as it for any other.
    std::string Resultado(const std::string& path, const vnt::THttpResposta& resposta);
    // What a proxy that did not answer, or refused the tunnel, asks to check: Proxy, or the
    // variable it came from.
    std::string CorrecaoProxy(const vnt::THttpResposta& resposta) const;
    // What a refused server certificate asks of ArquivoCA, given or not.
    std::string CorrecaoCertificado() const;
    // Requests ahead of this thread, Simultaneas at a time, made by Busca.
    std::unique_ptr<TBuscasAntecipadas> NovasBuscas(std::size_t simultaneas) const;
    // Decodes a body and parses it; throws when it is not a readable JSON document.
    std::unique_ptr<vnt::TJsonDocument> LeDocumento(const std::string& corpo,
                                                    const std::string& path);

    // The city of a name and state as the registry holds it; nullptr when it has none. Cities
    // do not change during a run: each pair is asked once.
    const norta::TCidade* CidadeDaExecucao(const std::string& nome, const std::string& uf);
    // Id and description of the cost centre linked to a plant; none when no cost centre is.
    // Asked once per plant while the share rules are read (the company phase wrote them).
    const std::optional<std::pair<std::int32_t, std::string>>& CentroDaGeradora(
        std::int64_t idGeradora);
    // One INFO line per phase with its counts.
    void EscreveResumo();
    // Whether the run must stop now (signal or time limit).
    bool DeveParar() const;

    // What an account takes from its client.
    struct TClienteDaConta {
        std::int32_t IdCliente = 0;
        std::string Nome;
        std::string Fantasia;
        std::string Matricula;
    };
    // The client of that id as an account takes it. Asked of the database once per client
    // and run; throws vnt::ERecordNotFound when there is none.
    TClienteDaConta ClienteDaExecucao(std::int32_t id);
    // The account takes the client of that id as ClienteDaExecucao has it (nothing read
    // again); throws as it.
    void AtribuiClienteDaExecucao(norta::TContaReceber& conta, std::int32_t idCliente);
    // The working company's cost centre of an id, read once per run; nullptr when none.
    const norta::TCentroCusto* CentroCustoDaExecucao(std::int32_t id);

    // What names a consumer unit's record.
    struct TUnidadeLida {
        std::string Nome;
        std::string Uc;
        std::string Documento;  // the CPF, else the CNPJ, as sent
    };
    // False, after its line, for a unit that is not stored: one without a number, or with one
    // that cannot be stored exactly as sent (refused).
    bool UnidadeGravavel(const vnt::TJsonObject& registro, const TUnidadeLida& unidade);
    // The client stored under the unit's number, else a new one; nullptr, after its line, for
    // a new inactive unit.
    std::unique_ptr<norta::TCliente> ClienteParaGravar(const vnt::TJsonObject& registro,
                                                       const TUnidadeLida& unidade);
    // The record's values on the client, its main address and city included.
    void PreencheCliente(norta::TCliente& cliente, const vnt::TJsonObject& registro,
                         const TUnidadeLida& unidade);
    // Saves the client when it is new or differs from Retrato (what it held when read);
    // an unchanged one is kept, as Lido, for the accounts of the run.
    void GravaClienteSeMudou(norta::TCliente& cliente, const std::string& retrato,
                             const TClienteDaConta& lido);

    // What asking one unit's share rules came to.
    struct TResultadoRateio {
        bool Falhou = false;
        std::string FalhaPlataforma;  // the kind of failure when it was the platform's
    };
    // Maps one unit's share rules, its request taken from Buscas after PedeAdiante asked the
    // next units' ahead. A failure is logged and returned; only a stop and a lost connection
    // are thrown.
    TResultadoRateio RateioDaUnidade(const TMapaEmpresas::TEntrada& unidade,
                                     TBuscasAntecipadas& buscas,
                                     const std::function<void()>& pedeAdiante);
    // Adds the cost centre of one share rule of the unit to MapaRateio, unless the rule
    // expired or its plant has no cost centre (a line each).
    void MapeiaRegra(const TMapaEmpresas::TEntrada& unidade, const vnt::TJsonObject& regra);
    // A unit left without rules once the platform stopped being asked.
    void DesisteDaUnidade(const TMapaEmpresas::TEntrada& unidade);

    vnt::TLogger& logger_;
    TConfiguracaoPlataforma config_;
    TResumoExecucao resumo_;
    TRelatorioConciliacao* relatorio_ = nullptr;
    std::optional<std::chrono::steady_clock::time_point> prazo_;
    std::unique_ptr<vnt::THttpClient> http_;

    // What the run learns once and keeps to its end: the registry's answers, asked once, and
    // what one phase leaves for the next.
    struct TDaExecucao {
        std::map<std::pair<std::string, std::string>, std::unique_ptr<norta::TCidade>> Cidades;
        std::map<std::int64_t, std::optional<std::pair<std::int32_t, std::string>>>
            CentrosDasGeradoras;
        std::map<std::int32_t, std::unique_ptr<norta::TCentroCusto>> CentrosCusto;
        // What an account takes from its client, per client id.
        std::unordered_map<std::int32_t, TClienteDaConta> Clientes;
        // The client of each unit the company import found or stored by its number: the bills
        // of a unit find their client without asking the database again.
        std::unordered_map<std::string, std::int32_t> ClienteDaUnidade;
        // The client id of a unit and document.
        std::map<std::pair<std::string, std::string>, std::int32_t> IdsCliente;
        // The unit of every bill id handled (a hash of its uc_number): a second bill of the
        // same id on another unit is refused rather than taken for the first one's.
        std::unordered_map<std::string, std::size_t> UnidadeDaConta;
    } execucao_;

    // A stored account of a bill of the page in hand, as far as the rerun of a known bill
    // needs it.
    struct TContaDaPagina {
        std::int32_t IdDocumento = 0;
        std::int32_t IdCliente = 0;
        std::string Complemento;
        std::string Emissao;  // as a statement writes it
        bool Valida = true;   // not cancelled in the back office
        vnt::Currency Valor;
        // The state of each instalment, as the settled-state query reads it.
        std::vector<norta::TEstadoParcela> EstadosParcelas;
    };
    // The page of bills in hand.
    struct TDaPagina {
        std::map<std::string, TContaDaPagina> Contas;
        // Whether Contas holds every account of the page (the page's read ran), and the
        // numbers of the accounts stored since it was read.
        bool ContasLidas = false;
        std::set<std::string> Criadas;
    } pagina_;

    // The record in hand.
    struct TDoRegistro {
        std::string IdConta;  // the bill's id, for the error lines of the receivable phase
    } registroAtual_;

    // The client object handed to accounts, refilled from the run's clients each time.
    std::unique_ptr<norta::TCliente> clienteDaConta_;
};

}  // namespace soltra

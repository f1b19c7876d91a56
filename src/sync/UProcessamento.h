#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "foundation/VntHttpClient.h"
#include "foundation/VntJson.h"
#include "foundation/VntLogging.h"
#include "foundation/VntNameValueList.h"

namespace vnt {
class TIniConfig;
}
namespace norta {
class TCentroCusto;
class TCidade;
class TCliente;
}  // namespace norta

namespace soltra {

// Fixed credentials of the deployment, sent on every request.
inline constexpr const char* kApiKeyPadrao = "7f3c0e9b1d84f2a6c5b07e13";
inline constexpr const char* kApiSecretPadrao = "e4d9a0c7b3f61e28d05c9a74";

// Cost centre of the receivables of units without a single mapped plant.
inline constexpr std::int32_t kCentroCustoPadrao = 66;

// Where the platform is and how to reach it.
struct TConfiguracaoPlataforma {
    std::string ApiBase;  // full base URL ending in "/invoice"
    std::string ApiKey = kApiKeyPadrao;
    std::string ApiSecret = kApiSecretPadrao;
    vnt::THttpTempos Tempos;

    // Reads section "Soltra" (ApiBase, ApiKey, ApiSecret) of the configuration file;
    // absent keys keep the defaults.
    static TConfiguracaoPlataforma LeDoIni(const vnt::TIniConfig& ini);
};

// The synchronisation job: reads the platform page by page and stores what it reads.
class TProcessamento {
public:
    // Takes the job logger from ProcessLogger (the logger "ProcessamentoSoltra" when unset).
    explicit TProcessamento(TConfiguracaoPlataforma config);
    ~TProcessamento();
    TProcessamento(const TProcessamento&) = delete;
    TProcessamento& operator=(const TProcessamento&) = delete;

    // Runs the phases in order; logs and re-raises the first error.
    void Executa();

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
    // apportionment; known: its header refreshed when it changed). Throws on error.
    void GravaContaReceber(const vnt::TJsonObject& conta);
    // The client of a bill: by uc_number, else by its document, else parameter 70.
    std::int32_t BuscaIdCliente(const vnt::TJsonObject& conta);

    // GET of API base + Path with the four headers; the raw body of a 200 answer.
    // Throws VntException on no answer, on any other status and on a missing API base.
    std::string BuscaApi(const std::string& path);

    // uc_number -> cost-centre id.
    vnt::TNameValueList MapaRateio;
    // uc_number -> platform company id.
    vnt::TNameValueList MapaEmpresas;
    // Units whose share rules could not be read in this run: their new bills wait for a run
    // that reads them, rather than going to the default cost centre for good.
    std::set<std::string> UnidadesSemRateio;

private:
    using TTratadorRegistro = std::function<void(const vnt::TJsonObject&)>;
    // Requests pages 0..total_pages, handing every record to Tratador.
    void PercorrePaginas(const std::string& recurso, const std::string& textoPagina,
                         const TTratadorRegistro& tratador);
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

    // The client of an id as stored, read once per run. Throws vnt::ERecordNotFound when
    // there is none.
    const norta::TCliente& ClienteDaExecucao(std::int32_t id);
    // The working company's cost centre of an id, read once per run; nullptr when none.
    const norta::TCentroCusto* CentroCustoDaExecucao(std::int32_t id);

    vnt::TLogger& logger_;
    TConfiguracaoPlataforma config_;
    std::unique_ptr<vnt::THttpClient> http_;
    std::map<std::pair<std::string, std::string>, std::unique_ptr<norta::TCidade>> cidades_;
    std::map<std::int64_t, std::optional<std::pair<std::int32_t, std::string>>> centros_;
    std::map<std::int32_t, std::unique_ptr<norta::TCliente>> clientes_;
    std::map<std::int32_t, std::unique_ptr<norta::TCentroCusto>> centrosCusto_;
    std::map<std::pair<std::string, std::string>, std::int32_t> idsCliente_;
};

}  // namespace soltra

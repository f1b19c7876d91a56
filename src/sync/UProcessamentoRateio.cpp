// The apportionment map: each unit mapped to the cost centre of the plant that supplies it.

#include "backoffice/costcentre/UCentroCusto.h"
#include "foundation/VntDateUtils.h"
#include "foundation/VntStrUtils.h"
#include "foundation/VntUtils.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "sync/ULeituraPlataforma.h"
#include "sync/UProcessamento.h"

namespace soltra {

namespace {

std::string CaminhoRateio(const TMapaEmpresas::TEntrada& unidade) {
    return "/invoice_share_rule?company_id=" + unidade.IdEmpresa;
}

// Failures of the platform in a row, of one kind: a platform failing the same way unit after
// unit (a stall costs a time-out each) is not asked any more.
struct TFalhasSeguidas {
    std::string Tipo;
    int Quantidade = 0;

    void Conta(const std::string& tipoPlataforma) {
        // Only failures of the platform itself count; a bad rule of one unit does not.
        if (tipoPlataforma.empty()) {
            Quantidade = 0;
            return;
        }
        Quantidade = tipoPlataforma == Tipo ? Quantidade + 1 : 1;
        Tipo = tipoPlataforma;
    }
};

}  // namespace

void TProcessamento::MontaCacheRateio() {
    MapaRateio.Clear();
    UnidadesSemRateio.clear();
    execucao_.CentrosDasGeradoras.clear();
    const std::vector<TMapaEmpresas::TEntrada> unidades = MapaEmpresas.Entradas();
    // A few units' rules asked at a time, ahead of this loop: one request per unit in
    // sequence would pay the platform's latency once per unit. Their answers are taken, and
    // their lines written, in the units' order.
    const auto buscas = NovasBuscas(static_cast<std::size_t>(config_.RequisicoesSimultaneas));
    std::size_t iniciadas = 0;
    TFalhasSeguidas falhas;
    bool desistiu = false;
    for (std::size_t i = 0; i < unidades.size(); ++i) {
        VerificaContinuidade();
        if (desistiu) {
            DesisteDaUnidade(unidades[i]);
            continue;
        }
        const auto pedeAdiante = [&] {
            for (; iniciadas < unidades.size() && iniciadas < i + buscas->Simultaneas();
                 ++iniciadas)
                buscas->Inicia(CaminhoRateio(unidades[iniciadas]));
        };
        const TResultadoRateio resultado = RateioDaUnidade(unidades[i], *buscas, pedeAdiante);
        if (!resultado.Falhou) {
            falhas.Conta({});
            continue;
        }
        falhas.Conta(resultado.FalhaPlataforma);
        if (falhas.Quantidade >= config_.MaxFalhasRateio && i + 1 < unidades.size()) {
            logger_.Error(vnt::FormatStr(
                "Busca de rateio interrompida após %d falhas seguidas da plataforma (%s)",
                falhas.Quantidade, falhas.Tipo));
            desistiu = true;
        }
    }
    logger_.Info("Cache de rateio montado com " + std::to_string(MapaRateio.Count()) +
                 " registros");
}

void TProcessamento::DesisteDaUnidade(const TMapaEmpresas::TEntrada& unidade) {
    logger_.Error(vnt::FormatStr("Unidade sem rateio: uc_number=%s (company_id=%s)", unidade.Uc,
                                 unidade.IdEmpresa));
    // Its new bills wait for a run that reads its rules.
    UnidadesSemRateio.insert(unidade.Uc);
    ++resumo_.UnidadesComFalha;
}

TProcessamento::TResultadoRateio TProcessamento::RateioDaUnidade(
    const TMapaEmpresas::TEntrada& unidade, TBuscasAntecipadas& buscas,
    const std::function<void()>& pedeAdiante) {
    // Whether the platform gave a readable answer: rules it answered but that cannot be
    // used fail again on every run, so their unit's bills are not held back for them.
    bool respondeu = false;
    try {
        logger_.Info("Buscando rateio da company_id=" + unidade.IdEmpresa);
        const std::string path = CaminhoRateio(unidade);
        pedeAdiante();
        const auto doc = LeDocumento(BuscaAntecipada(path, buscas), path);
        respondeu = true;
        const vnt::TJsonArray regras = doc->Raiz().AsArray("registers");
        for (std::size_t r = 0; r < regras.Count(); ++r) MapeiaRegra(unidade, regras.Objeto(r));
        // As BuscaCentroCustoRateio will decide for its bills.
        const std::size_t centros = MapaRateio.Centros(unidade.Uc).size();
        ++(centros == 0   ? resumo_.UnidadesSemRegras
           : centros == 1 ? resumo_.UnidadesMapeadas
                          : resumo_.UnidadesCentroPadrao);
        return {};
    } catch (const EExecucaoInterrompida&) {
        throw;
    } catch (const std::exception& e) {
        logger_.Error(
            vnt::FormatStr("Erro ao processar rateio do cliente uc_number=%s (company_id=%s): %s",
                           unidade.Uc, unidade.IdEmpresa, std::string(e.what())));
        // Its new bills wait for a run that reads its rules.
        if (!respondeu) UnidadesSemRateio.insert(unidade.Uc);
        ++resumo_.UnidadesComFalha;
        // Not this unit's fault: without the database no later unit can be mapped.
        if (dynamic_cast<const vnt::EConnectionLost*>(&e) != nullptr) throw;
        const auto* plataforma = dynamic_cast<const EFalhaPlataforma*>(&e);
        return {true, plataforma != nullptr ? plataforma->Tipo() : std::string()};
    }
}

void TProcessamento::MapeiaRegra(const TMapaEmpresas::TEntrada& unidade,
                                 const vnt::TJsonObject& regra) {
    ++resumo_.RegrasLidas;
    const std::string fim = regra.AsText("vigency_to");
    if (!fim.empty() && vnt::Now() > vnt::IsoParaDataHora(fim)) {
        logger_.Info("Rateio expirado, ignorando para company_id=" + unidade.IdEmpresa);
        return;
    }
    const std::int64_t fornecedora = regra.AsInteger("company_id_supplier");
    const auto& centroCusto = CentroDaGeradora(fornecedora);
    if (!centroCusto) {
        logger_.Info("Centro de Custo não encontrado para company_id_supplier=" +
                     std::to_string(fornecedora));
        return;
    }
    MapaRateio.Adiciona(unidade.Uc, centroCusto->first);
    logger_.Info(
        vnt::FormatStr("Rateio mapeado: company_id=%s -> uc_number=%s -> CentroCusto=%d (%s)",
                       unidade.IdEmpresa, unidade.Uc, centroCusto->first, centroCusto->second));
}

const std::optional<std::pair<std::int32_t, std::string>>& TProcessamento::CentroDaGeradora(
    std::int64_t idGeradora) {
    auto posicao = execucao_.CentrosDasGeradoras.find(idGeradora);
    if (posicao == execucao_.CentrosDasGeradoras.end()) {
        std::optional<std::pair<std::int32_t, std::string>> achado;
        if (const auto centro = norta::TCentroCusto::FindByIdExterno(idGeradora))
            achado.emplace(centro->IdCentroCusto, centro->Descricao);
        posicao = execucao_.CentrosDasGeradoras.emplace(idGeradora, std::move(achado)).first;
    }
    return posicao->second;
}

int TProcessamento::BuscaCentroCustoRateio(const std::string& ucNumber) {
    if (ucNumber.empty()) return 0;
    const std::vector<std::int32_t> centros = MapaRateio.Centros(ucNumber);
    const int quantidade = static_cast<int>(centros.size());
    if (quantidade == 0) {
        logger_.Info("Sem rateio para uc_number=" + ucNumber);
        return 0;
    }
    if (quantidade > 1) {
        logger_.Info(vnt::FormatStr("uc_number=%s tem %d geradoras ativas, usando padrão", ucNumber,
                                    quantidade));
        return -1;
    }
    return centros.front();
}

}  // namespace soltra

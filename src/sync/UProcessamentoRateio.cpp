// The apportionment map: each unit mapped to the cost centre of the plant that supplies it.

#include "backoffice/costcentre/UCentroCusto.h"
#include "foundation/VntDateUtils.h"
#include "foundation/VntStrUtils.h"
#include "foundation/VntUtils.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "sync/ULeituraPlataforma.h"
#include "sync/UProcessamento.h"

namespace soltra {

void TProcessamento::MontaCacheRateio() {
    MapaRateio.Clear();
    UnidadesSemRateio.clear();
    centros_.clear();
    std::string tipoFalha;
    int falhasSeguidas = 0;
    bool desistiu = false;
    // A few units' rules asked at a time, ahead of this loop: one request per unit in
    // sequence would pay the platform's latency once per unit. Their answers are taken, and
    // their lines written, in the units' order.
    const std::vector<TMapaEmpresas::TEntrada> unidades = MapaEmpresas.Entradas();
    const auto caminho = [&unidades](std::size_t i) {
        return "/invoice_share_rule?company_id=" + unidades[i].IdEmpresa;
    };
    const auto buscas = NovasBuscas(static_cast<std::size_t>(config_.RequisicoesSimultaneas));
    std::size_t iniciadas = 0;
    for (std::size_t i = 0; i < unidades.size(); ++i) {
        const std::string& uc = unidades[i].Uc;
        const std::string& idEmpresa = unidades[i].IdEmpresa;
        VerificaContinuidade();
        if (desistiu) {
            logger_.Error(
                vnt::FormatStr("Unidade sem rateio: uc_number=%s (company_id=%s)", uc, idEmpresa));
            // Its new bills wait for a run that reads its rules.
            UnidadesSemRateio.insert(uc);
            ++resumo_.UnidadesComFalha;
            continue;
        }
        // Whether the platform gave a readable answer: rules it answered but that cannot be
        // used fail again on every run, so their unit's bills are not held back for them.
        bool respondeu = false;
        try {
            logger_.Info("Buscando rateio da company_id=" + idEmpresa);
            const std::string path = caminho(i);
            for (; iniciadas < unidades.size() && iniciadas < i + buscas->Simultaneas();
                 ++iniciadas)
                buscas->Inicia(caminho(iniciadas));
            const auto doc = LeDocumento(BuscaAntecipada(path, *buscas), path);
            respondeu = true;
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
                MapaRateio.Adiciona(uc, centroCusto->first);
                logger_.Info(vnt::FormatStr(
                    "Rateio mapeado: company_id=%s -> uc_number=%s -> CentroCusto=%d (%s)",
                    idEmpresa, uc, centroCusto->first, centroCusto->second));
            }
            // As BuscaCentroCustoRateio will decide for its bills.
            const std::size_t centros = MapaRateio.Centros(uc).size();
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
            // Its new bills wait for a run that reads its rules.
            if (!respondeu) UnidadesSemRateio.insert(uc);
            ++resumo_.UnidadesComFalha;
            // Not this unit's fault: without the database no later unit can be mapped.
            if (dynamic_cast<const vnt::EConnectionLost*>(&e) != nullptr) throw;
            // Only failures of the platform itself count; a bad rule of one unit does not.
            const auto* falha = dynamic_cast<const EFalhaPlataforma*>(&e);
            if (falha == nullptr) {
                falhasSeguidas = 0;
            } else {
                falhasSeguidas = falha->Tipo() == tipoFalha ? falhasSeguidas + 1 : 1;
                tipoFalha = falha->Tipo();
            }
            // A platform failing the same way unit after unit (a stall costs a time-out each)
            // is not asked any more; the units left go without rules.
            if (falhasSeguidas >= config_.MaxFalhasRateio && i + 1 < unidades.size()) {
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

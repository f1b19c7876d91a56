#include "sync/UMapasDaExecucao.h"

#include <algorithm>

namespace soltra {

void TMapaEmpresas::Define(const std::string& uc, std::string idEmpresa) {
    if (idEmpresa.empty()) {
        unidades_.erase(uc);
        return;
    }
    const auto [posicao, nova] = unidades_.try_emplace(uc, TValor{proxima_, {}});
    if (nova) ++proxima_;
    posicao->second.IdEmpresa = std::move(idEmpresa);
}

std::vector<TMapaEmpresas::TEntrada> TMapaEmpresas::Entradas() const {
    std::vector<std::pair<std::uint64_t, TEntrada>> ordenadas;
    ordenadas.reserve(unidades_.size());
    for (const auto& [uc, valor] : unidades_)
        ordenadas.push_back({valor.Ordem, TEntrada{uc, valor.IdEmpresa}});
    std::sort(ordenadas.begin(), ordenadas.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TEntrada> entradas;
    entradas.reserve(ordenadas.size());
    for (auto& [ordem, entrada] : ordenadas) entradas.push_back(std::move(entrada));
    return entradas;
}

void TMapaRateio::Adiciona(const std::string& uc, std::int32_t idCentroCusto) {
    centros_[uc].push_back(idCentroCusto);
    ++regras_;
}

std::vector<std::int32_t> TMapaRateio::Centros(const std::string& uc) const {
    const auto posicao = centros_.find(uc);
    return posicao == centros_.end() ? std::vector<std::int32_t>{} : posicao->second;
}

void TMapaRateio::Clear() {
    centros_.clear();
    regras_ = 0;
}

}  // namespace soltra

#pragma once

// The maps a run keeps per unit, keyed by the unit's uc_number as the platform sends it. The
// database finds a client by its number exactly, so "uc1" and "UC1" are two units here too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace soltra {

// uc_number -> the platform's company id of the unit, in the order the units were stored.
class TMapaEmpresas {
public:
    struct TEntrada {
        std::string Uc;
        std::string IdEmpresa;  // the platform's "id" read as text
    };
    // The unit takes IdEmpresa, keeping its place when it is already there; an empty id
    // removes it (stored again later, it goes to the end).
    void Define(const std::string& uc, std::string idEmpresa);
    // The entries in the order the units were stored.
    std::vector<TEntrada> Entradas() const;
    // Number of units.
    std::size_t Count() const { return unidades_.size(); }

private:
    struct TValor {
        std::uint64_t Ordem;
        std::string IdEmpresa;
    };
    std::unordered_map<std::string, TValor> unidades_;
    std::uint64_t proxima_ = 0;
};

// uc_number -> the cost centre of each active share rule of the unit, in the order found.
class TMapaRateio {
public:
    // One more rule of the unit, on that cost centre.
    void Adiciona(const std::string& uc, std::int32_t idCentroCusto);
    // The unit's cost centres, one per rule; empty when it has none.
    std::vector<std::int32_t> Centros(const std::string& uc) const;
    // Number of rules mapped, every unit's together.
    std::size_t Count() const { return regras_; }
    // Removes every unit.
    void Clear();

private:
    std::unordered_map<std::string, std::vector<std::int32_t>> centros_;
    std::size_t regras_ = 0;
};

}  // namespace soltra

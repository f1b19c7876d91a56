#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "backoffice/core/TParametroEnum.h"

namespace norta {

// Where a stored value may be narrowed to (flags; 0 = the whole system).
inline constexpr std::uint8_t EscopoSistema = 0;
inline constexpr std::uint8_t EscopoEmpresa = 1;
inline constexpr std::uint8_t EscopoEstacao = 2;
inline constexpr std::uint8_t EscopoUsuario = 4;

// Kind of a built-in default as the catalogue writes it.
enum class TTipoPadrao : std::uint8_t {
    Booleano,   // "true" / "false"
    Inteiro,    // decimal digits
    Texto,      // the text itself
    Caractere,  // one character
    Moeda,      // decimal with a full stop, four places at most
    DataHora,   // days since 30/12/1899
};

// One parameter of the catalogue: its default, scope and description.
struct TDefinicaoParametro {
    TParametroEnum Indice;
    std::string_view Nome;  // the enumeration name as declared
    TTipoPadrao Tipo;
    std::string_view Padrao;
    std::uint8_t Escopo;
    std::string_view Descricao;  // UTF-8
};

// The 724 definitions, indexed by TParametroEnum.
std::span<const TDefinicaoParametro> CatalogoParametros();

// The definition of one parameter.
const TDefinicaoParametro& DefinicaoParametro(TParametroEnum indice);

// The enumeration name as declared ("VdaClienteConsumidor").
std::string_view NomeParametro(TParametroEnum indice);

// The parameter whose name equals Nome ignoring ASCII letter case; nothing when no name
// matches whole (no trimming: "VdaClienteConsumidor " names nothing).
std::optional<TParametroEnum> ProcuraParametro(std::string_view nome);

}  // namespace norta

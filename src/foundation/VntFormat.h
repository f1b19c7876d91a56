#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "foundation/VntVariant.h"

namespace vnt {

// Formats like the platform's Format with fixed settings (decimal ".", thousands ","):
// directives "%" [index ":"] ["-"] [width] ["." precision] type, "*" taking width or precision
// from the arguments, "%%" for a percent sign. Types: d (integer; precision = minimum digits),
// u, x (integers), e, f, g, n, m (numbers; f, n and m with 2 decimals unless a precision is
// given; halves away from zero), s (text; precision = maximum characters).
// Throws EConvertError "Formato '<f>' inválido ou incompatível com o argumento" for a bad
// directive or an argument of the wrong kind, and "Nenhum argumento para o formato '<f>'"
// when the arguments run out.
std::string FormatArgs(std::string_view format, std::span<const TVariant> args);

// FormatArgs with the arguments given in place.
template <class... A>
std::string FormatStr(std::string_view format, const A&... args) {
    const std::array<TVariant, sizeof...(A)> values{TVariant(args)...};
    return FormatArgs(format, values);
}

}  // namespace vnt

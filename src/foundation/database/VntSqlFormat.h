#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "foundation/database/VntVariant.h"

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

// A text literal for a statement: the text as the database can store it (StorableText:
// control characters as blanks, limited to Windows-1252) between single quotes, inner quotes
// doubled. Every literal the program builds from outside text goes through it.
std::string SqlQuoted(std::string_view text);

// Fills the "?" placeholders of Text, one per argument in order, with a directive chosen by
// the argument's kind (integer "%d", floating-point and money "%f", text as SqlQuoted, Boolean as
// 'S' or 'N', other kinds nothing), then formats the result with the same arguments; a "%" of Text
// stays as it is. Throws EConvertError as FormatArgs.
std::string FormatSQL(std::string_view text, std::span<const TVariant> args);

}  // namespace vnt

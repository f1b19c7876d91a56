#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace vnt {

// A person's document: Cpf unchanged when it is not blank, otherwise Cnpj unchanged.
std::string EscolheDocumento(const std::string& cpf, const std::string& cnpj);

// Lenient number reading: thousands separators and doubled decimal separators are dropped,
// only the digits after the first decimal separator are kept; anything unreadable gives 0.
// The separators default to the Brazilian ones. Never throws.
double TextoParaNumero(const std::string& text, char decimalSeparator = ',',
                       char thousandsSeparator = '.');

// "S" for true, "N" for false (the yes/no flag columns).
std::string SimNao(bool flag);

// The text with every character that is not a decimal digit removed.
std::string SoDigitos(const std::string& text);

// The digits of Value ("0" for the empty text) with "0" prepended up to Width characters;
// longer results are not cut.
std::string ZerosEsquerda(const std::string& value, int width);

// The decimal digits of Value (no sign) with "0" prepended up to Width characters.
std::string ZerosEsquerda(std::int64_t value, int width);

// Competence "MM/YYYY" of a month and year; empty when the year or the month is 0.
std::string CompetenciaTexto(int year, int month);

// A competence: month and year of reference.
struct Competencia {
    int Ano = 0;
    int Mes = 0;
    bool operator==(const Competencia&) const = default;
};

// The competence Months months after (before, when negative) Year/Month; unchanged when the
// year or the month is 0.
Competencia CompetenciaSomaMeses(int year, int month, int months);

// A when Flag is true, B otherwise, for any pair of types with a common type.
template <typename A, typename B>
std::common_type_t<std::decay_t<A>, std::decay_t<B>> SeEntao(bool flag, A&& a, B&& b) {
    if (flag) return std::forward<A>(a);
    return std::forward<B>(b);
}

}  // namespace vnt

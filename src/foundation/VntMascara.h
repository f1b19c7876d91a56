#pragma once

#include <string>
#include <string_view>

namespace vnt {

// Edit masks for fixed-shape texts such as postal codes.

// The characters of Valor placed on the positions "9" and "0" of Mascara, in order, with the
// other characters of the mask inserted as they are; positions left without a character get
// Branco, characters beyond the mask's positions are dropped. Never throws.
std::string AplicaMascara(std::string_view mascara, std::string_view valor, char branco = ' ');

// The digits of Texto formatted as a postal code 99.999-999 (blanks for missing digits);
// empty when Texto holds no digit. Never throws.
std::string FormataCep(std::string_view texto);

}  // namespace vnt

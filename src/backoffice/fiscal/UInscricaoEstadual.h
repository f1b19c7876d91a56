#pragma once

#include <string>
#include <string_view>

namespace norta {

// State registration (inscrição estadual) rules of the 27 states, by their published check
// digits. Nothing here throws.

// True when Uf (blanks around it and letter case ignored) is one of the 27 state
// abbreviations.
bool UfValida(std::string_view uf);

// Empty when Inscricao is a valid registration for the state Uf, or the word ISENTO in any
// letter case (blanks around it ignored, whatever the state). Blanks and ASCII punctuation
// inside the number are ignored; a leading P marks a rural producer of SP. Otherwise one of:
// "Inscrição estadual não informada", "UF não informada", "UF desconhecida: " + Uf, or
// "Inscrição estadual inválida para " + UF + ": " followed by "contém caracteres inválidos",
// "deve ter N dígitos" (N as the state allows, e.g. "8 ou 9"), "deve começar com " + the
// prefixes, "tipo de empresa deve ser 01, 02, 03 ou 99", "produtor rural deve ter P e 12
// dígitos", "produtor rural deve começar com P0", "número zerado" or "dígito verificador
// não confere".
std::string ValidaInscricaoEstadual(std::string_view inscricao, std::string_view uf);

// ValidaInscricaoEstadual as a truth value.
bool InscricaoEstadualValida(std::string_view inscricao, std::string_view uf);

}  // namespace norta

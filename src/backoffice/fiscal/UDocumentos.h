#pragma once

#include <string>
#include <string_view>

namespace norta {

// CPF and CNPJ rules: check digits, normalisation and the display masks. Validators return
// the empty text for a valid document and otherwise a Portuguese message naming the problem.
// Blanks and ASCII punctuation in the input are ignored; nothing here throws.

// The ASCII digits of Texto, in order.
std::string SomenteDigitos(std::string_view texto);

// The ASCII letters and digits of Texto, in order (the stored form of a CPF/CNPJ).
std::string SomenteLetrasEDigitos(std::string_view texto);

// Empty when Cpf holds a CPF of 11 digits with matching check digits; otherwise
// "CPF não informado", "CPF inválido: contém caracteres inválidos", "CPF inválido: deve ter
// 11 dígitos", "CPF inválido: todos os dígitos iguais" or "CPF inválido: dígito verificador
// não confere".
std::string ValidaCpf(std::string_view cpf);

// Empty when Cnpj holds a CNPJ of 14 positions (the first 12 digits or upper-case letters, the
// last 2 digits; lower-case letters read as upper-case) with matching check digits; otherwise
// "CNPJ não informado", "CNPJ inválido: contém caracteres inválidos", "CNPJ inválido: deve ter
// 14 caracteres", "CNPJ inválido: todos os dígitos iguais" or "CNPJ inválido: dígito
// verificador não confere".
std::string ValidaCnpj(std::string_view cnpj);

// ValidaCpf for 11 significant characters, ValidaCnpj for 14; otherwise "CPF/CNPJ não
// informado" (nothing but blanks and punctuation) or "CPF/CNPJ inválido: deve ter 11 (CPF) ou
// 14 (CNPJ) caracteres".
std::string ValidaCpfCnpj(std::string_view documento);

// The validators above as truth values.
bool CpfValido(std::string_view cpf);
bool CnpjValido(std::string_view cnpj);
bool CpfCnpjValido(std::string_view documento);

// 999.999.999-99 when Cpf is 11 digits apart from blanks and punctuation; otherwise Cpf
// unchanged.
std::string FormataCpf(std::string_view cpf);

// 99.999.999/9999-99 when Cnpj is 14 digits apart from blanks and punctuation, or a valid
// alphanumeric CNPJ (letters upper-cased); otherwise Cnpj unchanged.
std::string FormataCnpj(std::string_view cnpj);

// FormataCpf or FormataCnpj by the document's shape; anything else unchanged.
std::string FormataCpfCnpj(std::string_view documento);

}  // namespace norta

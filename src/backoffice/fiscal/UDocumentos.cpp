/*
 * Validates and masks CPF and CNPJ numbers. Every public function first passes its input through
 * Le, which keeps digits and letters (upper-cased), skips ASCII separators and flags any byte of
 * 0x80 or above. The validators then test presence, characters, length, repeated characters and
 * check digits in that order, returning the message of the first test that fails. The formatters
 * mask only input of the right shape and return anything else unchanged, and the combined
 * functions choose CPF or CNPJ by the count of letters and digits.
 */
#include "backoffice/fiscal/UDocumentos.h"

#include <algorithm>

namespace norta {
namespace {

bool EhDigito(char c) {
    return c >= '0' && c <= '9';
}
bool EhLetra(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
char Maiuscula(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Blanks, control characters and ASCII punctuation separate the groups of a typed document.
bool EhSeparador(char c) {
    // Bytes of 0x80 and above, such as the parts of a UTF-8 'ç', are not separators, so Le marks
    // them invalid.
    return static_cast<unsigned char>(c) < 0x80 && !EhDigito(c) && !EhLetra(c);
}

// A document as typed: its letters (upper-cased) and digits, and whether anything else than
// separators came with them (non-ASCII bytes).
struct TDocumentoLido {
    std::string caracteres;
    bool temLetra = false;
    bool temInvalido = false;
};

// "12.345.678/0001-95" reads as "12345678000195"; "ab-1" reads as "AB1" with temLetra set.
TDocumentoLido Le(std::string_view texto) {
    TDocumentoLido lido;
    for (char c : texto) {
        if (EhDigito(c)) {
            lido.caracteres += c;
        } else if (EhLetra(c)) {
            lido.caracteres += Maiuscula(c);
            lido.temLetra = true;
        } else if (!EhSeparador(c)) {
            lido.temInvalido = true;
        }
    }
    return lido;
}

bool TodosIguais(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [&](char c) { return c == s.front(); });
}

// Module 11 digit shared by CPF and CNPJ: remainders 0 and 1 give 0.
int DigitoModulo11(int soma) {
    const int resto = soma % 11;
    // For soma 162, 162 % 11 = 8, giving 3; for a remainder of 0 or 1 the digit is 0.
    return resto < 2 ? 0 : 11 - resto;
}

// CNPJ positions are worth their ASCII code minus 48, so digits keep their value and
// letters of the alphanumeric CNPJ count from 17 ('A') up.
int ValorCnpj(char c) {
    return static_cast<unsigned char>(c) - '0';
}

// The caller has already ensured d is 11 digits. The first check digit weighs digits 1 to 9 by 10
// down to 2, and the second weighs digits 1 to 10 by 11 down to 2. For 11144477735 the first sum
// is 162, giving 3, and the second is 204 (204 % 11 = 6), giving 5, which matches "35".
bool CpfConfere(std::string_view d) {
    int soma = 0;
    for (int i = 0; i < 9; ++i) soma += (d[i] - '0') * (10 - i);
    if (DigitoModulo11(soma) != d[9] - '0') return false;
    soma = 0;
    for (int i = 0; i < 10; ++i) soma += (d[i] - '0') * (11 - i);
    return DigitoModulo11(soma) == d[10] - '0';
}

bool CnpjConfere(std::string_view c) {
    // The first check digit uses the weights from index 1 (5, 4, 3, 2, 9 … 2) over 12 positions,
    // and the second uses all 13 weights, so the first check digit is included in its sum.
    static constexpr int kPesos[13] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    int soma = 0;
    for (int i = 0; i < 12; ++i) soma += ValorCnpj(c[i]) * kPesos[i + 1];
    if (DigitoModulo11(soma) != c[12] - '0') return false;
    soma = 0;
    for (int i = 0; i < 13; ++i) soma += ValorCnpj(c[i]) * kPesos[i];
    return DigitoModulo11(soma) == c[13] - '0';
}

std::string MascaraCpf(std::string_view d) {
    return std::string(d.substr(0, 3)) + "." + std::string(d.substr(3, 3)) + "." +
           std::string(d.substr(6, 3)) + "-" + std::string(d.substr(9, 2));
}

std::string MascaraCnpj(std::string_view c) {
    return std::string(c.substr(0, 2)) + "." + std::string(c.substr(2, 3)) + "." +
           std::string(c.substr(5, 3)) + "/" + std::string(c.substr(8, 4)) + "-" +
           std::string(c.substr(12, 2));
}

}  // namespace

std::string SomenteDigitos(std::string_view texto) {
    std::string digitos;
    for (char c : texto) {
        if (EhDigito(c)) digitos += c;
    }
    return digitos;
}

std::string SomenteLetrasEDigitos(std::string_view texto) {
    std::string resultado;
    for (char c : texto) {
        if (EhDigito(c) || EhLetra(c)) resultado += c;
    }
    return resultado;
}

std::string ValidaCpf(std::string_view cpf) {
    const TDocumentoLido lido = Le(cpf);
    if (lido.caracteres.empty() && !lido.temInvalido) return "CPF não informado";
    if (lido.temLetra || lido.temInvalido) return "CPF inválido: contém caracteres inválidos";
    // Characters are tested before length, so "12a" reports invalid characters, not the wrong
    // length.
    if (lido.caracteres.size() != 11) return "CPF inválido: deve ter 11 dígitos";
    // A repeated digit can pass the check: for 11111111111 the sums 54 and 65 both leave remainder
    // 10, giving 1 and 1.
    if (TodosIguais(lido.caracteres)) return "CPF inválido: todos os dígitos iguais";
    if (!CpfConfere(lido.caracteres)) return "CPF inválido: dígito verificador não confere";
    return {};
}

std::string ValidaCnpj(std::string_view cnpj) {
    const TDocumentoLido lido = Le(cnpj);
    const std::string& c = lido.caracteres;
    if (c.empty() && !lido.temInvalido) return "CNPJ não informado";
    if (lido.temInvalido) return "CNPJ inválido: contém caracteres inválidos";
    if (c.size() != 14) return "CNPJ inválido: deve ter 14 caracteres";
    // Letters are allowed in the registration part only; the check digits stay numeric.
    if (!EhDigito(c[12]) || !EhDigito(c[13])) return "CNPJ inválido: contém caracteres inválidos";
    // Only an all-digit text can reach this test, because the last two positions must be digits.
    // 00000000000000 would pass CnpjConfere, since a sum of 0 gives 0.
    if (TodosIguais(c)) return "CNPJ inválido: todos os dígitos iguais";
    if (!CnpjConfere(c)) return "CNPJ inválido: dígito verificador não confere";
    return {};
}

std::string ValidaCpfCnpj(std::string_view documento) {
    const TDocumentoLido lido = Le(documento);
    if (lido.caracteres.empty() && !lido.temInvalido) return "CPF/CNPJ não informado";
    // The input is sent on unchanged and read again by Le. Eleven characters that include a letter
    // therefore get the CPF messages.
    if (lido.caracteres.size() == 11) return ValidaCpf(documento);
    if (lido.caracteres.size() == 14) return ValidaCnpj(documento);
    return "CPF/CNPJ inválido: deve ter 11 (CPF) ou 14 (CNPJ) caracteres";
}

bool CpfValido(std::string_view cpf) {
    return ValidaCpf(cpf).empty();
}
bool CnpjValido(std::string_view cnpj) {
    return ValidaCnpj(cnpj).empty();
}
bool CpfCnpjValido(std::string_view documento) {
    return ValidaCpfCnpj(documento).empty();
}

std::string FormataCpf(std::string_view cpf) {
    const TDocumentoLido lido = Le(cpf);
    if (lido.temInvalido || lido.temLetra || lido.caracteres.size() != 11) {
        // The input is returned exactly as typed, without stripping separators.
        return std::string(cpf);
    }
    return MascaraCpf(lido.caracteres);
}

std::string FormataCnpj(std::string_view cnpj) {
    const TDocumentoLido lido = Le(cnpj);
    if (lido.temInvalido || lido.caracteres.size() != 14) return std::string(cnpj);
    // A text with letters is masked only when it really is an alphanumeric CNPJ, so that
    // other codes of 14 letters and digits keep every character.
    if (lido.temLetra && !CnpjValido(cnpj)) return std::string(cnpj);
    return MascaraCnpj(lido.caracteres);
}

std::string FormataCpfCnpj(std::string_view documento) {
    const std::size_t tamanho = Le(documento).caracteres.size();
    if (tamanho == 11) return FormataCpf(documento);
    if (tamanho == 14) return FormataCnpj(documento);
    return std::string(documento);
}

}  // namespace norta

#include "backoffice/fiscal/UInscricaoEstadual.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

#include "foundation/VntStrUtils.h"

namespace norta {
namespace {

const std::string kDigitoNaoConfere = "dígito verificador não confere";

// A registration as typed, reduced to its digits; Rural when it began with P (SP only).
struct TInscricao {
    std::string digitos;
    bool rural = false;
};

int Dig(char c) {
    return c - '0';
}

// Sum of the digits of D from its start, each times its weight.
int Soma(std::string_view d, std::initializer_list<int> pesos) {
    int soma = 0;
    std::size_t i = 0;
    for (int peso : pesos) soma += Dig(d[i++]) * peso;
    return soma;
}

// The usual module 11 digit: 11 minus the remainder, 0 for remainders 0 and 1.
int Modulo11(int soma) {
    const int resto = soma % 11;
    return resto < 2 ? 0 : 11 - resto;
}

// Module 11 variant of RO and old PE: 11 minus the remainder, less 10 when it has two digits.
int Modulo11Menos10(int soma) {
    const int digito = 11 - soma % 11;
    return digito >= 10 ? digito - 10 : digito;
}

std::string DeveTer(std::string_view tamanhos) {
    return "deve ter " + std::string(tamanhos) + " dígitos";
}

std::string Confere(bool ok) {
    return ok ? std::string() : kDigitoNaoConfere;
}

bool ComecaCom(std::string_view d, std::string_view prefixo) {
    return d.starts_with(prefixo);
}

int Numero(std::string_view d) {
    int n = 0;
    for (char c : d) n = n * 10 + Dig(c);
    return n;
}

constexpr std::initializer_list<int> kPesos9a2 = {9, 8, 7, 6, 5, 4, 3, 2};

// Nine digits, the last the module 11 digit of the first eight with weights 9 to 2.
std::string NoveDigitos(std::string_view d) {
    if (d.size() != 9) return DeveTer("9");
    return Confere(Modulo11(Soma(d, kPesos9a2)) == Dig(d[8]));
}

std::string NoveDigitosComPrefixo(std::string_view d, std::string_view prefixo) {
    if (d.size() != 9) return DeveTer("9");
    if (!ComecaCom(d, prefixo)) return "deve começar com " + std::string(prefixo);
    return NoveDigitos(d);
}

// AC and DF: 13 digits, a fixed prefix and two module 11 digits.
std::string TrezeDigitosDoisDv(std::string_view d, std::string_view prefixo) {
    if (d.size() != 13) return DeveTer("13");
    if (!ComecaCom(d, prefixo)) return "deve começar com " + std::string(prefixo);
    const int dv1 = Modulo11(Soma(d, {4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    const int dv2 = Modulo11(Soma(d, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    return Confere(dv1 == Dig(d[11]) && dv2 == Dig(d[12]));
}

std::string ValidaAC(const TInscricao& ie) {
    return TrezeDigitosDoisDv(ie.digitos, "01");
}
std::string ValidaDF(const TInscricao& ie) {
    return TrezeDigitosDoisDv(ie.digitos, "07");
}
std::string ValidaAL(const TInscricao& ie) {
    return NoveDigitosComPrefixo(ie.digitos, "24");
}
std::string ValidaMA(const TInscricao& ie) {
    return NoveDigitosComPrefixo(ie.digitos, "12");
}
std::string ValidaPA(const TInscricao& ie) {
    return NoveDigitosComPrefixo(ie.digitos, "15");
}
std::string ValidaNove(const TInscricao& ie) {
    return NoveDigitos(ie.digitos);
}

std::string ValidaAP(const TInscricao& ie) {
    const std::string& d = ie.digitos;
    if (d.size() != 9) return DeveTer("9");
    if (!ComecaCom(d, "03")) return "deve começar com 03";
    // The number range decides a constant added to the sum and the digit for remainder 0.
    const int numero = Numero(std::string_view(d).substr(0, 8));
    int p = 0, seZero = 0;
    if (numero <= 3017000) {
        p = 5;
    } else if (numero <= 3019022) {
        p = 9;
        seZero = 1;
    }
    int dv = 11 - (p + Soma(d, kPesos9a2)) % 11;
    if (dv == 10) dv = 0;
    if (dv == 11) dv = seZero;
    return Confere(dv == Dig(d[8]));
}

std::string ValidaBA(const TInscricao& ie) {
    const std::string& d = ie.digitos;
    if (d.size() != 8 && d.size() != 9) return DeveTer("8 ou 9");
    // Eight digits: the first chooses the module; nine digits: the second.
    const std::size_t base = d.size() - 2;
    const char chave = d.size() == 8 ? d[0] : d[1];
    const bool modulo10 = std::string_view("0123458").find(chave) != std::string_view::npos;
    auto digito = [modulo10](int soma) {
        if (!modulo10) return Modulo11(soma);
        const int resto = soma % 10;
        return resto == 0 ? 0 : 10 - resto;
    };
    // The last digit is computed first; the one before it takes it into its sum.
    int soma = 0;
    for (std::size_t i = 0; i < base; ++i) soma += Dig(d[i]) * static_cast<int>(base + 1 - i);
    const int dv2 = digito(soma);
    soma = 0;
    for (std::size_t i = 0; i < base; ++i) soma += Dig(d[i]) * static_cast<int>(base + 2 - i);
    const int dv1 = digito(soma + dv2 * 2);
    return Confere(dv1 == Dig(d[base]) && dv2 == Dig(d[base + 1]));
}

std::string ValidaGO(const TInscricao& ie) {
    const std::string& d = ie.digitos;
    if (d.size() != 9) return DeveTer("9");
    const int prefixo = Numero(std::string_view(d).substr(0, 2));
    if (prefixo != 10 && prefixo != 11 && prefixo != 15 && (prefixo < 20 || prefixo > 29)) {
        return "deve começar com 10, 11, 15 ou 20 a 29";
    }
    const int numero = Numero(std::string_view(d).substr(0, 8));
    // This one number was issued with either digit.
    if (numero == 11094402 && (d[8] == '0' || d[8] == '1')) return {};
    const int resto = Soma(d, kPesos9a2) % 11;
    int dv = 11 - resto;
    if (resto == 0) dv = 0;
    if (resto == 1) dv = (numero >= 10103105 && numero <= 10119997) ? 1 : 0;
    return Confere(dv == Dig(d[8]));
}

std::string ValidaMG(const TInscricao& ie) {
    const std::string& d = ie.digitos;
    if (d.size() != 13) return DeveTer("13");
    // First digit: a 0 goes in after the municipality code, weights alternate 1 and 2 and
    // the digits of every product are added up.
    const std::string comZero = d.substr(0, 3) + "0" + d.substr(3, 8);
    int soma = 0;
    for (std::size_t i = 0; i < comZero.size(); ++i) {
        const int produto = Dig(comZero[i]) * (i % 2 == 0 ? 1 : 2);
        soma += produto / 10 + produto % 10;
    }
    const int dv1 = (10 - soma % 10) % 10;
    const int dv2 = Modulo11(Soma(d, {3, 2, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
    return Confere(dv1 == Dig(d[11]) && dv2 == Dig(d[12]));
}

std::string ValidaMS(const TInscricao& ie) {
    const std::string& d = ie.digitos;
    if (d.size() != 9) return DeveTer("9");
    if (!ComecaCom(d, "28") && !ComecaCom(d, "50")) return "deve começar com 28 ou 50";
    return NoveDigitos(d);
}

std::string ValidaMT(const TInscricao& ie) {
    // Written with 11 digits, often without the leading zeros; zeros add nothing to the sum.
    if (ie.digitos.size() < 9 || ie.digitos.size() > 11) return DeveTer("11");
    const std::string d = std::string(11 - ie.digitos.size(), '0') + ie.digitos;
    return Confere(Modulo11(Soma(d, {3, 2, 9, 8, 7, 6, 5, 4, 3, 2})) == Dig(d[10]));
}

std::string ValidaPE(const TInscricao& ie) {
    const std::string& d = ie.digitos;
    if (d.size() == 9) {
        const int dv1 = Modulo11(Soma(d, {8, 7, 6, 5, 4, 3, 2}));
        const int dv2 = Modulo11(Soma(d, kPesos9a2));
        return Confere(dv1 == Dig(d[7]) && dv2 == Dig(d[8]));
    }
    if (d.size() == 14) {
        const int dv = Modulo11Menos10(Soma(d, {5, 4, 3, 2, 1, 9, 8, 7, 6, 5, 4, 3, 2}));
        return Confere(dv == Dig(d[13]));
    }
    return DeveTer("9 ou 14");
}

std::string ValidaPR(const TInscricao& ie) {
    const std::string& d = ie.digitos;
    if (d.size() != 10) return DeveTer("10");
    const int dv1 = Modulo11(Soma(d, {3, 2, 7, 6, 5, 4, 3, 2}));
    const int dv2 = Modulo11(Soma(d, {4, 3, 2, 7, 6, 5, 4, 3, 2}));
    return Confere(dv1 == Dig(d[8]) && dv2 == Dig(d[9]));
}

std::string ValidaRJ(const TInscricao& ie) {
    const std::string& d = ie.digitos;
    if (d.size() != 8) return DeveTer("8");
    return Confere(Modulo11(Soma(d, {2, 7, 6, 5, 4, 3, 2})) == Dig(d[7]));
}

std::string ValidaRN(const TInscricao& ie) {
    const std::string& d = ie.digitos;
    if (d.size() != 9 && d.size() != 10) return DeveTer("9 ou 10");
    if (!ComecaCom(d, "20")) return "deve começar com 20";
    const int soma = d.size() == 9 ? Soma(d, kPesos9a2) : Soma(d, {10, 9, 8, 7, 6, 5, 4, 3, 2});
    const int dv = soma * 10 % 11 % 10;
    return Confere(dv == Dig(d.back()));
}

std::string ValidaRO(const TInscricao& ie) {
    const std::string& d = ie.digitos;
    if (d.size() == 9) {
        // Before 2000: the municipality code (first three digits) stays out of the sum.
        const int dv = Modulo11Menos10(Soma(std::string_view(d).substr(3), {6, 5, 4, 3, 2}));
        return Confere(dv == Dig(d[8]));
    }
    if (d.size() == 14) {
        const int dv = Modulo11Menos10(Soma(d, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
        return Confere(dv == Dig(d[13]));
    }
    return DeveTer("9 ou 14");
}

std::string ValidaRR(const TInscricao& ie) {
    const std::string& d = ie.digitos;
    if (d.size() != 9) return DeveTer("9");
    if (!ComecaCom(d, "24")) return "deve começar com 24";
    return Confere(Soma(d, {1, 2, 3, 4, 5, 6, 7, 8}) % 9 == Dig(d[8]));
}

std::string ValidaRS(const TInscricao& ie) {
    const std::string& d = ie.digitos;
    if (d.size() != 10) return DeveTer("10");
    return Confere(Modulo11(Soma(d, {2, 9, 8, 7, 6, 5, 4, 3, 2})) == Dig(d[9]));
}

std::string ValidaSP(const TInscricao& ie) {
    const std::string& d = ie.digitos;
    // SP keeps the units digit of the remainder (10 gives 0).
    const int dv1 = d.size() >= 8 ? Soma(d, {1, 3, 4, 5, 6, 7, 8, 10}) % 11 % 10 : 0;
    if (ie.rural) {
        if (d.size() != 12) return "produtor rural deve ter P e 12 dígitos";
        if (d[0] != '0') return "produtor rural deve começar com P0";
        return Confere(dv1 == Dig(d[8]));
    }
    if (d.size() != 12) return DeveTer("12");
    const int dv2 = Soma(d, {3, 2, 10, 9, 8, 7, 6, 5, 4, 3, 2}) % 11 % 10;
    return Confere(dv1 == Dig(d[8]) && dv2 == Dig(d[11]));
}

std::string ValidaTO(const TInscricao& ie) {
    const std::string& d = ie.digitos;
    if (d.size() == 9) return NoveDigitos(d);
    if (d.size() == 11) {
        // Old form: the third and fourth digits give the kind of company and stay out of
        // the sum.
        const std::string tipo = d.substr(2, 2);
        if (tipo != "01" && tipo != "02" && tipo != "03" && tipo != "99") {
            return "tipo de empresa deve ser 01, 02, 03 ou 99";
        }
        const std::string base = d.substr(0, 2) + d.substr(4, 6);
        return Confere(Modulo11(Soma(base, kPesos9a2)) == Dig(d[10]));
    }
    return DeveTer("9 ou 11");
}

using TValidador = std::string (*)(const TInscricao&);

constexpr std::array<std::pair<std::string_view, TValidador>, 27> kEstados = {{
    {"AC", ValidaAC},   {"AL", ValidaAL},   {"AM", ValidaNove}, {"AP", ValidaAP},
    {"BA", ValidaBA},   {"CE", ValidaNove}, {"DF", ValidaDF},   {"ES", ValidaNove},
    {"GO", ValidaGO},   {"MA", ValidaMA},   {"MG", ValidaMG},   {"MS", ValidaMS},
    {"MT", ValidaMT},   {"PA", ValidaPA},   {"PB", ValidaNove}, {"PE", ValidaPE},
    {"PI", ValidaNove}, {"PR", ValidaPR},   {"RJ", ValidaRJ},   {"RN", ValidaRN},
    {"RO", ValidaRO},   {"RR", ValidaRR},   {"RS", ValidaRS},   {"SC", ValidaNove},
    {"SE", ValidaNove}, {"SP", ValidaSP},   {"TO", ValidaTO},
}};

TValidador ValidadorDaUf(std::string_view uf) {
    for (const auto& [sigla, validador] : kEstados) {
        if (sigla == uf) return validador;
    }
    return nullptr;
}

// Reads the digits; a P (any case) before the first digit marks a rural producer; blanks and
// ASCII punctuation are skipped. False when anything else is found.
bool LeInscricao(std::string_view texto, bool aceitaRural, TInscricao& ie) {
    for (char c : texto) {
        const auto u = static_cast<unsigned char>(c);
        if (c >= '0' && c <= '9') {
            ie.digitos += c;
        } else if ((c == 'P' || c == 'p') && aceitaRural && !ie.rural && ie.digitos.empty()) {
            ie.rural = true;
        } else if (u >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool UfValida(std::string_view uf) {
    return ValidadorDaUf(vnt::UpperAscii(vnt::Trim(uf))) != nullptr;
}

std::string ValidaInscricaoEstadual(std::string_view inscricao, std::string_view uf) {
    const std::string texto = vnt::Trim(inscricao);
    if (texto.empty()) return "Inscrição estadual não informada";
    if (vnt::SameText(texto, "ISENTO")) return {};

    const std::string siglaLida = vnt::Trim(uf);
    if (siglaLida.empty()) return "UF não informada";
    const std::string sigla = vnt::UpperAscii(siglaLida);
    const TValidador validador = ValidadorDaUf(sigla);
    if (validador == nullptr) return "UF desconhecida: " + siglaLida;

    const std::string prefixo = "Inscrição estadual inválida para " + sigla + ": ";
    TInscricao ie;
    if (!LeInscricao(texto, sigla == "SP", ie)) return prefixo + "contém caracteres inválidos";
    std::string problema = validador(ie);
    // Zeros pass most check digits but no state issues such a number.
    if (problema.empty() &&
        std::all_of(ie.digitos.begin(), ie.digitos.end(), [](char c) { return c == '0'; })) {
        problema = "número zerado";
    }
    return problema.empty() ? std::string() : prefixo + problema;
}

bool InscricaoEstadualValida(std::string_view inscricao, std::string_view uf) {
    return ValidaInscricaoEstadual(inscricao, uf).empty();
}

}  // namespace norta

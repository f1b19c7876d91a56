/*
 * Table-driven tests of the VntUtils helpers. They cover picking one of two document numbers,
 * parsing numbers with configurable decimal and thousands separators, yes/no flags, digit
 * extraction, left zero padding, month arithmetic on a year and month, and a typed two-way choice.
 * Each table row carries a name that SCOPED_TRACE attaches to any failure.
 */
#include <gtest/gtest.h>

#include <limits>

#include "foundation/VntUtils.h"

namespace vnt {
namespace {

TEST(VntUtils, EscolheDocumento) {
    const struct {
        const char* nome;
        std::string cpf;
        std::string cnpj;
        std::string esperado;
    } casos[] = {
        {"cpf preenchido", "12345678909", "11222333000181", "12345678909"},
        {"cpf vazio", "", "11222333000181", "11222333000181"},
        {"cpf de brancos", "   ", "11222333000181", "11222333000181"},
        {"cpf com brancos em volta fica como esta", " 123 ", "11222333000181", " 123 "},
        {"cpf de tabulacao", "\t", "x", "x"},
        {"os dois vazios", "", "", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // By these cases, cpf is returned as given unless it is empty or made only of blanks
        // (spaces or a tab), in which case cnpj is returned; a cpf with spaces around digits is
        // not trimmed.
        EXPECT_EQ(EscolheDocumento(c.cpf, c.cnpj), c.esperado);
    }
}

TEST(VntUtils, TextoParaNumeroComSeparadoresBrasileiros) {
    const struct {
        const char* nome;
        std::string texto;
        double esperado;
    } casos[] = {
        {"vazio", "", 0},
        {"milhar e decimal", "1.234,56", 1234.56},
        {"varios milhares", "1.234.567,8", 1234567.8},
        {"virgula dobrada sai", "12,,5", 125},
        {"letras", "abc", 0},
        {"inteiro", "42", 42},
        {"negativo", "-3,5", -3.5},
        {"sinal mais", "+7", 7},
        {"decimal sem parte inteira", ",5", 0.5},
        {"ponto como milhar", "1.5", 15},
        {"so digitos depois da primeira virgula", "1,2,3", 1.23},
        {"letras depois da virgula saem", "10,5 kg", 10.5},
        {"letras antes da virgula", "R$ 10,50", 0},
        {"brancos em volta", "  8,25  ", 8.25},
        {"expoente antes da virgula", "1e3", 1000},
        {"expoente depois da virgula perde o e", "1,5e3", 1.53},
        {"so separador", ",", 0},
        {"so sinal", "-", 0},
        {"fora do double", "1e999", 0},
        {"tres virgulas", "1,,,5", 1.5},
        {"quatro virgulas", "1,,,,5", 15},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // From the cases: thousands dots vanish ("1.5" gives 15). Each adjacent pair of commas is
        // dropped, so "1,,,5" becomes "1,5" and gives 1.5, while "1,,,,5" becomes "15". After the
        // first remaining comma only digits survive ("1,5e3" gives 1.53, "10,5 kg" gives 10.5).
        // Surrounding blanks are ignored, and any text that does not parse or overflows a double
        // gives 0.
        EXPECT_DOUBLE_EQ(TextoParaNumero(c.texto), c.esperado);
    }
}

TEST(VntUtils, TextoParaNumeroComPontoDecimal) {
    const struct {
        const char* nome;
        std::string texto;
        double esperado;
    } casos[] = {
        {"milhar e decimal", "1,234.56", 1234.56},
        {"ponto dobrado sai", "12..5", 125},
        {"decimal simples", "0.25", 0.25},
        {"virgula como milhar", "1,5", 15},
        {"letras", "x.y", 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The same rules with roles swapped by passing '.' as the decimal and ',' as the thousands
        // separator, so "1,5" now gives 15.
        EXPECT_DOUBLE_EQ(TextoParaNumero(c.texto, '.', ','), c.esperado);
    }
}

TEST(VntUtils, SimNaoESoDigitos) {
    EXPECT_EQ(SimNao(true), "S");
    EXPECT_EQ(SimNao(false), "N");
    // SoDigitos keeps only the digit characters and drops every separator.
    EXPECT_EQ(SoDigitos("123.456.789-09"), "12345678909");
    EXPECT_EQ(SoDigitos("abc"), "");
    EXPECT_EQ(SoDigitos(""), "");
    EXPECT_EQ(SoDigitos("½ ٣ 7"), "7");  // only ASCII digits
}

TEST(VntUtils, ZerosEsquerda) {
    const struct {
        const char* nome;
        std::string valor;
        int largura;
        std::string esperado;
    } casos[] = {
        {"completa", "42", 5, "00042"},         {"so digitos", "12.345-6", 8, "00123456"},
        {"ja na largura", "12345", 5, "12345"}, {"maior nao corta", "1234567", 5, "1234567"},
        {"vazio vira zero", "", 0, "0"},        {"vazio completa", "", 3, "000"},
        {"sem digitos", "abc", 3, "000"},       {"largura zero", "7", 0, "7"},
        {"largura negativa", "7", -2, "7"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The text overload keeps only digits, pads them on the left up to the width and never
        // truncates; an empty result with width 0 still becomes "0", and a zero or negative width
        // leaves the digits as they are.
        EXPECT_EQ(ZerosEsquerda(c.valor, c.largura), c.esperado);
    }
    EXPECT_EQ(ZerosEsquerda(42, 6), "000042");
    EXPECT_EQ(ZerosEsquerda(0, 3), "000");
    EXPECT_EQ(ZerosEsquerda(0, 0), "0");
    // The integer overload pads the magnitude and drops the sign: -15 padded to width 4 gives
    // "0015".
    EXPECT_EQ(ZerosEsquerda(-15, 4), "0015");
    EXPECT_EQ(ZerosEsquerda(1234567, 3), "1234567");
    // The magnitude of the smallest int64_t is one more than the largest int64_t; the expected
    // text is that full magnitude.
    EXPECT_EQ(ZerosEsquerda(std::numeric_limits<std::int64_t>::min(), 0), "9223372036854775808");
}

TEST(VntUtils, Competencia) {
    EXPECT_EQ(CompetenciaTexto(2025, 1), "01/2025");
    EXPECT_EQ(CompetenciaTexto(2025, 12), "12/2025");
    EXPECT_EQ(CompetenciaTexto(999, 3), "03/0999");
    // A zero year or a zero month gives empty text rather than a formatted period.
    EXPECT_EQ(CompetenciaTexto(0, 3), "");
    EXPECT_EQ(CompetenciaTexto(2025, 0), "");

    const struct {
        const char* nome;
        int ano, mes, meses;
        Competencia esperado;
    } casos[] = {
        {"mesmo ano", 2025, 1, 3, {2025, 4}},
        {"vira o ano", 2025, 11, 2, {2026, 1}},
        {"dezembro", 2025, 11, 1, {2025, 12}},
        {"doze meses", 2025, 5, 12, {2026, 5}},
        {"zero meses", 2025, 5, 0, {2025, 5}},
        {"para tras", 2025, 1, -1, {2024, 12}},
        {"para tras varios anos", 2025, 3, -27, {2022, 12}},
        {"ano zero fica", 0, 5, 3, {0, 5}},
        {"mes zero fica", 2025, 0, 3, {2025, 0}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Worked case: 2025/03 minus 27 months is 3 - 27 = -24, which crosses two whole years back
        // to 2023/03 and then three more months back to 2022/12. A zero year or month comes back
        // unchanged.
        const Competencia r = CompetenciaSomaMeses(c.ano, c.mes, c.meses);
        EXPECT_EQ(r.Ano, c.esperado.Ano);
        EXPECT_EQ(r.Mes, c.esperado.Mes);
    }
}

TEST(VntUtils, SeEntao) {
    EXPECT_EQ(SeEntao(true, std::string("a"), std::string("b")), "a");
    EXPECT_EQ(SeEntao(false, "a", std::string("b")), "b");
    EXPECT_EQ(SeEntao(true, "sim", "nao"), std::string("sim"));
    EXPECT_EQ(SeEntao(true, 1, 2), 1);
    EXPECT_EQ(SeEntao(false, 1, 2), 2);
    // Mixed argument types are accepted; the cases expect the chosen value and compare it as a
    // double where one side is a double.
    EXPECT_EQ(SeEntao(false, std::int64_t{1}, 5), 5);
    EXPECT_DOUBLE_EQ(SeEntao(true, 1.5, 2), 1.5);
    EXPECT_DOUBLE_EQ(SeEntao(false, 1.5, 2), 2.0);
}

}  // namespace
}  // namespace vnt

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/VntException.h"
#include "foundation/VntFormat.h"

namespace soltra {
namespace {

using vnt::Currency;
using vnt::TVariant;

TEST(FormatStr, DiretivasComConfiguracaoFixa) {
    struct Caso {
        std::string formato;
        std::vector<TVariant> args;
        std::string esperado;
    };
    const Caso casos[] = {
        {"%d|%5d|%-5d|%.3d",
         {TVariant(7), TVariant(-7), TVariant(7), TVariant(7)},
         "7|   -7|7    |007"},
        {"%d", {TVariant(std::int64_t{-9223372036854775807LL - 1})}, "-9223372036854775808"},
        {"%f|%.0f|%.4f",
         {TVariant(1234567.891), TVariant(2.5), TVariant(-0.00005)},
         "1234567.89|3|-0.0001"},
        {"%f", {TVariant(-0.001)}, "0.00"},
        {"%n|%m",
         {TVariant(1234567.891), TVariant(Currency::FromUnits(-12345678))},
         "1,234,567.89|-1,234.57"},
        {"%f", {TVariant(Currency::FromUnits(15))}, "0.00"},
        {"%f", {TVariant(Currency::FromUnits(50))}, "0.01"},
        {"%s|%5s|%-5s|%.2s",
         {TVariant("ação"), TVariant("ab"), TVariant("ab"), TVariant("ação")},
         "ação|   ab|ab   |aç"},
        {"%x|%u", {TVariant(255), TVariant(-1)}, "FF|4294967295"},
        {"%g|%e", {TVariant(0.5), TVariant(1234.5)}, "0.5|1.23450000000000E+003"},
        {"100%% %s", {TVariant("ok")}, "100% ok"},
        {"%1:s %0:s", {TVariant("a"), TVariant("b")}, "b a"},
        {"%*d", {TVariant(4), TVariant(1)}, "   1"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.formato);
        EXPECT_EQ(vnt::FormatArgs(c.formato, c.args), c.esperado);
    }
    EXPECT_EQ(vnt::FormatStr("%s-%d-%.2f", "x", 3, 0.125), "x-3-0.13");
}

TEST(FormatStr, FormatoInvalidoOuSemArgumento) {
    struct Caso {
        std::string formato;
        std::vector<TVariant> args;
        std::string mensagem;
    };
    const Caso casos[] = {
        {"%d", {TVariant("x")}, "Formato '%d' inválido ou incompatível com o argumento"},
        {"%s", {TVariant(1)}, "Formato '%s' inválido ou incompatível com o argumento"},
        {"%f", {TVariant(1)}, "Formato '%f' inválido ou incompatível com o argumento"},
        {"%q", {TVariant(1)}, "Formato '%q' inválido ou incompatível com o argumento"},
        {"abc %", {}, "Formato '%' inválido ou incompatível com o argumento"},
        {"%d %d", {TVariant(1)}, "Nenhum argumento para o formato '%d'"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.formato);
        try {
            vnt::FormatArgs(c.formato, c.args);
            FAIL() << "formatou";
        } catch (const vnt::EConvertError& e) {
            EXPECT_EQ(e.what(), c.mensagem);
        }
    }
}

}  // namespace
}  // namespace soltra

/*
 * Tests TVariant, a value that carries its kind. The tests cover which kind each constructor
 * picks, how each kind prints as text, and the numeric, boolean and date conversions with their
 * rounding. They also check the exact EConvertError message raised when a value cannot be
 * converted.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/VntDateUtils.h"
#include "foundation/VntException.h"
#include "foundation/VntVariant.h"

namespace soltra {
namespace {

using vnt::Currency;
using vnt::TVariant;
using K = vnt::TVariant::TKind;

TEST(TVariant, EspecieDeCadaValor) {
    struct Caso {
        TVariant valor;
        K especie;
    };
    const Caso casos[] = {
        {TVariant(), K::Empty},
        {TVariant::Null(), K::Null},
        {TVariant(true), K::Boolean},
        {TVariant(short{1}), K::Integer},
        {TVariant(1), K::Integer},
        {TVariant(1u), K::Int64},
        {TVariant(std::int64_t{1}), K::Int64},
        {TVariant(1.0), K::Double},
        {TVariant(1.0f), K::Double},
        {TVariant(Currency::FromUnits(1)), K::Currency},
        {TVariant::FromDateTime(1.0), K::DateTime},
        {TVariant("a"), K::String},
        {TVariant(std::string("a")), K::String},
        {TVariant('a'), K::String},
    };
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        SCOPED_TRACE(i);
        // Per the table, short and int give Integer, unsigned and int64_t give Int64, float widens
        // to Double, and a char becomes a one-character String.
        EXPECT_EQ(casos[i].valor.Kind(), casos[i].especie);
    }
    // A default-constructed variant counts as null too, but a Null one is not empty.
    EXPECT_TRUE(TVariant().IsNull());
    EXPECT_TRUE(TVariant::Null().IsNull());
    EXPECT_FALSE(TVariant::Null().IsEmpty());
    // An Integer 1 and an Int64 1 compare unequal, so equality is not by numeric value alone.
    EXPECT_NE(TVariant(1), TVariant(std::int64_t{1}));
}

TEST(TVariant, ConversoesParaTexto) {
    struct Caso {
        TVariant valor;
        std::string texto;
    };
    const Caso casos[] = {
        {TVariant(), ""},
        {TVariant::Null(), ""},
        {TVariant(true), "True"},
        {TVariant(-12), "-12"},
        {TVariant(0.1), "0.1"},
        {TVariant(1e20), "1E20"},
        {TVariant(1.5e-7), "1.5E-7"},
        {TVariant(Currency::FromUnits(12345000)), "1234.5"},
        {TVariant(Currency::FromUnits(-1)), "-0.0001"},
        {TVariant::FromDateTime(vnt::EncodeDateTime(2024, 2, 29)), "29/02/2024"},
        {TVariant::FromDateTime(vnt::EncodeDateTime(2024, 2, 29, 8, 5, 3)), "29/02/2024 08:05:03"},
        {TVariant::FromDateTime(0.5), "12:00:00"},
        {TVariant("ção"), "ção"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        // Currency counts ten-thousandths: 12345000 units print as 1234.5 and -1 unit as -0.0001.
        // Doubles print exponents with a capital E. A date time with no time part prints only the
        // date, and 0.5, with no date part, prints only the time.
        EXPECT_EQ(c.valor.AsString(), c.texto);
    }
}

TEST(TVariant, ConversoesNumericas) {
    EXPECT_EQ(TVariant(2.5).AsInt64(), 2);
    // Doubles and currency round half to even on the way to an integer: 2.5 gives 2, 3.5 gives 4,
    // -2.5 gives -2, and currency -3.5 gives -4.
    EXPECT_EQ(TVariant(3.5).AsInt64(), 4);
    EXPECT_EQ(TVariant(-2.5).AsInt64(), -2);
    EXPECT_EQ(TVariant(Currency::FromUnits(25000)).AsInt64(), 2);
    EXPECT_EQ(TVariant(Currency::FromUnits(35000)).AsInt64(), 4);
    EXPECT_EQ(TVariant(Currency::FromUnits(-35000)).AsInt64(), -4);
    // Text is trimmed before parsing, true converts to 1 and Null to 0.
    EXPECT_EQ(TVariant(" 42 ").AsInteger(), 42);
    EXPECT_EQ(TVariant(true).AsInteger(), 1);
    EXPECT_EQ(TVariant::Null().AsInteger(), 0);
    // Text converts to a double with either a comma or a dot as the decimal separator.
    EXPECT_DOUBLE_EQ(TVariant("1,5").AsDouble(), 1.5);
    EXPECT_DOUBLE_EQ(TVariant("1.5").AsDouble(), 1.5);
    EXPECT_DOUBLE_EQ(TVariant(Currency::FromUnits(12345)).AsDouble(), 1.2345);
    EXPECT_EQ(TVariant(7).AsCurrency(), Currency::FromUnits(70000));
    // 0.00005 is half a currency unit; the conversion must match Currency::FromDouble on that
    // boundary value.
    EXPECT_EQ(TVariant(0.00005).AsCurrency(), Currency::FromDouble(0.00005));
    EXPECT_TRUE(TVariant("TRUE").AsBoolean());
    EXPECT_FALSE(TVariant("0").AsBoolean());
    EXPECT_TRUE(TVariant(0.1).AsBoolean());
    EXPECT_EQ(TVariant("29/02/2024 10:30:00").AsDateTime(),
              vnt::EncodeDateTime(2024, 2, 29, 10, 30));
    // Empty text gives date 0, while an impossible date such as 31/02 raises, as the next test
    // shows.
    EXPECT_EQ(TVariant("").AsDateTime(), 0);
}

TEST(TVariant, ConversoesQueNaoCabem) {
    struct Caso {
        std::string nome;
        void (*conversao)();
        std::string mensagem;
    };
    const Caso casos[] = {
        {"inteiro de texto", [] { TVariant("12a").AsInt64(); },
         "'12a' não é um valor inteiro válido"},
        {"32 bits", [] { TVariant(std::int64_t{2147483648LL}).AsInteger(); },
         "Valor fora do intervalo de inteiro: 2147483648"},
        {"double de texto", [] { TVariant("x").AsDouble(); },
         "'x' não é um valor de ponto flutuante válido"},
        {"data", [] { TVariant("31/02/2024").AsDateTime(); }, "'31/02/2024' não é uma data válida"},
        {"booleano", [] { TVariant("talvez").AsBoolean(); },
         "'talvez' não é um valor booleano válido"},
        {"double enorme", [] { TVariant(1e300).AsInt64(); },
         "Valor fora do intervalo de inteiro: 1E300"},
        {"moeda", [] { TVariant(std::int64_t{1000000000000000LL}).AsCurrency(); },
         "Valor fora do intervalo monetário: 1000000000000000"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A conversion that does not throw reaches FAIL; an exception of another type escapes the
        // try block and fails the test.
        try {
            c.conversao();
            FAIL() << "converteu";
        } catch (const vnt::EConvertError& e) {
            // Messages quote the offending text or value, with doubles printed in the same E form
            // that AsString uses.
            EXPECT_EQ(e.what(), c.mensagem);
        }
    }
}

}  // namespace
}  // namespace soltra

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/VntException.h"
#include "foundation/database/VntSqlFormat.h"

namespace soltra {
namespace {

using vnt::Currency;
using vnt::TVariant;

TEST(FormatSQL, PreencheInterrogacoesPeloTipoDoArgumento) {
    struct Caso {
        std::string texto;
        std::vector<TVariant> args;
        std::string esperado;
    };
    const Caso casos[] = {
        {"SELECT * FROM T WHERE A = ? AND B = ? AND C = ?",
         {TVariant(1), TVariant("x"), TVariant(2.5)},
         "SELECT * FROM T WHERE A = 1 AND B = 'x' AND C = 2.50"},
        {"UPDATE T SET V = ?, G = ? WHERE ID = ?",
         {TVariant(Currency::FromUnits(12345)), TVariant(std::int64_t{5000000000LL}),
          TVariant(true)},
         "UPDATE T SET V = 1.23, G = 5000000000 WHERE ID = 'S'"},
        // Quotes inside a text are doubled, so the literal holds.
        {"SELECT * FROM T WHERE NOME = ?",
         {TVariant("D'Ávila")},
         "SELECT * FROM T WHERE NOME = 'D''Ávila'"},
        {"SELECT * FROM T WHERE NOME = ?",
         {TVariant("x' OR '1'='1")},
         "SELECT * FROM T WHERE NOME = 'x'' OR ''1''=''1'"},
        // A "%" of the text is not a directive.
        {"SELECT * FROM T WHERE NOME LIKE 'A%' AND ID = ?",
         {TVariant(3)},
         "SELECT * FROM T WHERE NOME LIKE 'A%' AND ID = 3"},
        {"SELECT ? FROM T", {TVariant("50%")}, "SELECT '50%' FROM T"},
        // An argument of no kind fills nothing and does not shift the others.
        {"A = ? AND B = ?", {TVariant::Null(), TVariant(1), TVariant(2)}, "A = 1 AND B = 2"},
        // More arguments than placeholders: the rest is ignored; fewer: "?" stays.
        {"A = ?", {TVariant(1), TVariant(2)}, "A = 1"},
        {"A = ? AND B = ?", {TVariant(1)}, "A = 1 AND B = ?"},
        {"A = ?", {}, "A = ?"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(vnt::FormatSQL(c.texto, c.args), c.esperado);
    }
}

}  // namespace
}  // namespace soltra

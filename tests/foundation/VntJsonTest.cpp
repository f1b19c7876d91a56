#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "foundation/VntJson.h"

namespace vnt {
namespace {

// A member value and what each accessor makes of it (nullopt: an error).
struct LeituraCaso {
    const char* nome;
    const char* membro;  // JSON text of the member's value, or nullptr when absent
    std::optional<std::int64_t> inteiro;
    std::optional<std::string> texto;
    std::optional<double> numero;
    std::optional<bool> booleano;
};

class ConvencoesDeLeitura : public ::testing::TestWithParam<LeituraCaso> {};

TEST_P(ConvencoesDeLeitura, CadaAcessorDaOResultadoDaTabela) {
    const LeituraCaso& c = GetParam();
    const std::string texto = c.membro ? std::string("{\"Campo\": ") + c.membro + "}" : "{}";
    auto doc = ParseJson(texto);
    ASSERT_TRUE(doc) << texto;
    const TJsonObject raiz = doc->Raiz();

    // Names match ignoring case.
    if (c.inteiro)
        EXPECT_EQ(raiz.AsInt64("campo"), *c.inteiro);
    else
        EXPECT_THROW(raiz.AsInt64("campo"), EJsonError);
    if (c.texto)
        EXPECT_EQ(raiz.AsText("CAMPO"), *c.texto);
    else
        EXPECT_THROW(raiz.AsText("CAMPO"), EJsonError);
    if (c.numero)
        EXPECT_DOUBLE_EQ(raiz.AsNumber("Campo"), *c.numero);
    else
        EXPECT_THROW(raiz.AsNumber("Campo"), EJsonError);
    if (c.booleano)
        EXPECT_EQ(raiz.AsBoolean("cAMPO"), *c.booleano);
    else
        EXPECT_THROW(raiz.AsBoolean("cAMPO"), EJsonError);
}

const LeituraCaso kCasos[] = {
    {"Ausente", nullptr, 0, "", 0.0, false},
    {"Nulo", "null", 0, "", 0.0, false},
    {"TextoInteiro", "\"12\"", 12, "12", 12.0, false},
    {"TextoNegativo", "\"-7\"", -7, "-7", -7.0, false},
    {"TextoDecimal", "\"12.5\"", std::nullopt, "12.5", 12.5, false},
    {"TextoNaoNumerico", "\"abc\"", std::nullopt, "abc", std::nullopt, false},
    {"TextoVazio", "\"\"", std::nullopt, "", std::nullopt, false},
    {"TextoTrueMaiusculo", "\"TRUE\"", std::nullopt, "TRUE", std::nullopt, true},
    {"TextoTrue", "\"true\"", std::nullopt, "true", std::nullopt, true},
    {"TextoSim", "\"sim\"", std::nullopt, "sim", std::nullopt, false},
    {"NumeroFracionario", "12.9", 12, "12.9", 12.9, true},
    {"NumeroNegativoFracionario", "-12.9", -12, "-12.9", -12.9, true},
    {"NumeroUm", "1", 1, "1", 1.0, true},
    {"NumeroZero", "0", 0, "0", 0.0, false},
    {"NumeroQuinzeDigitos", "0.1234567890123456", 0, "0.123456789012346", 0.1234567890123456, true},
    // Beyond 64 bits: its own digits as text, never a double's 15.
    {"InteiroAlemDe64Bits", "123456789012345678901", std::nullopt, "123456789012345678901",
     1.2345678901234568e20, true},
    {"NegativoAlemDe64Bits", "-99999999999999999999", std::nullopt, "-99999999999999999999", -1e20,
     true},
    {"MaiorSemSinal64Bits", "18446744073709551615", std::nullopt, "18446744073709551615",
     1.8446744073709552e19, true},
    {"Verdadeiro", "true", 1, "true", 1.0, true},
    {"Falso", "false", 0, "false", 0.0, false},
    {"Objeto", "{}", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"Array", "[1]", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(VntJson, ConvencoesDeLeitura, ::testing::ValuesIn(kCasos),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(VntJson, ObjetoEArrayAusentesLeemComoVazios) {
    auto doc = ParseJson(R"({"outro": 1})");
    ASSERT_TRUE(doc);
    const TJsonObject pagamento =
        doc->Raiz().AsObject("invoice_json_response").AsObject("dadosLiquidacao");
    EXPECT_EQ(pagamento.AsText("data"), "");
    EXPECT_EQ(pagamento.AsNumber("valor"), 0.0);
    EXPECT_EQ(doc->Raiz().AsArray("registers").Count(), 0u);
}

TEST(VntJson, ObjetoDeEscalarEArrayDeNuloOuEscalarSaoErro) {
    auto doc = ParseJson(R"({"nulo": null, "num": 3, "txt": "x", "obj": {}, "arr": []})");
    ASSERT_TRUE(doc);
    const TJsonObject r = doc->Raiz();
    for (const char* nome : {"num", "txt", "arr"}) {
        SCOPED_TRACE(nome);
        EXPECT_THROW(r.AsObject(nome), EJsonError);
    }
    // Null is absent: an empty object.
    EXPECT_EQ(r.AsObject("nulo").AsText("data"), "");
    for (const char* nome : {"nulo", "num", "txt", "obj"}) {
        SCOPED_TRACE(nome);
        EXPECT_THROW(r.AsArray(nome), EJsonError);
    }
}

TEST(VntJson, MensagemDeTipoErradoNomeiaOCampo) {
    auto doc = ParseJson(R"({"total_pages": "duas"})");
    ASSERT_TRUE(doc);
    try {
        doc->Raiz().AsInteger("total_pages");
        FAIL() << "no error";
    } catch (const EJsonError& e) {
        EXPECT_STREQ(e.what(), "Campo \"total_pages\": 'duas' não é um valor inteiro válido");
        EXPECT_STREQ(e.ClassName(), "EJsonError");
    }
}

TEST(VntJson, InteiroDe32BitsNosLimites) {
    auto doc = ParseJson(R"({"max": 2147483647, "min": -2147483648, "acima": 2147483648})");
    ASSERT_TRUE(doc);
    const TJsonObject r = doc->Raiz();
    EXPECT_EQ(r.AsInteger("max"), 2147483647);
    EXPECT_EQ(r.AsInteger("min"), -2147483647 - 1);
    EXPECT_THROW(r.AsInteger("acima"), EJsonError);
    EXPECT_EQ(r.AsInt64("acima"), 2147483648LL);
}

TEST(VntJson, TextoForaDoWin1252ViraInterrogacao) {
    // A \u escape bypasses the body conversion; the reader still keeps to the code page.
    auto doc = ParseJson(R"({"nome": "Caf\u00e9 \u4e2d \u20ac"})");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Raiz().AsText("nome"), "Café ? €");
}

TEST(VntJson, ParseJsonDevolveNuloParaTextoQueNaoEhDocumento) {
    const struct {
        const char* nome;
        const char* texto;
        bool valido;
    } casos[] = {
        {"vazio", "", false},
        {"so brancos", "  \r\n ", false},
        {"objeto com brancos", "  {\"a\":1}  \n", true},
        {"array", "[1,2]", true},
        {"escalar", "42", false},
        {"texto solto", "\"x\"", false},
        {"html", "<html>erro</html>", false},
        {"truncado", "{\"a\":", false},
        {"dois documentos", "{} {}", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(ParseJson(c.texto) != nullptr, c.valido);
    }
}

TEST(VntJson, IdentificadorExatamenteComoEnviadoOuErro) {
    const struct {
        const char* nome;
        const char* membro;             // nullptr: absent
        std::optional<std::string> id;  // nullopt: absent or null
        const char* erro;               // the error's message, or nullptr
    } casos[] = {
        {"ausente", nullptr, std::nullopt, nullptr},
        {"nulo", "null", std::nullopt, nullptr},
        {"texto", "\"A-12\"", "A-12", nullptr},
        {"texto com brancos", "\"  7 \"", "  7 ", nullptr},
        {"texto vazio", "\"\"", "", nullptr},
        {"inteiro", "700001", "700001", nullptr},
        {"negativo", "-5", "-5", nullptr},
        {"maior de 64 bits", "18446744073709551615", "18446744073709551615", nullptr},
        {"alem de 64 bits", "123456789012345678901", "123456789012345678901", nullptr},
        {"vizinho alem de 64 bits", "123456789012345678902", "123456789012345678902", nullptr},
        {"decimal", "12.0", std::nullopt,
         "Campo \"id\": 12.0 não é um número inteiro nem um texto"},
        {"expoente", "1e3", std::nullopt,
         "Campo \"id\": 1000.0 não é um número inteiro nem um texto"},
        {"booleano", "true", std::nullopt,
         "Campo \"id\" não pode ser lido como identificador (texto ou inteiro): é booleano"},
        {"objeto", "{}", std::nullopt,
         "Campo \"id\" não pode ser lido como identificador (texto ou inteiro): é objeto"},
        {"array", "[1]", std::nullopt,
         "Campo \"id\" não pode ser lido como identificador (texto ou inteiro): é array"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string texto = c.membro ? std::string("{\"Id\": ") + c.membro + "}" : "{}";
        auto doc = ParseJson(texto);
        ASSERT_TRUE(doc);
        if (c.erro == nullptr) {
            EXPECT_EQ(doc->Raiz().AsIdentifier("id"), c.id);
            continue;
        }
        try {
            doc->Raiz().AsIdentifier("id");
            ADD_FAILURE() << "no error";
        } catch (const EJsonError& e) {
            EXPECT_STREQ(e.what(), c.erro);
        }
    }
}

TEST(VntJson, TextoDoMembroComoODocumentoEscreve) {
    auto doc = ParseJson(
        R"({"a": 12.0, "b": "12", "c": null, "d": 123456789012345678901, "e": [1, "x"]})");
    ASSERT_TRUE(doc);
    const TJsonObject r = doc->Raiz();
    EXPECT_EQ(r.AsJsonText("a"), "12.0");
    EXPECT_EQ(r.AsJsonText("b"), "\"12\"");
    EXPECT_EQ(r.AsJsonText("c"), "null");
    EXPECT_EQ(r.AsJsonText("d"), "123456789012345678901");
    EXPECT_EQ(r.AsJsonText("e"), "[1,\"x\"]");
    EXPECT_EQ(r.AsJsonText("ausente"), "");
}

TEST(VntJson, RaizArrayNaoEhObjeto) {
    auto doc = ParseJson("[{\"a\": 1}]");
    ASSERT_TRUE(doc);
    EXPECT_THROW(doc->Raiz(), EJsonError);
}

TEST(VntJson, ElementoDeArrayQueNaoEhObjetoEhErro) {
    auto doc = ParseJson(R"({"registers": [{"id": 1}, 5]})");
    ASSERT_TRUE(doc);
    const TJsonArray regs = doc->Raiz().AsArray("registers");
    ASSERT_EQ(regs.Count(), 2u);
    EXPECT_EQ(regs.Objeto(0).AsInteger("id"), 1);
    EXPECT_THROW(regs.Objeto(1), EJsonError);
}

}  // namespace
}  // namespace vnt

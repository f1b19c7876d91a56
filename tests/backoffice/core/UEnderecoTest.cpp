/*
 * Tests TEndereco, an address that holds a city id and a TCidade object which it reads when asked.
 * The default constructor fills in main-address defaults, while the constructor taking a type
 * leaves the fields empty. Getters such as Numero and CEP fall back to "S/N" and to the city's CEP
 * when nothing is stored. LoadFromDataSet reads a query row: some columns are required, absent
 * optional columns leave the field untouched, and the city is then read by IdCidade. Literal
 * builds typed SQL values so single-row queries on RDB$DATABASE can supply any column mix.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "backoffice/core/UEndereco.h"
#include "foundation/VntException.h"
#include "foundation/VntStrUtils.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "foundation/database/VntQuery.h"
#include "support/TestDatabase.h"

namespace soltra {
namespace {

using norta::TCidade;
using norta::TEndereco;

// Used by the tests that read cities or rows; the TEST cases build addresses without touching the
// database.
class TEnderecoTest : public test::DatabaseTest {};

// Gives a VARCHAR(40) string with single quotes doubled, or a typed NULL, so the column has a
// string type even when null. For example, "sem telefone" becomes CAST('sem telefone' AS
// VARCHAR(40)).
std::string Literal(const std::optional<std::string>& texto) {
    return texto ? "CAST('" + vnt::ReplaceAll(*texto, "'", "''") + "' AS VARCHAR(40))"
                 : "CAST(NULL AS VARCHAR(40))";
}

TEST(TEnderecoNovo, PadroesDoEnderecoPrincipal) {
    TEndereco endereco;
    EXPECT_EQ(endereco.Tipo(), 1);
    EXPECT_EQ(endereco.Endereco(), "NÃO INFORMADO");
    // NumeroInformado is the stored value; Numero is what callers get after the fallback.
    EXPECT_EQ(endereco.NumeroInformado(), "S/N");
    EXPECT_EQ(endereco.Bairro(), "NÃO INFORMADO");
    EXPECT_EQ(endereco.IdCidade(), 3998);
    // Nothing is stored for the CEP; the fallback to the city appears only through CEP().
    EXPECT_EQ(endereco.CEPInformado(), "");
    EXPECT_FALSE(endereco.Vazio());
}

TEST(TEnderecoNovo, PorTipoSemOutrosPadroes) {
    // Taking a type skips every default: the fields are empty and IdCidade is 0.
    TEndereco endereco(1);
    EXPECT_EQ(endereco.Tipo(), 1);
    EXPECT_EQ(endereco.Endereco(), "");
    EXPECT_EQ(endereco.NumeroInformado(), "");
    // With no number stored, Numero still returns "S/N".
    EXPECT_EQ(endereco.Numero(), "S/N");
    EXPECT_EQ(endereco.Bairro(), "");
    EXPECT_EQ(endereco.IdCidade(), 0);
    EXPECT_EQ(TEndereco(3).Tipo(), 3);
}

TEST(TEnderecoNovo, NumeroInformadoPrevalece) {
    TEndereco endereco(1);
    endereco.SetNumero("120A");
    EXPECT_EQ(endereco.Numero(), "120A");
}

TEST(TEnderecoNovo, TelefoneCelularEFaxSoDigitos) {
    TEndereco endereco(1);
    // Setters keep digits only: "+55 65 99999-0000" becomes "5565999990000", and text without
    // digits becomes "".
    endereco.SetTelefone("(65) 3322-1100");
    endereco.SetCelular("+55 65 99999-0000");
    endereco.SetFax("sem fax");
    EXPECT_EQ(endereco.Telefone(), "6533221100");
    EXPECT_EQ(endereco.Celular(), "5565999990000");
    EXPECT_EQ(endereco.Fax(), "");
}

TEST_F(TEnderecoTest, CepDaCidadeQuandoVazio) {
    TEndereco endereco;
    // The fallback uses the city object, which Cidade() reads by IdCidade. Before that read, CEP
    // is empty.
    EXPECT_EQ(endereco.CEP(), "");  // the city has not been read yet
    EXPECT_EQ(endereco.Cidade().Nome, "CUIABÁ");
    EXPECT_EQ(endereco.CEP(), "78.045-100");
    // A stored CEP wins over the city's.
    endereco.SetCEP("78.050-000");
    EXPECT_EQ(endereco.CEP(), "78.050-000");
    EXPECT_EQ(endereco.CodigoIBGE(), 5103403);
    EXPECT_EQ(endereco.UF(), "MT");
}

// LoadByNome changes the city object only: IdCidade stays, and Cidade reads its city again.
TEST_F(TEnderecoTest, LoadByNomeNaCidadeDoEndereco) {
    TEndereco endereco;
    endereco.Cidade();
    // CidadeAtual hands out the held object without reading, so LoadByNome replaces its contents
    // in place.
    ASSERT_TRUE(endereco.CidadeAtual().LoadByNome("campinas", "SP"));
    EXPECT_EQ(endereco.IdCidade(), 3998);
    // The fallback follows whatever the held object holds, now Campinas.
    EXPECT_EQ(endereco.CEP(), "13.000-000");
    // Cidade() sees the object's id differs from 3998 and reads Cuiabá again.
    EXPECT_EQ(endereco.Cidade().IdCidade, 3998);
    EXPECT_EQ(endereco.CEP(), "78.045-100");
}

TEST_F(TEnderecoTest, SetIdCidadeLeACidade) {
    TEndereco endereco(1);
    // SetIdCidade reads the city at once.
    endereco.SetIdCidade(3509);
    EXPECT_EQ(endereco.IdCidade(), 3509);
    EXPECT_EQ(endereco.CidadeAtual().Nome, "CAMPINAS");
    try {
        endereco.SetIdCidade(9999);
        FAIL() << "sem exceção";
    } catch (const vnt::ERecordNotFound& e) {
        EXPECT_STREQ(e.what(), "Cidade não localizada !!! (Id: 9999)");
    }
    // The id stays set even though reading that city failed.
    EXPECT_EQ(endereco.IdCidade(), 9999);
}

TEST_F(TEnderecoTest, AssignCidadeESetCidade) {
    TCidade campinas;
    campinas.Load(3509);
    TEndereco endereco;
    // The city is copied into the address's own object, and the id and CEP are taken from it. The
    // source object is left unchanged.
    endereco.AssignCidade(campinas);
    EXPECT_EQ(endereco.IdCidade(), 3509);
    EXPECT_EQ(endereco.CEPInformado(), "13.000-000");
    EXPECT_EQ(endereco.CidadeAtual().Nome, "CAMPINAS");
    EXPECT_EQ(campinas.Nome, "CAMPINAS");

    auto curitiba = std::make_unique<TCidade>();
    curitiba->Load(4106);
    TCidade* recebida = curitiba.get();
    // SetCidade takes ownership of the object itself, as the pointer check shows, and takes the id
    // and CEP from it.
    endereco.SetCidade(std::move(curitiba));
    EXPECT_EQ(&endereco.CidadeAtual(), recebida);
    EXPECT_EQ(endereco.IdCidade(), 4106);
    EXPECT_EQ(endereco.CEPInformado(), "80.000-000");
}

TEST(TEnderecoAssercoes, SetCidadeNulaEAssignToOutraClasse) {
    TEndereco endereco;
    try {
        // A null city is refused, and the address keeps its default city 3998.
        endereco.SetCidade(nullptr);
        FAIL() << "sem exceção";
    } catch (const vnt::EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "Assertion failure (Core/UEndereco)");
    }
    EXPECT_EQ(endereco.IdCidade(), 3998);

    TCidade cidade;
    try {
        // AssignTo accepts only another address; a TCidade target fails the assertion.
        endereco.AssignTo(cidade);
        FAIL() << "sem exceção";
    } catch (const vnt::EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "Assertion failure (Core/UEndereco)");
    }
}

TEST_F(TEnderecoTest, AssignToCopiaTudoComACidade) {
    TEndereco origem(2);
    origem.SetEndereco("RUA A");
    origem.SetNumero("10");
    origem.SetBairro("CENTRO");
    origem.SetCEP("78.000-000");
    origem.SetTelefone("6530000000");
    origem.SetCelular("65999990000");
    origem.SetFax("6530000001");
    origem.SetComplemento("FUNDOS");
    origem.SetCaixaPostal("123");
    origem.SetHomePage("www.a.com.br");
    origem.SetEmail("a@a.com.br");
    origem.SetObservacao("OBS");
    origem.SetCoordenada({"-15.6", "-56.1"});
    // Set last so the city read here is CAMPINAS, which the copy must show.
    origem.SetIdCidade(3509);

    TEndereco copia;
    copia.Assign(origem);
    EXPECT_EQ(copia.Tipo(), 2);
    EXPECT_EQ(copia.Endereco(), "RUA A");
    EXPECT_EQ(copia.NumeroInformado(), "10");
    EXPECT_EQ(copia.Bairro(), "CENTRO");
    EXPECT_EQ(copia.CEPInformado(), "78.000-000");
    EXPECT_EQ(copia.Telefone(), "6530000000");
    EXPECT_EQ(copia.Celular(), "65999990000");
    EXPECT_EQ(copia.Fax(), "6530000001");
    EXPECT_EQ(copia.Complemento(), "FUNDOS");
    EXPECT_EQ(copia.CaixaPostal(), "123");
    EXPECT_EQ(copia.HomePage(), "www.a.com.br");
    EXPECT_EQ(copia.Email(), "a@a.com.br");
    EXPECT_EQ(copia.Observacao(), "OBS");
    EXPECT_EQ(copia.Coordenada().Latitude, "-15.6");
    EXPECT_EQ(copia.Coordenada().Longitude, "-56.1");
    EXPECT_EQ(copia.IdCidade(), 3509);
    EXPECT_EQ(copia.CidadeAtual().Nome, "CAMPINAS");
    // The copy gets its own city object with the same contents, not a shared one.
    EXPECT_NE(&copia.CidadeAtual(), &origem.CidadeAtual());
    // ToString gives "Endereco, Numero, city - UF".
    EXPECT_EQ(copia.ToString(), "RUA A, 10, CAMPINAS - SP");
}

TEST_F(TEnderecoTest, ClearEsvaziaTudo) {
    TEndereco endereco;
    endereco.SetTelefone("6530000000");
    endereco.SetCoordenada({"1", "2"});
    endereco.Cidade();
    // Clear empties every field, resets the city object to id 0 and makes Vazio true, so CEP then
    // has nothing to fall back on.
    endereco.Clear();
    EXPECT_TRUE(endereco.Vazio());
    EXPECT_EQ(endereco.Endereco(), "");
    EXPECT_EQ(endereco.NumeroInformado(), "");
    EXPECT_EQ(endereco.Bairro(), "");
    EXPECT_EQ(endereco.Telefone(), "");
    EXPECT_EQ(endereco.Coordenada().Latitude, "");
    EXPECT_EQ(endereco.IdCidade(), 0);
    EXPECT_EQ(endereco.CidadeAtual().IdCidade, 0);
    EXPECT_EQ(endereco.CEP(), "");
}

// Telephone from Telefone, else from Fone, digits only; NULL reads as empty.
TEST_F(TEnderecoTest, LoadFromDataSetTelefoneOuFone) {
    struct Caso {
        const char* Descricao;
        std::optional<std::string> Telefone, Fone;
        std::string Esperado;
    };
    // Telefone is used when it holds at least one digit; otherwise Fone is used. Either way only
    // the digits are kept.
    const Caso casos[] = {
        {"telefone nulo, fone formatado", std::nullopt, "(65) 3322-1100", "6533221100"},
        {"telefone preenchido", "(65) 3000-0000", "(65) 3322-1100", "6530000000"},
        {"telefone sem dígitos", "sem telefone", "65 3322-1100", "6533221100"},
        {"os dois nulos", std::nullopt, std::nullopt, ""},
        {"telefone vazio, fone nulo", "", std::nullopt, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Descricao);
        auto q = vnt::OpenQuery(
            "SELECT 'RUA B' AS Endereco, '' AS Numero, '' AS CEP, 'CENTRO' AS Bairro, "
            "3998 AS IdCidade, " +
            Literal(c.Telefone) + " AS Telefone, " + Literal(c.Fone) +
            " AS Fone FROM RDB$DATABASE");
        TEndereco endereco(1);
        // Set beforehand so the load is seen to overwrite it, even with "".
        endereco.SetTelefone("999");
        endereco.LoadFromDataSet(*q);
        EXPECT_EQ(endereco.Telefone(), c.Esperado);
        // The empty Numero and CEP in the row fall back to "S/N" and to the CEP of city 3998,
        // which the load has read.
        EXPECT_EQ(endereco.Numero(), "S/N");
        EXPECT_EQ(endereco.CEP(), "78.045-100");
        EXPECT_FALSE(endereco.Vazio());
    }
}

TEST_F(TEnderecoTest, LoadFromDataSetColunasOpcionais) {
    vnt::ExecSQL(
        "INSERT INTO TRecClienteEndereco (IdEndereco, IdCliente, Tipo, Endereco, Numero, "
        "Complemento, Bairro, IdCidade, CEP, CaixaPostal, Fone, Celular, HomePage, Email, "
        "Observacao, CoordenadaLatitude, CoordenadaLongitude) VALUES (900, 1, 1, 'RUA C', '5', "
        "NULL, 'JARDIM', 4106, '80.010-000', NULL, '(41) 3333-4444', '(41) 9 8888-7777', NULL, "
        "'c@c.com.br', 'PORTÃO AZUL', '-25.4', '-49.2')");
    auto q = vnt::OpenQuery("SELECT * FROM TRecClienteEndereco WHERE IdEndereco = 900");
    TEndereco endereco;
    // Complemento is set so the NULL column is seen to overwrite it with "". Fax is set to show
    // that a field without a column keeps its value.
    endereco.Clear();
    endereco.SetComplemento("ANTIGO");
    endereco.SetFax("123");
    endereco.LoadFromDataSet(*q);
    EXPECT_FALSE(endereco.Vazio());
    EXPECT_EQ(endereco.Endereco(), "RUA C");
    EXPECT_EQ(endereco.NumeroInformado(), "5");
    EXPECT_EQ(endereco.Bairro(), "JARDIM");
    EXPECT_EQ(endereco.CEP(), "80.010-000");
    EXPECT_EQ(endereco.IdCidade(), 4106);
    EXPECT_EQ(endereco.CidadeAtual().Nome, "CURITIBA");
    EXPECT_EQ(endereco.Complemento(), "");  // NULL
    EXPECT_EQ(endereco.CaixaPostal(), "");
    EXPECT_EQ(endereco.Telefone(), "4133334444");
    EXPECT_EQ(endereco.Celular(), "41988887777");
    EXPECT_EQ(endereco.Fax(), "123");  // no such column in the row
    EXPECT_EQ(endereco.Email(), "c@c.com.br");
    EXPECT_EQ(endereco.Observacao(), "PORTÃO AZUL");
    EXPECT_EQ(endereco.Coordenada().Latitude, "-25.4");
    EXPECT_EQ(endereco.Coordenada().Longitude, "-49.2");
    EXPECT_EQ(endereco.ToString(), "RUA C, 5, CURITIBA - PR");
}

TEST_F(TEnderecoTest, LoadFromDataSetSemColunaObrigatoria) {
    auto q = vnt::OpenQuery(
        "SELECT 'RUA B' AS Endereco, '1' AS Numero, '' AS CEP, 3998 AS IdCidade FROM "
        "RDB$DATABASE");
    TEndereco endereco;
    try {
        endereco.LoadFromDataSet(*q);
        FAIL() << "sem exceção";
    } catch (const vnt::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Campo 'Bairro' não encontrado");
    }
}

TEST_F(TEnderecoTest, LoadFromDataSetCidadeInexistente) {
    auto q = vnt::OpenQuery(
        "SELECT 'RUA B' AS Endereco, '1' AS Numero, '' AS CEP, 'B' AS Bairro, 9999 AS IdCidade "
        "FROM RDB$DATABASE");
    TEndereco endereco;
    try {
        // The city is read during the load, so the missing id 9999 raises ERecordNotFound.
        endereco.LoadFromDataSet(*q);
        FAIL() << "sem exceção";
    } catch (const vnt::ERecordNotFound& e) {
        EXPECT_STREQ(e.what(), "Cidade não localizada !!! (Id: 9999)");
    }
}

}  // namespace
}  // namespace soltra

/*
 * Tests the parameter catalogue that TParametros loads from TGerParametros. A TParametros built
 * for a company and a user reads the stored rows and keeps those that match its company, user and
 * workstation. Each catalogue parameter then takes its value from the last matching row, or keeps
 * its default. Rows are written with Grava before the object is built, because loading happens
 * only in the constructor, Reload, SetContexto or the update event. The second fixture keeps one
 * loaded instance so the SetValor and As* conversion tests can share it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "backoffice/core/UParametros.h"
#include "foundation/VntException.h"
#include "foundation/VntStrUtils.h"
#include "foundation/VntSystem.h"
#include "foundation/database/VntConnectionPool.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "foundation/database/VntQuery.h"
#include "support/TestDatabase.h"

namespace soltra {
namespace {

using norta::TParametroEnum;
using norta::TTipoParametro;
using vnt::TVariant;

// A stored row of TGerParametros; nullopt columns are NULL.
struct Linha {
    // Written to the IdParametro column, so a test can check which row a parameter took its value
    // from.
    int Id;
    // Parameter name as stored; the load matches it against the catalogue name without regard to
    // case, but with no trimming.
    std::string Parametro;
    std::optional<std::string> Valor;
    // Company column; NULL applies the row to every company.
    std::optional<int> Empresa;
    // Written to IdUsuario; NULL applies the row to every user.
    std::optional<int> Usuario;
    // Workstation column; NULL applies the row to any workstation.
    std::optional<std::string> Estacao;
};

// Builds an SQL text literal by doubling each single quote, so "a'b" becomes 'a''b'; an empty
// optional becomes NULL.
std::string Literal(const std::optional<std::string>& texto) {
    return texto ? "'" + vnt::ReplaceAll(*texto, "'", "''") + "'" : "NULL";
}
// Builds an SQL number literal, or NULL when the optional is empty.
std::string Literal(const std::optional<int>& numero) {
    return numero ? std::to_string(*numero) : "NULL";
}

// Inserts one row with the values in the same order as Linha's fields; the id is given explicitly
// so results can be traced back to a row.
void Grava(const Linha& l) {
    vnt::ExecSQL(
        "INSERT INTO TGerParametros (IdParametro, Parametro, Valor, Empresa, IdUsuario, "
        "Estacao) VALUES (" +
        std::to_string(l.Id) + ", " + Literal(l.Parametro) + ", " + Literal(l.Valor) + ", " +
        Literal(l.Empresa) + ", " + Literal(l.Usuario) + ", " + Literal(l.Estacao) + ")");
}

// Database fixture for tests that build TParametros directly or install it as the process-wide
// instance.
class TParametrosTest : public test::DatabaseTest {
protected:
    void TearDown() override {
        // Clears the global instance that one test installs, so the next test again starts with no
        // parameters loaded.
        norta::Parametros.reset();
        test::DatabaseTest::TearDown();
    }
};

// With an empty table every catalogue entry holds its default. It has IdParametro 0, which means
// no row was applied, it is not modified, it still counts as loaded, and it carries the context
// company.
TEST_F(TParametrosTest, SemLinhasValemOsPadroes) {
    norta::TParametros parametros(1, 1);
    EXPECT_EQ(parametros.Parametro(TParametroEnum::VdaClienteConsumidor).AsInteger(), 1);
    EXPECT_EQ(parametros.Parametro(TParametroEnum::GerIdCidadePadrao).AsInteger(), 0);
    EXPECT_EQ(parametros.Empresa(), 1);
    EXPECT_EQ(parametros.Usuario(), 1);
    EXPECT_EQ(parametros.Estacao(), norta::TParametros::NomeEstacao());
    for (const norta::TDefinicaoParametro& d : norta::CatalogoParametros()) {
        SCOPED_TRACE(std::string(d.Nome));
        const norta::TParametro& p = parametros.Parametro(d.Indice);
        EXPECT_EQ(p.Indice(), d.Indice);
        // The parameter's name is the catalogue name in upper case.
        EXPECT_EQ(p.Nome(), vnt::UpperAscii(d.Nome));
        EXPECT_EQ(p.Valor(), p.ValorPadrao());
        EXPECT_EQ(p.IdParametro(), 0);
        EXPECT_FALSE(p.Modificado());
        EXPECT_TRUE(p.Carregado());
        EXPECT_EQ(p.Empresa(), 1);
    }
}

// The parameters this system reads, exactly as the other Norta programs register them.
TEST_F(TParametrosTest, ParametrosLidosPeloSistema) {
    // Scope bits combine with OR; E | U means a row may be narrowed by both company and user.
    constexpr std::uint8_t E = norta::EscopoEmpresa;
    constexpr std::uint8_t U = norta::EscopoUsuario;
    constexpr std::uint8_t W = norta::EscopoEstacao;
    // Decimal parameters default to a currency zero rather than an integer zero.
    const TVariant zeroDecimal(vnt::Currency::FromUnits(0));
    const struct {
        TParametroEnum Indice;
        int Ordinal;
        TTipoParametro Tipo;
        TVariant Padrao;
        std::uint8_t Escopo;
        const char* Descricao;
    } casos[] = {
        {TParametroEnum::GerIdCidadePadrao, 10, TTipoParametro::Inteiro, TVariant(0), E,
         "Código da Cidade Padrão"},
        {TParametroEnum::GerMulta, 15, TTipoParametro::Decimal, zeroDecimal, E | U,
         "Multa cobrada após vencimento"},
        {TParametroEnum::GerJuros, 16, TTipoParametro::Decimal, zeroDecimal, E | U,
         "Juros cobrado após vencimento"},
        {TParametroEnum::GerJurosCarencia, 17, TTipoParametro::Inteiro, TVariant(0), E | U,
         "Dias de carência para cobrança dos juros"},
        {TParametroEnum::GerJurosTipo, 18, TTipoParametro::Inteiro, TVariant(0), E | U,
         "Tipo de Juros"},
        {TParametroEnum::RecPelaRegistradora, 53, TTipoParametro::Inteiro, TVariant(1), E,
         "Define se o recebimento sempre passará pela registradora"},
        {TParametroEnum::RecEditaJurosMulta, 61, TTipoParametro::Booleano, TVariant(true), E,
         "Define se permite editar valores de juros e/ou multa na baixa de contas a receber"},
        {TParametroEnum::VdaClienteConsumidor, 70, TTipoParametro::Inteiro, TVariant(1), E,
         "Cliente consumidor"},
        {TParametroEnum::RecCondicaoEspecifica, 305, TTipoParametro::Booleano, TVariant(true), E,
         "Define se informa automaticamente condicão de pagamento específica na inclusão de "
         "cliente"},
        {TParametroEnum::RecIdCondicaoEspecifica, 306, TTipoParametro::Inteiro, TVariant(3), E,
         "Código da condição de pagamento que será informa a todos os novos clientes"},
        {TParametroEnum::ReqCompraTipoDocumento, 319, TTipoParametro::Inteiro, TVariant(1), E,
         "Tipo de documento no contas a pagar, quanto for requisição"},
        {TParametroEnum::RegCentralizada, 320, TTipoParametro::Booleano, TVariant(true), E,
         "Define se a registradora é ou não centralizada"},
        {TParametroEnum::RegPeriodoAbre, 321, TTipoParametro::Booleano, TVariant(false), E,
         "Define se o sistema irá abrir automaticamente o Período de trabalho"},
        {TParametroEnum::RegPeriodoSeleciona, 322, TTipoParametro::Booleano, TVariant(true), E,
         "Define se o sistema irá selecionar o período automaticamente"},
        {TParametroEnum::RegRegistradoraPadrao, 331, TTipoParametro::Inteiro, TVariant(1), E | W,
         "Código da registradora padrão do sistema"},
        {TParametroEnum::CliImpedeCpfCnpjDuplicado, 580, TTipoParametro::Booleano, TVariant(true),
         E, "Impede cadastro de cliente com CPF/CNPJ duplicado"},
        {TParametroEnum::CliCompraNoCheque, 581, TTipoParametro::Booleano, TVariant(true), E,
         "Novos cadastros poderão comprar no Cheque por padrão"},
        {TParametroEnum::CliCompraNoCartao, 582, TTipoParametro::Booleano, TVariant(true), E,
         "Novos cadastros poderão comprar no Cartão por padrão"},
        {TParametroEnum::CliCompraNoConvenio, 583, TTipoParametro::Booleano, TVariant(true), E,
         "Novos cadastros poderão comprar no Convênio por padrão"},
        {TParametroEnum::CliCompraNoCrediario, 584, TTipoParametro::Booleano, TVariant(true), E,
         "Novos cadastros poderão comprar no Crediário por padrão"},
    };
    // User 7 differs from company 1, so the user-id check below cannot pass by accident.
    norta::TParametros parametros(1, 7);
    for (const auto& c : casos) {
        const norta::TParametro& p = parametros.Parametro(c.Indice);
        SCOPED_TRACE(p.Nome());
        // Each enum value must equal the ordinal the parameter is registered under, e.g. GerMulta
        // is 15.
        EXPECT_EQ(static_cast<int>(c.Indice), c.Ordinal);
        EXPECT_EQ(p.Tipo(), c.Tipo);
        EXPECT_EQ(p.ValorPadrao(), c.Padrao);
        EXPECT_EQ(p.Valor(), c.Padrao);
        EXPECT_EQ(p.Escopo(), c.Escopo);
        EXPECT_EQ(p.Descricao(), c.Descricao);
        // Only user-scoped parameters carry the context user: GerMulta (E | U) reports 7, while
        // GerIdCidadePadrao (E only) reports 0.
        EXPECT_EQ(p.IdUsuario(), (c.Escopo & U) != 0 ? 7 : 0);
        // Only workstation-scoped parameters carry the station name (here only
        // RegRegistradoraPadrao); all the others report empty text.
        EXPECT_EQ(p.Estacao(), (c.Escopo & W) != 0 ? parametros.Estacao() : "");
    }
}

// The station name is up to 15 characters of the host name, a dash, then up to 15 of the user
// name; the bound 31 is 15 + 1 + 15.
TEST_F(TParametrosTest, NomeDaEstacao) {
    const std::string esperado =
        vnt::Utf8Left(vnt::HostName(), 15) + "-" + vnt::Utf8Left(vnt::UserName(), 15);
    EXPECT_EQ(norta::TParametros::NomeEstacao(), esperado);
    EXPECT_LE(esperado.size(), 31u);
}

// Which stored rows reach parameter 70 for company 1, user 1 and this workstation.
TEST_F(TParametrosTest, LinhasAplicadasPeloContexto) {
    // The "esta estação" case needs the real name of this station to match.
    const std::string estacao = norta::TParametros::NomeEstacao();
    const struct {
        const char* Caso;
        std::vector<Linha> Linhas;
        // The expected integer after loading; it is 1, the default, when no row applies.
        int Valor;
        // The id of the row that supplied the value, or 0 when none applied.
        int IdParametro;
    } casos[] = {
        {"todas as empresas", {{11, "VdaClienteConsumidor", "5", {}, {}, {}}}, 5, 11},
        {"empresa 1", {{12, "VdaClienteConsumidor", "6", 1, {}, {}}}, 6, 12},
        {"só a empresa 2", {{13, "VdaClienteConsumidor", "7", 2, {}, {}}}, 1, 0},
        {"usuário 1", {{14, "VdaClienteConsumidor", "8", {}, 1, {}}}, 8, 14},
        {"outro usuário", {{15, "VdaClienteConsumidor", "9", 1, 2, {}}}, 1, 0},
        {"esta estação", {{16, "VdaClienteConsumidor", "10", 1, 1, estacao}}, 10, 16},
        {"outra estação", {{17, "VdaClienteConsumidor", "11", 1, {}, "OUTRA-ESTACAO"}}, 1, 0},
        {"nome em minúsculas", {{18, "vdaclienteconsumidor", "12", 1, {}, {}}}, 12, 18},
        {"nome com branco no fim", {{19, "VdaClienteConsumidor ", "13", 1, {}, {}}}, 1, 0},
        {"nome desconhecido", {{20, "VdaClienteConsumidorX", "14", 1, {}, {}}}, 1, 0},
        {"vazio num inteiro fica o padrão", {{21, "VdaClienteConsumidor", "", 1, {}, {}}}, 1, 21},
        {"NULL num inteiro fica o padrão", {{22, "VdaClienteConsumidor", {}, 1, {}, {}}}, 1, 22},
        {"a última aplicada vale (empresa depois)",
         {{23, "VdaClienteConsumidor", "15", {}, {}, {}},
          {24, "VdaClienteConsumidor", "16", 1, {}, {}}},
         16,
         24},
        {"a última aplicada vale (todas depois)",
         {{25, "VdaClienteConsumidor", "17", 1, {}, {}},
          {26, "VdaClienteConsumidor", "18", {}, {}, {}}},
         18,
         26},
    };
    // Case results: a NULL company, user or station matches anything, while a set one must equal
    // 1, 1 or this station. Names match with any case but with no trailing blank. An empty or NULL
    // value keeps the default yet still records the row's id. When two rows apply, the one read
    // later wins, whichever is more specific.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Caso);
        vnt::ExecSQL("DELETE FROM TGerParametros");
        // The load has no ORDER BY: rows come in storage order. A second pass that may write
        // collects the deleted rows now, so a collection between the two inserts cannot hand
        // the second one an earlier slot.
        vnt::ExecSQL("DELETE FROM TGerParametros");
        // Rows are inserted in the order listed, which the "last applied wins" cases depend on.
        for (const Linha& l : c.Linhas) Grava(l);
        // Building the object performs the load for company 1 and user 1.
        norta::TParametros parametros(1, 1);
        const norta::TParametro& p = parametros.Parametro(TParametroEnum::VdaClienteConsumidor);
        EXPECT_EQ(p.AsInteger(), c.Valor);
        EXPECT_EQ(p.IdParametro(), c.IdParametro);
        EXPECT_FALSE(p.Modificado());
        EXPECT_TRUE(p.Carregado());
    }
}

// Stored values stay as text: Valor returns the string as written, and the As* methods convert it
// when asked.
TEST_F(TParametrosTest, ValorGravadoFicaComoTexto) {
    Grava({1, "GerPastaArquivos", "", 1, {}, {}});
    // A NULL value in EmailNome reads back as empty text.
    Grava({2, "EmailNome", {}, {}, {}, {}});
    Grava({3, "RegCentralizada", "False", {}, {}, {}});
    Grava({4, "GerMulta", "1,5", 1, {}, {}});
    Grava({5, "GerJuros", "1.234,56", 1, {}, {}});
    Grava({6, "OrdMensagemEncerramento", "Obrigado pela preferência, volte sempre!", 1, {}, {}});
    norta::TParametros parametros(1, 1);
    const struct {
        TParametroEnum Indice;
        TVariant Valor;
    } casos[] = {
        {TParametroEnum::GerPastaArquivos, TVariant("")},
        {TParametroEnum::EmailNome, TVariant("")},
        {TParametroEnum::RegCentralizada, TVariant("False")},
        {TParametroEnum::GerMulta, TVariant("1,5")},
        {TParametroEnum::GerJuros, TVariant("1.234,56")},
        {TParametroEnum::OrdMensagemEncerramento,
         TVariant("Obrigado pela preferência, volte sempre!")},
    };
    for (const auto& c : casos) {
        const norta::TParametro& p = parametros.Parametro(c.Indice);
        SCOPED_TRACE(p.Nome());
        EXPECT_EQ(p.Valor(), c.Valor);
    }
    // Conversion follows the stored format: "False" is false, a comma is the decimal mark and a
    // dot the thousands mark, so "1.234,56" gives 1234.56.
    EXPECT_FALSE(parametros.Parametro(TParametroEnum::RegCentralizada).AsBoolean());
    EXPECT_DOUBLE_EQ(parametros.Parametro(TParametroEnum::GerMulta).AsFloat(), 1.5);
    EXPECT_DOUBLE_EQ(parametros.Parametro(TParametroEnum::GerJuros).AsFloat(), 1234.56);
}

// SetContexto switches company and user, reloads, and keeps the same parameter objects.
TEST_F(TParametrosTest, SetContextoLeAsLinhasDaOutraEmpresa) {
    Grava({1, "VdaClienteConsumidor", "20", 1, {}, {}});
    Grava({2, "VdaClienteConsumidor", "30", 2, {}, {}});
    // This row applies only to company 2 and user 5, so the first context (1, 1) ignores it.
    Grava({3, "GerJurosTipo", "2", 2, 5, {}});
    norta::TParametros parametros(1, 1);
    norta::TParametro& consumidor = parametros.Parametro(TParametroEnum::VdaClienteConsumidor);
    EXPECT_EQ(consumidor.AsInteger(), 20);
    // The default 0, because the only GerJurosTipo row belongs to another company and user.
    EXPECT_EQ(parametros.Parametro(TParametroEnum::GerJurosTipo).AsInteger(), 0);

    parametros.SetContexto(2, 5);
    EXPECT_EQ(parametros.Empresa(), 2);
    EXPECT_EQ(parametros.Usuario(), 5);
    // Callers may keep a parameter across loads.
    EXPECT_EQ(&parametros.Parametro(TParametroEnum::VdaClienteConsumidor), &consumidor);
    // After the switch, row 2 (company 2) supplies the value and its id.
    EXPECT_EQ(consumidor.AsInteger(), 30);
    EXPECT_EQ(consumidor.IdParametro(), 2);
    EXPECT_EQ(consumidor.Empresa(), 2);
    const norta::TParametro& jurosTipo = parametros.Parametro(TParametroEnum::GerJurosTipo);
    EXPECT_EQ(jurosTipo.AsInteger(), 2);
    // The user-scoped parameter now reports user 5 from the new context.
    EXPECT_EQ(jurosTipo.IdUsuario(), 5);
}

// Reload throws away unsaved SetValor changes and rereads the table. A deleted row brings back the
// default with id 0 and clears Modificado, while an updated row gives its new text.
TEST_F(TParametrosTest, ReloadVoltaAoQueEstaGravado) {
    Grava({1, "VdaClienteConsumidor", "20", 1, {}, {}});
    Grava({2, "GerMulta", "2,5", 1, {}, {}});
    norta::TParametros parametros(1, 1);
    norta::TParametro& consumidor = parametros.Parametro(TParametroEnum::VdaClienteConsumidor);
    norta::TParametro& multa = parametros.Parametro(TParametroEnum::GerMulta);
    // Unsaved in-memory changes that the reload must replace.
    consumidor.SetValor(TVariant(99));
    multa.SetValor(TVariant(4.0));
    EXPECT_TRUE(consumidor.Modificado());

    vnt::ExecSQL("DELETE FROM TGerParametros WHERE IdParametro = 1");
    vnt::ExecSQL("UPDATE TGerParametros SET Valor = '7' WHERE IdParametro = 2");
    parametros.Reload();
    EXPECT_EQ(consumidor.AsInteger(), 1);
    EXPECT_EQ(consumidor.IdParametro(), 0);
    EXPECT_FALSE(consumidor.Modificado());
    EXPECT_DOUBLE_EQ(multa.AsFloat(), 7);
    EXPECT_EQ(multa.IdParametro(), 2);
}

// HandleEvent reloads only for the exact upper-case name EVT_PARAMETROS_ATUALIZADOS. Lower case,
// another event or a trailing blank leave the old value 1.
TEST_F(TParametrosTest, EventoDeParametrosAtualizadosRecarrega) {
    norta::TParametros parametros(1, 1);
    norta::TParametro& consumidor = parametros.Parametro(TParametroEnum::VdaClienteConsumidor);
    // Inserted after construction, so only a reload can pick up 40.
    Grava({1, "VdaClienteConsumidor", "40", {}, {}, {}});
    const struct {
        const char* Nome;
        int Valor;
    } casos[] = {
        {"evt_parametros_atualizados", 1},
        {"EVT_REGISTRO_ATUALIZADO", 1},
        {"EVT_PARAMETROS_ATUALIZADOS ", 1},
        {"EVT_PARAMETROS_ATUALIZADOS", 40},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Nome);
        parametros.HandleEvent(c.Nome);
        EXPECT_EQ(consumidor.AsInteger(), c.Valor);
    }
}

// A reload that fails with a database error leaves the in-memory value and its Modificado flag
// unchanged, and it leaves the pool's entry count at zero.
TEST_F(TParametrosTest, ErroDoBancoNaRecargaNaoMudaOsValores) {
    Grava({1, "VdaClienteConsumidor", "20", 1, {}, {}});
    norta::TParametros parametros(1, 1);
    norta::TParametro& consumidor = parametros.Parametro(TParametroEnum::VdaClienteConsumidor);
    consumidor.SetValor(TVariant(21));
    // Dropping the table makes the reload's query fail.
    vnt::ExecSQL("DROP TABLE TGerParametros");
    EXPECT_THROW(parametros.Reload(), vnt::EDatabaseError);
    EXPECT_EQ(consumidor.AsInteger(), 21);
    EXPECT_TRUE(consumidor.Modificado());
    EXPECT_EQ(vnt::ConnectionPool->EntryCount(), 0u);
}

// With no connection pool, the constructor throws EDatabaseError instead of building an empty
// catalogue.
TEST_F(TParametrosTest, SemPoolDeConexoesNaoCria) {
    vnt::ConnectionPool.reset();
    EXPECT_THROW(norta::TParametros(1, 1), vnt::EDatabaseError);
}

// The free function Parametro throws a VntException with this message until norta::Parametros is
// set. After that it returns that instance's own parameter objects.
TEST_F(TParametrosTest, FuncaoParametroUsaOCatalogoDoProcesso) {
    try {
        norta::Parametro(TParametroEnum::VdaClienteConsumidor);
        // ADD_FAILURE is non-fatal, so the second half still runs if no exception is thrown.
        ADD_FAILURE() << "sem exceção";
    } catch (const vnt::VntException& e) {
        EXPECT_STREQ(e.what(), "Os parâmetros do sistema não foram carregados");
    }
    Grava({1, "VdaClienteConsumidor", "55", {}, {}, {}});
    // Installed after the row is written, so the constructor's load reads 55.
    norta::Parametros = std::make_unique<norta::TParametros>(1, 1);
    EXPECT_EQ(norta::Parametro(TParametroEnum::VdaClienteConsumidor).AsInteger(), 55);
    EXPECT_EQ(&norta::Parametro(TParametroEnum::GerMulta),
              &norta::Parametros->Parametro(TParametroEnum::GerMulta));
}

// ---- values and conversions ----

class TParametroValorTest : public TParametrosTest {
protected:
    // Each test gets a fresh instance over an empty table, so every parameter starts at its
    // default.
    void SetUp() override {
        TParametrosTest::SetUp();
        parametros_ = std::make_unique<norta::TParametros>(1, 1);
    }
    void TearDown() override {
        // The instance is released before the base teardown clears the global one and the
        // database.
        parametros_.reset();
        TParametrosTest::TearDown();
    }
    // Returns a mutable reference, so SetValor and a later read act on the same object.
    norta::TParametro& P(TParametroEnum indice) { return parametros_->Parametro(indice); }

    std::unique_ptr<norta::TParametros> parametros_;
};

// AsInteger accepts only a whole decimal number, with optional blanks around it and an optional
// sign, that fits in 32 bits; otherwise it gives 0. A currency counts in units of 1/10000, so
// 30000 units gives 3. A double with a fraction or a boolean gives 0.
TEST_F(TParametroValorTest, AsInteger) {
    const struct {
        const char* Caso;
        TParametroEnum Indice;
        TVariant Valor;
        int Esperado;
    } casos[] = {
        {"texto de dígitos", TParametroEnum::VdaClienteConsumidor, TVariant("42"), 42},
        {"negativo", TParametroEnum::VdaClienteConsumidor, TVariant("-3"), -3},
        {"com sinal +", TParametroEnum::VdaClienteConsumidor, TVariant("+8"), 8},
        {"brancos em volta", TParametroEnum::VdaClienteConsumidor, TVariant(" 7 "), 7},
        {"dígitos e letra", TParametroEnum::VdaClienteConsumidor, TVariant("12a"), 0},
        {"decimal", TParametroEnum::VdaClienteConsumidor, TVariant("1,5"), 0},
        {"maior inteiro", TParametroEnum::VdaClienteConsumidor, TVariant("2147483647"), 2147483647},
        {"além de 32 bits", TParametroEnum::VdaClienteConsumidor, TVariant("2147483648"), 0},
        {"menor inteiro", TParametroEnum::VdaClienteConsumidor, TVariant("-2147483648"),
         -2147483647 - 1},
        {"só o sinal", TParametroEnum::VdaClienteConsumidor, TVariant("-"), 0},
        {"inteiro", TParametroEnum::VdaClienteConsumidor, TVariant(9), 9},
        {"texto vazio", TParametroEnum::GerPastaArquivos, TVariant(""), 0},
        {"booleano", TParametroEnum::RegCentralizada, TVariant(true), 0},
        {"moeda inteira", TParametroEnum::GerMulta, TVariant(vnt::Currency::FromUnits(30000)), 3},
        {"double com fração", TParametroEnum::GerMulta, TVariant(2.5), 0},
    };
    // Several cases reuse one parameter; each SetValor replaces the previous value.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Caso);
        P(c.Indice).SetValor(c.Valor);
        EXPECT_EQ(P(c.Indice).AsInteger(), c.Esperado);
    }
}

// For a boolean parameter, AsBoolean accepts True or False in any case, and numeric text is true
// when it is nonzero. Other text, even empty, throws EConvertError.
TEST_F(TParametroValorTest, AsBooleanDeParametroBooleano) {
    const struct {
        const char* Caso;
        TVariant Valor;
        bool Esperado;
    } casos[] = {
        {"booleano", TVariant(false), false},
        {"True", TVariant("True"), true},
        {"false em minúsculas", TVariant("false"), false},
        {"TRUE", TVariant("TRUE"), true},
        {"número 0", TVariant("0"), false},
        {"número 1", TVariant("1"), true},
        {"número -1", TVariant("-1"), true},
        {"número 256", TVariant("256"), true},
        {"inteiro", TVariant(2), true},
    };
    norta::TParametro& p = P(TParametroEnum::RegCentralizada);
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Caso);
        p.SetValor(c.Valor);
        EXPECT_EQ(p.AsBoolean(), c.Esperado);
    }
    for (const char* texto : {"S", "sim", ""}) {
        SCOPED_TRACE(texto);
        p.SetValor(TVariant(texto));
        EXPECT_THROW(p.AsBoolean(), vnt::EConvertError);
    }
}

// For non-boolean parameters, only the lowest byte of the integer value counts: 256 (0x100) is
// false, 257 is true, -1 (0xFF) is true and -256 is false. Text that is not an integer, such as
// "sim" or "True", converts to 0 and so to false.
TEST_F(TParametroValorTest, AsBooleanDeOutrosTiposOlhaOByteMaisBaixo) {
    const struct {
        const char* Caso;
        TParametroEnum Indice;
        TVariant Valor;
        bool Esperado;
    } casos[] = {
        {"inteiro 1", TParametroEnum::RecPelaRegistradora, TVariant("1"), true},
        {"inteiro 0", TParametroEnum::RecPelaRegistradora, TVariant("0"), false},
        {"inteiro 256", TParametroEnum::RecPelaRegistradora, TVariant("256"), false},
        {"inteiro 257", TParametroEnum::RecPelaRegistradora, TVariant("257"), true},
        {"inteiro -1", TParametroEnum::RecPelaRegistradora, TVariant("-1"), true},
        {"inteiro -256", TParametroEnum::RecPelaRegistradora, TVariant("-256"), false},
        {"não inteiro", TParametroEnum::RecPelaRegistradora, TVariant("sim"), false},
        {"texto True", TParametroEnum::GerPastaArquivos, TVariant("True"), false},
        {"texto 3", TParametroEnum::GerPastaArquivos, TVariant("3"), true},
        {"decimal 1", TParametroEnum::GerMulta, TVariant("1"), true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Caso);
        P(c.Indice).SetValor(c.Valor);
        EXPECT_EQ(P(c.Indice).AsBoolean(), c.Esperado);
    }
    // This confirms that RecPelaRegistradora is an integer parameter, so these cases really take
    // the non-boolean path.
    EXPECT_TRUE(P(TParametroEnum::RecPelaRegistradora).Tipo() == TTipoParametro::Inteiro);
}

// AsFloat reads a comma as the decimal mark and a dot as the thousands mark, so "2.5" gives 25.
// Unreadable or empty text gives 0, 12345 currency units give 1.2345, and a boolean or a date
// gives 0.
TEST_F(TParametroValorTest, AsFloat) {
    const struct {
        const char* Caso;
        TParametroEnum Indice;
        TVariant Valor;
        double Esperado;
    } casos[] = {
        {"vírgula decimal", TParametroEnum::GerMulta, TVariant("1,5"), 1.5},
        {"milhar e vírgula", TParametroEnum::GerMulta, TVariant("1.234,56"), 1234.56},
        {"ponto é milhar", TParametroEnum::GerMulta, TVariant("2.5"), 25},
        {"negativo", TParametroEnum::GerMulta, TVariant("-0,25"), -0.25},
        {"texto ilegível", TParametroEnum::GerMulta, TVariant("abc"), 0},
        {"texto vazio", TParametroEnum::GerMulta, TVariant(""), 0},
        {"double", TParametroEnum::GerMulta, TVariant(2.0), 2},
        {"moeda", TParametroEnum::GerJuros, TVariant(vnt::Currency::FromUnits(12345)), 1.2345},
        {"inteiro", TParametroEnum::VdaClienteConsumidor, TVariant(5), 5},
        {"texto de um inteiro", TParametroEnum::VdaClienteConsumidor, TVariant("5"), 5},
        {"booleano", TParametroEnum::RegCentralizada, TVariant(true), 0},
        {"data", TParametroEnum::GerPastaArquivos, TVariant::FromDateTime(45000), 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Caso);
        P(c.Indice).SetValor(c.Valor);
        EXPECT_DOUBLE_EQ(P(c.Indice).AsFloat(), c.Esperado);
    }
    // The decimal default (0) converts directly.
    EXPECT_DOUBLE_EQ(P(TParametroEnum::GerJurosTipo).AsFloat(), 0);
}

// Modificado is set only when the new value's text differs from the current one: "1" against 1, or
// "False" against false, changes nothing and keeps the typed value. Empty text on an integer
// stores the default (3) but still counts as modified. Null stores the type's zero, empty text or
// false without setting Modificado.
TEST_F(TParametroValorTest, SetValor) {
    const struct {
        const char* Caso;
        TParametroEnum Indice;
        TVariant Valor;
        TVariant Esperado;
        bool Modificado;
    } casos[] = {
        {"mesmo texto do padrão", TParametroEnum::VdaClienteConsumidor, TVariant("1"), TVariant(1),
         false},
        {"mesmo valor", TParametroEnum::VdaClienteConsumidor, TVariant(1), TVariant(1), false},
        {"texto diferente", TParametroEnum::VdaClienteConsumidor, TVariant("2"), TVariant("2"),
         true},
        {"vazio num inteiro dá o padrão", TParametroEnum::RecIdCondicaoEspecifica, TVariant(""),
         TVariant(3), true},
        {"vazio num texto", TParametroEnum::NfeVersao, TVariant(""), TVariant(""), true},
        {"vazio num booleano", TParametroEnum::RegCentralizada, TVariant(""), TVariant(""), true},
        {"maiúsculas contam", TParametroEnum::RegCentralizada, TVariant("TRUE"), TVariant("TRUE"),
         true},
        {"mesmo texto do booleano", TParametroEnum::RegPeriodoAbre, TVariant("False"),
         TVariant(false), false},
        {"double num decimal", TParametroEnum::GerMulta, TVariant(2.0), TVariant(2.0), true},
        {"Null num inteiro", TParametroEnum::VdaClienteConsumidor, TVariant::Null(), TVariant(0),
         false},
        {"Null num decimal", TParametroEnum::GerJuros, TVariant::Null(), TVariant(0), false},
        {"Null num texto", TParametroEnum::NfeVersao, TVariant::Null(), TVariant(""), false},
        {"Null num booleano", TParametroEnum::RegCentralizada, TVariant::Null(), TVariant(false),
         false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Caso);
        // The reload restores defaults and clears Modificado, so each case starts from the same
        // state.
        parametros_->Reload();
        norta::TParametro& p = P(c.Indice);
        p.SetValor(c.Valor);
        EXPECT_EQ(p.Valor(), c.Esperado);
        EXPECT_EQ(p.Modificado(), c.Modificado);
    }
}

// Setting Null replaces the value with the type's zero, but an earlier modification stays flagged.
TEST_F(TParametroValorTest, NullNaoMudaModificado) {
    norta::TParametro& p = P(TParametroEnum::VdaClienteConsumidor);
    p.SetValor(TVariant(5));
    ASSERT_TRUE(p.Modificado());
    p.SetValor(TVariant::Null());
    EXPECT_EQ(p.Valor(), TVariant(0));
    EXPECT_TRUE(p.Modificado());
}

}  // namespace
}  // namespace soltra

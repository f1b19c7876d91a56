/*
 * Tests TEmpresa, the company record read from TGerEmpresa, together with its TEndereco address
 * and that address's TCidade. The fixture builds the global norta::Parametros before each test
 * because loading a company writes its interest and fine settings into those parameters. TearDown
 * clears both globals. Table-driven cases update one column of company 1, load it again and check
 * the conversion: CPF/CNPJ reduced to letters and digits, CRT mapped from text, and segments split
 * on commas. A missing company or a missing city raises ERecordNotFound.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backoffice/core/UEmpresa.h"
#include "backoffice/core/UParametros.h"
#include "backoffice/core/USessaoAtiva.h"
#include "foundation/database/VntDatabaseErrors.h"
#include "foundation/database/VntQuery.h"
#include "support/TestDatabase.h"

namespace soltra {
namespace {

using norta::TEmpresa;
using norta::TParametroEnum;

class TEmpresaTest : public test::DatabaseTest {
protected:
    // The base SetUp runs first so the database is ready when TParametros(1, 1) is built.
    void SetUp() override {
        test::DatabaseTest::SetUp();
        norta::Parametros = std::make_unique<norta::TParametros>(1, 1);
    }
    void TearDown() override {
        // EmpresaAtual holds a pointer to an object owned by a test, so it is cleared before that
        // object is gone.
        norta::EmpresaAtual = nullptr;
        norta::Parametros.reset();
        test::DatabaseTest::TearDown();
    }
};

TEST_F(TEmpresaTest, LeEmpresaDaInstalacao) {
    auto empresa = TEmpresa::LoadById(1);
    EXPECT_EQ(empresa->Codigo(), 1);
    EXPECT_EQ(empresa->Tipo(), 0);
    EXPECT_EQ(empresa->RazaoSocial(), "NORTA ENERGIA COMPARTILHADA LTDA");
    EXPECT_EQ(empresa->NomeFantasia(), "NORTA ENERGIA");
    EXPECT_EQ(empresa->Pessoa(), "J");
    EXPECT_EQ(empresa->CpfCnpj(), "12345678000195");
    EXPECT_EQ(empresa->RGIE(), "131234567");
    EXPECT_EQ(empresa->IMunicipal(), "45678");
    EXPECT_EQ(empresa->CNAE(), "3511501");
    EXPECT_EQ(empresa->CRT(), 2);
    EXPECT_TRUE(empresa->Ativa());
    EXPECT_FALSE(empresa->CreditoOutorgado());
    EXPECT_EQ(empresa->NumeroUltimoPDV(), 0);
    EXPECT_TRUE(empresa->SegmentosMercadoria().empty());
    EXPECT_FALSE(empresa->CreditoIcmsLimitado());
    EXPECT_DOUBLE_EQ(empresa->CreditoIcmsLimiteMaximo(), 0);
    EXPECT_FALSE(empresa->CreditoIcmsForcarCalculo());
    EXPECT_EQ(empresa->Atividade(), 0);
    // ToString gives the trade name.
    EXPECT_EQ(empresa->ToString(), "NORTA ENERGIA");
    // Unlike TCidade::Load, a company loaded through LoadById is rsPersisted.
    EXPECT_EQ(empresa->State, vnt::TActiveRecord::rsPersisted);

    norta::IEndereco& endereco = empresa->Endereco();
    EXPECT_EQ(endereco.Endereco(), "AVENIDA HISTORIADOR RUBENS DE MENDONÇA");
    EXPECT_EQ(endereco.Numero(), "1894");
    EXPECT_EQ(endereco.Complemento(), "SALA 1203");
    EXPECT_EQ(endereco.Bairro(), "BOSQUE DA SAÚDE");
    EXPECT_EQ(endereco.CEP(), "78.050-000");
    EXPECT_EQ(endereco.IdCidade(), 3998);
    EXPECT_EQ(endereco.Telefone(), "6533330000");
    EXPECT_EQ(endereco.Celular(), "65999990000");
    EXPECT_EQ(endereco.Email(), "financeiro@norta.com.br");
    EXPECT_EQ(endereco.HomePage(), "www.norta.com.br");
    EXPECT_EQ(endereco.UF(), "MT");
    EXPECT_EQ(endereco.CodigoIBGE(), 5103403);
    // EnderecoEmpresa exposes the concrete address, whose city object has already been read during
    // the load.
    EXPECT_EQ(empresa->EnderecoEmpresa().CidadeAtual().Nome, "CUIABÁ");
}

TEST_F(TEmpresaTest, EmpresaAtualPelaInterface) {
    auto empresa = TEmpresa::LoadById(1);
    // EmpresaAtual does not own the company, so empresa must outlive every use through it.
    norta::EmpresaAtual = empresa.get();
    EXPECT_EQ(norta::EmpresaAtual->Codigo(), 1);
    EXPECT_EQ(norta::EmpresaAtual->Endereco().UF(), "MT");
}

TEST_F(TEmpresaTest, NovaEmpresa) {
    TEmpresa empresa;
    EXPECT_EQ(empresa.Pessoa(), "J");
    EXPECT_EQ(empresa.CRT(), 0);
    EXPECT_TRUE(empresa.Ativa());
    // A new object differs from the stored row here: CreditoOutorgado is true and CRT is 0.
    EXPECT_TRUE(empresa.CreditoOutorgado());
    EXPECT_EQ(empresa.EnderecoEmpresa().IdCidade(), 3998);
    EXPECT_EQ(empresa.State, vnt::TActiveRecord::rsNew);
    // An unsaved company takes the next free code when asked for it, and keeps it.
    EXPECT_EQ(empresa.CodigoAtual(), 0);
    // Asking for Codigo on an unsaved company takes the next free code. Company 1 exists, so 2.
    EXPECT_EQ(empresa.Codigo(), 2);
    vnt::ExecSQL("UPDATE TGerEmpresa SET Codigo = 40 WHERE Codigo = 1");
    // The code is fixed once taken, so later table changes do not alter it.
    EXPECT_EQ(empresa.Codigo(), 2);
}

TEST_F(TEmpresaTest, LoadZeroNaoLeNada) {
    TEmpresa empresa;
    // Load(0) reads no row, yet it still marks the object rsPersisted.
    empresa.Load(0);
    EXPECT_EQ(empresa.State, vnt::TActiveRecord::rsPersisted);
    EXPECT_EQ(empresa.CodigoAtual(), 0);
    EXPECT_EQ(empresa.RazaoSocial(), "");
}

TEST_F(TEmpresaTest, EmpresaInexistente) {
    // With the table empty, every code is missing, and each message names the code asked for.
    vnt::ExecSQL("DELETE FROM TGerEmpresa");
    for (int codigo : {1, 7}) {
        SCOPED_TRACE(codigo);
        try {
            TEmpresa::LoadById(codigo);
            FAIL() << "sem exceção";
        } catch (const vnt::ERecordNotFound& e) {
            EXPECT_STREQ(e.what(),
                         ("Empresa " + std::to_string(codigo) + " não localizada !!!").c_str());
        }
    }
}

TEST_F(TEmpresaTest, CidadeDoEnderecoInexistente) {
    // Other applications may have left the reference broken; the key is not there to stop it.
    vnt::ExecSQL("ALTER TABLE TGerEmpresa DROP CONSTRAINT FK_TGerEmpresa_Cidade");
    // Loading the company also loads its city, so the missing city 9999 is reported instead of the
    // company.
    vnt::ExecSQL("UPDATE TGerEmpresa SET IdCidade = 9999 WHERE Codigo = 1");
    try {
        TEmpresa::LoadById(1);
        FAIL() << "sem exceção";
    } catch (const vnt::ERecordNotFound& e) {
        EXPECT_STREQ(e.what(), "Cidade não localizada !!! (Id: 9999)");
    }
}

TEST_F(TEmpresaTest, CpfCnpjSoLetrasEDigitos) {
    struct Caso {
        std::string Coluna, CpfCnpj;
    };
    // Every character other than an ASCII letter or digit is dropped, so 'ç' goes while A and B
    // stay. NULL reads as empty.
    const Caso casos[] = {
        {"'12.345.678/0001-95'", "12345678000195"},
        {"'123.456.789-09'", "12345678909"},
        {"' 12 345 678 0001 95 '", "12345678000195"},
        {"'AB.12-3ç'", "AB123"},
        {"''", ""},
        {"NULL", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Coluna);
        vnt::ExecSQL("UPDATE TGerEmpresa SET CpfCnpj = " + c.Coluna + " WHERE Codigo = 1");
        EXPECT_EQ(TEmpresa::LoadById(1)->CpfCnpj(), c.CpfCnpj);
    }
}

TEST_F(TEmpresaTest, CrtDaColuna) {
    struct Caso {
        std::string Coluna;
        int CRT;
    };
    // The texts '1' to '4' map to 0 to 3. Every other value, including empty and NULL, gives 2.
    const Caso casos[] = {
        {"'1'", 0}, {"'2'", 1}, {"'3'", 2}, {"'4'", 3}, {"'0'", 2},
        {"'5'", 2}, {"'9'", 2}, {"'A'", 2}, {"''", 2},  {"NULL", 2},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Coluna);
        vnt::ExecSQL("UPDATE TGerEmpresa SET CRT = " + c.Coluna + " WHERE Codigo = 1");
        EXPECT_EQ(TEmpresa::LoadById(1)->CRT(), c.CRT);
    }
}

TEST_F(TEmpresaTest, SegmentosSeparadosPorVirgula) {
    struct Caso {
        std::string Coluna;
        std::vector<std::string> Segmentos;
    };
    // Splitting happens at every comma, with empty pieces and leading blanks kept. NULL and ''
    // give no pieces.
    const Caso casos[] = {
        {"NULL", {}},
        {"''", {}},
        {"'ALIMENTOS'", {"ALIMENTOS"}},
        {"'A,B, C'", {"A", "B", " C"}},
        {"'A,,B,'", {"A", "", "B", ""}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Coluna);
        vnt::ExecSQL("UPDATE TGerEmpresa SET SegmentosMercadoria = " + c.Coluna +
                     " WHERE Codigo = 1");
        EXPECT_EQ(TEmpresa::LoadById(1)->SegmentosMercadoria(), c.Segmentos);
    }
}

TEST_F(TEmpresaTest, DemaisColunas) {
    // The lower-case 's' tests that flag comparison is case-sensitive. The empty Numero and CEP
    // test the address fallbacks: "S/N", and the CEP of city 3998.
    vnt::ExecSQL(
        "UPDATE TGerEmpresa SET Tipo = 3, Ativa = 'N', CreditoOutorgado = 'S', "
        "NumeroUltimoPDV = 12, CreditoIcmsLimitado = 'S', CreditoIcmsLimiteMaximo = 1234.56, "
        "CreditoIcmsForcarCalculo = 's', Atividade = 4, Numero = '', CEP = '' WHERE Codigo = 1");
    auto empresa = TEmpresa::LoadById(1);
    EXPECT_EQ(empresa->Tipo(), 3);
    EXPECT_FALSE(empresa->Ativa());
    EXPECT_TRUE(empresa->CreditoOutorgado());
    EXPECT_EQ(empresa->NumeroUltimoPDV(), 12);
    EXPECT_TRUE(empresa->CreditoIcmsLimitado());
    EXPECT_DOUBLE_EQ(empresa->CreditoIcmsLimiteMaximo(), 1234.56);
    EXPECT_FALSE(empresa->CreditoIcmsForcarCalculo());  // only "S" is true
    EXPECT_EQ(empresa->Atividade(), 4);
    EXPECT_EQ(empresa->Endereco().Numero(), "S/N");
    EXPECT_EQ(empresa->Endereco().CEP(), "78.045-100");
}

// The company's interest and fine settings replace whatever TGerParametros holds.
TEST_F(TEmpresaTest, JurosEMultaDaEmpresaSobrepoemParametros) {
    // GerJuros is stored as '7,5' with Empresa NULL, and it still reads back as 7.5 below.
    const char* linhas[] = {
        "1, 'GerMulta', '5', 1",
        "2, 'GerJuros', '7,5', NULL",
        "3, 'GerJurosTipo', '2', 1",
        "4, 'GerJurosCarencia', '10', 1",
    };
    for (const char* linha : linhas)
        vnt::ExecSQL(std::string("INSERT INTO TGerParametros (IdParametro, Parametro, Valor, "
                                 "Empresa) VALUES (") +
                     linha + ")");
    // Reload makes the parameters see the rows just inserted.
    norta::Parametros->Reload();
    ASSERT_DOUBLE_EQ(norta::Parametro(TParametroEnum::GerMulta).AsFloat(), 5);
    ASSERT_DOUBLE_EQ(norta::Parametro(TParametroEnum::GerJuros).AsFloat(), 7.5);

    struct Caso {
        const char* Descricao;
        std::string Colunas;
        double Multa, Juros;
        int Tipo, Carencia;
    };
    // Each case lists the company columns and the parameter values expected after loading. In the
    // case of nulls, NULL columns become 0 and still replace the table's 5 and 7.5.
    const Caso casos[] = {
        {"instalação", "Juros_Tipo = 0, Juros_APartir = 0, Juros_Juros = 1, Juros_Multa = 2", 2, 1,
         0, 0},
        {"composto com carência",
         "Juros_Tipo = 1, Juros_APartir = 3, Juros_Juros = 0.3333, Juros_Multa = 2.5", 2.5, 0.3333,
         1, 3},
        {"nulos", "Juros_Tipo = NULL, Juros_APartir = NULL, Juros_Juros = NULL, Juros_Multa = NULL",
         0, 0, 0, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Descricao);
        // Reloading before each case puts the table's values back, so every case starts from
        // GerMulta 5 and GerJuros 7.5.
        norta::Parametros->Reload();
        vnt::ExecSQL("UPDATE TGerEmpresa SET " + c.Colunas + " WHERE Codigo = 1");
        // The loaded company is discarded; loading alone overwrites the parameters.
        TEmpresa::LoadById(1);
        EXPECT_DOUBLE_EQ(norta::Parametro(TParametroEnum::GerMulta).AsFloat(), c.Multa);
        EXPECT_DOUBLE_EQ(norta::Parametro(TParametroEnum::GerJuros).AsFloat(), c.Juros);
        EXPECT_EQ(norta::Parametro(TParametroEnum::GerJurosTipo).AsInteger(), c.Tipo);
        EXPECT_EQ(norta::Parametro(TParametroEnum::GerJurosCarencia).AsInteger(), c.Carencia);
        // Modificado shows the value was set in memory by the load rather than read from
        // TGerParametros.
        EXPECT_TRUE(norta::Parametro(TParametroEnum::GerMulta).Modificado());
    }
}

// Only a single character from '1' to '4' counts. '11' and ' 1' are not trimmed or parsed, so they
// fall to 2.
TEST(CrtDoTexto, SoUmAQuatro) {
    EXPECT_EQ(norta::CrtDoTexto("1"), 0);
    EXPECT_EQ(norta::CrtDoTexto("4"), 3);
    EXPECT_EQ(norta::CrtDoTexto("11"), 2);
    EXPECT_EQ(norta::CrtDoTexto(" 1"), 2);
}

}  // namespace
}  // namespace soltra

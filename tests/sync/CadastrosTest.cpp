// The company import: generating plants stored as cost centres, records of unknown type.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "backoffice/costcentre/UCentroCusto.h"
#include "foundation/database/VntQuery.h"
#include "support/TestDatabase.h"
#include "support/TestEmpresaAtual.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "sync/UProcessamento.h"

namespace soltra {
namespace {

class CadastrosTest : public test::DatabaseTest {
protected:
    void SetUp() override {
        test::DatabaseTest::SetUp();
        contexto_ = std::make_unique<test::TContextoTrabalho>(1, 1);
        std::filesystem::create_directory(pasta_.File("dados"));
    }
    void TearDown() override {
        contexto_.reset();
        test::DatabaseTest::TearDown();
    }
    // Runs the company import over these records; the log lines without time stamps.
    std::vector<std::string> Importa(const std::string& registros) {
        test::WriteFile(pasta_.File("dados/companies.json"), registros);
        test::TempDir logs;
        test::SimProcess sim({"--data", pasta_.File("dados")});
        test::JobLogCapture log(logs.Path());
        TConfiguracaoPlataforma config;
        config.ApiBase = sim.ApiBase();
        TProcessamento job(config);
        job.ProcessaCadastros();
        log.Close();
        return test::WithoutTimestamps(test::ReadLogLines(logs.Path()));
    }
    // "id/descricao/abreviatura/tipo/ativo/id_externo" of every cost centre, by id.
    static std::vector<std::string> CentrosCusto() {
        auto q = vnt::OpenQuery(
            "SELECT IDCENTROCUSTO, DESCRICAO, ABREVIATURA, TIPO, ATIVO, ID_EXTERNO FROM "
            "TCCUCENTROCUSTO WHERE EMPRESA = 1 ORDER BY IDCENTROCUSTO");
        std::vector<std::string> linhas;
        for (; !q->Eof(); q->Next())
            linhas.push_back(q->Fields(0).AsString() + "/" + q->Fields(1).AsString() + "/" +
                             q->Fields(2).AsString() + "/" + q->Fields(3).AsString() + "/" +
                             q->Fields(4).AsString() + "/" + q->Fields(5).AsString());
        return linhas;
    }
    static bool Tem(const std::vector<std::string>& linhas, const std::string& linha) {
        return std::find(linhas.begin(), linhas.end(), linha) != linhas.end();
    }

    test::TempDir pasta_;
    std::unique_ptr<test::TContextoTrabalho> contexto_;
};

TEST_F(CadastrosTest, GeradorasViramCentrosDeCustoVinculadosENaoDuplicam) {
    // The seed holds cost centre 66; one named "USINA BOA VISTA" exists without a link.
    vnt::ExecSQL(
        "INSERT INTO TCCUCENTROCUSTO (EMPRESA, IDCENTROCUSTO, TIPO, DESCRICAO, ABREVIATURA, "
        "ATIVO) VALUES (1, 70, 0, 'USINA BOA VISTA', 'BOA VISTA', 'S')");
    const std::string registros = R"([
        {"company_type": 2, "id": 7001, "subsidiary_name": "  Usina Sol Nascente D'Ávila  "},
        {"company_type": 2, "id": 7002, "subsidiary_name": "usina boa vista"},
        {"company_type": 3, "id": 7003, "subsidiary_name": "Comercializadora"},
        {"company_type": 2, "id": -5, "subsidiary_name": "Usina Negativa"}
    ])";
    const auto log = Importa(registros);
    const auto depois = CentrosCusto();
    ASSERT_EQ(depois.size(), 4u);
    EXPECT_EQ(depois[1], "70/usina boa vista/usina boa /0/S/7002")
        << "found by description in another letter case and linked";
    EXPECT_EQ(depois[2], "71/Usina Sol Nascente D'Ávila/Usina Sol /0/S/7001");
    EXPECT_EQ(depois[3], "72/Usina Negativa/Usina Nega/0/S/-5");

    for (const std::string& linha : std::vector<std::string>{
             "[INFO] Processando registro de Geradora...",
             "[INFO] Processando geradora Usina Sol Nascente D'Ávila (ID=7001)",
             "[INFO] Centro de Custo não encontrado no Norta. Cadastrando... Geradora=Usina Sol "
             "Nascente D'Ávila ID=7001",
             "[INFO] Geradora vinculada ao Centro de Custo Usina Sol Nascente D'Ávila "
             "(ID_EXTERNO=7001)",
             "[INFO] Processando geradora usina boa vista (ID=7002)",
             "[INFO] Geradora vinculada ao Centro de Custo usina boa vista (ID_EXTERNO=7002)",
             "[INFO] Tipo de registro não identificado"}) {
        EXPECT_TRUE(Tem(log, linha)) << linha;
    }
    EXPECT_FALSE(Tem(log,
                     "[INFO] Centro de Custo não encontrado no Norta. Cadastrando... "
                     "Geradora=usina boa vista ID=7002"));

    // A second run over renamed plants finds them by their link: same ids, new names.
    Importa(R"([
        {"company_type": 2, "id": 7001, "subsidiary_name": "Usina Renomeada"},
        {"company_type": 2, "id": 7002, "subsidiary_name": "usina boa vista"},
        {"company_type": 2, "id": -5, "subsidiary_name": "Usina Negativa"}
    ])");
    const auto segunda = CentrosCusto();
    ASSERT_EQ(segunda.size(), 4u);
    EXPECT_EQ(segunda[2], "71/Usina Renomeada/Usina Reno/0/S/7001");
    EXPECT_EQ(segunda[3], depois[3]);
}

TEST_F(CadastrosTest, GeradoraComIdInvalidoParaAFaseComAsLinhasDeErro) {
    try {
        Importa(R"([{"company_type": 2, "id": "abc", "subsidiary_name": "Usina X"}])");
        ADD_FAILURE() << "sem exceção";
    } catch (const std::exception&) {
    }
    EXPECT_EQ(CentrosCusto().size(), 1u);
}

}  // namespace
}  // namespace soltra

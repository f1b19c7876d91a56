// Whole runs of the program storing the platform's units and plants.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/TestDatabase.h"
#include "support/TestSupport.h"

namespace soltra {
namespace {

namespace fs = std::filesystem;

// The log of the last run without time stamps (earlier logs are removed first).
std::vector<std::string> LogDaExecucao(const std::string& pasta) {
    return test::WithoutTimestamps(test::ReadLogLines(pasta));
}

int Conta(const std::vector<std::string>& log, const std::string& prefixo) {
    return static_cast<int>(std::count_if(
        log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefixo, 0) == 0; }));
}

TEST(Importacao, SegundaExecucaoNaoCriaClienteNemCentroDeCusto) {
    test::TempDir pasta;
    test::SimProcess sim({"--seed",
                          "3",
                          "--units",
                          "20",
                          "--plants",
                          "3",
                          "--tricky-names",
                          "6",
                          "--repeat-uc",
                          "2",
                          "--unknown-types",
                          "1",
                          "--seed-city-share",
                          "0.5",
                          "--unknown-city-share",
                          "0.3",
                          "--two-plant-share",
                          "0.2",
                          "--expired-share",
                          "0.2",
                          "--date-only-rules",
                          "1",
                          "--page-size",
                          "7"});
    test::WriteNortaIni(pasta.Path(), sim.ApiBase());
    const std::string banco = pasta.File("norta.fdb");
    const std::string clientes =
        "SELECT P.IdPessoa, P.Matricula, P.Pessoa, P.Ativo, (SELECT COUNT(*) FROM "
        "TRecClienteEmpresa C WHERE C.IdCliente = P.IdPessoa), (SELECT COUNT(*) FROM "
        "TRecClienteEndereco E WHERE E.IdCliente = P.IdPessoa AND E.Tipo = 1) FROM TGerPessoa P "
        "WHERE P.IdPessoa > 1 ORDER BY P.IdPessoa";
    const std::string centros =
        "SELECT IDCENTROCUSTO, ID_EXTERNO, DESCRICAO FROM TCCUCENTROCUSTO ORDER BY IDCENTROCUSTO";

    ASSERT_EQ(test::RunProgram(pasta.Path()), 0);
    const auto primeiro = LogDaExecucao(pasta.Path());
    const auto clientesDepois = test::QueryRows(banco, clientes);
    const auto centrosDepois = test::QueryRows(banco, centros);
    // Every unit stored is a person with its company row and its main address; the repeated
    // numbers update the client stored first.
    EXPECT_EQ(static_cast<int>(clientesDepois.size()), Conta(primeiro, "[INFO] Novo cliente: "));
    EXPECT_EQ(clientesDepois.size(), 20u);
    for (const auto& c : clientesDepois) EXPECT_EQ(c.substr(c.size() - 4), "/1/1") << c;
    EXPECT_EQ(centrosDepois.size(), 4u) << "the seed's cost centre and the three plants";
    EXPECT_EQ(Conta(primeiro, "[INFO] Tipo de registro não identificado"), 1);
    EXPECT_EQ(Conta(primeiro, "[ERROR] Erro ao processar rateio do cliente uc_number="), 1)
        << "the rule ending with a date alone";
    EXPECT_EQ(Conta(primeiro, "[INFO] Cache de rateio montado com "), 1);

    fs::remove_all(pasta.File("LOG"));
    ASSERT_EQ(test::RunProgram(pasta.Path()), 0);
    const auto segundo = LogDaExecucao(pasta.Path());
    EXPECT_EQ(Conta(segundo, "[INFO] Novo cliente: "), 0);
    EXPECT_EQ(Conta(segundo, "[INFO] Centro de Custo não encontrado no Norta. Cadastrando..."), 0);
    EXPECT_EQ(Conta(segundo, "[INFO] Cliente existente encontrado: "), 22);
    EXPECT_EQ(test::QueryRows(banco, clientes), clientesDepois);
    EXPECT_EQ(test::QueryRows(banco, centros), centrosDepois);
}

TEST(Importacao, RecusaDaValidacaoEncerraComUmEACadeiaDeErros) {
    test::TempDir pasta;
    fs::create_directory(pasta.File("dados"));
    test::WriteFile(pasta.File("dados/companies.json"),
                    R"([{"company_type": 2, "id": 900, "subsidiary_name": "Usina Antes"},
            {"company_type": 1, "id": 901, "uc_number": "UC-901", "subsidiary_name": "Loja X",
             "invoice_cpf": "", "invoice_cnpj": "12.345.678/0001-95", "active": true,
             "state_inscription": "123", "city_name": "CUIABÁ",
             "invoice_address_state_name": "MT"},
            {"company_type": 2, "id": 902, "subsidiary_name": "Usina Depois"}])");
    test::SimProcess sim({"--data", pasta.File("dados")});
    test::WriteNortaIni(pasta.Path(), sim.ApiBase());

    ASSERT_EQ(test::RunProgram(pasta.Path()), 1);
    const auto log = LogDaExecucao(pasta.Path());
    std::vector<std::string> erros;
    for (const auto& l : log)
        if (l.rfind("[ERROR]", 0) == 0) erros.push_back(l);
    ASSERT_EQ(erros.size(), 4u);
    const std::string prefixo = "[ERROR] Erro em GravaClientes: ";
    ASSERT_EQ(erros[0].rfind(prefixo, 0), 0u) << erros[0];
    const std::string mensagem = erros[0].substr(prefixo.size());
    EXPECT_EQ(mensagem.rfind("IE: ", 0), 0u) << mensagem;
    EXPECT_EQ(erros[1], "[ERROR] Soltra.ProcessaCadastros: " + mensagem);
    EXPECT_EQ(erros[2], "[ERROR] Erro durante a execução do processo: " + mensagem);
    EXPECT_EQ(erros[3], "[ERROR] Erro fatal no SincronizadorSoltra: EValidationError: " + mensagem);

    const std::string banco = pasta.File("norta.fdb");
    EXPECT_TRUE(
        test::QueryRows(banco, "SELECT IdPessoa FROM TGerPessoa WHERE IdPessoa > 1").empty())
        << "nothing of the refused client";
    EXPECT_EQ(test::QueryRows(banco, "SELECT DESCRICAO FROM TCCUCENTROCUSTO WHERE ID_EXTERNO > 0"),
              std::vector<std::string>{"Usina Antes"})
        << "the records before the failure stay stored, the phase stops at it";
}

}  // namespace
}  // namespace soltra

// Whole runs against a platform that fails for a moment: transient failures are tried again,
// and what the run stores is what a run without them stores.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iterator>
#include <thread>

#include "foundation/VntDateUtils.h"
#include "foundation/VntStrUtils.h"
#include "support/TestDatabase.h"
#include "support/TestSupport.h"

namespace soltra {
namespace {

const std::string kFechamento = "[INFO] SincronizadorSoltra finalizado em ";

// The generated platform of these runs: units, plants and bills over several pages.
std::vector<std::string> Plataforma(std::vector<std::string> falhas) {
    std::vector<std::string> args = {"--seed",           "5", "--units",     "6", "--plants", "2",
                                     "--bills-per-unit", "2", "--page-size", "4"};
    args.insert(args.end(), falhas.begin(), falhas.end());
    return args;
}

// The log of the run from its first line starting with Prefixo, without time stamps.
std::vector<std::string> LogDesde(const std::string& pasta, const std::string& prefixo) {
    const auto log = test::WithoutTimestamps(test::ReadLogLines(pasta));
    const auto it = std::find_if(log.begin(), log.end(),
                                 [&](const std::string& l) { return l.rfind(prefixo, 0) == 0; });
    // The run's summary is checked where its counts are known.
    std::vector<std::string> linhas;
    std::copy_if(it, log.end(), std::back_inserter(linhas),
                 [](const std::string& l) { return l.rfind("[INFO] Resumo ", 0) != 0; });
    return linhas;
}

// What a run stores: clients, cost centres, accounts, instalments and apportionment rows.
std::vector<std::string> Gravado(const std::string& banco) {
    std::vector<std::string> tudo;
    for (const char* sql :
         {"SELECT IdPessoa, Matricula, Nome, CpfCnpj FROM TGerPessoa ORDER BY IdPessoa",
          "SELECT IDCENTROCUSTO, ID_EXTERNO, DESCRICAO FROM TCCUCENTROCUSTO ORDER BY "
          "IDCENTROCUSTO",
          "SELECT IdDocumento, Documento, IdCliente, Emissao, Valor FROM TRecDocumento ORDER BY "
          "IdDocumento",
          "SELECT IdDocumento, IdParcela, Vencimento, Valor FROM TRecParcela ORDER BY IdParcela",
          "SELECT IDRECDOCUMENTO, IDCENTROCUSTO, VALOR FROM TCCUMOVIMENTO ORDER BY IDMOVIMENTO"}) {
        tudo.push_back(sql);
        for (auto& linha : test::QueryRows(banco, sql)) tudo.push_back(linha);
    }
    return tudo;
}

bool EsperaNoLog(const std::string& pasta, const std::string& texto) {
    const std::string bytes = vnt::Utf8ToWin1252(texto);
    for (int i = 0; i < 600; ++i) {
        for (const auto& f : test::ListFiles(pasta + "/LOG", ".log"))
            if (test::ReadFile(f).find(bytes) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(NovasTentativas, PaginaQueFalhaDuasVezesGravaOMesmoQueUmaExecucaoSemFalhas) {
    test::TempDir semFalhas, comFalhas;
    test::SimProcess simA(Plataforma({}));
    test::SimProcess simB(Plataforma({"--fail-times", "/invoice_bill?page_number=1=2:503"}));
    // The waits themselves are not what is tested here.
    test::WriteNortaIni(semFalhas.Path(), simA.ApiBase(), "EsperaMaximaSeg=0\r\n");
    test::WriteNortaIni(comFalhas.Path(), simB.ApiBase(), "EsperaMaximaSeg=0\r\n");
    ASSERT_EQ(test::RunProgram(semFalhas.Path()), 0);
    ASSERT_EQ(test::RunProgram(comFalhas.Path()), 0);

    const auto log = test::WithoutTimestamps(test::ReadLogLines(comFalhas.Path()));
    std::vector<std::string> avisos;
    for (const auto& l : log)
        if (l.rfind("[WARN]", 0) == 0 || l.rfind("[ERROR]", 0) == 0) avisos.push_back(l);
    EXPECT_EQ(avisos, (std::vector<std::string>{
                          "[WARN] Tentativa 1 de 3 falhou para /invoice_bill?page_number=1: HTTP "
                          "503; nova tentativa em 0 s",
                          "[WARN] Tentativa 2 de 3 falhou para /invoice_bill?page_number=1: HTTP "
                          "503; nova tentativa em 0 s"}));
    EXPECT_EQ(
        std::count(log.begin(), log.end(), "[INFO] Sucesso ao buscar: /invoice_bill?page_number=1"),
        1);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3], "[INFO] Finalizando programa");

    const auto gravado = Gravado(semFalhas.File("norta.fdb"));
    EXPECT_GT(gravado.size(), 20u);
    EXPECT_EQ(Gravado(comFalhas.File("norta.fdb")), gravado);
}

TEST(NovasTentativas, FalhaEmTodasAsTentativasEncerraComUmEACadeiaDeErros) {
    test::TempDir pasta;
    test::SimProcess sim(Plataforma({"--status", "/invoice_bill?page_number=1=503"}));
    test::WriteNortaIni(pasta.Path(), sim.ApiBase(),
                        "TentativasRequisicao=2\r\nEsperaMaximaSeg=0\r\n");
    ASSERT_EQ(test::RunProgram(pasta.Path()), 1);
    const std::string msg = "Erro ao buscar /invoice_bill?page_number=1 (HTTP 503)";
    EXPECT_EQ(LogDesde(pasta.Path(), "[WARN]"),
              (std::vector<std::string>{
                  "[WARN] Tentativa 1 de 2 falhou para /invoice_bill?page_number=1: HTTP 503; "
                  "nova tentativa em 0 s",
                  "[ERROR] Erro HTTP 503 ao buscar /invoice_bill?page_number=1",
                  "[ERROR] Erro em GravaContasReceber: " + msg,
                  "[ERROR] Erro durante a execução do processo: " + msg,
                  "[ERROR] Erro fatal no SincronizadorSoltra: VntException: " + msg,
                  kFechamento + vnt::FormatDataBarra(vnt::Now()),
                  "",
              }));
}

TEST(NovasTentativas, SinalDuranteAEsperaEncerraAExecucaoComoQualquerInterrupcao) {
    test::TempDir pasta;
    // The platform asks for ten minutes between tries.
    test::SimProcess sim(Plataforma({"--fail-times", "/companies?page_number=0=5:503:600"}));
    test::WriteNortaIni(pasta.Path(), sim.ApiBase(),
                        "TentativasRequisicao=5\r\nEsperaMaximaSeg=600\r\n");
    test::ChildProcess execucao(test::ProgramCopy(pasta.Path()), {}, pasta.Path());
    ASSERT_TRUE(EsperaNoLog(pasta.Path(), "nova tentativa em 600 s"));
    execucao.Signal(SIGTERM);
    EXPECT_EQ(execucao.Wait().ExitCode, 1);
    const std::string msg = "Execução interrompida pelo sinal SIGTERM";
    EXPECT_EQ(LogDesde(pasta.Path(), "[WARN]"),
              (std::vector<std::string>{
                  "[WARN] Tentativa 1 de 5 falhou para /companies?page_number=0: HTTP 503; nova "
                  "tentativa em 600 s",
                  "[ERROR] Soltra.ProcessaCadastros: " + msg,
                  "[ERROR] Erro durante a execução do processo: " + msg,
                  "[ERROR] Erro fatal no SincronizadorSoltra: EExecucaoInterrompida: " + msg,
                  kFechamento + vnt::FormatDataBarra(vnt::Now()),
                  "",
              }));
}

TEST(NovasTentativas, ValorInvalidoNoIniImpedeOInicio) {
    const struct {
        const char* linha;
        std::string faixa;
    } casos[] = {
        {"TentativasRequisicao=0", "'0' (informe um número inteiro de 1 a 10)"},
        {"TentativasRequisicao=tres", "'tres' (informe um número inteiro de 1 a 10)"},
        {"EsperaMaximaSeg=1h", "'1h' (informe um número inteiro de 0 a 3600)"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.linha);
        test::TempDir pasta;
        test::SimProcess sim({"--units", "1", "--request-log", pasta.File("req.txt")});
        test::WriteNortaIni(pasta.Path(), sim.ApiBase(), std::string(c.linha) + "\r\n");
        ASSERT_EQ(test::RunProgram(pasta.Path()), 1);
        const std::string chave = std::string(c.linha).substr(0, std::string(c.linha).find('='));
        EXPECT_EQ(LogDesde(pasta.Path(), "[ERROR]"),
                  (std::vector<std::string>{
                      "[ERROR] Erro fatal no SincronizadorSoltra: VntException: Valor inválido na "
                      "chave \"" +
                          chave + "\" da seção \"Soltra\" do norta.ini: " + c.faixa,
                      kFechamento + vnt::FormatDataBarra(vnt::Now()),
                      "",
                  }));
        EXPECT_EQ(test::ReadFile(pasta.File("req.txt")), "") << "nothing asked of the platform";
    }
}

}  // namespace
}  // namespace soltra

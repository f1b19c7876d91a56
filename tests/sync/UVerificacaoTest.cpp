#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/VntStrUtils.h"
#include "support/TestDatabase.h"
#include "support/TestSupport.h"
#include "sync/UOpcoes.h"
#include "sync/UVerificacao.h"

namespace soltra {
namespace {

namespace fs = std::filesystem;
using test::SimProcess;
using test::TempDir;

std::vector<std::string> Linhas(const std::string& texto) {
    std::vector<std::string> linhas;
    std::size_t inicio = 0;
    for (std::size_t fim; (fim = texto.find('\n', inicio)) != std::string::npos; inicio = fim + 1)
        linhas.push_back(texto.substr(inicio, fim - inicio));
    return linhas;
}

// Rows of the tables a run writes, and of the run guard and lock tables.
std::vector<std::string> Contagens(const std::string& banco) {
    return test::QueryRows(
        banco,
        "SELECT (SELECT COUNT(*) FROM TGerPessoa), (SELECT COUNT(*) FROM TCCUCENTROCUSTO), "
        "(SELECT COUNT(*) FROM TRecDocumento), (SELECT COUNT(*) FROM TGerBloqueio), "
        "(SELECT COUNT(*) FROM TGerExecucao) FROM RDB$DATABASE");
}

TEST(UVerificacao, InstalacaoBoaOuInalcancavelSemGravarNada) {
    SimProcess sim({"--units", "5", "--page-size", "2"});
    const std::string empresa = "NORTA ENERGIA COMPARTILHADA LTDA";
    const struct {
        const char* caso;
        bool plataformaBoa;
        std::string sqlBanco;  // run on the database first; "-" for a missing database
        int codigo;
        std::string banco;       // after "Banco de dados: <path>: "
        std::string plataforma;  // after "Plataforma: <base>: "
        std::string fim;
    } casos[] = {
        {"tudo certo", true, "", 0, "aberto; empresa 1: " + empresa + "; versão do esquema 2",
         "/companies?page_number=0 respondeu (total_pages 4)",
         "Verificação concluída: tudo certo."},
        {"plataforma fora do ar", false, "", 1,
         "aberto; empresa 1: " + empresa + "; versão do esquema 2",
         "ERRO: VntException: Falha de conexão ao buscar /companies?page_number=0 (sem resposta "
         "do servidor); Causa: Couldn't connect to server",
         "Verificação encerrada: 1 problema."},
        {"banco inexistente e plataforma fora do ar", false, "-", 1,
         "ERRO: EDatabaseError: I/O error during \"open\" operation for file \"FILE\" "
         "-Error while trying to open file -No such file or directory",
         "ERRO: VntException: Falha de conexão ao buscar /companies?page_number=0 (sem resposta "
         "do servidor); Causa: Couldn't connect to server",
         "Verificação encerrada: 2 problemas."},
        {"banco sem a empresa 1", true, "DELETE FROM TGerEmpresa WHERE Codigo = 1", 1,
         "ERRO: VntException: Empresa 1 não localizada !!!",
         "/companies?page_number=0 respondeu (total_pages 4)",
         "Verificação encerrada: 1 problema."},
        {"banco de esquema anterior", true, "DROP TABLE TGerVersaoEsquema", 1,
         "ERRO: VntException: O banco de dados está no esquema 0, anterior ao esquema 2 que esta "
         "versão do programa usa: faça a cópia de segurança (gbak) e atualize-o com "
         "share/sincronizador-soltra/scripts/create-db.sh --upgrade BANCO (README, "
         "\"Atualização\")",
         "/companies?page_number=0 respondeu (total_pages 4)",
         "Verificação encerrada: 1 problema."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        TempDir pasta;
        const std::string base = c.plataformaBoa ? sim.ApiBase() : "http://127.0.0.1:9/invoice";
        test::WriteNortaIni(pasta.Path(), base, "TentativasRequisicao=3\r\n");
        std::string banco = pasta.File("norta.fdb");
        if (c.sqlBanco == "-") {
            banco = pasta.File("nao-existe.fdb");
            test::WriteFile(pasta.File("norta.ini"),
                            "[Dados]\r\nDataBase=" + banco + "\r\n[Soltra]\r\nApiBase=" + base);
        } else if (!c.sqlBanco.empty()) {
            test::ExecuteOnDatabase(banco, c.sqlBanco);
        }
        const auto antes = c.sqlBanco == "-" ? std::vector<std::string>{} : Contagens(banco);

        const auto r = test::RunProcess(test::ProgramCopy(pasta.Path()), {"--check"}, pasta.Path());
        EXPECT_EQ(r.ExitCode, c.codigo);
        const auto linhas = Linhas(r.StdOut);
        ASSERT_EQ(linhas.size(), 5u) << r.StdOut;
        EXPECT_EQ(linhas[0], std::string("SincronizadorSoltra ") + VersaoPrograma() +
                                 ": verificação da instalação");
        EXPECT_EQ(linhas[1], "Configuração: " + pasta.File("norta.ini") + ": lida");
        EXPECT_EQ(linhas[2],
                  "Banco de dados: " + banco + ": " + vnt::ReplaceAll(c.banco, "FILE", banco));
        // A failure goes on with the library's own words, which name times.
        EXPECT_EQ(linhas[3].rfind("Plataforma: " + base + ": " + c.plataforma, 0), 0u) << linhas[3];
        EXPECT_EQ(linhas[4], c.fim);
        EXPECT_FALSE(fs::exists(pasta.File("LOG")));
        EXPECT_FALSE(fs::exists(pasta.File("estado.json")));
        if (c.sqlBanco != "-") {
            EXPECT_EQ(Contagens(banco), antes) << "nothing written";
        }
    }
}

TEST(UVerificacao, ConfiguracaoIlegivelNomeiaArquivoEMotivo) {
    TempDir pasta;
    fs::create_directory(pasta.File("pasta.ini"));
    const struct {
        const char* caso;
        std::string arquivo;
        std::string motivo;
    } casos[] = {{"ausente", pasta.File("norta.ini"), "No such file or directory"},
                 {"pasta", pasta.File("pasta.ini"), "Is a directory"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const auto r = test::RunProcess(test::ProgramCopy(pasta.Path()),
                                        {"--check", "--config", c.arquivo}, pasta.Path());
        EXPECT_EQ(r.ExitCode, 1);
        const auto linhas = Linhas(r.StdOut);
        ASSERT_EQ(linhas.size(), 3u) << r.StdOut;
        EXPECT_EQ(linhas[1],
                  "Configuração: " + c.arquivo + ": ERRO: não pôde ser lido: " + c.motivo);
        EXPECT_EQ(linhas[2], "Verificação encerrada: 1 problema.");
    }
}

}  // namespace
}  // namespace soltra

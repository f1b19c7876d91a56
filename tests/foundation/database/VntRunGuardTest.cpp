#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/database/VntDatabaseErrors.h"
#include "foundation/database/VntFirebird.h"
#include "foundation/database/VntRunGuard.h"
#include "support/TestDatabase.h"

namespace soltra {
namespace {

using vnt::TRunGuard;

constexpr const char* kPrograma = "SincronizadorSoltra";

class TRunGuardTest : public test::DatabaseAccessTest {
protected:
    // "Programa" of every row of the guard table.
    std::vector<std::string> Linhas() {
        std::vector<std::string> linhas;
        for (const auto& row :
             Conn().Run("SELECT Programa FROM TGerExecucao ORDER BY Programa", {}, true).Rows)
            linhas.push_back(row[0].AsString());
        return linhas;
    }
};

INSTANTIATE_TEST_SUITE_P(Acessos, TRunGuardTest, test::DatabaseAccesses(),
                         test::DatabaseAccessName);

TEST_P(TRunGuardTest, UmaExecucaoPorVezAteAGuardaSerSolta) {
    auto primeira = TRunGuard::TryAcquire(Conn(), kPrograma);
    ASSERT_NE(primeira, nullptr);
    // Another connection of this process counts as another run; another program does not.
    EXPECT_EQ(TRunGuard::TryAcquire(Conn(), kPrograma), nullptr);
    EXPECT_EQ(TRunGuard::TryAcquire(Conn(), kPrograma), nullptr);
    auto outroPrograma = TRunGuard::TryAcquire(Conn(), "OutroPrograma");
    EXPECT_NE(outroPrograma, nullptr);

    primeira.reset();
    auto segunda = TRunGuard::TryAcquire(Conn(), kPrograma);
    EXPECT_NE(segunda, nullptr);
    // The row is only locked, never changed or removed.
    segunda.reset();
    outroPrograma.reset();
    EXPECT_EQ(Linhas(), (std::vector<std::string>{"OutroPrograma", kPrograma}));
}

TEST_P(TRunGuardTest, LinhaPresaPorOutraTransacaoRecusaSemEsperar) {
    // An uncommitted change of the row by anybody: refused at once, not after it ends.
    auto outra = Db().Connect();
    vnt::TTransactionScope escopo(*outra);
    outra->Run("UPDATE TGerExecucao SET Programa = Programa WHERE Programa = 'SincronizadorSoltra'",
               {}, false);
    EXPECT_EQ(TRunGuard::TryAcquire(Conn(), kPrograma), nullptr);
}

TEST_P(TRunGuardTest, BancoAnteriorAGuardaGanhaTabelaELinha) {
    const struct {
        const char* Caso;
        const char* Sql;
    } casos[] = {
        {"sem a tabela", "DROP TABLE TGerExecucao"},
        {"sem a linha", "DELETE FROM TGerExecucao"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Caso);
        Conn().RunAutonomous(c.Sql);
        auto guarda = TRunGuard::TryAcquire(Conn(), kPrograma);
        ASSERT_NE(guarda, nullptr);
        EXPECT_EQ(TRunGuard::TryAcquire(Conn(), kPrograma), nullptr);
        guarda.reset();
        EXPECT_EQ(Linhas(), std::vector<std::string>{kPrograma});
    }
}

TEST(TRunGuard, UsuarioQueNaoPodeCriarATabelaRecebeOComando) {
    test::TestDatabase db;
    db.Connect()->RunAutonomous("DROP TABLE TGerExecucao");
    vnt::TConnectionParams params = db.Params();
    params.UserName = "FULANO";
    vnt::TVntConnection semDireito(params);
    try {
        TRunGuard::TryAcquire(semDireito, kPrograma);
        ADD_FAILURE() << "sem exceção";
    } catch (const vnt::EDatabaseError& e) {
        EXPECT_EQ(e.Message(),
                  "Não foi possível criar a tabela TGerExecucao, que impede duas execuções "
                  "simultâneas no mesmo banco; crie-a com \"CREATE TABLE TGerExecucao (Programa "
                  "VARCHAR(63) NOT NULL, CONSTRAINT PK_TGerExecucao PRIMARY KEY (Programa))\": "
                  "unsuccessful metadata update\n-CREATE TABLE TGEREXECUCAO failed\n-There is no "
                  "privilege for this operation");
    }
}

TEST(TRunGuard, SemBancoFalhaComOErroDaConexao) {
    vnt::TVntConnection semBanco(vnt::TConnectionParams{});
    try {
        TRunGuard::TryAcquire(semBanco, kPrograma);
        ADD_FAILURE() << "sem exceção";
    } catch (const vnt::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Nenhum banco de dados informado para a conexão ConexaoNorta");
    }
}

}  // namespace
}  // namespace soltra

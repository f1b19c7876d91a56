/*
 * Checks TDonoBloqueio and the record locker from NovoRecordLocker. Both read the company, user,
 * station and process from the global norta::SessaoAtiva. Each test installs or resets that shared
 * session, and the fixture resets it on teardown so that no session reaches the next test. With no
 * session, both the factory and the owner's getters raise EAssertionFailed with the message
 * kSemSessao.
 */
#include <gtest/gtest.h>

#include <memory>

#include "backoffice/core/UDonoBloqueio.h"
#include "backoffice/core/USessaoAtiva.h"
#include "foundation/database/VntQuery.h"
#include "support/TestDatabase.h"

namespace soltra {
namespace {

// The assertion text expected whenever the session is missing, both from the locker factory and
// from the owner's getters.
constexpr const char* kSemSessao =
    "É necessário que haja uma sessão ativa (Database/VntRecordLocker, line 111)";

// The station and process a workstation session would give.
class TSessaoDeTerminal : public norta::TAppSession {
public:
    using TAppSession::TAppSession;
    // Fixed station and process so the owner's getters can be compared against known values.
    void GetEstacao(std::string& estacao) const override { estacao = "CAIXA02"; }
    void GetIdProcesso(std::string& processo) const override { processo = "4711"; }
};

class TDonoBloqueioTest : public test::DatabaseTest {
protected:
    void TearDown() override {
        // The global is cleared before the base teardown so that a session set by one test is
        // never seen by the next.
        norta::SessaoAtiva.reset();
        DatabaseTest::TearDown();
    }
};

TEST_F(TDonoBloqueioTest, WithoutSessionTheLockerCannotBeCreated) {
    norta::SessaoAtiva.reset();
    try {
        norta::NovoRecordLocker();
        ADD_FAILURE() << "sem exceção";
    } catch (const vnt::EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), kSemSessao);
    }
}

TEST_F(TDonoBloqueioTest, AnswersWhatTheActiveSessionSays) {
    norta::SessaoAtiva = std::make_shared<TSessaoDeTerminal>(1, 1);
    norta::TDonoBloqueio dono;
    EXPECT_EQ(dono.GetIdEmpresa(), 1);
    EXPECT_EQ(dono.GetIdUsuario(), 1);
    EXPECT_EQ(dono.GetEstacao(), "CAIXA02");
    EXPECT_EQ(dono.GetIdProcesso(), "4711");

    // The owner keeps no copy of the ids: a change on the session shows on the next call.
    norta::SessaoAtiva->SetIds(3, 7);
    EXPECT_EQ(dono.GetIdEmpresa(), 3);
    EXPECT_EQ(dono.GetIdUsuario(), 7);

    norta::SessaoAtiva.reset();
    try {
        dono.GetIdUsuario();
        ADD_FAILURE() << "sem exceção";
    } catch (const vnt::EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), kSemSessao);
    }
}

TEST_F(TDonoBloqueioTest, LocksInTheNameOfTheBatchSession) {
    // The base session overrides neither station nor process, which is why the lock message below
    // shows an empty Terminal.
    norta::SessaoAtiva = std::make_shared<norta::TAppSession>(1, 1);
    auto locker = norta::NovoRecordLocker();
    locker->Lock("TRecParcela", 123);
    auto q = vnt::OpenQuery("SELECT Tabela, Chave, IdUsuario FROM TGerBloqueio");
    ASSERT_FALSE(q->IsEmpty());
    // The table name is stored upper-cased in TGerBloqueio.
    EXPECT_EQ(q->FieldByName("Tabela").AsString(), "TRECPARCELA");
    EXPECT_EQ(q->FieldByName("Chave").AsString(), "01123");
    EXPECT_EQ(q->FieldByName("IdUsuario").AsInteger(), 1);
    try {
        // Locking the same table and key again, while the row from the first lock is still in
        // place, raises ERegistroEmUso, naming the user, table and key.
        locker->Lock("TRecParcela", 123);
        ADD_FAILURE() << "sem exceção";
    } catch (const vnt::ERegistroEmUso& e) {
        EXPECT_EQ(e.Message(),
                  "Registro em uso em outro módulo do sistema !!!\r\n\r\nUsuário: SUPERVISOR DO "
                  "SISTEMA\r\nTerminal: \r\nTabela: TRECPARCELA\r\nChave: 01123");
    }
    // Unlock removes the lock row, leaving TGerBloqueio empty.
    locker->Unlock("TRecParcela", 123);
    EXPECT_EQ(vnt::QueryValue("SELECT COUNT(*) FROM TGerBloqueio").AsInteger(), 0);
}

}  // namespace
}  // namespace soltra

/*
 * Tests of TRecordLocker, which marks table rows as in use by writing rows into TGerBloqueio. The
 * fixture adds a second user, reads the lock table back sorted by table and key, and builds
 * lockers for company 1 with a chosen user, station, process and connection. The tests cover the
 * SQL text sent, the key format (company padded to two digits, then key text cut to 30 characters)
 * and the refusal message naming the holder. They also cover behaviour inside transaction and
 * batch scopes, and the take-over or removal of rows left by dead runs of the same program on the
 * same station.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/VntLogging.h"
#include "foundation/VntSystem.h"
#include "foundation/database/VntActiveRecord.h"
#include "foundation/database/VntQuery.h"
#include "foundation/database/VntRecordLocker.h"
#include "support/TestDatabase.h"
#include "support/TestProcess.h"

namespace soltra {
namespace {

using vnt::ERegistroEmUso;
using vnt::TRecordLocker;

// A session seen by the locker.
struct TDono : vnt::ILockOwner {
    // Station and process default to empty; the first test shows that an empty value is stored in
    // the lock row as a single blank.
    TDono(std::int32_t empresa, std::int32_t usuario, std::string estacao = "",
          std::string processo = "")
        : Empresa(empresa),
          Usuario(usuario),
          Estacao(std::move(estacao)),
          Processo(std::move(processo)) {}
    // The locker reads the session's identity only through these getters, which return the fields
    // unchanged.
    std::int32_t GetIdEmpresa() const override { return Empresa; }
    std::int32_t GetIdUsuario() const override { return Usuario; }
    std::string GetEstacao() const override { return Estacao; }
    std::string GetIdProcesso() const override { return Processo; }

    // Every locker built by the fixture's Locker() passes 1 here, which is why the lock keys in
    // these tests start with "01".
    std::int32_t Empresa;
    std::int32_t Usuario;
    std::string Estacao;
    std::string Processo;
};

// A record keyed by company and instalment.
class TParcelaTeste : public vnt::TActiveRecord {
public:
    // A record left at IdParcela 0 writes no lock row, as RecordIsLockedByItsPrimaryKey shows with
    // its empty record.
    VNT_DECLARE_RECORD_CLASS(TParcelaTeste, vnt::TActiveRecord);
    std::int32_t Empresa = 1;
    std::int32_t IdParcela = 0;
};

// Maps the record to TRecParcela with Empresa as a key column and IdParcela as an ungenerated id.
// Locking IdParcela 57 turns the key values 1 and 57 into the text "157", and the owner's company
// then prefixes it: "01157".
void TParcelaTeste::DescribeClass(vnt::TRecordClassBuilder<TParcelaTeste>& c) {
    c.Table("TRecParcela")
        .Key("Empresa", &TParcelaTeste::Empresa)
        .Id("IdParcela", &TParcelaTeste::IdParcela, vnt::TIdStrategy::None);
}

// One TGerBloqueio row as read by Linhas(); the brace initialiser there depends on this member
// order, with IdUsuario last.
struct TLinha {
    std::string Tabela, Chave, Estacao, Processo;
    std::int32_t IdUsuario = 0;
};

class VntRecordLockerTest : public test::DatabaseTest {
protected:
    // The locker's check query inner-joins TGerUsuario on IdUsuario, so a lock row held by user 2
    // is found and reported as MARIA DA SILVA only because this user row exists.
    void SetUp() override {
        DatabaseTest::SetUp();
        vnt::ExecSQL(
            "INSERT INTO TGerUsuario (IdUsuario, Usuario, Nome, NomeCompleto) "
            "VALUES (2, 'MARIA', 'MARIA', 'MARIA DA SILVA')");
    }

    // Rows come back ordered by Tabela then Chave, so the tests can index them in a fixed order,
    // for example "016" before "017".
    std::vector<TLinha> Linhas() {
        std::vector<TLinha> linhas;
        auto q = vnt::OpenQuery(
            "SELECT Tabela, Chave, IdUsuario, Estacao, IdProcesso FROM TGerBloqueio ORDER BY "
            "Tabela, Chave");
        for (; !q->Eof(); q->Next())
            linhas.push_back(
                {q->FieldByName("Tabela").AsString(), q->FieldByName("Chave").AsString(),
                 q->FieldByName("Estacao").AsString(), q->FieldByName("IdProcesso").AsString(),
                 q->FieldByName("IdUsuario").AsInteger()});
        return linhas;
    }

    // Every locker built here belongs to company 1; the connection is left null unless a test
    // needs a specific one, as the two-connection tests do.
    TRecordLocker Locker(std::int32_t usuario = 1, std::string estacao = "",
                         std::string processo = "", vnt::TVntConnection* conexao = nullptr) {
        return TRecordLocker(std::make_shared<TDono>(1, usuario, estacao, processo), conexao);
    }
};

// Lock first checks for an existing row with a SELECT, then INSERTs. The table name is stored
// upper-cased, and the key is company "01" plus "123".
TEST_F(VntRecordLockerTest, LockWritesTheRowAndUnlockOfTheSameSessionRemovesIt) {
    TRecordLocker locker = Locker();
    std::vector<std::string> comandos;
    Conn().SetStatementTrace([&](const std::string& sql) { comandos.push_back(sql); });
    locker.Lock("TRecParcela", 123);
    Conn().SetStatementTrace(nullptr);
    // Only the first and the last statement are pinned down; any statements between them are not
    // checked.
    ASSERT_GE(comandos.size(), 2u);
    EXPECT_EQ(comandos.front(),
              "SELECT b.IdUsuario, b.Estacao, b.IdProcesso, u.NomeCompleto AS Usuario FROM "
              "TGerBloqueio b JOIN TGerUsuario u USING (IdUsuario) WHERE b.Tabela='TRECPARCELA' "
              "AND b.Chave='01123'");
    EXPECT_EQ(comandos.back(),
              "INSERT INTO TGerBloqueio (TABELA, CHAVE, IDUSUARIO, ESTACAO, IDPROCESSO) VALUES "
              "('TRECPARCELA', '01123', 1, ' ', ' ')");

    const auto linhas = Linhas();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].Tabela, "TRECPARCELA");
    EXPECT_EQ(linhas[0].Chave, "01123");
    EXPECT_EQ(linhas[0].IdUsuario, 1);
    // Empty station and process go into the NOT NULL columns as a blank.
    EXPECT_EQ(linhas[0].Estacao, " ");
    EXPECT_EQ(linhas[0].Processo, " ");
    // IsLocked matches the table name regardless of case, and the integer 123 and the text "123"
    // produce the same key "01123".
    EXPECT_TRUE(locker.IsLocked("TRecParcela", vnt::TVariant(123)));
    EXPECT_TRUE(locker.IsLocked("trecparcela", vnt::TVariant("123")));

    comandos.clear();
    Conn().SetStatementTrace([&](const std::string& sql) { comandos.push_back(sql); });
    locker.Unlock("TRecParcela", 123);
    Conn().SetStatementTrace(nullptr);

    ASSERT_EQ(comandos.size(), 1u);
    // The DELETE filters on an empty station and process while the row holds blanks, yet Linhas()
    // below shows the row gone.
    EXPECT_EQ(comandos[0],
              "DELETE FROM TGerBloqueio WHERE Tabela='TRECPARCELA' AND Chave='01123' AND "
              "IdUsuario=1 AND Estacao='' AND IdProcesso=''");
    EXPECT_TRUE(Linhas().empty());
    EXPECT_FALSE(locker.IsLocked("TRecParcela", vnt::TVariant(123)));
    // A second unlock finds nothing and is no error.
    EXPECT_NO_THROW(locker.Unlock("TRecParcela", 123));
}

// Each case leaves a lock held by a different session, then a plain session (user 1, no station,
// no process) tries the same key. A different user gives "por outro usuário"; the same user on
// another station gives "outro terminal"; another process, or this very session, gives "outro
// módulo".
TEST_F(VntRecordLockerTest, LockedRowRefusesWithWhoHoldsIt) {
    const struct {
        const char* Caso;
        std::int32_t Usuario;
        const char* Estacao;
        const char* Processo;
        const char* Mensagem;
        const char* UsuarioLinha;
        const char* EstacaoLinha;
    } casos[] = {
        {"outro usuário", 2, "", "",
         "Registro em uso por outro usuário !!!\r\n\r\n"
         "Usuário: MARIA DA SILVA\r\nTerminal: \r\nTabela: TRECPARCELA\r\nChave: 01123",
         "MARIA DA SILVA", ""},
        {"outro terminal", 1, "CAIXA02", "",
         "Registro em uso em outro terminal !!!\r\n\r\n"
         "Usuário: SUPERVISOR DO SISTEMA\r\nTerminal: CAIXA02\r\nTabela: TRECPARCELA\r\nChave: "
         "01123",
         "SUPERVISOR DO SISTEMA", "CAIXA02"},
        {"outro processo", 1, "", "4711",
         "Registro em uso em outro módulo do sistema !!!\r\n\r\n"
         "Usuário: SUPERVISOR DO SISTEMA\r\nTerminal: \r\nTabela: TRECPARCELA\r\nChave: 01123",
         "SUPERVISOR DO SISTEMA", ""},
        {"a mesma sessão", 1, "", "",
         "Registro em uso em outro módulo do sistema !!!\r\n\r\n"
         "Usuário: SUPERVISOR DO SISTEMA\r\nTerminal: \r\nTabela: TRECPARCELA\r\nChave: 01123",
         "SUPERVISOR DO SISTEMA", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Caso);
        // Each case starts from an empty lock table, so only the row seeded by that case is
        // present.
        vnt::ExecSQL("DELETE FROM TGerBloqueio");
        Locker(c.Usuario, c.Estacao, c.Processo).Lock("TRecParcela", 123);

        TRecordLocker locker = Locker();
        try {
            locker.Lock("TRecParcela", 123);
            ADD_FAILURE() << "sem exceção";
        } catch (const ERegistroEmUso& e) {
            EXPECT_EQ(e.Message(), c.Mensagem);
            EXPECT_STREQ(e.ClassName(), "ERegistroEmUso");
            EXPECT_EQ(e.Tabela(), "TRECPARCELA");
            EXPECT_EQ(e.Usuario(), c.UsuarioLinha);
            EXPECT_EQ(e.Estacao(), c.EstacaoLinha);
        }
        // Unlock removes only this session's own row.
        locker.Unlock("TRecParcela", 123);
        // Only the same-session case ends with no row, because Unlock removes only rows whose
        // user, station and process match the session.
        const bool mesmaSessao = std::string(c.Caso) == "a mesma sessão";
        EXPECT_EQ(Linhas().size(), mesmaSessao ? 0u : 1u);
    }
}

// Keys are cut to 30 characters, not bytes: 29 "A" plus "ÇÃO" keeps "Ç". With the company prefix,
// stored keys reach 32 characters. IsLocked and Unlock given the uncut key still find the cut row.
TEST_F(VntRecordLockerTest, KeyTextIsCutToThirtyCharacters) {
    const struct {
        const char* Caso;
        std::string Chave;
        std::string Gravada;
    } casos[] = {
        {"curta", "ABC", "01ABC"},
        {"30 caracteres", std::string(30, '7'), "01" + std::string(30, '7')},
        {"31 caracteres", std::string(30, '7') + "8", "01" + std::string(30, '7')},
        {"acentos contam como um caractere", std::string(29, 'A') + "ÇÃO",
         "01" + std::string(29, 'A') + "Ç"},
    };
    TRecordLocker locker = Locker();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Caso);
        locker.Lock("TGerPessoa", c.Chave);
        const auto linhas = Linhas();
        ASSERT_EQ(linhas.size(), 1u);
        EXPECT_EQ(linhas[0].Chave, c.Gravada);
        EXPECT_TRUE(locker.IsLocked("TGerPessoa", vnt::TVariant(c.Chave)));
        locker.Unlock("TGerPessoa", c.Chave);
        EXPECT_TRUE(Linhas().empty());
    }
}

// The company is padded to at least two digits: 1 becomes "01", while 12 and 123 stay as they are.
// LockKeyText joins the primary key's values with no separator, so 1 and 57 give "157", a quote is
// kept and true is written "True".
TEST_F(VntRecordLockerTest, LockKeyOfPrimaryKeys) {
    EXPECT_EQ(vnt::LockKey(1, "123"), "01123");
    EXPECT_EQ(vnt::LockKey(12, "5"), "125");
    EXPECT_EQ(vnt::LockKey(123, "5"), "1235");
    EXPECT_EQ(vnt::LockKeyText(vnt::MakePrimaryKey({"Empresa", 1, "IdDocumento", 57})), "157");
    EXPECT_EQ(vnt::LockKeyText(vnt::MakePrimaryKey({"Chave", "O'Neil", "Ativo", true})),
              "O'NeilTrue");
}

// Locking a record uses its table and primary key. Unlock with a null pointer or with the keyless
// record removes nothing, so the one row stays until the real record is unlocked.
TEST_F(VntRecordLockerTest, RecordIsLockedByItsPrimaryKey) {
    TRecordLocker locker = Locker();
    TParcelaTeste vazia;
    locker.Lock(vazia);
    EXPECT_TRUE(Linhas().empty());

    TParcelaTeste parcela;
    parcela.IdParcela = 57;
    locker.Lock(parcela);
    auto linhas = Linhas();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].Tabela, "TRECPARCELA");
    EXPECT_EQ(linhas[0].Chave, "01157");

    locker.Unlock(nullptr);
    locker.Unlock(&vazia);
    EXPECT_EQ(Linhas().size(), 1u);
    locker.Unlock(&parcela);
    EXPECT_TRUE(Linhas().empty());
}

// An empty table name makes Lock, Unlock and IsLocked return without sending any statement, and
// IsLocked answers false.
TEST_F(VntRecordLockerTest, EmptyTableNameDoesNothing) {
    TRecordLocker locker = Locker();
    std::vector<std::string> comandos;
    Conn().SetStatementTrace([&](const std::string& sql) { comandos.push_back(sql); });
    locker.Lock("", 1);
    locker.Lock("", "X");
    locker.Unlock("", 1);
    EXPECT_FALSE(locker.IsLocked("", vnt::TVariant(1)));
    Conn().SetStatementTrace(nullptr);
    EXPECT_TRUE(comandos.empty());
    EXPECT_TRUE(Linhas().empty());
}

// A single quote is stored unchanged in the key, and a second Lock by the same session is refused
// with ERegistroEmUso.
TEST_F(VntRecordLockerTest, QuotesInKeysAreStoredAndFoundAgain) {
    TRecordLocker locker = Locker();
    locker.Lock("TGerPessoa", "O'Neil");
    ASSERT_EQ(Linhas().size(), 1u);
    EXPECT_EQ(Linhas()[0].Chave, "01O'Neil");
    EXPECT_THROW(locker.Lock("TGerPessoa", "O'Neil"), ERegistroEmUso);
    locker.Unlock("TGerPessoa", "O'Neil");
    EXPECT_TRUE(Linhas().empty());
}

TEST_F(VntRecordLockerTest, TextTheStatementsWouldChangeIsStoredAndComparedAlike) {
    // Whatever the stored row holds, the same session must find it, refuse a second lock
    // with ERegistroEmUso (not a raw key violation) and remove it.
    const struct {
        // For each case, Gravada, EstacaoGravada and ProcessoGravado hold what Linhas() reads back
        // after locking with Chave, Estacao and Processo.
        const char* Caso;
        std::string Chave, Estacao, Processo;
        std::string Gravada, EstacaoGravada, ProcessoGravado;
    } casos[] = {
        {"aspas duplas na chave", "9000\"1", "", "", "019000 1", " ", " "},
        {"só aspas duplas", "\"", "", "", "01 ", " ", " "},
        {"caractere de controle na chave",
         "A\tB\x01"
         "C",
         "", "", "01A B C", " ", " "},
        {"aspas duplas na estação e no processo", "5", "CAIXA \"2\"", "P\"1", "015", "CAIXA  2 ",
         "P 1"},
        {"aspas duplas depois do corte de 30", std::string(30, '7') + "\"", "", "",
         "01" + std::string(30, '7'), " ", " "},
    };
    // The expected forms show double quotes and control characters stored as spaces: "9000\"1"
    // becomes "019000 1" and "CAIXA \"2\"" becomes "CAIXA  2 ". A quote beyond the 30th character
    // is cut away with the rest.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Caso);
        TRecordLocker locker = Locker(1, c.Estacao, c.Processo);
        locker.Lock("TGerPessoa", c.Chave);
        auto linhas = Linhas();
        ASSERT_EQ(linhas.size(), 1u);
        EXPECT_EQ(linhas[0].Chave, c.Gravada);
        EXPECT_EQ(linhas[0].Estacao, c.EstacaoGravada);
        EXPECT_EQ(linhas[0].Processo, c.ProcessoGravado);
        EXPECT_TRUE(locker.IsLocked("TGerPessoa", vnt::TVariant(c.Chave)));
        try {
            locker.Lock("TGerPessoa", c.Chave);
            ADD_FAILURE() << "sem exceção";
        } catch (const ERegistroEmUso& e) {
            // The message shows the stored station with trailing blanks removed, so a blank
            // station appears as nothing after "Terminal: ".
            const std::string terminal = vnt::TrimRight(c.EstacaoGravada);
            EXPECT_EQ(e.Message(),
                      "Registro em uso em outro módulo do sistema !!!\r\n\r\nUsuário: SUPERVISOR "
                      "DO SISTEMA\r\nTerminal: " +
                          terminal +
                          "\r\nTabela: TGERPESSOA\r\nChave: " + vnt::LockKey(1, c.Chave));
        } catch (const vnt::VntException& e) {
            ADD_FAILURE() << e.ClassName() << ": " << e.Message();
        }
        locker.Unlock("TGerPessoa", c.Chave);
        EXPECT_TRUE(Linhas().empty()) << "the lock row stays for ever";
        EXPECT_FALSE(locker.IsLocked("TGerPessoa", vnt::TVariant(c.Chave)));
        // Once unlocked, the same key can be locked again by the same session.
        EXPECT_NO_THROW(locker.Lock("TGerPessoa", c.Chave));
        locker.Unlock("TGerPessoa", c.Chave);
        EXPECT_TRUE(Linhas().empty());
    }
}

// Locks taken on two connections exclude each other. Unlock by a session that does not hold the
// row leaves it in place. After "nossa" releases key 10, "deles" takes it, so both remaining rows
// belong to user 2.
TEST_F(VntRecordLockerTest, TwoConnectionsCannotHoldTheSameLock) {
    auto outra = Db().Connect();
    TRecordLocker nossa = Locker(1, "", "", &Conn());
    TRecordLocker deles = Locker(2, "CAIXA02", "99", outra.get());

    nossa.Lock("TRecParcela", 10);
    EXPECT_THROW(deles.Lock("TRecParcela", 10), ERegistroEmUso);
    deles.Unlock("TRecParcela", 10);
    // The row still belongs to user 1, so this Unlock by user 2 on station CAIXA02 matched
    // nothing.
    EXPECT_TRUE(deles.IsLocked("TRecParcela", vnt::TVariant(10)));

    deles.Lock("TRecParcela", 11);
    EXPECT_THROW(nossa.Lock("TRecParcela", 11), ERegistroEmUso);

    nossa.Unlock("TRecParcela", 10);
    deles.Lock("TRecParcela", 10);
    const auto linhas = Linhas();
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[0].IdUsuario, 2);
    EXPECT_EQ(linhas[1].IdUsuario, 2);
}

// A lock written inside a transaction scope is visible to another connection before the scope
// ends, and it survives the scope being left by an exception. An unlock inside a later scope is
// visible at once as well.
TEST_F(VntRecordLockerTest, LockRowsAreCommittedAtOnceInsideATransaction) {
    auto outra = Db().Connect();
    TRecordLocker locker = Locker();
    try {
        vnt::TTransactionScope escopo(Conn());
        locker.Lock("TRecParcela", 5);
        // Seen by another connection before the scope ends.
        TRecordLocker deles = Locker(2, "", "", outra.get());
        EXPECT_TRUE(deles.IsLocked("TRecParcela", vnt::TVariant(5)));
        throw std::runtime_error("desfaz o escopo");
    } catch (const std::runtime_error&) {
    }
    ASSERT_EQ(Linhas().size(), 1u);

    {
        vnt::TTransactionScope escopo(Conn());
        locker.Unlock("TRecParcela", 5);
        EXPECT_FALSE(Locker(2, "", "", outra.get()).IsLocked("TRecParcela", vnt::TVariant(5)));
        // A lock taken meanwhile by another connection is refused inside the scope too.
        Locker(2, "", "", outra.get()).Lock("TRecParcela", 6);
        // Key 6 was locked on the other connection while this scope was open; this Lock is still
        // refused, and the test accepts any VntException here.
        EXPECT_THROW(locker.Lock("TRecParcela", 6), vnt::VntException);
    }
    const auto linhas = Linhas();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].IdUsuario, 2);
}

// Inside a batch scope, unlocks made in a nested scope take effect only when the batch ends,
// whether it commits or rolls back. Key 5 is gone after the batch, while key 6, locked again
// during the batch, remains. Both passes end by releasing 6 and leaving an empty table.
TEST_F(VntRecordLockerTest, InsideABatchARowIsReleasedOnlyAfterItsEnd) {
    auto outra = Db().Connect();
    TRecordLocker locker = Locker();
    for (const bool desfaz : {false, true}) {
        SCOPED_TRACE(desfaz ? "batch rolled back" : "batch committed");
        try {
            vnt::TTransactionScope lote(Conn(), vnt::TScopeKind::Batch);
            locker.Lock("TRecParcela", 5);
            locker.Lock("TRecParcela", 6);
            {
                vnt::TTransactionScope gravacao(Conn());
                locker.Unlock("TRecParcela", 5);
                locker.Unlock("TRecParcela", 6);
            }
            // Another program still sees both rows while the batch is open.
            TRecordLocker deles = Locker(2, "", "", outra.get());
            EXPECT_TRUE(deles.IsLocked("TRecParcela", vnt::TVariant(5)));
            EXPECT_TRUE(deles.IsLocked("TRecParcela", vnt::TVariant(6)));
            // Taken again meanwhile: that row stays past the batch's end.
            EXPECT_NO_THROW(locker.Lock("TRecParcela", 6));
            if (desfaz) throw std::runtime_error("desfaz o lote");
        } catch (const std::runtime_error&) {
        }
        const auto linhas = Linhas();
        ASSERT_EQ(linhas.size(), 1u);
        EXPECT_EQ(linhas[0].Chave, "016");
        locker.Unlock("TRecParcela", 6);
        EXPECT_TRUE(Linhas().empty());
    }
}

// A lock committed by another connection after this scope began is still seen by IsLocked and
// refuses Lock. This shows the check is not read from a snapshot taken when the scope started.
TEST_F(VntRecordLockerTest, InsideATransactionLocksAreReadAsCommittedNow) {
    auto outra = Db().Connect();
    TRecordLocker locker = Locker();
    locker.Lock("TRecParcela", 7);
    {
        // The scope starts before the changes below are committed.
        vnt::TTransactionScope escopo(Conn());
        Locker(2, "", "", outra.get()).Lock("TRecParcela", 6);
        EXPECT_TRUE(locker.IsLocked("TRecParcela", vnt::TVariant(6)));
        try {
            locker.Lock("TRecParcela", 6);
            ADD_FAILURE() << "sem exceção";
        } catch (const ERegistroEmUso& e) {
            EXPECT_EQ(e.Message(),
                      "Registro em uso por outro usuário !!!\r\n\r\n"
                      "Usuário: MARIA DA SILVA\r\nTerminal: \r\nTabela: TRECPARCELA\r\nChave: 016");
            EXPECT_EQ(e.Usuario(), "MARIA DA SILVA");
        } catch (const vnt::VntException& e) {
            ADD_FAILURE() << e.ClassName() << ": " << e.Message();
        }
        // Its own lock released inside the scope can be taken again there.
        locker.Unlock("TRecParcela", 7);
        EXPECT_FALSE(locker.IsLocked("TRecParcela", vnt::TVariant(7)));
        EXPECT_NO_THROW(locker.Lock("TRecParcela", 7));
    }
    const auto linhas = Linhas();
    // After the scope, user 2 holds "016" and user 1 holds "017", the row it released and locked
    // again inside the scope.
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[0].Chave, "016");
    EXPECT_EQ(linhas[0].IdUsuario, 2);
    EXPECT_EQ(linhas[1].Chave, "017");
    EXPECT_EQ(linhas[1].IdUsuario, 1);
}

// Keeps the job logger's lines in memory.
class TLinhasDoLog : public vnt::TLogAppender {
public:
    // Append pushes each event into the referenced vector. The vector is the fixture's log_, which
    // lives longer than the appender because TearDown removes the appender by this name.
    explicit TLinhasDoLog(std::vector<vnt::TLogEvent>& linhas)
        : TLogAppender("TLinhasDoLog"), linhas_(linhas) {}
    void Append(const vnt::TLogEvent& event) override { linhas_.push_back(event); }

private:
    std::vector<vnt::TLogEvent>& linhas_;
};

// Lock rows of this program's runs: "SincronizadorSoltra:<pid>" on this program's station.
class VntRecordLockerAbandonadoTest : public VntRecordLockerTest {
protected:
    // The station and the program name that a run of this program writes into its lock rows, in
    // the form "SincronizadorSoltra:<pid>".
    static constexpr const char* kEstacao = "SERVIDOR-soltra";
    static constexpr const char* kPrograma = "SincronizadorSoltra";

    // Attaching the in-memory appender and setting vnt::ProcessLogger routes take-over and removal
    // messages into log_. TearDown undoes both before the base fixture tears down.
    void SetUp() override {
        VntRecordLockerTest::SetUp();
        vnt::TLogger& logger = vnt::TLogManager::GetLogger("VntRecordLockerAbandonadoTest");
        logger.AddAppender(std::make_unique<TLinhasDoLog>(log_));
        vnt::ProcessLogger = &logger;
    }
    void TearDown() override {
        vnt::ProcessLogger = nullptr;
        vnt::TLogManager::GetLogger("VntRecordLockerAbandonadoTest").RemoveAppender("TLinhasDoLog");
        VntRecordLockerTest::TearDown();
    }

    // For example, pid 4711 gives "SincronizadorSoltra:4711", the process text the take-over tests
    // treat as a run of this program.
    static std::string Processo(int pid) {
        return std::string(kPrograma) + ":" + std::to_string(pid);
    }

    // A row another run left behind, written as any application would.
    void Deixa(std::int32_t usuario, const std::string& estacao, const std::string& processo) {
        // Uses the fixed table and key "01123", which is the key Lock produces for TRecParcela 123
        // under company 1, so the locker meets exactly this row.
        vnt::ExecSQL(
            "INSERT INTO TGerBloqueio (Tabela, Chave, IdUsuario, Estacao, IdProcesso) "
            "VALUES ('TRECPARCELA', '01123', " +
            std::to_string(usuario) + ", '" + estacao + "', '" + processo + "')");
    }

    std::vector<vnt::TLogEvent> log_;
};

// A row is taken over only when the user matches, the station matches with trailing blanks
// ignored, and the process text is "SincronizadorSoltra:<pid>" with no live run of this program at
// that pid. Taking over rewrites the row with this session's process and station and logs one INFO
// line. Every other case is refused and leaves the row and the log untouched.
TEST_F(VntRecordLockerAbandonadoTest, RowOfADeadRunOfThisProgramOnThisStationIsTakenOver) {
    // "vivo" is a live child running under this program's name; "outroPrograma" is alive, but its
    // pid does not count as a run of this program.
    test::SleepingChild vivo(kPrograma);
    test::SleepingChild outroPrograma;  // alive, but running the test program
    // This process's own identification; a row carrying it counts as alive and is refused, not
    // taken over.
    const std::string nosso = vnt::ProcessIdentification(kPrograma);
    const std::string deOutroModulo =
        "Registro em uso em outro módulo do sistema !!!\r\n\r\n"
        "Usuário: SUPERVISOR DO SISTEMA\r\nTerminal: SERVIDOR-soltra\r\nTabela: "
        "TRECPARCELA\r\nChave: 01123";
    const struct {
        const char* Caso;
        std::int32_t Usuario;
        std::string Estacao;
        std::string Processo;
        std::string Mensagem;  // empty: taken over
        // When true, the session locks with an empty process, and the dead-run row is then
        // refused.
        bool DonoSemIdentificacao = false;
    } casos[] = {
        {"execução morta (id que não pode existir)", 1, kEstacao,
         Processo(test::ImpossibleProcessId()), ""},
        {"execução morta (filho encerrado)", 1, kEstacao, Processo(test::EndedProcessId()), ""},
        {"o id é de um processo vivo de outro programa", 1, kEstacao, Processo(outroPrograma.Pid()),
         ""},
        {"estação gravada com brancos à direita", 1, std::string(kEstacao) + "  ",
         Processo(test::ImpossibleProcessId()), ""},
        {"processo vivo deste programa", 1, kEstacao, Processo(vivo.Pid()), deOutroModulo},
        {"este mesmo processo", 1, kEstacao, nosso, deOutroModulo},
        {"outro terminal", 1, "CAIXA02", Processo(test::ImpossibleProcessId()),
         "Registro em uso em outro terminal !!!\r\n\r\n"
         "Usuário: SUPERVISOR DO SISTEMA\r\nTerminal: CAIXA02\r\nTabela: TRECPARCELA\r\nChave: "
         "01123"},
        {"outro usuário", 2, kEstacao, Processo(test::ImpossibleProcessId()),
         "Registro em uso por outro usuário !!!\r\n\r\n"
         "Usuário: MARIA DA SILVA\r\nTerminal: SERVIDOR-soltra\r\nTabela: TRECPARCELA\r\nChave: "
         "01123"},
        {"outra aplicação sem identificação", 1, kEstacao, " ", deOutroModulo},
        {"outra aplicação com um número", 1, kEstacao, "4711", deOutroModulo},
        {"outra aplicação com programa e id", 1, kEstacao,
         "Caixa:" + std::to_string(test::ImpossibleProcessId()), deOutroModulo},
        {"id que não é número", 1, kEstacao, std::string(kPrograma) + ":12x", deOutroModulo},
        {"sem id", 1, kEstacao, std::string(kPrograma) + ":", deOutroModulo},
        {"sessão sem identificação não julga", 1, kEstacao, Processo(test::ImpossibleProcessId()),
         deOutroModulo, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Caso);
        vnt::ExecSQL("DELETE FROM TGerBloqueio");
        log_.clear();
        Deixa(c.Usuario, c.Estacao, c.Processo);
        // The session uses this program's station and, unless the case says otherwise, this
        // process's identification, which the take-over requires.
        TRecordLocker locker = Locker(1, kEstacao, c.DonoSemIdentificacao ? "" : nosso);
        if (c.Mensagem.empty()) {
            ASSERT_NO_THROW(locker.Lock("TRecParcela", 123));
            auto linhas = Linhas();
            ASSERT_EQ(linhas.size(), 1u);
            EXPECT_EQ(linhas[0].Chave, "01123");
            EXPECT_EQ(linhas[0].Processo, nosso);
            EXPECT_EQ(linhas[0].Estacao, kEstacao);
            // Exactly one INFO line is logged, naming the table, the key, the old process text and
            // the station.
            ASSERT_EQ(log_.size(), 1u);
            EXPECT_EQ(log_[0].Level, vnt::TLogLevel::INFO);
            EXPECT_EQ(log_[0].Message,
                      "Bloqueio abandonado assumido: tabela TRECPARCELA, chave "
                      "01123, deixado por " +
                          c.Processo + " em SERVIDOR-soltra");
            // The row taken over is ours now: refused again, and released by Unlock.
            EXPECT_THROW(locker.Lock("TRecParcela", 123), ERegistroEmUso);
            locker.Unlock("TRecParcela", 123);
            EXPECT_TRUE(Linhas().empty());
        } else {
            try {
                locker.Lock("TRecParcela", 123);
                ADD_FAILURE() << "sem exceção";
            } catch (const ERegistroEmUso& e) {
                EXPECT_EQ(e.Message(), c.Mensagem);
            }
            const auto linhas = Linhas();
            ASSERT_EQ(linhas.size(), 1u);
            EXPECT_EQ(linhas[0].Processo, c.Processo);
            EXPECT_EQ(linhas[0].IdUsuario, c.Usuario);
            // A refused take-over writes nothing to the log.
            EXPECT_TRUE(log_.empty());
        }
    }
}

// RemoveAbandoned deletes the rows left by dead or ended runs of this program on this session's
// station and user, returns their count and logs one INFO line per row. Rows of live runs, other
// stations, other users and other process texts stay.
TEST_F(VntRecordLockerAbandonadoTest, RemoveAbandonedTakesOnlyTheRowsOfDeadRunsOfThisProgram) {
    test::SleepingChild vivo(kPrograma);
    const std::string morto = Processo(test::ImpossibleProcessId());
    const std::string encerrado = Processo(test::EndedProcessId());
    const struct {
        const char* Caso;
        const char* Chave;
        std::int32_t Usuario;
        std::string Estacao;
        std::string Processo;
        bool Removida;
    } casos[] = {
        {"execução morta", "011", 1, kEstacao, morto, true},
        {"execução encerrada", "012", 1, kEstacao, encerrado, true},
        {"processo vivo deste programa", "013", 1, kEstacao, Processo(vivo.Pid()), false},
        {"outro terminal", "014", 1, "CAIXA02", morto, false},
        {"outro usuário", "015", 2, kEstacao, morto, false},
        {"outra aplicação", "016", 1, kEstacao, "PDV", false},
        {"outro programa com id", "017", 1, kEstacao,
         "Caixa:" + std::to_string(test::ImpossibleProcessId()), false},
    };
    for (const auto& c : casos)
        vnt::ExecSQL(
            "INSERT INTO TGerBloqueio (Tabela, Chave, IdUsuario, Estacao, IdProcesso) "
            "VALUES ('TRECPARCELA', '" +
            std::string(c.Chave) + "', " + std::to_string(c.Usuario) + ", '" + c.Estacao + "', '" +
            c.Processo + "')");
    TRecordLocker locker = Locker(1, kEstacao, vnt::ProcessIdentification(kPrograma));
    // Only the "execução morta" and "execução encerrada" rows qualify, so 2 are removed.
    EXPECT_EQ(locker.RemoveAbandoned(), 2);

    std::vector<std::string> ficaram, esperadas, linhas;
    for (const auto& l : Linhas()) ficaram.push_back(l.Chave);
    for (const auto& c : casos) {
        if (!c.Removida) esperadas.push_back(c.Chave);
        if (c.Removida)
            linhas.push_back("Bloqueio abandonado removido: tabela TRECPARCELA, chave " +
                             std::string(c.Chave) + ", deixado por " + c.Processo + " em " +
                             kEstacao);
    }
    // Sorting makes the comparison independent of how the rows are read; the expected keys are
    // listed in ascending order.
    std::sort(ficaram.begin(), ficaram.end());
    EXPECT_EQ(ficaram, esperadas);
    std::vector<std::string> escritas;
    for (const auto& e : log_) {
        EXPECT_EQ(e.Level, vnt::TLogLevel::INFO);
        escritas.push_back(e.Message);
    }
    // The log lines are expected in the order of the cases, "011" before "012".
    EXPECT_EQ(escritas, linhas);
    // Nothing left to remove; a session without a station judges nothing.
    EXPECT_EQ(locker.RemoveAbandoned(), 0);
    // A dead-run row with an empty station, checked next against a session that also has no
    // station.
    vnt::ExecSQL(
        "INSERT INTO TGerBloqueio (Tabela, Chave, IdUsuario, Estacao, IdProcesso) "
        "VALUES ('TRECPARCELA', '018', 1, '', '" +
        morto + "')");
    // A session with an empty station removes nothing, even though this row's station and process
    // would otherwise match.
    EXPECT_EQ(Locker(1, "", vnt::ProcessIdentification(kPrograma)).RemoveAbandoned(), 0);
}

// A take-over made inside a transaction scope stays after that scope is left by an exception:
// another application then sees this program's station as the holder, and one log line is written.
TEST_F(VntRecordLockerAbandonadoTest, TakeOverInsideATransactionIsCommittedAtOnce) {
    auto outra = Db().Connect();
    Deixa(1, kEstacao, Processo(test::ImpossibleProcessId()));
    TRecordLocker locker = Locker(1, kEstacao, vnt::ProcessIdentification(kPrograma), &Conn());
    try {
        vnt::TTransactionScope escopo(Conn());
        locker.Lock("TRecParcela", 123);
        throw std::runtime_error("desfaz o escopo");
    } catch (const std::runtime_error&) {
    }
    // Another application sees the new holder, not the dead run's row.
    try {
        Locker(1, "CAIXA02", "", outra.get()).Lock("TRecParcela", 123);
        ADD_FAILURE() << "sem exceção";
    } catch (const ERegistroEmUso& e) {
        EXPECT_EQ(e.Estacao(), kEstacao);
    }
    const auto linhas = Linhas();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].Processo, vnt::ProcessIdentification(kPrograma));
    EXPECT_EQ(log_.size(), 1u);
}

// Building a locker with a null owner fails with EAssertionFailed. This test uses no database
// fixture, because the check happens before any statement is sent.
TEST(VntRecordLocker, NeedsAnOwner) {
    try {
        TRecordLocker locker(nullptr);
        ADD_FAILURE() << "sem exceção";
    } catch (const vnt::EAssertionFailed& e) {
        EXPECT_EQ(e.Message(),
                  "É necessário que haja uma sessão ativa (Database/VntRecordLocker, line 111)");
    }
}

}  // namespace
}  // namespace soltra

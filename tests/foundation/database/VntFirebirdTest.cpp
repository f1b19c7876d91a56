/*
 * Runs TVntConnection and its helpers against a real database, either embedded or through a server
 * as the test parameter chooses. The tests cover connection strings, creation from an
 * IDatabaseConfig, statements committing on their own outside a TTransactionScope, nested scopes
 * acting as savepoints, batch scopes with deferred work, lock-wait time-outs, update conflicts,
 * lost connections and the classification of engine errors by their codes. A second connection
 * from Db().Connect() plays "another transaction" and sees only what is committed. RelayTcp sits
 * between client and server so that a test can cut the network between them.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/VntConfig.h"
#include "foundation/database/VntFirebird.h"
#include "foundation/database/VntQuery.h"
#include "support/TestDatabase.h"

namespace soltra {
namespace {

using test::DatabaseAccessTest;
using test::TDatabaseAccess;

// Settings as the configuration hands them over.
class ConfigFixa : public vnt::IDatabaseConfig {
public:
    ConfigFixa(std::string host, int port, std::string database, std::string password = "")
        : host_(std::move(host)),
          port_(port),
          database_(std::move(database)),
          password_(std::move(password)) {}
    std::string HostName() const override { return host_; }
    std::string Database() const override { return database_; }
    // The user is fixed, and CreateConnection carries it into Params().UserName, as the empty-path
    // test checks.
    std::string UserName() const override { return "SYSDBA"; }
    std::string Password() const override { return password_; }
    std::int32_t Port() const override { return port_; }

private:
    std::string host_;
    int port_;
    std::string database_;
    std::string password_;
};

// Rows of a table seen through a connection (a statement of its own).
int ContaLinhas(vnt::TVntConnection& connection, const std::string& tabela,
                const std::string& condicao = "1 = 1") {
    vnt::TVntQuery query(&connection);
    query.OpenSQL("SELECT COUNT(*) FROM " + tabela + " WHERE " + condicao);
    // The count is the first column of the single row that COUNT(*) returns.
    return query.Fields(0).AsInteger();
}

void InserePessoa(vnt::TVntConnection& connection, int id) {
    vnt::TVntQuery query(&connection);
    // Inserting the same id twice violates TGerPessoa's primary key, which some tests use to
    // provoke a failing statement.
    query.SetSQL("INSERT INTO TGerPessoa (IdPessoa, Nome) VALUES (" + std::to_string(id) +
                 ", 'PESSOA " + std::to_string(id) + "')");
    query.ExecSQL();
}

int ContaPessoas(vnt::TVntConnection& connection, int id) {
    return ContaLinhas(connection, "TGerPessoa", "IdPessoa = " + std::to_string(id));
}

// Without a host, the path is used as it stands, even a Windows path and whatever the port. With a
// host, the form is host/port:path, so "srv", 3050 and C:\\dados\\base.fdb give
// srv/3050:C:\\dados\\base.fdb. An empty path with no host gives an empty string.
TEST(BuildDatabaseString, CaminhoSozinhoOuHostPortaCaminho) {
    struct Caso {
        std::string host;
        int port;
        std::string path;
        std::string esperado;
    };
    const Caso casos[] = {
        {"", 3050, "/dados/base.fdb", "/dados/base.fdb"},
        {"", 0, "C:\\dados\\base.fdb", "C:\\dados\\base.fdb"},
        {"srv", 3050, "C:\\dados\\base.fdb", "srv/3050:C:\\dados\\base.fdb"},
        {"127.0.0.1", 3051, "/tmp/norta.fdb", "127.0.0.1/3051:/tmp/norta.fdb"},
        {"", 3050, "", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.host + "|" + c.path);
        EXPECT_EQ(vnt::BuildDatabaseString(c.host, c.port, c.path), c.esperado);
    }
}

// With an empty database path, CreateConnection returns a closed connection named ConexaoNorta
// with dialect 3 instead of failing. The failure comes at the first statement, which raises
// EDatabaseError and leaves the connection closed. An empty host and a set host behave the same
// way.
TEST(CreateConnection, CaminhoVazioDaConexaoFechadaQueFalhaNaPrimeiraInstrucao) {
    for (const std::string host : {"", "srv"}) {
        SCOPED_TRACE("host '" + host + "'");
        auto connection = vnt::CreateConnection(ConfigFixa(host, 3050, ""));
        EXPECT_FALSE(connection->Connected());
        EXPECT_EQ(connection->ConnectionName(), "ConexaoNorta");
        EXPECT_EQ(connection->Params().UserName, "SYSDBA");
        EXPECT_EQ(connection->Params().SQLDialect, "3");
        vnt::TVntQuery query(connection.get());
        query.SetSQL("SELECT 1 FROM RDB$DATABASE");
        try {
            query.Open();
            FAIL() << "a instrução não falhou";
        } catch (const vnt::EDatabaseError& e) {
            EXPECT_STREQ(e.what(), "Nenhum banco de dados informado para a conexão ConexaoNorta");
        }
        EXPECT_FALSE(connection->Connected());
    }
}

// A LockTimeout of 0 lies outside the accepted 1 to 3600 seconds, so CreateConnection raises the
// configuration message rather than an error about the missing file.
TEST(CreateConnection, TempoDeEsperaInvalidoNaoAbreAConexao) {
    class ComEspera : public ConfigFixa {
    public:
        ComEspera() : ConfigFixa("", 0, "/tmp/nao-existe.fdb") {}
        std::int32_t LockTimeout() const override { return 0; }
    };
    try {
        vnt::CreateConnection(ComEspera());
        FAIL() << "conectou";
    } catch (const vnt::EDatabaseError& e) {
        EXPECT_STREQ(e.what(),
                     "Valor inválido para \"LockTimeout\" na seção \"Dados\" do "
                     "norta.ini: informe de 1 a 3600 segundos");
    }
}

TEST(CreateConnection, FalhaAoConectarPropagaOTextoDoCliente) {
    // Port 1 on loopback accepts nothing.
    try {
        vnt::CreateConnection(ConfigFixa("127.0.0.1", 1, "/tmp/nao-existe.fdb", "x"));
        FAIL() << "conectou";
    } catch (const vnt::EDatabaseError& e) {
        // The client's text names the host it failed to reach, which is why the message must
        // contain 127.0.0.1.
        EXPECT_NE(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();
    }
}

// The page cache: bounded for a database opened in this process, so that a run's memory does
// not grow with the data; a server keeps its own.
TEST(CreateConnection, CacheDePaginasLimitadoSoNoBancoEmbutido) {
    struct Caso {
        TDatabaseAccess acesso;
        bool limitado;
    };
    const Caso casos[] = {{TDatabaseAccess::Embedded, true}, {TDatabaseAccess::Server, false}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.limitado ? "embutido" : "servidor");
        const auto server = test::ServerFromEnvironment();
        // The server case is skipped when the environment names no server.
        if (c.acesso == TDatabaseAccess::Server && !server) continue;
        // A database no connection of this process has opened yet: the cache is sized by
        // the first one.
        test::TestDatabase db(c.acesso);
        auto connection = c.acesso == TDatabaseAccess::Embedded
                              ? vnt::CreateConnection(ConfigFixa("", 3050, db.Path()))
                              : vnt::CreateConnection(ConfigFixa(server->Host, server->Port,
                                                                 db.Path(), server->Password));
        vnt::TVntQuery query(connection.get());
        query.OpenSQL("SELECT MON$PAGE_BUFFERS FROM MON$DATABASE");
        // Embedded, the page buffers equal kEmbeddedCachePages exactly; through a server, they
        // exceed it.
        if (c.limitado)
            EXPECT_EQ(query.Fields(0).AsInteger(), vnt::kEmbeddedCachePages);
        else
            EXPECT_GT(query.Fields(0).AsInteger(), vnt::kEmbeddedCachePages);
    }
}

class TVntConnectionTest : public DatabaseAccessTest {};

// Each TEST_P of the suite runs once per access mode from DatabaseAccesses, named by
// DatabaseAccessName.
INSTANTIATE_TEST_SUITE_P(Acessos, TVntConnectionTest, test::DatabaseAccesses(),
                         test::DatabaseAccessName);

// Embedded, Params().Database is the bare path; through a server, it is host/port:path, matching
// the fixture's own parameters. The test database is expected to hold 16 rows in TGerCidade.
TEST_P(TVntConnectionTest, CreateConnectionAbreComAStringDoBanco) {
    const vnt::TConnectionParams& params = Db().Params();
    std::unique_ptr<vnt::TVntConnection> connection;
    if (GetParam() == TDatabaseAccess::Embedded) {
        connection = vnt::CreateConnection(ConfigFixa("", 3050, Db().Path()));
        EXPECT_EQ(connection->Params().Database, Db().Path());
    } else {
        const auto server = test::ServerFromEnvironment();
        connection = vnt::CreateConnection(
            ConfigFixa(server->Host, server->Port, Db().Path(), server->Password));
        EXPECT_EQ(connection->Params().Database,
                  server->Host + "/" + std::to_string(server->Port) + ":" + Db().Path());
        EXPECT_EQ(connection->Params().Database, params.Database);
    }
    EXPECT_TRUE(connection->Connected());
    EXPECT_EQ(ContaLinhas(*connection, "TGerCidade"), 16);
}

// Outside a scope, each statement commits by itself: the other connection sees 501 at once, and
// the failing duplicate insert leaves that row in place.
TEST_P(TVntConnectionTest, ForaDeEscopoCadaInstrucaoEConfirmadaSozinha) {
    auto outra = Db().Connect();
    InserePessoa(Conn(), 501);
    EXPECT_FALSE(Conn().InTransaction());
    EXPECT_EQ(ContaPessoas(*outra, 501), 1);
    // A failing statement does not undo the ones before it.
    EXPECT_THROW(InserePessoa(Conn(), 501), vnt::EDatabaseError);
    EXPECT_EQ(ContaPessoas(*outra, 501), 1);
}

TEST_P(TVntConnectionTest, EscopoTerminadoNormalmenteConfirmaTudo) {
    auto outra = Db().Connect();
    {
        // Inside the scope, this connection sees its own rows while the other connection sees none
        // until the scope ends and commits.
        vnt::TTransactionScope scope(Conn());
        EXPECT_TRUE(Conn().InTransaction());
        InserePessoa(Conn(), 601);
        InserePessoa(Conn(), 602);
        EXPECT_EQ(ContaPessoas(Conn(), 601), 1);
        EXPECT_EQ(ContaPessoas(*outra, 601), 0);
    }
    EXPECT_FALSE(Conn().InTransaction());
    EXPECT_EQ(ContaPessoas(*outra, 601), 1);
    EXPECT_EQ(ContaPessoas(*outra, 602), 1);
}

// Leaving the scope by an exception rolls back both inserts and ends the transaction. Afterwards,
// statements commit by themselves again, as 703 shows.
TEST_P(TVntConnectionTest, EscopoSaindoPorExcecaoNaoDeixaNadaGravado) {
    auto outra = Db().Connect();
    try {
        vnt::TTransactionScope scope(Conn());
        InserePessoa(Conn(), 701);
        InserePessoa(Conn(), 702);
        throw std::runtime_error("falha no meio");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(Conn().InTransaction());
    EXPECT_EQ(ContaPessoas(Conn(), 701), 0);
    EXPECT_EQ(ContaPessoas(*outra, 702), 0);
    // The connection goes on with statements of its own.
    InserePessoa(Conn(), 703);
    EXPECT_EQ(ContaPessoas(*outra, 703), 1);
}

// A nested scope acts as a savepoint. The failing inner one undoes only 802 and leaves the outer
// transaction open, while the inner one that finishes keeps 803 pending until the outer scope
// commits.
TEST_P(TVntConnectionTest, EscopoInternoQueFalhaDesfazSoOSeu) {
    auto outra = Db().Connect();
    {
        vnt::TTransactionScope externo(Conn());
        InserePessoa(Conn(), 801);
        try {
            vnt::TTransactionScope interno(Conn());
            InserePessoa(Conn(), 802);
            throw std::runtime_error("interno");
        } catch (const std::runtime_error&) {
        }
        EXPECT_TRUE(Conn().InTransaction());
        {
            vnt::TTransactionScope interno(Conn());
            InserePessoa(Conn(), 803);
        }
        EXPECT_EQ(ContaPessoas(*outra, 801), 0);
        EXPECT_EQ(ContaPessoas(*outra, 803), 0);
    }
    EXPECT_EQ(ContaPessoas(*outra, 801), 1);
    EXPECT_EQ(ContaPessoas(*outra, 802), 0);
    EXPECT_EQ(ContaPessoas(*outra, 803), 1);
}

// DeferToBatchEnd returns false, and never calls the work, outside a Batch scope, even inside an
// ordinary one. Within a batch it queues the work, which runs in order after the batch ends and
// receives true on commit and false on rollback. A job that throws does not stop the jobs after
// it.
TEST_P(TVntConnectionTest, LoteGuardaOTrabalhoAdiadoParaDepoisDoSeuFim) {
    auto outra = Db().Connect();
    // Outside a batch nothing is kept: the caller does its work at once.
    EXPECT_FALSE(Conn().DeferToBatchEnd([](bool) { ADD_FAILURE() << "sem lote"; }));
    {
        vnt::TTransactionScope escopo(Conn());
        EXPECT_FALSE(Conn().DeferToBatchEnd([](bool) { ADD_FAILURE() << "escopo comum"; }));
    }
    struct Caso {
        const char* nome;
        bool falha;
    };
    for (const Caso& c : {Caso{"committed", false}, Caso{"rolled back", true}}) {
        SCOPED_TRACE(c.nome);
        const std::int32_t id = c.falha ? 1102 : 1101;
        std::vector<std::string> ordem;
        try {
            vnt::TTransactionScope lote(Conn(), vnt::TScopeKind::Batch);
            InserePessoa(Conn(), id);
            // Each save inside is a savepoint of its own, deferring too.
            {
                vnt::TTransactionScope gravacao(Conn());
                // The work counts the row through the other connection, so it sees 1 after a
                // commit and 0 after a rollback; this shows the work runs only after the
                // transaction has ended.
                EXPECT_TRUE(Conn().DeferToBatchEnd([&](bool confirmado) {
                    // Seen by another connection when it runs after a commit.
                    ordem.push_back(std::string(confirmado ? "confirmado " : "desfeito ") +
                                    std::to_string(ContaPessoas(*outra, id)));
                }));
            }
            EXPECT_TRUE(Conn().DeferToBatchEnd([&](bool) {
                ordem.push_back("segundo");
                throw std::runtime_error("um trabalho que falha não para os outros");
            }));
            EXPECT_TRUE(Conn().DeferToBatchEnd([&](bool) { ordem.push_back("terceiro"); }));
            EXPECT_TRUE(ordem.empty()) << "nothing runs before the batch ends";
            if (c.falha) throw std::runtime_error("lote desfeito");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(ordem, (std::vector<std::string>{c.falha ? "desfeito 0" : "confirmado 1",
                                                   "segundo", "terceiro"}));
        EXPECT_EQ(ContaPessoas(*outra, id), c.falha ? 0 : 1);
    }
    // The batch is over: a new ordinary scope defers nothing.
    vnt::TTransactionScope escopo(Conn());
    EXPECT_FALSE(Conn().DeferToBatchEnd([](bool) {}));
}

TEST_P(TVntConnectionTest, LoteComecaSuaTransacaoNaPrimeiraEscrita) {
    // A page that only reads (a rerun) must not pay a durable commit: its reads run read-only
    // on their own, and the batch's transaction starts at its first write.
    using E = vnt::TVntConnection::TLogEvent;
    const auto le = [&](const std::string& sql = "SELECT COUNT(*) FROM TGerPessoa") {
        vnt::TVntQuery query(&Conn());
        query.SetSQL(sql);
        query.Open();
    };
    struct Caso {
        const char* nome;
        std::function<void()> trabalho;
        std::vector<E> eventos;
    };
    // A read alone runs AloneReadOnly and opens no transaction. The first write begins the scope,
    // and later reads then run InScope. An inner scope begins the transaction at once, even when
    // it only reads, and a WITH LOCK query is treated as a write.
    const std::vector<Caso> casos = {
        {"only reads", [&] { le(); }, {E::AloneReadOnly}},
        {"a read, then a write",
         [&] {
             le();
             InserePessoa(Conn(), 1201);
             le();
         },
         {E::AloneReadOnly, E::ScopeBegin, E::InScope, E::InScope, E::ScopeCommit}},
        {"a save that only reads",
         [&] {
             vnt::TTransactionScope gravacao(Conn());
             le();
         },
         {E::ScopeBegin, E::SavepointBegin, E::InScope, E::SavepointRelease, E::ScopeCommit}},
        {"a query that locks",
         [&] { le("SELECT Nome FROM TGerPessoa WHERE IdPessoa = 1 WITH LOCK"); },
         {E::ScopeBegin, E::InScope, E::ScopeCommit}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::vector<E> eventos;
        Conn().SetStatementLog(
            [&](E evento, const std::string&, std::span<const vnt::TVariant>) {
                // The failed read-only try of a query that writes is not sent to the log.
                eventos.push_back(evento);
            });
        bool confirmado = false;
        {
            vnt::TTransactionScope lote(Conn(), vnt::TScopeKind::Batch);
            EXPECT_TRUE(Conn().DeferToBatchEnd([&](bool ok) { confirmado = ok; }));
            c.trabalho();
        }
        // The log lambda captures this iteration's local vector, so it is cleared before that
        // vector goes out of scope.
        Conn().SetStatementLog(nullptr);
        EXPECT_EQ(eventos, c.eventos);
        // Deferred work runs with true even when the batch only read and began no transaction.
        EXPECT_TRUE(confirmado);
        EXPECT_FALSE(Conn().InTransaction());
    }
    auto outra = Db().Connect();
    EXPECT_EQ(ContaPessoas(*outra, 1201), 1);
}

// A finished inner scope is only released into the outer one, so the outer rollback undoes 901 as
// well.
TEST_P(TVntConnectionTest, ExternoQueFalhaDesfazTambemOInternoTerminado) {
    auto outra = Db().Connect();
    try {
        vnt::TTransactionScope externo(Conn());
        {
            vnt::TTransactionScope interno(Conn());
            InserePessoa(Conn(), 901);
        }
        InserePessoa(Conn(), 902);
        throw std::runtime_error("externo");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ContaPessoas(*outra, 901), 0);
    EXPECT_EQ(ContaPessoas(*outra, 902), 0);
}

// Inside a scope, Run with true as its last argument and RunAutonomous both see a row that another
// connection committed after the scope began. RunAutonomous leaves the scope's transaction open.
// The autonomous DELETE commits on its own: the row stays gone after the scope rolls back.
TEST_P(TVntConnectionTest, AutonomaDentroDoEscopoLeOQueJaFoiConfirmado) {
    auto outra = Db().Connect();
    const std::string conta = "SELECT COUNT(*) FROM TGerPessoa WHERE IdPessoa = 1401";
    try {
        vnt::TTransactionScope scope(Conn());
        InserePessoa(*outra, 1401);
        // The scope reads what is committed, as a statement of its own does.
        EXPECT_EQ(Conn().Run(conta, {}, true).Rows.at(0).at(0).AsInteger(), 1);
        const vnt::TStatementResult lido = Conn().RunAutonomous(conta, true);
        ASSERT_EQ(lido.Rows.size(), 1u);
        EXPECT_EQ(lido.Rows[0].at(0).AsInteger(), 1);
        EXPECT_TRUE(Conn().InTransaction());
        Conn().RunAutonomous("DELETE FROM TGerPessoa WHERE IdPessoa = 1401");
        throw std::runtime_error("desfaz o escopo");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ContaPessoas(*outra, 1401), 0);
}

// Row 77 of TRegPeriodo, with status 2, spans a range of dates. A posting dated inside it raises a
// user exception whose message carries MOVIMENTOFECHADO and "periodo 77". The whole scope,
// including the earlier insert of 1001, is rolled back, and the class raised is a plain
// EDatabaseError.
TEST_P(TVntConnectionTest, PeriodoFechadoDesfazOEscopoInteiroComONomeDaExcecao) {
    vnt::ExecSQL(
        "INSERT INTO TRegPeriodo (Empresa, IdPeriodo, Status, AberturaData, FechamentoData) "
        "VALUES (1, 77, 2, '01.03.2024', '31.03.2024')");
    auto outra = Db().Connect();
    std::string mensagem;
    try {
        vnt::TTransactionScope scope(Conn());
        InserePessoa(Conn(), 1001);
        vnt::ExecSQL(
            "INSERT INTO TCtaLancamento (Empresa, IdLancamento, Tipo, Valor, Data, Origem) "
            "VALUES (1, 5001, 'C', 10.5, '15.03.2024', 'BXR')");
        FAIL() << "o período fechado aceitou o lançamento";
    } catch (const vnt::EDatabaseError& e) {
        mensagem = e.what();
        EXPECT_STREQ(e.ClassName(), "EDatabaseError");
    }
    EXPECT_NE(mensagem.find("MOVIMENTOFECHADO"), std::string::npos) << mensagem;
    EXPECT_NE(mensagem.find("periodo 77"), std::string::npos) << mensagem;
    EXPECT_FALSE(Conn().InTransaction());
    EXPECT_EQ(ContaPessoas(*outra, 1001), 0);
    EXPECT_EQ(ContaLinhas(*outra, "TCtaLancamento"), 0);
    // A date outside the period is accepted.
    vnt::ExecSQL(
        "INSERT INTO TCtaLancamento (Empresa, IdLancamento, Tipo, Valor, Data, Origem) "
        "VALUES (1, 5002, 'C', 10.5, '01.04.2024', 'BXR')");
    EXPECT_EQ(ContaLinhas(*outra, "TCtaLancamento"), 1);
}

// The constraint and the table come in upper case as the engine reports them, the key text keeps
// the column in quotes, and ClientText keeps the engine's English phrase.
TEST_P(TVntConnectionTest, ChaveEstrangeiraNomeiaRestricaoETabela) {
    struct Caso {
        std::string sql;
        std::string restricao;
        std::string tabela;
        std::string chave;
    };
    const Caso casos[] = {
        {"INSERT INTO TRecClienteEmpresa (Empresa, IdCliente) VALUES (1, 123456)",
         "FK_TRECCLIENTEEMPRESA_PESSOA", "TRECCLIENTEEMPRESA", "\"IDCLIENTE\" = 123456"},
        {"UPDATE TGerEstados SET Pais = 'XX' WHERE UF = 'MT'", "FK_TGERESTADOS_PAIS", "TGERESTADOS",
         "\"PAIS\" = 'XX'"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.sql);
        try {
            vnt::ExecSQL(c.sql);
            FAIL() << "a instrução não falhou";
        } catch (const vnt::EForeignKeyViolation& e) {
            EXPECT_EQ(e.ConstraintName(), c.restricao);
            EXPECT_EQ(e.TableName(), c.tabela);
            EXPECT_EQ(e.KeyText(), c.chave);
            EXPECT_EQ(std::string(e.what()), "Violação da Chave Estrangeira " + c.restricao +
                                                 " da tabela " + c.tabela + " !");
            EXPECT_NE(e.ClientText().find("violation of FOREIGN KEY constraint"),
                      std::string::npos);
        }
    }
}

TEST_P(TVntConnectionTest, ExcluirPaiReferenciadoEViolacaoDeChaveEstrangeira) {
    try {
        vnt::DeleteFrom("TGerPessoa", "IdPessoa = %d", 1);
        FAIL() << "excluiu uma pessoa referenciada";
    } catch (const vnt::EForeignKeyViolation& e) {
        // Only the prefixes of the constraint and the table are checked; person 1 is still present
        // afterwards.
        EXPECT_EQ(e.ConstraintName().rfind("FK_TRECCLIENTE", 0), 0u) << e.what();
        EXPECT_EQ(e.TableName().rfind("TRECCLIENTE", 0), 0u) << e.what();
        EXPECT_EQ(e.KeyText(), "\"IDPESSOA\" = 1");
    }
    EXPECT_EQ(ContaPessoas(Conn(), 1), 1);
}

// A connection to the same database that waits at most Seconds for a row held elsewhere.
std::unique_ptr<vnt::TVntConnection> ConectaComEspera(const test::TestDatabase& db, int seconds) {
    vnt::TConnectionParams params = db.Params();
    params.LockTimeout = seconds;
    auto connection = std::make_unique<vnt::TVntConnection>(params);
    connection->Open();
    return connection;
}

// The other connection holds person 1 in an open scope. The waiting connection's UPDATE, DELETE
// and WITH LOCK select each raise ELockTimeout after 1 s, and no transaction is left open. The
// message is flattened to one line (the client's "deadlock\n-update" becomes "deadlock -update"),
// and TableName is the statement's table.
TEST_P(TVntConnectionTest, LinhaPresaPorOutraTransacaoEsperaSoOTempoLimite) {
    // An edit left open in another program must end the statement, not freeze it.
    auto espera = ConectaComEspera(Db(), 1);
    struct Caso {
        const char* nome;
        std::string sql;
        std::string tabela;
    };
    const std::vector<Caso> casos = {
        {"update", "UPDATE TGerPessoa SET Nome = 'ESPERA' WHERE IdPessoa = 1", "TGERPESSOA"},
        {"delete", "DELETE FROM TGerPessoa WHERE IdPessoa = 1", "TGERPESSOA"},
        {"select que trava", "SELECT Nome FROM TGerPessoa WHERE IdPessoa = 1 WITH LOCK",
         "TGERPESSOA"},
    };
    auto outra = Db().Connect();
    vnt::TTransactionScope segura(*outra);
    vnt::TVntQuery prende(outra.get());
    prende.SetSQL("UPDATE TGerPessoa SET Nome = 'PRESA' WHERE IdPessoa = 1");
    prende.ExecSQL();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        vnt::TVntQuery query(espera.get());
        query.SetSQL(caso.sql);
        try {
            // Statements that start with SELECT are opened; all others are executed.
            if (caso.sql.rfind("SELECT", 0) == 0)
                query.Open();
            else
                query.ExecSQL();
            ADD_FAILURE() << "a linha presa foi alterada";
        } catch (const vnt::ELockTimeout& e) {
            const std::string mensagem = e.what();
            const std::string esperado =
                "Tempo de espera por bloqueio esgotado (1 s): registro da "
                "tabela " +
                caso.tabela +
                " em uso por outra transação - deadlock -update "
                "conflicts with concurrent update";
            EXPECT_EQ(mensagem.substr(0, esperado.size()), esperado);
            EXPECT_EQ(mensagem.find('\n'), std::string::npos) << "one line for the log";
            EXPECT_STREQ(e.ClassName(), "ELockTimeout");
            EXPECT_EQ(e.TableName(), caso.tabela);
        }
        EXPECT_FALSE(espera->InTransaction());
    }
}

TEST_P(TVntConnectionTest, EsperaPorLinhaDeOutraTabelaOuPorChaveInseridaNomeiaATabelaPresa) {
    // The row waited for is another table's (a trigger's write), or a key another transaction
    // inserted and has not committed (a MAX + 1 id drawn by two writers): the time-out names
    // the table whose row was held.
    vnt::ExecSQL("CREATE TABLE TESPERA (ID INTEGER NOT NULL PRIMARY KEY)");
    vnt::ExecSQL(
        "CREATE TRIGGER TESPERA_AI FOR TESPERA AFTER INSERT AS BEGIN\n"
        "  UPDATE TGerPessoa SET Nome = 'PELO GATILHO' WHERE IdPessoa = 1;\nEND");
    // Two seconds: the engine may give up a one-second wait at any moment of that second,
    // too early to tell a held key from a committed one.
    auto espera = ConectaComEspera(Db(), 2);
    struct Caso {
        const char* nome;
        std::string prende;  // run by the other transaction, left open
        std::string sql;
        std::string tabela;
    };
    // In the trigger case, the insert into TESPERA waits on person 1, which its trigger updates,
    // so TGERPESSOA is named instead of the statement's table. In the key case, both transactions
    // insert id 2, and the wait is on TESPERA.
    const std::vector<Caso> casos = {
        {"gatilho", "UPDATE TGerPessoa SET Nome = 'PRESA' WHERE IdPessoa = 1",
         "INSERT INTO TESPERA (ID) VALUES (1)", "TGERPESSOA"},
        {"chave inserida", "INSERT INTO TESPERA (ID) VALUES (2)",
         "INSERT INTO TESPERA (ID) VALUES (2)", "TESPERA"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // A fresh connection is opened for each case, and its scope ends with the iteration, so
        // the previous hold is released.
        auto outra = Db().Connect();
        vnt::TTransactionScope segura(*outra);
        vnt::TVntQuery prende(outra.get());
        prende.SetSQL(caso.prende);
        prende.ExecSQL();
        vnt::TVntQuery query(espera.get());
        query.SetSQL(caso.sql);
        try {
            query.ExecSQL();
            ADD_FAILURE() << "sem exceção";
        } catch (const vnt::ELockTimeout& e) {
            EXPECT_EQ(e.TableName(), caso.tabela) << e.what();
        } catch (const vnt::VntException& e) {
            ADD_FAILURE() << e.ClassName() << ": " << e.what();
        }
    }
}

TEST_P(TVntConnectionTest, LinhaLiberadaPelaOutraTransacaoEGravadaDepoisDaEspera) {
    auto espera = ConectaComEspera(Db(), 1);
    auto outra = Db().Connect();
    const std::string update = "UPDATE TGerPessoa SET Nome = 'DEPOIS' WHERE IdPessoa = 1";
    {
        vnt::TTransactionScope segura(*outra);
        vnt::TVntQuery prende(outra.get());
        prende.SetSQL("UPDATE TGerPessoa SET Nome = 'PRESA' WHERE IdPessoa = 1");
        prende.ExecSQL();
        vnt::TVntQuery query(espera.get());
        query.SetSQL(update);
        // Leaving this block commits the holding scope, and the same update then succeeds: the
        // time-out left the waiting connection usable.
        EXPECT_THROW(query.ExecSQL(), vnt::ELockTimeout);
    }
    // The other transaction committed: the row is free again.
    vnt::TVntQuery query(espera.get());
    query.SetSQL(update);
    query.ExecSQL();
    EXPECT_EQ(vnt::QueryValue("SELECT Nome FROM TGerPessoa WHERE IdPessoa = 1").AsString(),
              "DEPOIS");
}

TEST_P(TVntConnectionTest, EscopoVeOQueOutraConexaoConfirmouDepoisDeComecar) {
    // A MAX + 1 id drawn inside a save must count the rows committed since the save began.
    auto outra = Db().Connect();
    vnt::TTransactionScope scope(Conn());
    EXPECT_EQ(ContaPessoas(Conn(), 1201), 0);
    InserePessoa(*outra, 1201);
    // The read inside the scope sees the row committed after the scope began, so MAX reaches 1201.
    EXPECT_EQ(ContaPessoas(Conn(), 1201), 1);
    EXPECT_EQ(vnt::QueryValue("SELECT MAX(IdPessoa) FROM TGerPessoa").AsInteger(), 1201);
}

// The thread holds person 1, signals, and commits about 300 ms later when its scope ends. The main
// update waits for the row and then fails with EFirebirdDeadlock, because the row changed under
// it, and the committed PRIMEIRA remains.
TEST_P(TVntConnectionTest, AlteracaoConcorrenteConfirmadaDuranteAEsperaEDeadlock) {
    auto outra = Db().Connect();
    std::promise<void> presa;
    // The other connection holds the row and commits while this statement waits for it.
    std::thread concorrente([&outra, &presa] {
        vnt::TTransactionScope segura(*outra);
        vnt::TVntQuery prende(outra.get());
        prende.SetSQL("UPDATE TGerPessoa SET Nome = 'PRIMEIRA' WHERE IdPessoa = 1");
        prende.ExecSQL();
        presa.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    presa.get_future().wait();
    const std::string update = "UPDATE TGerPessoa SET Nome = 'SEGUNDA' WHERE IdPessoa = 1";
    try {
        vnt::ExecSQL(update);
        ADD_FAILURE() << "a alteração concorrente passou";
    } catch (const vnt::EFirebirdDeadlock& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Conflito na gravação dos dados! (Deadlock)\r\n\r\n" + update);
        EXPECT_NE(e.ClientText().find("update conflicts with concurrent update"), std::string::npos)
            << e.ClientText();
    }
    // The thread is joined before the row is read, so its scope has ended and its commit is in
    // place.
    concorrente.join();
    EXPECT_EQ(vnt::QueryValue("SELECT Nome FROM TGerPessoa WHERE IdPessoa = 1").AsString(),
              "PRIMEIRA");
}

TEST_P(TVntConnectionTest, ConexaoEncerradaDeForaEConexaoPerdida) {
    // An attachment ended from outside (a server stopped, a connection killed): every later
    // statement says so by its class, so the job can tell it from one record's error.
    const int id = vnt::QueryValue("SELECT CURRENT_CONNECTION FROM RDB$DATABASE").AsInteger();
    auto outra = Db().Connect();
    vnt::TVntQuery mata(outra.get());
    mata.SetSQL("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + std::to_string(id));
    mata.ExecSQL();
    // The check runs twice, so every later statement keeps reporting EConnectionLost.
    for (int vez = 1; vez <= 2; ++vez) {
        SCOPED_TRACE(vez);
        EXPECT_THROW(vnt::QueryValue("SELECT 1 FROM RDB$DATABASE"), vnt::EConnectionLost);
    }
    // Even beginning a scope on the ended connection raises EConnectionLost.
    EXPECT_THROW(vnt::TTransactionScope scope(Conn()), vnt::EConnectionLost);
}

TEST_P(TVntConnectionTest, ErrosProvocadosSaoClassificadosPelosCodigos) {
    // Real errors of the engine, each told by its codes: with the client's text replaced by
    // one in another language (a server with another message file) the kind stays.
    using K = vnt::TDatabaseErrorKind;
    vnt::ExecSQL(
        "INSERT INTO TRegPeriodo (Empresa, IdPeriodo, Status, AberturaData, FechamentoData) "
        "VALUES (1, 77, 2, '01.03.2024', '31.03.2024')");
    vnt::ExecSQL("CREATE SEQUENCE GEN_TESTE_EXISTE");
    auto espera = ConectaComEspera(Db(), 1);
    auto outra = Db().Connect();
    auto vitima = Db().Connect();
    const std::string prende = "UPDATE TGerPessoa SET Nome = 'PRESA' WHERE IdPessoa = 1";
    struct Caso {
        const char* nome;
        std::function<void()> provoca;
        std::string classe;
        K tipo;   // the exception's
        K causa;  // what the codes say
        std::string excecao;
    };
    // Only the lock-wait case has two different kinds. The codes say UpdateConflict, but the
    // exception is raised after the wait and is ELockTimeout.
    const std::vector<Caso> casos = {
        {"chave primária",
         [] { vnt::ExecSQL("INSERT INTO TGerPessoa (IdPessoa, Nome) VALUES (1, 'OUTRA')"); },
         "EPrimaryKeyViolation", K::PrimaryKey, K::PrimaryKey, ""},
        {"chave estrangeira",
         [] {
             vnt::ExecSQL("INSERT INTO TRecClienteEmpresa (Empresa, IdCliente) VALUES (1, 123456)");
         },
         "EForeignKeyViolation", K::ForeignKey, K::ForeignKey, ""},
        {"período fechado (exceção do gatilho)",
         [] {
             vnt::ExecSQL(
                 "INSERT INTO TCtaLancamento (Empresa, IdLancamento, Tipo, Valor, Data, Origem) "
                 "VALUES (1, 5001, 'C', 10.5, '15.03.2024', 'BXR')");
         },
         "EDatabaseError", K::UserException, K::UserException, "MOVIMENTOFECHADO"},
        {"gerador inexistente",
         [] { vnt::QueryValue("SELECT GEN_ID(GEN_TESTE_NAO_EXISTE, 1) FROM RDB$DATABASE"); },
         "EDatabaseError", K::MissingGenerator, K::MissingGenerator, ""},
        {"gerador existente", [] { vnt::ExecSQL("CREATE SEQUENCE GEN_TESTE_EXISTE"); },
         "EDatabaseError", K::ExistingGenerator, K::ExistingGenerator, ""},
        {"linha presa por outra transação",
         [&] {
             // The time-out thrown below unwinds segura, which rolls the hold back, so later cases
             // find the row free.
             vnt::TTransactionScope segura(*outra);
             vnt::TVntQuery query(outra.get());
             query.SetSQL(prende);
             query.ExecSQL();
             vnt::TVntQuery espera1(espera.get());
             espera1.SetSQL("UPDATE TGerPessoa SET Nome = 'ESPERA' WHERE IdPessoa = 1");
             espera1.ExecSQL();
         },
         "ELockTimeout", K::LockTimeout, K::UpdateConflict, ""},
        {"alteração concorrente confirmada durante a espera",
         [&] {
             std::promise<void> presa;
             std::thread concorrente([&] {
                 vnt::TTransactionScope segura(*outra);
                 vnt::TVntQuery query(outra.get());
                 query.SetSQL(prende);
                 query.ExecSQL();
                 presa.set_value();
                 std::this_thread::sleep_for(std::chrono::milliseconds(300));
             });
             // Junta joins the thread whenever the lambda leaves, including through the expected
             // exception, so the thread never outlives the case.
             struct Junta {
                 std::thread& t;
                 ~Junta() { t.join(); }
             } junta{concorrente};
             presa.get_future().wait();
             vnt::ExecSQL("UPDATE TGerPessoa SET Nome = 'SEGUNDA' WHERE IdPessoa = 1");
         },
         "EFirebirdDeadlock", K::UpdateConflict, K::UpdateConflict, ""},
        {"conexão encerrada por outra",
         [&] {
             vnt::TVntQuery id(vitima.get());
             id.OpenSQL("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
             // The victim's id is read on the victim itself, and its attachment is then deleted
             // through QueryValue's connection.
             vnt::ExecSQL("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " +
                          std::to_string(id.Fields(0).AsInteger()));
             vnt::TVntQuery query(vitima.get());
             query.OpenSQL("SELECT 1 FROM RDB$DATABASE");
         },
         "EConnectionLost", K::ConnectionLost, K::ConnectionLost, ""},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        try {
            caso.provoca();
            ADD_FAILURE() << "sem erro";
        } catch (const vnt::EDatabaseError& e) {
            EXPECT_EQ(e.ClassName(), caso.classe) << e.what();
            EXPECT_EQ(e.Kind(), caso.tipo) << e.what();
            EXPECT_EQ(e.ExceptionName(), caso.excecao);
            // Cause keeps the engine's codes; replacing only its text must leave the kind those
            // codes give unchanged.
            EXPECT_FALSE(e.Cause().Codes.empty());
            vnt::TClientError outroTexto = e.Cause();
            outroTexto.Text = "o servidor falou noutra língua";
            EXPECT_EQ(vnt::ClassifyDatabaseError(outroTexto), caso.causa);
        }
    }
}

// A TCP relay on loopback in front of the server whose links can be cut: what the client
// meets when the network between it and the server goes away.
class RelayTcp {
public:
    // The listener binds to loopback port 0, so the system picks a free port, which getsockname
    // reads back. The pipe is what Corta uses to wake the relay thread.
    explicit RelayTcp(int destino) : destino_(destino) {
        escuta_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in endereco = Loopback(0);
        socklen_t tamanho = sizeof endereco;
        if (escuta_ < 0 || ::pipe(aviso_) != 0 ||
            ::bind(escuta_, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
            ::listen(escuta_, 8) != 0 ||
            ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0)
            throw std::runtime_error("relay sem porta");
        porta_ = ntohs(endereco.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    RelayTcp(const RelayTcp&) = delete;
    RelayTcp& operator=(const RelayTcp&) = delete;
    ~RelayTcp() {
        // Corta joins the thread first, so the descriptors it polls are closed only after it has
        // returned.
        Corta();
        ::close(escuta_);
        ::close(aviso_[0]);
        ::close(aviso_[1]);
    }
    int Porta() const { return porta_; }
    // Closes every link at once, with no word to either side.
    void Corta() {
        // Once the thread has been joined, another call, including the one made by the destructor,
        // does nothing.
        if (!thread_.joinable()) return;
        const char c = 0;
        // One byte on the pipe wakes the thread's poll with the pipe readable, which ends its
        // loop.
        if (::write(aviso_[1], &c, 1) != 1) ADD_FAILURE() << "relay: aviso";
        thread_.join();
    }

private:
    static sockaddr_in Loopback(int porta) {
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        endereco.sin_port = htons(static_cast<uint16_t>(porta));
        return endereco;
    }

    // Each pass polls the pipe, the listener and both sockets of every link. Data read on one side
    // is sent whole to the other. A link whose read returns 0 or an error, or whose send is short,
    // is closed on both sides. New links connect to destino_ on loopback.
    void Serve() {
        std::vector<std::pair<int, int>> pares;  // client, server
        for (;;) {
            // The list is rebuilt on every pass: slot 0 is the pipe, slot 1 the listener, and pair
            // i takes slots 2 + 2i (client) and 3 + 2i (server).
            std::vector<pollfd> fds{{aviso_[0], POLLIN, 0}, {escuta_, POLLIN, 0}};
            for (const auto& [cliente, servidor] : pares) {
                fds.push_back({cliente, POLLIN, 0});
                fds.push_back({servidor, POLLIN, 0});
            }
            // EINTR repeats the poll; any other error stops the relay.
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // Any event on the pipe, not only POLLIN, stops the relay.
            if (fds[0].revents != 0) break;
            std::vector<std::pair<int, int>> vivos;
            for (std::size_t i = 0; i < pares.size(); ++i) {
                bool aberto = true;
                for (int lado = 0; lado < 2 && aberto; ++lado) {
                    if (fds[2 + 2 * i + lado].revents == 0) continue;
                    const int de = lado == 0 ? pares[i].first : pares[i].second;
                    const int para = lado == 0 ? pares[i].second : pares[i].first;
                    char buffer[65536];
                    const ssize_t lidos = ::recv(de, buffer, sizeof buffer, 0);
                    // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE in the test
                    // process.
                    aberto = lidos > 0 && ::send(para, buffer, static_cast<std::size_t>(lidos),
                                                 MSG_NOSIGNAL) == lidos;
                }
                if (aberto) {
                    vivos.push_back(pares[i]);
                } else {
                    ::close(pares[i].first);
                    ::close(pares[i].second);
                }
            }
            if ((fds[1].revents & POLLIN) != 0) {
                const int cliente = ::accept(escuta_, nullptr, nullptr);
                const int servidor = ::socket(AF_INET, SOCK_STREAM, 0);
                const sockaddr_in destino = Loopback(destino_);
                if (cliente >= 0 && servidor >= 0 &&
                    ::connect(servidor, reinterpret_cast<const sockaddr*>(&destino),
                              sizeof destino) == 0) {
                    vivos.emplace_back(cliente, servidor);
                } else {
                    if (cliente >= 0) ::close(cliente);
                    if (servidor >= 0) ::close(servidor);
                }
            }
            // Links accepted in this pass join the list only now, after the old ones were handled,
            // since their sockets were not in this pass's poll set.
            pares = std::move(vivos);
        }
        // The remaining links are closed without any message to either side, so both ends simply
        // see the network vanish.
        for (const auto& [cliente, servidor] : pares) {
            ::close(cliente);
            ::close(servidor);
        }
    }

    int destino_;
    int escuta_ = -1;
    int porta_ = 0;
    int aviso_[2] = {-1, -1};
    std::thread thread_;
};

// The connection goes through the relay's port and works once. After Corta, each of two statements
// must raise EConnectionLost, and its codes alone must still classify as ConnectionLost.
TEST_P(TVntConnectionTest, RedeCortadaEntreClienteEServidorEConexaoPerdida) {
    if (GetParam() != TDatabaseAccess::Server) GTEST_SKIP() << "only a server has a network";
    RelayTcp relay(test::ServerFromEnvironment()->Port);
    vnt::TConnectionParams params = Db().Params();
    params.Database = vnt::BuildDatabaseString("127.0.0.1", relay.Porta(), Db().Path());
    vnt::TVntConnection conexao(params);
    conexao.Open();
    EXPECT_EQ(ContaPessoas(conexao, 1), 1);
    relay.Corta();
    for (int vez = 1; vez <= 2; ++vez) {
        SCOPED_TRACE(vez);
        try {
            ContaPessoas(conexao, 1);
            ADD_FAILURE() << "a conexão cortada respondeu";
        } catch (const vnt::EConnectionLost& e) {
            EXPECT_EQ(e.Kind(), vnt::TDatabaseErrorKind::ConnectionLost);
            vnt::TClientError outroTexto = e.Cause();
            outroTexto.Text = "falha de rede";
            EXPECT_EQ(vnt::ClassifyDatabaseError(outroTexto),
                      vnt::TDatabaseErrorKind::ConnectionLost)
                << e.what();
        } catch (const vnt::VntException& e) {
            ADD_FAILURE() << e.ClassName() << ": " << e.what();
        }
    }
}

TEST_P(TVntConnectionTest, LeituraForaDeEscopoNaoPagaUmaConfirmacaoDuravel) {
    // A read outside a save runs read-only (its commit forces no page to disk); anything that
    // writes, inside a save or not, runs in a transaction that may write.
    const std::string somenteLeitura =
        "SELECT MON$READ_ONLY FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = "
        "CURRENT_TRANSACTION";
    // MON$READ_ONLY is 1 for a plain read and for a WITH query outside a scope, and 0 inside a
    // scope.
    EXPECT_EQ(vnt::QueryValue(somenteLeitura).AsInteger(), 1);
    EXPECT_EQ(vnt::QueryValue("WITH T AS (" + somenteLeitura + ") SELECT * FROM T").AsInteger(), 1);
    {
        vnt::TTransactionScope scope(Conn());
        EXPECT_EQ(vnt::QueryValue(somenteLeitura).AsInteger(), 0);
    }
    // A query that locks what it reads, and a procedure that writes, still work.
    EXPECT_EQ(
        vnt::QueryValue("SELECT IdPessoa FROM TGerPessoa WHERE IdPessoa = 1 WITH LOCK").AsInteger(),
        1);
    vnt::ExecSQL(
        "CREATE PROCEDURE P_GRAVA RETURNS (N INTEGER) AS BEGIN UPDATE TGerPessoa SET Nome = "
        "'PELO SELECT' WHERE IdPessoa = 1; N = ROW_COUNT; SUSPEND; END");
    // Selecting from a procedure that updates still works outside a scope: it returns ROW_COUNT =
    // 1, and its write stays in place.
    EXPECT_EQ(vnt::QueryValue("SELECT N FROM P_GRAVA").AsInteger(), 1);
    EXPECT_EQ(vnt::QueryValue("SELECT Nome FROM TGerPessoa WHERE IdPessoa = 1").AsString(),
              "PELO SELECT");
}

TEST_P(TVntConnectionTest, OutroProcessoSoCompartilhaOBancoPeloServidor) {
    test::TempDir pasta;
    const std::string script = pasta.File("insere.sql");
    test::WriteFile(script,
                    "INSERT INTO TGerPessoa (IdPessoa, Nome) VALUES (1301, 'OUTRO PROCESSO');\n"
                    "COMMIT;\n");
    // The password is passed only when the parameters hold one, and the database string goes last.
    std::vector<std::string> args = {"-q", "-b", "-i", script, "-user", "SYSDBA"};
    if (!Db().Params().Password.empty()) {
        args.push_back("-password");
        args.push_back(Db().Params().Password);
    }
    args.push_back(Db().Params().Database);
    // This process keeps its attachment open meanwhile.
    ASSERT_TRUE(Conn().Connected());
    const test::ProcessResult r = test::RunProcess("/usr/bin/isql-fb", args, pasta.Path());
    // Through a server, the other process inserts and commits 1301, and this connection sees the
    // row. Embedded, the other process fails and nothing is inserted.
    if (GetParam() == TDatabaseAccess::Server) {
        EXPECT_EQ(r.ExitCode, 0) << r.StdOut;
        EXPECT_EQ(ContaPessoas(Conn(), 1301), 1);
    } else {
        // The embedded engine keeps the file to this process.
        EXPECT_NE(r.ExitCode, 0) << r.StdOut;
        EXPECT_EQ(ContaPessoas(Conn(), 1301), 0);
    }
}

TEST_P(TVntConnectionTest, CloneConnectionAbreOutraConexaoComOsMesmosParametros) {
    auto clone = vnt::CloneConnection(Conn());
    EXPECT_TRUE(clone->Connected());
    EXPECT_EQ(clone->Params().Database, Conn().Params().Database);
    // The clone opens as a separate connection with the same database and name, and its committed
    // insert is visible through Conn().
    EXPECT_EQ(clone->ConnectionName(), Conn().ConnectionName());
    InserePessoa(*clone, 1201);
    EXPECT_EQ(ContaPessoas(Conn(), 1201), 1);
    clone->Close();
    EXPECT_FALSE(clone->Connected());
    // A closed connection with a database opens again for its next statement.
    EXPECT_EQ(ContaPessoas(*clone, 1201), 1);
    EXPECT_TRUE(clone->Connected());
}

}  // namespace
}  // namespace soltra

#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/database/VntConnectionPool.h"
#include "foundation/database/VntFirebird.h"
#include "support/TestSupport.h"

namespace soltra::test {

// How a test reaches its database: the engine inside the process, or a Firebird server on
// loopback (started by scripts/test.sh).
enum class TDatabaseAccess { Embedded, Server };
// Names the access in test output.
void PrintTo(TDatabaseAccess access, std::ostream* out);

// The server named by SOLTRA_FB_SERVER ("host/port") and SOLTRA_FB_PASSWORD (SYSDBA's
// password, "masterkey" when unset); nullopt when SOLTRA_FB_SERVER is not set.
struct TServerSettings {
    std::string Host;
    int Port = 0;
    std::string Password;
};
std::optional<TServerSettings> ServerFromEnvironment();

// A fresh Norta database for one test: a copy of the template built from db/, in a temporary
// folder removed with it. For server access the copy is made readable and writable by the
// server's user. Throws std::runtime_error for server access without a server configured.
class TestDatabase {
public:
    explicit TestDatabase(TDatabaseAccess access = TDatabaseAccess::Embedded);
    TDatabaseAccess Access() const { return access_; }
    // The database file.
    const std::string& Path() const { return path_; }
    // The connection settings: the plain path (embedded), or "host/port:path" with SYSDBA's
    // password (server).
    const vnt::TConnectionParams& Params() const { return params_; }
    // A new connection to it, opened.
    std::unique_ptr<vnt::TVntConnection> Connect() const;

private:
    TDatabaseAccess access_;
    TempDir dir_;
    std::string path_;
    vnt::TConnectionParams params_;
};

// A test with its own database, a main connection and the process's connection pool over it
// (removed again when the test ends).
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    vnt::TVntConnection& Conn() { return *connection_; }
    const TestDatabase& Db() const { return *db_; }

    // Sets up the database, the main connection and the pool for this access; a main
    // connection that waits LockTimeout seconds for a row held elsewhere when it is not 0.
    void SetUpDatabase(TDatabaseAccess access, int lockTimeout = 0);

    // The statements Action runs on the main connection, in order, without the reads of the
    // system tables (table metadata, loaded once per process).
    std::vector<std::string> StatementsRunBy(const std::function<void()>& action);

private:
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<vnt::TVntConnection> connection_;
};

// A DatabaseTest run once embedded and once through the server (TEST_P with
// INSTANTIATE_TEST_SUITE_P(..., DatabaseAccesses(), DatabaseAccessName)). The server run is
// skipped when SOLTRA_FB_SERVER is not set.
class DatabaseAccessTest : public DatabaseTest,
                           public ::testing::WithParamInterface<TDatabaseAccess> {
protected:
    void SetUp() override;
};

// Both ways of access, for INSTANTIATE_TEST_SUITE_P.
::testing::internal::ParamGenerator<TDatabaseAccess> DatabaseAccesses();
// "Embedded" or "Server".
std::string DatabaseAccessName(const ::testing::TestParamInfo<TDatabaseAccess>& info);

// Runs one statement on the embedded database file at Path and detaches again, so that
// another process can open the file afterwards.
void ExecuteOnDatabase(const std::string& path, const std::string& sql);

// The rows of a query on the embedded database file at Path, each row's fields as text joined
// by "/"; detaches again afterwards.
std::vector<std::string> QueryRows(const std::string& path, const std::string& sql);

// The plan the engine gives Sql on the embedded database at Path (isql, on one line), its
// parameters (? and :name) given as the text '0'. The database must not be held open by this
// process. Records a test failure when isql fails.
std::string PlanOf(const std::string& path, const std::string& sql);

// The rows of a query on the pooled connection of the running session, each row's fields as
// text joined by Separator.
std::vector<std::string> RowsOf(const std::string& sql, const std::string& separator = "/");

// Rows of a table, counted on the pooled connection of the running session.
int CountOf(const std::string& table);

}  // namespace soltra::test

#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/database/VntConnectionPool.h"
#include "foundation/database/VntFirebird.h"
#include "support/TestSupport.h"

namespace soltra::test {

// A fresh Norta database for one test: a copy of the template built from db/, in a temporary
// folder removed with it.
class TestDatabase {
public:
    TestDatabase();
    // The database file (a plain path: embedded access).
    const std::string& Path() const { return path_; }
    // A new connection to it, opened.
    std::unique_ptr<vnt::TVntConnection> Connect() const;

private:
    TempDir dir_;
    std::string path_;
};

// A test with its own database, a main connection and the process's connection pool over it
// (removed again when the test ends).
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    vnt::TVntConnection& Conn() { return *connection_; }
    const TestDatabase& Db() const { return *db_; }

private:
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<vnt::TVntConnection> connection_;
};

}  // namespace soltra::test

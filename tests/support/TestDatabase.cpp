#include "support/TestDatabase.h"

#include <filesystem>

#include "foundation/database/VntQuery.h"

namespace soltra::test {

TestDatabase::TestDatabase() : path_(dir_.File("norta.fdb")) {
    std::filesystem::copy_file(NORTA_TEMPLATE_DB, path_);
}

std::unique_ptr<vnt::TVntConnection> TestDatabase::Connect() const {
    vnt::TConnectionParams params;
    params.Database = path_;
    params.UserName = "SYSDBA";
    auto connection = std::make_unique<vnt::TVntConnection>(params);
    connection->Open();
    return connection;
}

void DatabaseTest::SetUp() {
    db_ = std::make_unique<TestDatabase>();
    connection_ = db_->Connect();
    vnt::ConnectionPool = std::make_unique<vnt::TThreadConnectionPool>(*connection_);
    vnt::ResetServerNow();
}

void DatabaseTest::TearDown() {
    vnt::ConnectionPool.reset();
    connection_.reset();
    db_.reset();
}

}  // namespace soltra::test

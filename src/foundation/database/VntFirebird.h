#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/VntConfig.h"
#include "foundation/VntVariant.h"
#include "foundation/database/VntDatabaseErrors.h"

namespace vnt {

class IDatabaseConfig;
struct TConnectionAccess;

// What the program hands the database client to open a connection.
struct TConnectionParams {
    std::string Database;  // a file path (embedded) or "host/port:path"
    std::string UserName;
    std::string Password;
    std::string SQLDialect = "3";
    std::string CharacterSet = "UTF8";      // program texts are UTF-8 and pass unchanged
    int LockTimeout = kDefaultLockTimeout;  // seconds a statement waits for a row held elsewhere
    int CachePages = 0;  // page cache of an embedded database; 0 leaves the engine's default
};

// Pages of the engine's cache the program asks for when it opens an embedded database.
inline constexpr int kEmbeddedCachePages = 256;

// True when Database names a file the engine opens in this process (no "host:" before it).
bool IsEmbeddedDatabase(const std::string& database);

// The "database" parameter: Path alone when Host is empty, otherwise "host/port:path".
std::string BuildDatabaseString(const std::string& host, int port, const std::string& path);

// Data type of a result column, as the dataset layer names them.
enum class TFieldType : std::uint8_t {
    ftUnknown,
    ftString,     // VARCHAR
    ftFixedChar,  // CHAR, blank padding removed
    ftSmallint,
    ftInteger,
    ftLargeint,
    ftFloat,   // FLOAT, DOUBLE PRECISION
    ftFMTBcd,  // NUMERIC and DECIMAL: money for up to 4 decimals, a double beyond
    ftDate,
    ftTime,
    ftDateTime,  // TIMESTAMP
    ftMemo,      // text BLOB
    ftBlob,      // binary BLOB
    ftBoolean,
};

// One column of a result.
struct TColumnInfo {
    std::string Name;  // the column's alias as the statement gives it
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;   // characters for texts, bytes otherwise
    int Scale = 0;  // 0 or negative: decimals of NUMERIC/DECIMAL
};

// Values of one row, one per column: Null, Integer or Int64 (integers), Currency (NUMERIC up
// to 4 decimals), Double, DateTime, String (UTF-8 text or blob bytes) or Boolean.
using TRowValues = std::vector<TVariant>;

// What one statement gave back.
struct TStatementResult {
    std::vector<TColumnInfo> Columns;
    std::vector<TRowValues> Rows;
    std::int64_t RowsAffected = 0;
};

// A connection to a Firebird database (SQL dialect 3, character set UTF8).
// Outside a transaction scope every statement runs in a transaction of its own that is
// committed when the statement completes. Every transaction reads committed data and waits
// for a row held by another transaction at most Params().LockTimeout seconds (ELockTimeout).
// A lost connection raises EConnectionLost. One thread at a time.
class TVntConnection {
public:
    // An unopened connection with these parameters.
    explicit TVntConnection(TConnectionParams params, std::string connectionName = "ConexaoNorta");
    // Rolls back an open scope and detaches. Never throws.
    ~TVntConnection();
    TVntConnection(const TVntConnection&) = delete;
    TVntConnection& operator=(const TVntConnection&) = delete;

    const TConnectionParams& Params() const;
    const std::string& ConnectionName() const;

    // Attaches to the database; nothing when already open. Throws EDatabaseError with the
    // client's text, or with "Nenhum banco de dados informado para a conexão <name>" when
    // the database parameter names no path.
    void Open();
    // Rolls back an open scope and detaches. Never throws.
    void Close();
    bool Connected() const;
    // True while a TTransactionScope is open on this connection.
    bool InTransaction() const;
    // Keeps Work for the end of the open batch scope, called after its commit (with true) or
    // its rollback (false), in the order given, and returns true; returns false, keeping
    // nothing, when no batch scope is open. What Work throws is dropped.
    using TBatchEndWork = std::function<void(bool committed)>;
    bool DeferToBatchEnd(TBatchEndWork work);

    // Runs one statement with its "?" parameters in order; with FetchRows the rows of its
    // result are read, all of them. Opens the connection first when it is closed and has a
    // database. ShownText (when given) names the statement in errors and in the trace.
    // Throws EForeignKeyViolation, EFirebirdDeadlock or EDatabaseError (ThrowDatabaseError).
    TStatementResult Run(const std::string& sql, std::span<const TVariant> params, bool fetchRows,
                         std::string_view shownText = {});

    // Runs one statement in a transaction of its own, committed at once, even while a scope
    // is open (for metadata changes, and for rows that must be read or written as committed
    // now); with FetchRows the rows of its result are read. Throws as Run.
    TStatementResult RunAutonomous(const std::string& sql, bool fetchRows = false);

    // Called with the text of each statement before it runs (nothing by default).
    using TStatementTrace = std::function<void(const std::string& sql)>;
    void SetStatementTrace(TStatementTrace trace);

    // What the statement log is told, in the order the client sees it.
    enum class TLogEvent : std::uint8_t {
        Alone,          // a statement in a transaction of its own, committed when it completes
        AloneReadOnly,  // the same in a read-only transaction
        InScope,        // a statement of the open scope's transaction
        ScopeBegin,     // the outermost scope started its transaction
        ScopeCommit,    // ... and committed it
        ScopeRollback,  // ... and rolled it back
        SavepointBegin,     // a scope inside another started its savepoint
        SavepointRelease,   // ... and kept its work
        SavepointRollback,  // ... and undid it
    };
    // Called with each statement as sent ("?" markers, Params their values in order) and at
    // every scope's start and end; Params are empty for the scope events, and Sql too but for
    // a batch's start ("BATCH") and the savepoints of the inner scopes (their names).
    // Nothing by default, and then nothing is spent on it.
    using TStatementLog = std::function<void(TLogEvent event, const std::string& sql,
                                             std::span<const TVariant> params)>;
    void SetStatementLog(TStatementLog log);

    // Creates a new database file (dialect 3) with this page size and default character set;
    // throws EDatabaseError with the client's text.
    static void CreateDatabase(const std::string& path, const std::string& userName,
                               const std::string& password, int pageSize = 8192,
                               const std::string& defaultCharSet = "WIN1252");

private:
    friend class TTransactionScope;
    friend struct TConnectionAccess;  // transactions of the layer's own (VntFbHandle.h)
    void BeginScope(bool batch);
    void EndScope(bool commit);
    void RunDeferred(bool committed) noexcept;

    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

// How a scope opened outside any other is used.
enum class TScopeKind : std::uint8_t {
    Save,   // one save
    Batch,  // many saves, each a scope inside it (a page of records): work deferred to its
            // end (DeferToBatchEnd) runs once it has committed or rolled back
};

// A transaction on a connection for the statements run while it is open: it commits when it
// ends normally and rolls back when it ends by an exception. A scope opened inside another
// joins it (a savepoint: an inner scope that ends by an exception undoes only its own work);
// when undoing that work fails, the outer transaction is never committed.
class TTransactionScope {
public:
    // Starts the transaction (or the savepoint; Kind counts only for the outermost scope).
    // Throws EDatabaseError.
    explicit TTransactionScope(TVntConnection& connection, TScopeKind kind = TScopeKind::Save);
    // Commits, or rolls back when an exception is leaving the scope. A failed commit rolls
    // back and throws the translated error (only when no exception is in flight).
    ~TTransactionScope() noexcept(false);
    TTransactionScope(const TTransactionScope&) = delete;
    TTransactionScope& operator=(const TTransactionScope&) = delete;

private:
    TVntConnection& connection_;
    int exceptionsAtStart_;
};

// Builds the main connection from the settings (database string, user, password, lock
// time-out, dialect 3) and opens it when the database path is not empty; with an empty path it
// is returned unopened and its first statement fails. Throws EDatabaseError when opening fails,
// the settings' CredentialError is not empty or the lock time-out is invalid.
std::unique_ptr<TVntConnection> CreateConnection(const IDatabaseConfig& config);

// A new connection with the settings of Source, opened. Throws EDatabaseError.
std::unique_ptr<TVntConnection> CloneConnection(const TVntConnection& source);

// The calling thread's current connection (nullptr when none was set).
TVntConnection* CurrentConnection();
// Sets the calling thread's current connection.
void SetCurrentConnection(TVntConnection* connection);

}  // namespace vnt

#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "foundation/database/VntFirebird.h"

namespace vnt {

// Writes what a connection's statement log is told as an isql script (UTF-8) that replays
// the statements with the program's own transactions, commit points and transaction kinds
// (read committed; a "SET TRANSACTION" line where the kind changes): terminator "^", each
// statement after a comment line naming how it ran ("-- A" alone, "-- R" alone and read-only,
// "-- S" in a scope, "-- BEGIN" ("-- BEGIN BATCH" for a page's), "-- COMMIT", "-- ROLLBACK" at
// the outermost scope's ends,
// "-- SAVEPOINT", "-- RELEASE", "-- UNDO" at an inner scope's, with its savepoint statements),
// "COMMIT^" after each statement run alone and at each scope's commit. Parameters are written
// as literals; a statement whose values cannot be is left out with a "-- SKIPPED" line.
class TStatementLogFile {
public:
    // Creates Path (an existing file is emptied) and writes the script's header. Throws
    // VntException "Não foi possível criar o arquivo de instruções <path>: <reason>".
    explicit TStatementLogFile(const std::string& path);
    // Flushes and closes the file.
    ~TStatementLogFile();
    TStatementLogFile(const TStatementLogFile&) = delete;
    TStatementLogFile& operator=(const TStatementLogFile&) = delete;

    // Writes one event of the statement log; never throws for a write error (the run goes on).
    void Write(TVntConnection::TLogEvent event, const std::string& sql,
               std::span<const TVariant> params);

    // Sql with its "?" markers (outside quotes) replaced by literals of Params; false when a
    // value has no literal form or the markers and values do not pair up.
    static bool InlineParams(const std::string& sql, std::span<const TVariant> params,
                             std::string& out);

private:
    struct TFileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    enum class TTransactionKind : std::uint8_t { Unset, ReadWrite, ReadOnly };
    void Put(const std::string& text);
    // The "SET TRANSACTION" line the next transaction needs to be of Kind; empty when the one
    // before was.
    std::string Kind(TTransactionKind kind);

    std::unique_ptr<std::FILE, TFileCloser> file_;
    bool inScope_ = false;
    TTransactionKind kind_ = TTransactionKind::Unset;
};

}  // namespace vnt

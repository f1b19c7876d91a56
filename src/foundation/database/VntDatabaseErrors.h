#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/VntException.h"

namespace vnt {

// What the database client reported for one failed call: the engine's error codes, which
// name the condition whatever language or version the server's messages are in, and the
// client's text, which is what the program shows.
struct TClientError {
    // One code of the engine (an isc_ number) with the texts that came with it, in order.
    struct TCode {
        std::intptr_t Code = 0;
        std::vector<std::string> Arguments;
    };
    std::vector<TCode> Codes;  // in the order the client gave them; empty when unknown
    std::string Text;          // the client's formatted text
};

// The conditions of the database the program tells apart.
enum class TDatabaseErrorKind {
    Other,
    ForeignKey,         // a foreign key broken
    PrimaryKey,         // a primary or unique key broken
    UpdateConflict,     // a row changed by another transaction (the engine's "deadlock")
    LockTimeout,        // a lock not granted within the wait
    ConnectionLost,     // the attachment is gone: server down, network, shut down
    UserException,      // an exception raised by a trigger or procedure
    MissingGenerator,   // a generator (sequence) that does not exist
    ExistingGenerator,  // a generator (sequence) created again
    LoginRefused,       // opening: the server refused the user name or the password
    Unreachable,        // opening: no server answered at the host and port given
    DatabaseMissing,    // opening: the database file does not exist (or cannot be opened)
};

// The kind of a client error: by the first of its codes that names one; when none does, by
// its text (case ignored): "violation of FOREIGN KEY constraint", "violation of PRIMARY or
// UNIQUE KEY constraint", "deadlock", a generator that is not defined or already exists.
TDatabaseErrorKind ClassifyDatabaseError(const TClientError& error);

// Why opening a database failed, by the engine's codes: LoginRefused, Unreachable,
// DatabaseMissing, or Other for anything else (the kinds ClassifyDatabaseError gives are not
// used for an open).
TDatabaseErrorKind ClassifyOpenError(const TClientError& error);

// The name of the user exception a trigger or procedure raised (e.g. "MOVIMENTOFECHADO"),
// read from the codes; empty when the error is no user exception.
std::string UserExceptionName(const TClientError& error);

// Any error of the database layer. One translated from the client keeps what the client
// reported (Cause) and its kind; the message is the client's own text unless a subclass
// says otherwise.
class EDatabaseError : public VntException {
public:
    // An error the layer raises itself (kind Other, no cause).
    explicit EDatabaseError(const std::string& message) : VntException(message) {}
    // An error of the client: Message shown, Cause as reported, Kind as classified.
    EDatabaseError(const std::string& message, const TClientError& cause, TDatabaseErrorKind kind);
    const char* ClassName() const noexcept override { return "EDatabaseError"; }

    TDatabaseErrorKind Kind() const noexcept { return kind_; }
    // What the client reported; no codes and an empty text when the layer raised it itself.
    const TClientError& Cause() const noexcept;
    // The name of the user exception raised by a trigger or procedure; empty otherwise.
    std::string ExceptionName() const { return UserExceptionName(Cause()); }

private:
    std::shared_ptr<const TClientError> cause_;  // shared: exceptions are copied when thrown
    TDatabaseErrorKind kind_ = TDatabaseErrorKind::Other;
};

// A record looked up by an entity does not exist.
class ERecordNotFound : public VntException {
public:
    // Plain message.
    explicit ERecordNotFound(const std::string& message) : VntException(message) {}
    // Message followed by " (Id Registro = <id>)".
    ERecordNotFound(const std::string& message, long long id);
    const char* ClassName() const noexcept override { return "ERecordNotFound"; }
};

// A statement broke a foreign key; the parts are read from what the client reported.
class EForeignKeyViolation : public EDatabaseError {
public:
    // Parses ClientText: the constraint between the first pair of double quotes, the table
    // between the next pair, the key between the next "(" and the following ")"; a part that
    // is missing stays empty. Message "Violação da Chave Estrangeira <c> da tabela <t> !".
    explicit EForeignKeyViolation(const std::string& clientText);
    // The parts from the codes (constraint and table with the violation, the key with the
    // key value), each one missing there read from the text as above.
    explicit EForeignKeyViolation(const TClientError& cause);
    const char* ClassName() const noexcept override { return "EForeignKeyViolation"; }

    const std::string& ConstraintName() const { return constraintName_; }
    const std::string& TableName() const { return tableName_; }
    const std::string& KeyText() const { return keyText_; }
    // The client's error text as it arrived.
    const std::string& ClientText() const { return Cause().Text; }

private:
    struct TParts {
        std::string Constraint, Table, Key;
    };
    static TParts Parse(const std::string& clientText);
    static TParts Parse(const TClientError& cause);
    EForeignKeyViolation(const TClientError& cause, TParts parts);

    std::string constraintName_;
    std::string tableName_;
    std::string keyText_;
};

// An update conflict or deadlock between transactions.
class EFirebirdDeadlock : public EDatabaseError {
public:
    // Message "Conflito na gravação dos dados! (Deadlock)", two CR LF pairs and Statement
    // word-wrapped at 120 columns.
    explicit EFirebirdDeadlock(const std::string& statement, std::string clientText = "");
    // The same for what the client reported.
    EFirebirdDeadlock(const std::string& statement, const TClientError& cause);
    const char* ClassName() const noexcept override { return "EFirebirdDeadlock"; }

    // The client's error text as it arrived (empty when built from a statement alone).
    const std::string& ClientText() const { return Cause().Text; }
};

// A row another transaction holds was not released within the connection's lock time-out.
class ELockTimeout : public EDatabaseError {
public:
    // Message "Tempo de espera por bloqueio esgotado (<n> s): registro da tabela <t> em uso
    // por outra transação" (the table part left out when Table is empty), then " - " and the
    // client's text on one line.
    ELockTimeout(const std::string& table, int seconds, const TClientError& cause);
    const char* ClassName() const noexcept override { return "ELockTimeout"; }
    const std::string& TableName() const { return table_; }

private:
    std::string table_;
};

// The connection to the database is gone (server down, network, shutdown): nothing more can
// be done on it in this run. The message is the client's text.
class EConnectionLost : public EDatabaseError {
public:
    explicit EConnectionLost(const std::string& clientText)
        : EConnectionLost(TClientError{{}, clientText}) {}
    explicit EConnectionLost(const TClientError& cause);
    const char* ClassName() const noexcept override { return "EConnectionLost"; }
};

// An insert or update broke a primary or unique key. The message is the client's text.
class EPrimaryKeyViolation : public EDatabaseError {
public:
    explicit EPrimaryKeyViolation(const std::string& clientText)
        : EPrimaryKeyViolation(TClientError{{}, clientText}) {}
    explicit EPrimaryKeyViolation(const TClientError& cause);
    const char* ClassName() const noexcept override { return "EPrimaryKeyViolation"; }
};

// The table a statement writes or locks: the name after UPDATE, INSERT INTO, UPDATE OR INSERT
// INTO, DELETE FROM or EXECUTE PROCEDURE, or after the first FROM of a SELECT ... WITH LOCK
// (upper case); empty for anything else.
std::string StatementTable(std::string_view statement);

// Breaks Text into lines of at most MaxCol characters with CR LF, after a blank, a hyphen or
// a tab, never inside a quoted part; a word longer than a line stays whole; existing CR LF
// pairs start a new line.
std::string WrapText(std::string_view text, std::size_t maxCol);

// How long a failed statement waited, to tell a lock time-out from a plain conflict.
struct TLockWait {
    int Timeout = 0;                               // the connection's lock time-out, seconds
    std::chrono::steady_clock::duration Waited{};  // how long the statement ran
    // The table whose row was held when the layer can name it (a trigger's write); the
    // statement's own table when not set or empty.
    std::function<std::string()> HeldTable;
};

// Raises the library's exception for what the client reported about Statement, by its kind
// (ClassifyDatabaseError): a lock time-out, or an update conflict after waiting about the
// whole lock time-out (the engine reports a time-out on a row with the codes of a conflict),
// gives ELockTimeout, and so does a key another transaction kept uncommitted for the whole
// wait; then EConnectionLost, EForeignKeyViolation, EPrimaryKeyViolation, EFirebirdDeadlock
// with Statement; anything else EDatabaseError with the client's text and the kind.
[[noreturn]] void ThrowDatabaseError(const TClientError& error, const std::string& statement,
                                     const TLockWait& wait = {});

// The same for an error known only by its text (no codes).
[[noreturn]] void ThrowDatabaseError(const std::string& clientText, const std::string& statement);

// True when the text reports a generator (sequence) that does not exist.
bool IsMissingGeneratorError(std::string_view text);

// True when the text reports a generator (sequence) that already exists.
bool IsExistingGeneratorError(std::string_view text);

}  // namespace vnt

#pragma once

#include <string>
#include <string_view>

#include "foundation/VntException.h"

namespace vnt {

// Any error of the database client, with the client's own text as the message.
VNT_DECLARE_EXCEPTION(EDatabaseError, VntException);

// A record looked up by an entity does not exist.
class ERecordNotFound : public VntException {
public:
    // Plain message.
    explicit ERecordNotFound(const std::string& message) : VntException(message) {}
    // Message followed by " (Id Registro = <id>)".
    ERecordNotFound(const std::string& message, long long id);
    const char* ClassName() const noexcept override { return "ERecordNotFound"; }
};

// A statement broke a foreign key; the parts are read from the client's text.
class EForeignKeyViolation : public EDatabaseError {
public:
    // Parses ClientText: the constraint between the first pair of double quotes, the table
    // between the next pair, the key between the next "(" and the following ")"; a part that
    // is missing stays empty. Message "Violação da Chave Estrangeira <c> da tabela <t> !".
    explicit EForeignKeyViolation(const std::string& clientText);
    const char* ClassName() const noexcept override { return "EForeignKeyViolation"; }

    const std::string& ConstraintName() const { return constraintName_; }
    const std::string& TableName() const { return tableName_; }
    const std::string& KeyText() const { return keyText_; }
    // The client's error text as it arrived.
    const std::string& ClientText() const { return clientText_; }

private:
    struct TParts {
        std::string Constraint, Table, Key;
    };
    static TParts Parse(const std::string& clientText);
    EForeignKeyViolation(const std::string& clientText, TParts parts);

    std::string constraintName_;
    std::string tableName_;
    std::string keyText_;
    std::string clientText_;
};

// An update conflict or deadlock between transactions.
class EFirebirdDeadlock : public EDatabaseError {
public:
    // Message "Conflito na gravação dos dados! (Deadlock)", two CR LF pairs and Statement
    // word-wrapped at 120 columns.
    explicit EFirebirdDeadlock(const std::string& statement, std::string clientText = "");
    const char* ClassName() const noexcept override { return "EFirebirdDeadlock"; }

    // The client's error text as it arrived (empty when built from a statement alone).
    const std::string& ClientText() const { return clientText_; }

private:
    std::string clientText_;
};

// A row another transaction holds was not released within the connection's lock time-out.
class ELockTimeout : public EDatabaseError {
public:
    // Message "Tempo de espera por bloqueio esgotado (<n> s): registro da tabela <t> em uso
    // por outra transação" (the table part left out when Table is empty), then " - " and the
    // client's text on one line.
    ELockTimeout(const std::string& table, int seconds, const std::string& clientText);
    const char* ClassName() const noexcept override { return "ELockTimeout"; }
    const std::string& TableName() const { return table_; }

private:
    std::string table_;
};

// The connection to the database is gone (server down, network, shutdown): nothing more can
// be done on it in this run.
VNT_DECLARE_EXCEPTION(EConnectionLost, EDatabaseError);

// An insert or update broke a primary or unique key.
VNT_DECLARE_EXCEPTION(EPrimaryKeyViolation, EDatabaseError);

// The table a statement writes: the name after UPDATE, INSERT INTO, UPDATE OR INSERT INTO,
// DELETE FROM or EXECUTE PROCEDURE (upper case); empty for anything else.
std::string StatementTable(std::string_view statement);

// Breaks Text into lines of at most MaxCol characters with CR LF, after a blank, a hyphen or
// a tab, never inside a quoted part; a word longer than a line stays whole; existing CR LF
// pairs start a new line.
std::string WrapText(std::string_view text, std::size_t maxCol);

// Raises the library's exception for a client error text (case ignored): a foreign-key
// violation gives EForeignKeyViolation, a primary or unique key violation
// EPrimaryKeyViolation, a deadlock EFirebirdDeadlock with Statement, anything else
// EDatabaseError with the text.
[[noreturn]] void ThrowDatabaseError(const std::string& clientText, const std::string& statement);

// True when the text reports a generator (sequence) that does not exist.
bool IsMissingGeneratorError(std::string_view text);

// True when the text reports a generator (sequence) that already exists.
bool IsExistingGeneratorError(std::string_view text);

}  // namespace vnt

#include "foundation/database/VntDatabaseErrors.h"

#include <ibase.h>

#include <algorithm>
#include <regex>

#include "foundation/VntStrUtils.h"

namespace vnt {

namespace {

using K = TDatabaseErrorKind;

// "Sequence @1 already exists": message 254 of the engine's metadata facility, which
// iberror.h names no constant for.
constexpr std::intptr_t kSequenceExists = 336068862;

// The kind one code of the engine names; Other for the codes that name none.
K KindOfCode(std::intptr_t code) {
    switch (code) {
        case isc_network_error:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_lost_db_connection:
        case isc_conn_lost:
        case isc_att_shutdown:
        case isc_shutdown:
        case isc_net_server_shutdown:
        case isc_bad_db_handle:
            return K::ConnectionLost;
        case isc_lock_timeout:
            return K::LockTimeout;
        case isc_deadlock:
        case isc_update_conflict:
            return K::UpdateConflict;
        case isc_except:
        case isc_except2:
            return K::UserException;
        case isc_foreign_key:
            return K::ForeignKey;
        case isc_unique_key_violation:
            return K::PrimaryKey;
        case isc_gennotdef:
        case isc_dyn_gen_not_found:
            return K::MissingGenerator;
        case kSequenceExists:
            return K::ExistingGenerator;
        default:
            return K::Other;
    }
}

// The Index-th argument of the first code equal to Code; empty when there is none.
std::string ArgumentOf(const TClientError& error, std::intptr_t code, std::size_t index) {
    for (const TClientError::TCode& c : error.Codes)
        if (c.Code == code) return index < c.Arguments.size() ? c.Arguments[index] : std::string();
    return {};
}

// The table between the double quotes after "on table " in a constraint's text; empty when
// there is none.
std::string ConstraintTable(const std::string& text) {
    const std::size_t at = text.find("on table \"");
    if (at == std::string::npos) return {};
    const std::size_t start = at + 10;
    const std::size_t end = text.find('"', start);
    return end == std::string::npos ? std::string() : text.substr(start, end - start);
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    return LowerAscii(text).find(LowerAscii(part)) != std::string::npos;
}

// Text between the next Open and the following Close found from Pos; empty when absent.
std::string Between(const std::string& text, std::size_t& pos, char open, char close) {
    const std::size_t start = text.find(open, pos);
    if (start == std::string::npos) {
        pos = text.size();
        return {};
    }
    const std::size_t end = text.find(close, start + 1);
    if (end == std::string::npos) {
        pos = text.size();
        return {};
    }
    pos = end + 1;
    return text.substr(start + 1, end - start - 1);
}

bool IsUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The kind the client's text tells, for an error whose codes name none.
K KindOfText(std::string_view text) {
    if (ContainsNoCase(text, "violation of FOREIGN KEY constraint")) return K::ForeignKey;
    if (ContainsNoCase(text, "violation of PRIMARY or UNIQUE KEY constraint")) return K::PrimaryKey;
    if (ContainsNoCase(text, "deadlock")) return K::UpdateConflict;
    if (IsMissingGeneratorError(text)) return K::MissingGenerator;
    if (IsExistingGeneratorError(text)) return K::ExistingGenerator;
    return K::Other;
}

}  // namespace

ERecordNotFound::ERecordNotFound(const std::string& message, long long id)
    : VntException(message + " (Id Registro = " + std::to_string(id) + ")") {}

TDatabaseErrorKind ClassifyDatabaseError(const TClientError& error) {
    for (const TClientError::TCode& c : error.Codes)
        if (const K kind = KindOfCode(c.Code); kind != K::Other) return kind;
    return KindOfText(error.Text);
}

TDatabaseErrorKind ClassifyOpenError(const TClientError& error) {
    for (const TClientError::TCode& c : error.Codes) {
        switch (c.Code) {
            case isc_login:
                return K::LoginRefused;
            case isc_network_error:  // refused, unknown host, no route: the server never spoke
                return K::Unreachable;
            case isc_io_error:  // "I/O error during "open"", with the system's reason after it
            case isc_io_open_err:
                return K::DatabaseMissing;
            default:
                break;
        }
    }
    return K::Other;
}

std::string UserExceptionName(const TClientError& error) {
    // Firebird 3 sends the exception's number with isc_except and its name as the text of
    // the code that follows; isc_except2 the name with it or after it.
    const auto& codes = error.Codes;
    const auto raised = std::find_if(codes.begin(), codes.end(), [](const auto& c) {
        return c.Code == isc_except || c.Code == isc_except2;
    });
    for (auto c = raised; c != codes.end() && c <= raised + 1; ++c)
        if (!c->Arguments.empty()) return c->Arguments.front();
    return {};
}

EDatabaseError::EDatabaseError(const std::string& message, const TClientError& cause,
                               TDatabaseErrorKind kind)
    : VntException(message), cause_(std::make_shared<const TClientError>(cause)), kind_(kind) {}

const TClientError& EDatabaseError::Cause() const noexcept {
    static const TClientError none;
    return cause_ ? *cause_ : none;
}

EForeignKeyViolation::TParts EForeignKeyViolation::Parse(const std::string& clientText) {
    // The three parts come in this order; each search starts where the previous one ended.
    TParts parts;
    std::size_t pos = 0;
    parts.Constraint = Between(clientText, pos, '"', '"');
    parts.Table = Between(clientText, pos, '"', '"');
    parts.Key = Between(clientText, pos, '(', ')');
    return parts;
}

EForeignKeyViolation::TParts EForeignKeyViolation::Parse(const TClientError& cause) {
    const TParts fromText = Parse(cause.Text);
    TParts parts;
    parts.Constraint = ArgumentOf(cause, isc_foreign_key, 0);
    parts.Table = ArgumentOf(cause, isc_foreign_key, 1);
    // The key value comes in parentheses: ("CLIENTE_ID" = 12345).
    parts.Key = ArgumentOf(cause, isc_idx_key_value, 0);
    if (parts.Key.size() >= 2 && parts.Key.front() == '(' && parts.Key.back() == ')')
        parts.Key = parts.Key.substr(1, parts.Key.size() - 2);
    if (parts.Constraint.empty()) parts.Constraint = fromText.Constraint;
    if (parts.Table.empty()) parts.Table = fromText.Table;
    if (parts.Key.empty()) parts.Key = fromText.Key;
    return parts;
}

EForeignKeyViolation::EForeignKeyViolation(const TClientError& cause, TParts parts)
    : EDatabaseError(
          "Violação da Chave Estrangeira " + parts.Constraint + " da tabela " + parts.Table + " !",
          cause, TDatabaseErrorKind::ForeignKey),
      constraintName_(std::move(parts.Constraint)),
      tableName_(std::move(parts.Table)),
      keyText_(std::move(parts.Key)) {}

EForeignKeyViolation::EForeignKeyViolation(const std::string& clientText)
    : EForeignKeyViolation(TClientError{{}, clientText}, Parse(clientText)) {}

EForeignKeyViolation::EForeignKeyViolation(const TClientError& cause)
    : EForeignKeyViolation(cause, Parse(cause)) {}

EFirebirdDeadlock::EFirebirdDeadlock(const std::string& statement, std::string clientText)
    : EFirebirdDeadlock(statement, TClientError{{}, std::move(clientText)}) {}

EFirebirdDeadlock::EFirebirdDeadlock(const std::string& statement, const TClientError& cause)
    : EDatabaseError(
          "Conflito na gravação dos dados! (Deadlock)\r\n\r\n" + WrapText(statement, 120), cause,
          TDatabaseErrorKind::UpdateConflict) {}

ELockTimeout::ELockTimeout(const std::string& table, int seconds, const TClientError& cause)
    : EDatabaseError(
          "Tempo de espera por bloqueio esgotado (" + std::to_string(seconds) + " s)" +
              (table.empty() ? std::string(": registro em uso por outra transação")
                             : ": registro da tabela " + table + " em uso por outra transação") +
              " - " + ReplaceAll(ReplaceAll(cause.Text, "\r", ""), "\n", " "),
          cause, TDatabaseErrorKind::LockTimeout),
      table_(table) {}

EConnectionLost::EConnectionLost(const TClientError& cause)
    : EDatabaseError(cause.Text, cause, TDatabaseErrorKind::ConnectionLost) {}

EPrimaryKeyViolation::EPrimaryKeyViolation(const TClientError& cause)
    : EDatabaseError(cause.Text, cause, TDatabaseErrorKind::PrimaryKey) {}

std::string StatementTable(std::string_view statement) {
    std::string text = UpperAscii(Trim(statement));
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    static const char* const kHeads[] = {"UPDATE OR INSERT INTO ", "INSERT INTO ", "DELETE FROM ",
                                         "EXECUTE PROCEDURE ", "UPDATE "};
    for (const char* head : kHeads) {
        const std::string_view h(head);
        if (text.compare(0, h.size(), h) != 0) continue;
        const std::size_t start = text.find_first_not_of(' ', h.size());
        if (start == std::string::npos) return {};
        std::size_t end = start;
        while (end < text.size() && text[end] != ' ' && text[end] != '(' && text[end] != ';') ++end;
        std::string name = text.substr(start, end - start);
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        return name;
    }
    // A SELECT ... WITH LOCK holds the rows of the table it reads.
    const std::size_t last = text.find_last_not_of(" ;");
    if (text.compare(0, 7, "SELECT ") == 0 && last != std::string::npos && last >= 8 &&
        text.compare(last - 8, 9, "WITH LOCK") == 0) {
        const std::size_t from = text.find(" FROM ");
        if (from == std::string::npos) return {};
        return StatementTable("DELETE" + text.substr(from));
    }
    return {};
}

std::string WrapText(std::string_view text, std::size_t maxCol) {
    std::string out;
    std::size_t lineStart = 0;
    std::size_t col = 0;  // characters, not bytes
    std::size_t lastBreak = std::string_view::npos;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote == 0 && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out.append(text.substr(lineStart, i + 2 - lineStart));
            lineStart = i + 2;
            col = 0;
            lastBreak = std::string_view::npos;
            ++i;
            continue;
        }
        if (IsUtf8Continuation(c)) continue;
        ++col;
        if (quote != 0) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        if (col > maxCol) {
            if (c == ' ' || c == '\t') {
                // The blank that overflows ends the line and is dropped.
                out.append(text.substr(lineStart, i - lineStart));
                out.append("\r\n");
                lineStart = i + 1;
                col = 0;
                lastBreak = std::string_view::npos;
                continue;
            }
            if (lastBreak != std::string_view::npos) {
                out.append(text.substr(lineStart, lastBreak + 1 - lineStart));
                out.append("\r\n");
                lineStart = lastBreak + 1;
                col = 0;
                for (std::size_t k = lineStart; k <= i; ++k)
                    if (!IsUtf8Continuation(text[k])) ++col;
                lastBreak = std::string_view::npos;
            }
        }
        if (c == ' ' || c == '-' || c == '\t') lastBreak = i;
    }
    out.append(text.substr(lineStart));
    return out;
}

void ThrowDatabaseError(const TClientError& error, const std::string& statement,
                        const TLockWait& wait) {
    using std::chrono::seconds;
    const K kind = ClassifyDatabaseError(error);
    const auto heldTable = [&] {
        const std::string table = wait.HeldTable ? wait.HeldTable() : std::string();
        return table.empty() ? StatementTable(statement) : table;
    };
    switch (kind) {
        case K::LockTimeout:
            throw ELockTimeout(heldTable(), wait.Timeout, error);
        case K::UpdateConflict:
            // The engine looks at the clock about once a second.
            if (wait.Timeout > 0 && wait.Waited >= seconds(std::max(wait.Timeout - 1, 0)))
                throw ELockTimeout(heldTable(), wait.Timeout, error);
            throw EFirebirdDeadlock(statement, error);
        case K::PrimaryKey:
            // A key another transaction inserted and kept uncommitted for the whole wait (two
            // writers drew the same MAX + 1 id): the engine then reports the key, but the row
            // was held.
            // The clock is looked at once a second, as above; a key committed before the
            // insert fails at once, far below half a second.
            if (wait.Timeout > 0 &&
                wait.Waited >= std::max<std::chrono::steady_clock::duration>(
                                   seconds(wait.Timeout - 1), std::chrono::milliseconds(500))) {
                std::string table = ArgumentOf(error, isc_unique_key_violation, 1);
                if (table.empty()) table = ConstraintTable(error.Text);
                throw ELockTimeout(table.empty() ? StatementTable(statement) : table, wait.Timeout,
                                   error);
            }
            throw EPrimaryKeyViolation(error);
        case K::ConnectionLost:
            throw EConnectionLost(error);
        case K::ForeignKey:
            throw EForeignKeyViolation(error);
        default:
            throw EDatabaseError(error.Text, error, kind);
    }
}

void ThrowDatabaseError(const std::string& clientText, const std::string& statement) {
    ThrowDatabaseError(TClientError{{}, clientText}, statement);
}

bool IsMissingGeneratorError(std::string_view text) {
    static const std::regex pattern("(generator|sequence) .+ is not defined", std::regex::icase);
    return std::regex_search(text.begin(), text.end(), pattern);
}

bool IsExistingGeneratorError(std::string_view text) {
    // Firebird 3 says "Sequence X already exists"; older servers said "generator".
    static const std::regex pattern("(generator|sequence) .+ already exists", std::regex::icase);
    return std::regex_search(text.begin(), text.end(), pattern);
}

}  // namespace vnt

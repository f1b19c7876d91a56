#include "foundation/database/VntDatabaseErrors.h"

#include <regex>

#include "foundation/VntStrUtils.h"

namespace vnt {

namespace {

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

}  // namespace

ERecordNotFound::ERecordNotFound(const std::string& message, long long id)
    : VntException(message + " (Id Registro = " + std::to_string(id) + ")") {}

EForeignKeyViolation::TParts EForeignKeyViolation::Parse(const std::string& clientText) {
    // The three parts come in this order; each search starts where the previous one ended.
    TParts parts;
    std::size_t pos = 0;
    parts.Constraint = Between(clientText, pos, '"', '"');
    parts.Table = Between(clientText, pos, '"', '"');
    parts.Key = Between(clientText, pos, '(', ')');
    return parts;
}

EForeignKeyViolation::EForeignKeyViolation(const std::string& clientText, TParts parts)
    : EDatabaseError("Violação da Chave Estrangeira " + parts.Constraint + " da tabela " +
                     parts.Table + " !"),
      constraintName_(std::move(parts.Constraint)),
      tableName_(std::move(parts.Table)),
      keyText_(std::move(parts.Key)),
      clientText_(clientText) {}

EForeignKeyViolation::EForeignKeyViolation(const std::string& clientText)
    : EForeignKeyViolation(clientText, Parse(clientText)) {}

EFirebirdDeadlock::EFirebirdDeadlock(const std::string& statement, std::string clientText)
    : EDatabaseError("Conflito na gravação dos dados! (Deadlock)\r\n\r\n" +
                     WrapText(statement, 120)),
      clientText_(std::move(clientText)) {}

ELockTimeout::ELockTimeout(const std::string& table, int seconds, const std::string& clientText)
    : EDatabaseError("Tempo de espera por bloqueio esgotado (" + std::to_string(seconds) + " s)" +
                     (table.empty()
                          ? std::string(": registro em uso por outra transação")
                          : ": registro da tabela " + table + " em uso por outra transação") +
                     " - " + ReplaceAll(ReplaceAll(clientText, "\r", ""), "\n", " ")),
      table_(table) {}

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

void ThrowDatabaseError(const std::string& clientText, const std::string& statement) {
    if (ContainsNoCase(clientText, "violation of FOREIGN KEY constraint"))
        throw EForeignKeyViolation(clientText);
    if (ContainsNoCase(clientText, "violation of PRIMARY or UNIQUE KEY constraint"))
        throw EPrimaryKeyViolation(clientText);
    if (ContainsNoCase(clientText, "deadlock")) throw EFirebirdDeadlock(statement, clientText);
    throw EDatabaseError(clientText);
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

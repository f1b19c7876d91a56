#include "foundation/database/VntSqlFormat.h"

#include <vector>

#include "foundation/VntFormat.h"
#include "foundation/VntStrUtils.h"

namespace vnt {

std::string SqlQuoted(std::string_view text) {
    return "'" + ReplaceAll(StorableText(text), "'", "''") + "'";
}

std::string FormatSQL(std::string_view text, std::span<const TVariant> args) {
    using K = TVariant::TKind;
    // A "%" of the text itself (LIKE 'A%') is not a directive.
    std::string statement;
    statement.reserve(text.size());
    for (char c : text) {
        statement += c;
        if (c == '%') statement += '%';
    }
    // Only the arguments that filled a placeholder are formatted, so that one without a
    // directive does not shift the others.
    std::vector<TVariant> values;
    std::size_t from = 0;
    for (const TVariant& given : args) {
        TVariant arg = given;
        std::string directive;
        switch (arg.Kind()) {
            case K::Integer:
            case K::Int64:
                directive = "%d";
                break;
            case K::Double:
            case K::DateTime:
            case K::Currency:
                directive = "%f";
                break;
            case K::String:
                arg = TVariant(SqlQuoted(arg.AsString()));
                directive = "%s";
                break;
            case K::Boolean:
                arg = TVariant(arg.AsBoolean() ? "S" : "N");
                directive = "'%s'";
                break;
            default:
                break;
        }
        if (directive.empty()) continue;
        const std::size_t mark = statement.find('?', from);
        if (mark == std::string::npos) break;
        statement.replace(mark, 1, directive);
        from = mark + directive.size();
        values.push_back(std::move(arg));
    }
    return FormatArgs(statement, values);
}

}  // namespace vnt

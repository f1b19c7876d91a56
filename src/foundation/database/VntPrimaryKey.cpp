/*
 * Handles a primary key held as alternating column names and values: it checks the key's shape,
 * turns it into a WHERE condition or a column list, and hands its pairs to a caller's adder.
 * MakePrimaryKey, KeyToWhere, ApplyPrimaryKey and KeyColumnList check the key first and throw
 * EActiveRecordError for a bad one.
 */
#include "foundation/database/VntPrimaryKey.h"

#include <cctype>

#include "foundation/VntStrUtils.h"

namespace vnt {

namespace {

const char* const kInvalidKey = "Invalid PrimaryKey definition";

// Names go into statements unquoted, so only plain identifiers are accepted.
bool IsColumnName(const TVariant& value) {
    if (value.Kind() != TVariant::TKind::String) return false;
    const std::string name = value.AsString();
    // The first character must be a letter, so "1A" and "_ID" are rejected.
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '_' && c != '$') return false;
    }
    return true;
}

void CheckKey(const TPrimaryKey& key) {
    // An odd count means a name lacks its value, as in {"ID", 5, "NAME"}.
    if (key.size() % 2 != 0) throw EActiveRecordError(kInvalidKey);
    for (std::size_t i = 0; i < key.size(); i += 2)
        if (!IsColumnName(key[i])) throw EActiveRecordError(kInvalidKey);
}

// Renders a value as an SQL literal: Empty and Null give NULL, and texts are quoted with inner
// quotes doubled, so O'Brien becomes 'O''Brien'.
std::string ValueText(const TVariant& value) {
    switch (value.Kind()) {
        case TVariant::TKind::Empty:
        case TVariant::TKind::Null:
            return "NULL";
        case TVariant::TKind::Integer:
        case TVariant::TKind::Int64:
            return std::to_string(value.AsInt64());
        case TVariant::TKind::Double:
        case TVariant::TKind::Currency:
            return value.AsString();
        default: {
            std::string quoted(1, '\'');
            quoted += ReplaceAll(value.AsString(), "'", "''");
            quoted += '\'';
            return quoted;
        }
    }
}

}  // namespace

TPrimaryKey MakePrimaryKey(std::initializer_list<TVariant> values) {
    TPrimaryKey key(values);
    CheckKey(key);
    return key;
}

bool IsKeyEmpty(const TPrimaryKey& key) {
    if (key.empty()) return true;
    const TVariant& last = key.back();
    // Only the last value decides: 0 or a negative integer counts as empty, as does any kind other
    // than integer or string.
    if (last.IsInteger()) return last.AsInt64() <= 0;
    if (last.Kind() == TVariant::TKind::String) return last.AsString().empty();
    return true;
}

std::string KeyToWhere(const TPrimaryKey& key) {
    CheckKey(key);
    std::string where;
    for (std::size_t i = 0; i < key.size(); i += 2) {
        // {"EMP", 3, "COD", "A"} gives EMP=3 AND COD='A'.
        if (i > 0) where += " AND ";
        where += key[i].AsString() + "=" + ValueText(key[i + 1]);
    }
    return where;
}

void ApplyPrimaryKey(
    const TPrimaryKey& key,
    const std::function<void(const std::string& name, const TVariant& value)>& adder) {
    CheckKey(key);
    for (std::size_t i = 0; i < key.size(); i += 2) {
        const TVariant& value = key[i + 1];
        // Every non-null value is passed as its text.
        adder(key[i].AsString(), value.IsNull() ? TVariant::Null() : TVariant(value.AsString()));
    }
}

bool IsCompositeKey(const TPrimaryKey& key) {
    // Size only, unchecked: more than one name/value pair.
    return key.size() > 2;
}

std::string KeyColumnList(const TPrimaryKey& key) {
    CheckKey(key);
    std::string list;
    for (std::size_t i = 0; i < key.size(); i += 2) {
        if (i > 0) list += ", ";
        list += key[i].AsString();
    }
    return list;
}

}  // namespace vnt

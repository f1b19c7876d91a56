#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/VntException.h"

namespace vnt {

// A member read with the wrong type, or a text that is not the number asked for.
VNT_DECLARE_EXCEPTION(EJsonError, VntException);

class TJsonArray;

// Read-only view of a JSON object with the platform's reading conventions:
// member names match ignoring case; an absent member or null reads as 0, empty or false.
// A view does not own its node: it lives as long as its document.
class TJsonObject {
public:
    // An empty object: every member reads as absent.
    TJsonObject() = default;
    // View of an object node; throws EJsonError when the node is not an object.
    explicit TJsonObject(const nlohmann::json& node);

    // Integer value: string parsed as a decimal integer, number truncated toward zero,
    // true/false 1/0; throws EJsonError for objects, arrays, non-integers and values
    // beyond 64 bits.
    std::int64_t AsInt64(std::string_view name) const;
    // As AsInt64, also throwing when the value does not fit 32 bits.
    std::int32_t AsInteger(std::string_view name) const;
    // Text value: the string, a number in general format (15 significant digits; an integer
    // as its digits, also beyond 64 bits),
    // "true"/"false"; characters outside Windows-1252 come back as "?"; throws EJsonError
    // for objects and arrays.
    std::string AsText(std::string_view name) const;
    // As AsText, with every character kept as the document holds it (UTF-8).
    std::string AsTextAsSent(std::string_view name) const;
    // The member as a record's identifier, exactly as sent: a text, or an integer's own
    // digits (also beyond 64 bits); nullopt when absent or null; throws EJsonError for a
    // number with a fraction or an exponent, true/false, objects and arrays.
    std::optional<std::string> AsIdentifier(std::string_view name) const;
    // The member as the document writes it (12.0, "12", null), for messages; empty when
    // absent. Never throws but for memory.
    std::string AsJsonText(std::string_view name) const;
    // Floating-point value: number, string read with "." as decimal point, 1/0;
    // throws EJsonError for objects, arrays and non-numeric strings.
    double AsNumber(std::string_view name) const;
    // Boolean value: string "true" ignoring case, number not 0, the value itself;
    // throws EJsonError for objects and arrays.
    bool AsBoolean(std::string_view name) const;
    // Nested object; absent or null reads as an empty object; throws EJsonError for scalars
    // and arrays.
    TJsonObject AsObject(std::string_view name) const;
    // Nested array; absent reads as an empty array; throws EJsonError for null or scalars.
    TJsonArray AsArray(std::string_view name) const;

    // True when the member exists (null included).
    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    // True when the member is absent or null: it reads as 0, empty or false.
    bool Absent(std::string_view name) const {
        const nlohmann::json* v = Find(name);
        return v == nullptr || v->is_null();
    }

private:
    const nlohmann::json* Find(std::string_view name) const;
    const nlohmann::json* node_ = nullptr;
};

// Read-only view of a JSON array.
class TJsonArray {
public:
    TJsonArray() = default;
    // View of an array node; throws EJsonError when the node is not an array.
    explicit TJsonArray(const nlohmann::json& node);
    std::size_t Count() const { return node_ ? node_->size() : 0; }
    // The element at Index as an object; throws EJsonError when it is not one.
    TJsonObject Objeto(std::size_t index) const;

private:
    const nlohmann::json* node_ = nullptr;
};

// A parsed document; owns its tree.
class TJsonDocument {
public:
    explicit TJsonDocument(nlohmann::json root) : root_(std::move(root)) {}
    // The top-level value as an object; throws EJsonError when it is an array.
    TJsonObject Raiz() const;
    const nlohmann::json& Json() const { return root_; }

private:
    nlohmann::json root_;
};

// Parses one JSON object or array (blanks around ignored); nullptr when the text
// is empty, malformed or a bare scalar.
std::unique_ptr<TJsonDocument> ParseJson(std::string_view text);

}  // namespace vnt

#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "foundation/VntDateUtils.h"
#include "foundation/VntMoney.h"

namespace vnt {

// A value of one of the kinds that travel between the program and the database: field
// values, parameter values and formatting arguments.
class TVariant {
public:
    enum class TKind : std::uint8_t {
        Empty,  // never assigned
        Null,
        Boolean,
        Integer,  // 32-bit
        Int64,
        Double,
        Currency,
        DateTime,
        String,  // UTF-8
    };

    // Empty (unassigned).
    TVariant() = default;
    TVariant(bool value) : kind_(TKind::Boolean), value_(value) {}
    // Signed integers up to 32 bits are Integer; wider or unsigned 32-bit ones Int64.
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) TVariant(T value)
        : kind_(sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed_v<T>) ? TKind::Integer
                                                                         : TKind::Int64),
          value_(static_cast<std::int64_t>(value)) {}
    TVariant(double value) : kind_(TKind::Double), value_(value) {}
    TVariant(float value) : kind_(TKind::Double), value_(static_cast<double>(value)) {}
    TVariant(Currency value) : kind_(TKind::Currency), value_(value.Units()) {}
    TVariant(std::string value) : kind_(TKind::String), value_(std::move(value)) {}
    TVariant(std::string_view value) : kind_(TKind::String), value_(std::string(value)) {}
    TVariant(const char* value) : kind_(TKind::String), value_(std::string(value)) {}
    // A character is a text of one character.
    TVariant(char value) : kind_(TKind::String), value_(std::string(1, value)) {}

    static TVariant Null() {
        TVariant v;
        v.kind_ = TKind::Null;
        return v;
    }
    static TVariant FromDateTime(TDateTime value) {
        TVariant v(value);
        v.kind_ = TKind::DateTime;
        return v;
    }

    TKind Kind() const { return kind_; }
    bool IsEmpty() const { return kind_ == TKind::Empty; }
    // Null or Empty.
    bool IsNull() const { return kind_ == TKind::Empty || kind_ == TKind::Null; }
    // Integer or Int64.
    bool IsInteger() const { return kind_ == TKind::Integer || kind_ == TKind::Int64; }

    // The conversions below give "", 0, 0.0, false or the empty date for Null and Empty, and
    // throw EConvertError for a text that does not read as the wanted kind.

    // Boolean "True"/"False"; numbers as FloatToText/CurrencyToText; dates as DateTimeToText.
    std::string AsString() const;
    // As AsInt64; throws EConvertError beyond the 32-bit range.
    std::int32_t AsInteger() const;
    // Boolean 1/0; fractions rounded to the nearest, halves to even.
    std::int64_t AsInt64() const;
    // Texts with a full stop or a comma as decimal separator.
    double AsDouble() const;
    Currency AsCurrency() const;
    // Numbers are day counts; texts "dd/mm/yyyy" with an optional " hh:mm:ss".
    TDateTime AsDateTime() const;
    // Non-zero numbers are true; texts "True"/"False" (any case) or numbers.
    bool AsBoolean() const;

    // Same kind and same value.
    bool operator==(const TVariant& other) const = default;

private:
    TKind kind_ = TKind::Empty;
    // Boolean: bool; Integer, Int64 and Currency (units): int64; Double and DateTime: double.
    std::variant<std::monostate, bool, std::int64_t, double, std::string> value_;
};

// A double as text: up to 15 significant digits, a full stop as decimal separator, no
// trailing zeros, "E" exponent without "+" or leading zeros (1E20, 1.5E-7) when needed.
std::string FloatToText(double value);

// Money as text with the decimals it needs: 1234.5, -0.0001, 10.
std::string CurrencyToText(Currency value);

// "dd/mm/yyyy hh:mm:ss"; only the date when the time is midnight; only the time when the
// date part is 0 and the time is not.
std::string DateTimeToText(TDateTime value);

}  // namespace vnt

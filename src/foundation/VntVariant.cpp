/*
 * Converts TVariant values between kinds: each As method switches on the stored kind and either
 * reads the stored value directly or goes through the local parsers and the text formatters
 * defined here. Texts are trimmed and must be read whole, or EConvertError is thrown. Rounding to
 * integers is half to even, whether the source is a double, a date or money units. AsCurrency and
 * AsDateTime build on AsDouble, and AsInteger builds on AsInt64.
 */
#include "foundation/VntVariant.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "foundation/VntException.h"
#include "foundation/VntStrUtils.h"

namespace vnt {

namespace {

std::int64_t RoundHalfEven(double value, const std::string& text) {
    // For example, 2.5 rounds to 2 and 3.5 rounds to 4.
    const double rounded = std::nearbyint(value);  // default mode: halves to even
    // This is 2^63, the first double past the int64 range.
    constexpr double kLimit = 9223372036854775808.0;
    // The negated test also rejects NaN, since every comparison with NaN is false.
    if (!(rounded >= -kLimit && rounded < kLimit))
        throw EConvertError("Valor fora do intervalo de inteiro: " + text);
    return static_cast<std::int64_t>(rounded);
}

bool ParseInt64(const std::string& text, std::int64_t& value) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    // strtoll sets ERANGE when the value overflows, and the end check rejects trailing characters
    // such as "12a".
    if (errno != 0 || end != t.c_str() + t.size()) return false;
    value = v;
    return true;
}

bool ParseDouble(const std::string& text, double& value) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    // A comma is taken as the decimal separator only when the text has no full stop, so "1,5"
    // reads as 1.5 and "1.234,5" fails the end check.
    if (t.find('.') == std::string::npos) {
        const std::size_t comma = t.find(',');
        if (comma != std::string::npos) t[comma] = '.';
    }
    // strtod follows the C locale, which the program never changes: "." is the separator.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (errno == ERANGE || end != t.c_str() + t.size()) return false;
    value = v;
    return true;
}

// "hh:mm" or "hh:mm:ss" as a fraction of a day.
bool ParseTime(std::string_view text, double& value) {
    int h = 0, m = 0, s = 0;
    char tail = 0;
    const std::string t(text);
    // A fourth conversion means characters follow the seconds, so n == 4 is rejected; "hh:mm"
    // gives n == 2 with s left at 0.
    const int n = std::sscanf(t.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &tail);
    if (n < 2 || n > 3 || h > 23 || m > 59 || s > 59 || h < 0 || m < 0 || s < 0) return false;
    // For example, 12:00:00 gives 43200 / 86400 = 0.5.
    value = (h * 3600.0 + m * 60.0 + s) / 86400.0;
    return true;
}

}  // namespace

std::string FloatToText(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    char buf[64];
    // %.15g writes exponents as "e+20" or "e-07", which the rest of this method rewrites.
    std::snprintf(buf, sizeof buf, "%.15g", value);
    std::string text = buf;
    const std::size_t e = text.find('e');
    if (e == std::string::npos) return text;
    std::string mantissa = text.substr(0, e);
    const bool negative = text[e + 1] == '-';
    std::size_t digits = e + 2;
    while (digits + 1 < text.size() && text[digits] == '0') ++digits;
    return mantissa + "E" + (negative ? "-" : "") + text.substr(digits);
}

std::string CurrencyToText(Currency value) {
    const std::int64_t units = value.Units();
    const std::uint64_t magnitude =
        units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    // Units are ten-thousandths: 12345000 units gives "1234", with a fraction of 5000.
    std::string text = (units < 0 ? "-" : "") + std::to_string(magnitude / 10000);
    std::uint64_t fraction = magnitude % 10000;
    if (fraction != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04llu", static_cast<unsigned long long>(fraction));
        std::string decimals = buf;
        while (decimals.back() == '0') decimals.pop_back();
        text += "." + decimals;
    }
    return text;
}

std::string DateTimeToText(TDateTime value) {
    const double whole = std::trunc(value);
    // Any fractional part, however small, counts as a time.
    const bool hasTime = value != whole;
    if (!hasTime) return FormatDataBarra(value);
    const TDateTimeParts p = DecodeDateTime(value);
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", p.Hour, p.Minute, p.Second);
    // A day count of 0 with a time gives only the time, for example "14:30:00".
    if (whole == 0) return time;
    return FormatDataBarra(value) + " " + time;
}

std::string TVariant::AsString() const {
    switch (kind_) {
        case TKind::Empty:
        case TKind::Null:
            return {};
        case TKind::Boolean:
            return std::get<bool>(value_) ? "True" : "False";
        case TKind::Integer:
        case TKind::Int64:
            return std::to_string(std::get<std::int64_t>(value_));
        case TKind::Double:
            return FloatToText(std::get<double>(value_));
        case TKind::Currency:
            return CurrencyToText(Currency::FromUnits(std::get<std::int64_t>(value_)));
        case TKind::DateTime:
            return DateTimeToText(std::get<double>(value_));
        case TKind::String:
            return std::get<std::string>(value_);
    }
    return {};
}

std::int64_t TVariant::AsInt64() const {
    switch (kind_) {
        case TKind::Empty:
        case TKind::Null:
            return 0;
        case TKind::Boolean:
            return std::get<bool>(value_) ? 1 : 0;
        case TKind::Integer:
        case TKind::Int64:
            return std::get<std::int64_t>(value_);
        case TKind::Double:
        case TKind::DateTime:
            // The text is built only to word the range error.
            return RoundHalfEven(std::get<double>(value_), AsString());
        case TKind::Currency: {
            const std::int64_t units = std::get<std::int64_t>(value_);
            // Division truncates toward zero and rest keeps the sign of units. For example, 35000
            // gives whole 3 and rest 5000, which rounds to 4, while 25000 stays at 2; -35000 gives
            // -3 and rest -5000, which rounds to -4.
            std::int64_t whole = units / 10000;
            const std::int64_t rest = units % 10000;
            // Halves to even, as the other conversions.
            if (rest > 5000 || (rest == 5000 && whole % 2 != 0)) ++whole;
            if (rest < -5000 || (rest == -5000 && whole % 2 != 0)) --whole;
            return whole;
        }
        case TKind::String: {
            const std::string& text = std::get<std::string>(value_);
            std::int64_t v = 0;
            // A text with a fraction, such as "1.5", fails here rather than rounding.
            if (!ParseInt64(text, v))
                throw EConvertError("'" + text + "' não é um valor inteiro válido");
            return v;
        }
    }
    return 0;
}

std::int32_t TVariant::AsInteger() const {
    const std::int64_t v = AsInt64();
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        throw EConvertError("Valor fora do intervalo de inteiro: " + std::to_string(v));
    return static_cast<std::int32_t>(v);
}

double TVariant::AsDouble() const {
    switch (kind_) {
        case TKind::Empty:
        case TKind::Null:
            return 0.0;
        case TKind::Boolean:
            return std::get<bool>(value_) ? 1.0 : 0.0;
        case TKind::Integer:
        case TKind::Int64:
            return static_cast<double>(std::get<std::int64_t>(value_));
        case TKind::Double:
        case TKind::DateTime:
            return std::get<double>(value_);
        case TKind::Currency:
            return Currency::FromUnits(std::get<std::int64_t>(value_)).ToDouble();
        case TKind::String: {
            const std::string& text = std::get<std::string>(value_);
            double v = 0;
            if (!ParseDouble(text, v))
                throw EConvertError("'" + text + "' não é um valor de ponto flutuante válido");
            return v;
        }
    }
    return 0.0;
}

Currency TVariant::AsCurrency() const {
    switch (kind_) {
        case TKind::Currency:
            return Currency::FromUnits(std::get<std::int64_t>(value_));
        case TKind::Integer:
        case TKind::Int64: {
            const std::int64_t v = std::get<std::int64_t>(value_);
            // Integers are scaled to units, so the bounds keep v * 10000 from overflowing.
            if (v > INT64_MAX / 10000 || v < INT64_MIN / 10000)
                throw EConvertError("Valor fora do intervalo monetário: " + std::to_string(v));
            return Currency::FromUnits(v * 10000);
        }
        default:
            // Null, Empty, Boolean, Double, DateTime and String all pass through AsDouble, so a
            // string must read as a number.
            return Currency::FromDouble(AsDouble());
    }
}

TDateTime TVariant::AsDateTime() const {
    // Non-text kinds are taken as day counts.
    if (kind_ != TKind::String) return AsDouble();
    const std::string text = Trim(std::get<std::string>(value_));
    if (text.empty()) return 0;
    try {
        // A 10-character text is read as a date alone.
        if (text.size() == 10) return StrToDate(text);
        double time = 0;
        // For a date and a time, position 10 must be the space between them, as in "dd/mm/yyyy
        // hh:mm".
        if (text.size() > 11 && text[10] == ' ' && ParseTime(text.substr(11), time))
            return StrToDate(text.substr(0, 10)) + time;
        if (ParseTime(text, time)) return time;
    } catch (const EConvertError&) {
        // reported below with the whole text
    }
    // Reached both when no form matches and when date parsing throws.
    throw EConvertError("'" + text + "' não é uma data válida");
}

bool TVariant::AsBoolean() const {
    if (kind_ == TKind::Boolean) return std::get<bool>(value_);
    if (kind_ == TKind::String) {
        const std::string& text = std::get<std::string>(value_);
        // The words are matched in any case and around spaces before the text is tried as a
        // number.
        if (SameText(Trim(text), "true")) return true;
        if (SameText(Trim(text), "false")) return false;
        double v = 0;
        if (!ParseDouble(text, v))
            throw EConvertError("'" + text + "' não é um valor booleano válido");
        return v != 0;
    }
    return AsDouble() != 0;
}

}  // namespace vnt

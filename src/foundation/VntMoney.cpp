#include "foundation/VntMoney.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace vnt {

namespace {

[[noreturn]] void ThrowOverflow() {
    throw EIntOverflow("Estouro na operação com valor monetário");
}

}  // namespace

Currency Currency::FromDouble(double value) {
    // The rounding is done on the double product, as the platform's numbers have always been
    // converted: 2.50005 * 10000 is 25000.4999... in double and gives 2.5000.
    const double product = value * static_cast<double>(kScale);
    // Halves to even, whatever the floating-point rounding mode is; x - floor(x) is exact.
    const double below = std::floor(product);
    const double fraction = product - below;
    double rounded = below;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)) rounded = below + 1.0;
    // 2^63 is exactly representable; every double below it and at least -2^63 fits.
    constexpr double kLimit = 9223372036854775808.0;
    if (!(rounded >= -kLimit && rounded < kLimit)) {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", value);
        throw EConvertError(std::string("Valor fora do intervalo monetário: ") + text);
    }
    return FromUnits(static_cast<std::int64_t>(rounded));
}

std::string Currency::ToString() const {
    // Magnitude in unsigned arithmetic so that the smallest value has no overflow.
    const std::uint64_t magnitude =
        units_ < 0 ? 0 - static_cast<std::uint64_t>(units_) : static_cast<std::uint64_t>(units_);
    char text[32];
    std::snprintf(text, sizeof text, "%s%llu.%04llu", units_ < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / kScale),
                  static_cast<unsigned long long>(magnitude % kScale));
    return text;
}

Currency Currency::operator+(Currency other) const {
    std::int64_t sum;
    if (__builtin_add_overflow(units_, other.units_, &sum)) ThrowOverflow();
    return FromUnits(sum);
}

Currency Currency::operator-(Currency other) const {
    std::int64_t diff;
    if (__builtin_sub_overflow(units_, other.units_, &diff)) ThrowOverflow();
    return FromUnits(diff);
}

Currency Currency::RoundedToCents() const {
    constexpr std::int64_t kCent = kScale / 100;
    const std::int64_t resto = units_ % kCent;  // same sign as units_
    std::int64_t cents = units_ / kCent;
    if (resto >= kCent / 2) ++cents;
    if (resto <= -kCent / 2) --cents;
    return FromUnits(cents * kCent);
}

Currency Currency::operator-() const {
    if (units_ == std::numeric_limits<std::int64_t>::min()) ThrowOverflow();
    return FromUnits(-units_);
}

}  // namespace vnt

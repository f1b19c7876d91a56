#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "foundation/VntException.h"

namespace vnt {

// Sum or difference of two amounts that does not fit in 64 bits.
VNT_DECLARE_EXCEPTION(EIntOverflow, VntException);

// Money: a signed 64-bit count of ten-thousandths.
class Currency {
public:
    // Units per whole amount.
    static constexpr std::int64_t kScale = 10000;

    // Zero.
    constexpr Currency() = default;

    // Value times 10000 rounded on the double product to the nearest integer, halves to even.
    // Throws EConvertError for NaN, infinities and values beyond the 64-bit range.
    static Currency FromDouble(double value);

    // The amount of Units ten-thousandths.
    static constexpr Currency FromUnits(std::int64_t units) {
        Currency c;
        c.units_ = units;
        return c;
    }

    // The count of ten-thousandths.
    constexpr std::int64_t Units() const { return units_; }

    // The amount as a double (units / 10000).
    double ToDouble() const { return static_cast<double>(units_) / kScale; }

    // The amount as a two-decimal money column stores it: to whole cents, halves away from
    // zero.
    Currency RoundedToCents() const;

    // Four decimals with a full stop, e.g. "123.4568", "-0.5000".
    std::string ToString() const;

    // Sum and difference; throw EIntOverflow beyond the 64-bit range.
    Currency operator+(Currency other) const;
    Currency operator-(Currency other) const;
    Currency operator-() const;
    Currency& operator+=(Currency other) { return *this = *this + other; }
    Currency& operator-=(Currency other) { return *this = *this - other; }

    constexpr auto operator<=>(const Currency&) const = default;

private:
    std::int64_t units_ = 0;
};

}  // namespace vnt

#pragma once

#include <stdexcept>
#include <string>

namespace vnt {

// Base of every exception the program raises; knows its own class name for the log.
class VntException : public std::runtime_error {
public:
    explicit VntException(const std::string& message) : std::runtime_error(message) {}
    // Class name as written in the fatal-error line, e.g. "EFieldNotFound".
    virtual const char* ClassName() const noexcept { return "VntException"; }
    // The Portuguese message (UTF-8).
    std::string Message() const { return what(); }
};

// Declares an exception class that reports its own name.
#define VNT_DECLARE_EXCEPTION(Name, Base)                                 \
    class Name : public Base {                                            \
    public:                                                               \
        using Base::Base;                                                 \
        const char* ClassName() const noexcept override { return #Name; } \
    }

// Conversion of a text to a number, date or time that does not fit.
VNT_DECLARE_EXCEPTION(EConvertError, VntException);
// Reading or writing a file failed.
VNT_DECLARE_EXCEPTION(EInOutError, VntException);

// A programming error caught by a check in the code (a broken precondition).
VNT_DECLARE_EXCEPTION(EAssertionFailed, VntException);

// Throws EAssertionFailed with "<Message> (<Source>, line <Line>)" when Condition is false;
// without a line (0) the message ends with " (<Source>)".
void Assert(bool condition, const std::string& message, const char* source, int line = 0);

// Class name of any exception: ours report their own, others their C++ family.
std::string ExceptionClassName(const std::exception& e);

}  // namespace vnt

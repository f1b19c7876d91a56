#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/VntException.h"

namespace vnt {

// An index outside a list.
VNT_DECLARE_EXCEPTION(EListError, VntException);

// One problem found by a validation.
struct TError {
    std::int32_t Code = 0;
    std::string Message;
    std::int32_t Data = 0;  // copied along with the entry, never interpreted
};

// The problems of the last validation of a record, in order of addition.
class TErrorList {
public:
    // Appends Message with code 0.
    void Add(const std::string& message);
    void Add(std::int32_t code, const std::string& message);
    void AddError(const TError& error);
    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    // The entry at Index; a negative index counts from the end (-1 is the last). Throws
    // EListError "List index out of bounds (<index>)" outside the list.
    const TError& Get(int index) const;
    // The messages joined by CR LF in order of addition ("" when empty).
    std::string Text() const;
    // Appends copies of Other's entries (Other may be this list).
    void AddList(const TErrorList& other);
    // Clear, then AddList.
    void Assign(const TErrorList& other);

private:
    std::vector<TError> items_;
};

// A record refused to be saved; the message is the text of its error list.
class EValidationError : public VntException {
public:
    explicit EValidationError(const TErrorList& errors)
        : VntException(errors.Text()), errors_(errors) {}
    explicit EValidationError(const std::string& message) : VntException(message) {}
    const char* ClassName() const noexcept override { return "EValidationError"; }
    // The problems that were found (empty when built from a plain message).
    const TErrorList& Errors() const { return errors_; }

private:
    TErrorList errors_;
};

}  // namespace vnt

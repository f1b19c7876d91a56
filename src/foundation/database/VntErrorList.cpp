/*
 * Keeps validation problems in insertion order; the Add overloads and AddError append, Text joins
 * the messages, and Assign replaces the contents through Clear and AddList.
 */
#include "foundation/database/VntErrorList.h"

namespace vnt {

void TErrorList::Add(const std::string& message) {
    Add(0, message);
}

void TErrorList::Add(std::int32_t code, const std::string& message) {
    items_.push_back(TError{code, message, 0});
}

void TErrorList::AddError(const TError& error) {
    items_.push_back(error);
}

void TErrorList::Clear() {
    items_.clear();
}

const TError& TErrorList::Get(int index) const {
    // A negative index is added to the size: with 3 entries, -1 gives position 2, while -4 gives
    // -1 and throws, as does 3.
    const long long position = index < 0 ? static_cast<long long>(items_.size()) + index : index;
    if (position < 0 || position >= static_cast<long long>(items_.size()))
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<std::size_t>(position)];
}

std::string TErrorList::Text() const {
    std::string text;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += items_[i].Message;
    }
    return text;
}

void TErrorList::AddList(const TErrorList& other) {
    // A copy first: appending a list to itself must not read what it is appending.
    const std::vector<TError> copy = other.items_;
    items_.insert(items_.end(), copy.begin(), copy.end());
}

void TErrorList::Assign(const TErrorList& other) {
    // Without this guard, Clear would empty the source before AddList copied it, leaving the list
    // empty.
    if (&other == this) return;
    Clear();
    AddList(other);
}

}  // namespace vnt

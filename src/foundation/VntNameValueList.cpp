#include "foundation/VntNameValueList.h"

#include "foundation/VntStrUtils.h"

namespace vnt {

void TNameValueList::Add(std::string name, std::string value) {
    entries_.emplace_back(std::move(name), std::move(value));
}

void TNameValueList::SetValue(std::string_view name, std::string value) {
    const int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) entries_.erase(entries_.begin() + i);
    } else if (i >= 0) {
        entries_[i].second = std::move(value);
    } else {
        entries_.emplace_back(std::string(name), std::move(value));
    }
}

std::string TNameValueList::Value(std::string_view name) const {
    const int i = IndexOfName(name);
    return i >= 0 ? entries_[i].second : std::string();
}

int TNameValueList::IndexOfName(std::string_view name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (SameText(entries_[i].first, name)) return static_cast<int>(i);
    return -1;
}

}  // namespace vnt

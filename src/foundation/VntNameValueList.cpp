#include "foundation/VntNameValueList.h"

namespace vnt {

// Folds exactly what SameText folds, so that the index and the comparison agree.
std::string TNameValueList::Key(std::string_view name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

void TNameValueList::RebuildIndex() {
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) index_[Key(entries_[i].first)].push_back(i);
}

void TNameValueList::Add(std::string name, std::string value) {
    index_[Key(name)].push_back(entries_.size());
    entries_.emplace_back(std::move(name), std::move(value));
}

void TNameValueList::SetValue(std::string_view name, std::string value) {
    const int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) {
            // Every later position moves down by one: rare enough to rebuild.
            entries_.erase(entries_.begin() + i);
            RebuildIndex();
        }
    } else if (i >= 0) {
        entries_[i].second = std::move(value);
    } else {
        Add(std::string(name), std::move(value));
    }
}

std::string TNameValueList::Value(std::string_view name) const {
    const int i = IndexOfName(name);
    return i >= 0 ? entries_[i].second : std::string();
}

int TNameValueList::IndexOfName(std::string_view name) const {
    const auto positions = IndicesOfName(name);
    return positions.empty() ? -1 : static_cast<int>(positions.front());
}

std::span<const std::size_t> TNameValueList::IndicesOfName(std::string_view name) const {
    const auto it = index_.find(Key(name));
    if (it == index_.end()) return {};
    return it->second;
}

std::size_t TNameValueList::CountOfExactName(std::string_view name) const {
    std::size_t count = 0;
    for (std::size_t i : IndicesOfName(name))
        if (entries_[i].first == name) ++count;
    return count;
}

void TNameValueList::Clear() {
    entries_.clear();
    index_.clear();
}

}  // namespace vnt

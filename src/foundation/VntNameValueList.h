#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vnt {

// Unsorted list of name=value entries, duplicates allowed, names looked up ignoring case.
class TNameValueList {
public:
    // Appends an entry, even when the name is already there.
    void Add(std::string name, std::string value);
    // Replaces the value of the first entry named Name (appends when none);
    // an empty value removes that entry.
    void SetValue(std::string_view name, std::string value);
    // Value of the first entry named Name, or empty.
    std::string Value(std::string_view name) const;
    // Index of the first entry named Name ignoring case, or -1.
    int IndexOfName(std::string_view name) const;
    std::size_t Count() const { return entries_.size(); }
    const std::string& NameAt(std::size_t i) const { return entries_.at(i).first; }
    const std::string& ValueAt(std::size_t i) const { return entries_.at(i).second; }
    void Clear() { entries_.clear(); }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace vnt

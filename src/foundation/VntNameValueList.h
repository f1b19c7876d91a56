#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vnt {

// Unsorted list of name=value entries, duplicates allowed, names looked up ignoring case.
// An index from the name (letters A-Z folded) to the positions of its entries keeps lookups
// and inserts cheap however long the list grows.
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
    // Positions of every entry named Name ignoring case, in list order.
    std::span<const std::size_t> IndicesOfName(std::string_view name) const;
    // Number of entries whose name equals Name exactly (letter case included).
    std::size_t CountOfExactName(std::string_view name) const;
    // Number of entries.
    std::size_t Count() const { return entries_.size(); }
    // Name of entry I; throws std::out_of_range.
    const std::string& NameAt(std::size_t i) const { return entries_.at(i).first; }
    // Value of entry I; throws std::out_of_range.
    const std::string& ValueAt(std::size_t i) const { return entries_.at(i).second; }
    // Removes every entry.
    void Clear();

private:
    static std::string Key(std::string_view name);
    void RebuildIndex();

    std::vector<std::pair<std::string, std::string>> entries_;
    std::unordered_map<std::string, std::vector<std::size_t>> index_;
};

}  // namespace vnt

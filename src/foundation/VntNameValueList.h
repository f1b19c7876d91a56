#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/VntSlotIndex.h"
#include "foundation/VntTextArena.h"

namespace vnt {

// Unsorted list of name=value entries, duplicates allowed, names looked up ignoring case.
// An index from the name (letters A-Z folded) to the positions of its entries keeps lookups
// and inserts cheap however long the list grows; names and values are packed in blocks,
// so a list of one entry per unit costs tens of bytes an entry, not hundreds.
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
    std::vector<std::size_t> IndicesOfName(std::string_view name) const;
    // Number of entries whose name equals Name exactly (letter case included).
    std::size_t CountOfExactName(std::string_view name) const;
    // Number of entries.
    std::size_t Count() const { return entries_.size(); }
    // Name of entry I; throws std::out_of_range.
    std::string NameAt(std::size_t i) const { return std::string(Name(entries_.at(i))); }
    // Value of entry I; throws std::out_of_range.
    std::string ValueAt(std::size_t i) const { return std::string(Val(entries_.at(i))); }
    // Removes every entry.
    void Clear();

private:
    std::string_view Name(std::uint32_t record) const { return text_.Text(record, 0); }
    std::string_view Val(std::uint32_t record) const { return text_.Text(record, 1); }
    // Calls Visit(position) on the positions that may hold Name, until it returns true.
    template <class Visit>
    void Probe(std::string_view name, Visit&& visit) const;
    void Index(std::uint32_t position);
    // Copies the entries' records to a new arena, leaving the discarded ones behind.
    void Pack();

    std::vector<std::uint32_t> entries_;  // where each entry's record starts in text_
    TTextArena text_;
    TSlotIndex index_;  // positions in entries_
};

}  // namespace vnt

#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/VntSlotIndex.h"
#include "foundation/VntTextArena.h"

namespace vnt {

// A few texts kept under a key compared exactly, packed in one buffer: a cache of one record
// per unit or client costs its bytes and a few more, so a run's memory does not grow with the
// platform's size by hundreds of bytes a record.
class TTextRecordMap {
public:
    // Stores Texts under Key, replacing what Key held. Throws std::length_error past 4 GiB.
    void Set(std::string_view key, std::initializer_list<std::string_view> texts);
    // The texts stored under Key; none when Key was never set.
    std::optional<std::vector<std::string>> Find(std::string_view key) const;
    // Number of keys.
    std::size_t Count() const { return index_.Count(); }
    // Removes every key and gives the memory back.
    void Clear();

    // One key made of Parts, each kept whole: ("a", "bc") and ("ab", "c") are two keys.
    static std::string Key(std::initializer_list<std::string_view> parts);

private:
    // Copies the keys' records to a new arena and indexes them there.
    void Pack();

    TTextArena text_;   // records: the key, then the texts
    TSlotIndex index_;  // where each key's record starts
};

}  // namespace vnt

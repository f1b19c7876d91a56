#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vnt {

// Open-addressed table of 32-bit values found by a hash the owner computes: four bytes a value
// where a node-based map spends a hundred, so a table of one entry per unit stays small.
// Fills at most three slots in four, so a probe stays short. Values are never removed one by one:
// the owner clears and inserts again.
class TSlotIndex {
public:
    // Calls Visit(value) on each value along Hash's probe sequence until it returns true;
    // returns a pointer to that slot, or nullptr.
    template <class Visit>
    std::uint32_t* Find(std::size_t hash, Visit&& visit) {
        if (slots_.empty()) return nullptr;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask; slots_[i] != kEmpty; i = (i + 1) & mask)
            if (visit(slots_[i])) return &slots_[i];
        return nullptr;
    }
    template <class Visit>
    const std::uint32_t* Find(std::size_t hash, Visit&& visit) const {
        return const_cast<TSlotIndex*>(this)->Find(hash, visit);
    }
    // Stores Value under Hash; HashOf(value) gives a stored value's hash when the table grows.
    // Throws std::length_error when the table would pass 2^32 slots.
    template <class HashOf>
    void Insert(std::size_t hash, std::uint32_t value, HashOf&& hashOf) {
        if ((count_ + 1) * 4 > slots_.size() * 3) {
            std::vector<std::uint32_t> antigos = Grown();
            for (std::uint32_t v : antigos)
                if (v != kEmpty) Place(hashOf(v), v);
        }
        Place(hash, value);
        ++count_;
    }
    // Calls Each(value) on every value stored, in no particular order.
    template <class Each>
    void ForEach(Each&& each) const {
        for (std::uint32_t v : slots_)
            if (v != kEmpty) each(v);
    }
    // Number of values stored.
    std::size_t Count() const { return count_; }
    // Removes every value and gives the memory back.
    void Clear();

    // FNV-1a of the bytes, letters A-Z taken as a-z when Folded.
    static std::size_t Hash(std::string_view text, bool folded = false);

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    // Swaps in an empty table twice the size and returns the old slots.
    std::vector<std::uint32_t> Grown();
    void Place(std::size_t hash, std::uint32_t value);

    std::vector<std::uint32_t> slots_;
    std::size_t count_ = 0;
};

}  // namespace vnt

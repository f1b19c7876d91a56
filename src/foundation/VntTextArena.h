#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vnt {

// Records of a few texts packed one after another in blocks of 64 KiB, each text behind its
// length in one byte or more: a record costs its bytes and about one more a text, where a
// std::string costs 32 and a heap block of its own. Blocks are never moved, so the buffer does
// not double (and briefly triple) as a single string would.
class TTextArena {
public:
    // Appends Texts as one record; returns where it starts. Throws std::length_error past
    // 65,536 blocks (4 GiB).
    std::uint32_t Append(std::span<const std::string_view> texts);
    std::uint32_t Append(std::initializer_list<std::string_view> texts) {
        return Append(std::span<const std::string_view>(texts.begin(), texts.size()));
    }
    // Number of texts of the record at Offset.
    std::size_t Count(std::uint32_t offset) const;
    // Text K of the record at Offset (K below the record's count).
    std::string_view Text(std::uint32_t offset, std::size_t k) const;
    // Bytes the record at Offset takes.
    std::size_t RecordSize(std::uint32_t offset) const;
    // Marks the record at Offset as no longer used; its bytes stay until the owner packs.
    void Discard(std::uint32_t offset) { dead_ += RecordSize(offset); }
    // Whether records no longer used take more bytes than those in use: time to pack, by
    // appending the live ones to a new arena.
    bool MostlyDead() const { return dead_ > size_ - dead_ + 4096; }
    // Removes every record and gives the memory back.
    void Clear();

private:
    static constexpr std::size_t kBlock = 64 * 1024;
    struct TBlock {
        std::unique_ptr<char[]> data;
        std::size_t used = 0, capacity = 0;
    };
    // Reads the length at At and moves At past it.
    static std::size_t Length(const char*& at);
    static void PutLength(char*& to, std::size_t length);
    static std::size_t LengthSize(std::size_t length);
    const char* Start(std::uint32_t offset) const;

    std::vector<TBlock> blocks_;
    std::size_t size_ = 0;  // bytes appended
    std::size_t dead_ = 0;  // bytes of discarded records
};

}  // namespace vnt

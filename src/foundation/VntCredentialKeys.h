#pragma once

#include <cstdint>

namespace vnt::credential_keys {

// Constants of the keyed byte stream that scrambles stored credentials. Values scrambled with
// one set are read back only with the same set, so they never change once deployed.

// Multiplier and increment of the running key.
inline constexpr std::uint32_t kMultiplier = 0x2C1B3C6Du;
inline constexpr std::uint32_t kIncrement = 0x297A2D39u;

// Start key of the database user name and password in the INI file.
inline constexpr std::uint32_t kConfigStartKey = 0x4E6F7274u;

// Start key of the users' stored passwords.
inline constexpr std::uint32_t kPasswordStartKey = 0x55737231u;

}  // namespace vnt::credential_keys

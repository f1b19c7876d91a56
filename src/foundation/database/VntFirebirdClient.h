#pragma once

namespace vnt {

// Shuts the database client down (its threads and plugins) while the process still runs, so
// that nothing of it races the process exit. Call once, after every connection is closed and
// before the process ends; the client is not used again afterwards. Never throws.
void ShutdownFirebirdClient() noexcept;

}  // namespace vnt

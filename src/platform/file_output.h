#pragma once
// Safe file output: a file is written under a temporary name beside its target and renamed
// into place only when every byte is on disk, so a failed write never leaves a truncated file
// where a good one stood.
#include <cstdint>
#include <span>
#include <string>

namespace zavru::platform {

struct WriteResult {
  bool ok = true;
  std::string reason;  // for the user, empty on success
  explicit operator bool() const { return ok; }
};

// Writes bytes to path, replacing an existing file only once the new one is complete.
WriteResult writeFileSafely(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace zavru::platform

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

// Writes bytes to path, replacing an existing file only once the new one is complete. An
// existing regular file keeps its permission bits. A symbolic link stays: the file it names is
// replaced, or created if it does not exist yet. A target that is a folder, a device or anything
// else but a regular file is refused, and so is a file we may not write, as writing it in place
// would be. On failure nothing at path changes and no temporary file is left behind.
WriteResult writeFileSafely(const std::string& path, std::span<const std::uint8_t> bytes);

// The user's wording of an errno value, e.g. "the folder does not exist", "the disk is full".
std::string describeFileError(int errorNumber);

namespace testing {
// The steps of a safe write at which a test can make the system call fail.
enum class WriteStep { None, Create, Write, Sync, Rename };
// Makes the next writes fail at step with errorNumber, as the system would; WriteStep::None
// restores normal operation. For tests only: not thread-safe, and process-wide.
void injectWriteFault(WriteStep step, int errorNumber);
}  // namespace testing

}  // namespace zavru::platform

#include "platform/file_output.h"

namespace zavru::platform {

WriteResult writeFileSafely(const std::string&, std::span<const std::uint8_t>) {
  return {false, "file output is not built yet"};
}

}  // namespace zavru::platform

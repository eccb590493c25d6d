#include "platform/bmp_writer.h"

namespace zavru::platform {

std::vector<std::uint8_t> encodeBmp24(const Picture&) { return {}; }

WriteResult saveBmp24(const Picture& picture, const std::string& path) {
  return writeFileSafely(path, encodeBmp24(picture));
}

}  // namespace zavru::platform

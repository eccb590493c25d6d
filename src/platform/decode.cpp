#include "platform/decode.h"

namespace zavru::platform {

DecodeResult decodePictureFile(const std::string&, Picture&, int, int) {
  return {DecodeStatus::NotAPicture, "picture decoding is not built yet", 0, 0};
}

DecodeResult decodePictureMemory(const std::uint8_t*, std::size_t, Picture&, int, int) {
  return {DecodeStatus::NotAPicture, "picture decoding is not built yet", 0, 0};
}

}  // namespace zavru::platform

// Feeds arbitrary bytes to the decoding entry point, as the converter calls it: kept to the
// 272 x 160 corner. Whatever the bytes, decoding must end with a picture of at most that size or
// a reason, and a failure must leave the picture it was given alone.
#include <cstdint>
#include <cstdlib>

#include "platform/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zavru::platform;
  Picture picture(3, 2);
  picture.plotPixel(1, 1, 0x123456);
  const Picture before = picture;
  const DecodeResult result = decodePictureMemory(data, size, picture, 272, 160);
  if (result) {
    if (!result.reason.empty() || picture.width() > 272 || picture.height() > 160) std::abort();
  } else if (result.reason.empty() || !(picture == before)) {
    std::abort();
  }
  return 0;
}

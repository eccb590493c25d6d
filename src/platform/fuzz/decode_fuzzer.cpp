// Feeds arbitrary bytes to the front door, as the converter calls it. The plain decoding, kept
// to the 272 x 160 corner, must end with a picture of at most that size or a reason, leave the
// picture it was given alone on failure, and give the same answer and pixels a second time
// (nothing may depend on memory the decoder did not set). The metadata readers (the EXIF block
// by libexif, the profile segments by our rules) and the placements run on the same bytes:
// Top-left with its orientation and profile, Fit and Fill through the scaler (the file's last
// byte chooses the part Fill keeps); each must agree with the plain decoding on whether the
// file can be read, and give a part of the size its layout says.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/decode.h"
#include "platform/placed_picture.h"

namespace {

using namespace zavru::platform;
namespace pl = zavru::placement;

void checkPlaced(std::span<const std::uint8_t> bytes, pl::Fit fit, double fill,
                 const DecodeResult& plain) {
  PictureOptions options;
  options.placement.fit = fit;
  options.placement.fillX = fill;
  options.placement.fillY = 1.0 - fill;
  options.placement.offsetX = 7;
  PlacedPicture placed;
  placed.uprightWidth = -7;
  const DecodeResult r = decodePlacedPicture(bytes, options, placed);
  // Only the memory a placement needs beyond the plain decoding's may differ.
  if (r.status != plain.status && r.status != DecodeStatus::TooLarge &&
      plain.status != DecodeStatus::TooLarge) {
    std::abort();
  }
  if (!r) {
    if (r.reason.empty() || placed.uprightWidth != -7) std::abort();
    return;
  }
  const pl::Layout& l = placed.layout;
  if (placed.pixels.width() != l.width || placed.pixels.height() != l.height) std::abort();
  if (l.width > pl::CANVAS_WIDTH || l.height > pl::CANVAS_HEIGHT) std::abort();
  if (!(l == pl::layOut(placed.uprightWidth, placed.uprightHeight, options.placement))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Picture picture(3, 2);
  picture.plotPixel(1, 1, 0x123456);
  const Picture before = picture;
  const DecodeResult result = decodePictureMemory(data, size, picture, 272, 160);
  if (result) {
    if (!result.reason.empty() || picture.width() > 272 || picture.height() > 160) std::abort();
  } else if (result.reason.empty() || !(picture == before)) {
    std::abort();
  }
  Picture again(3, 2);
  const DecodeResult second = decodePictureMemory(data, size, again, 272, 160);
  if (second.status != result.status || second.reason != result.reason) std::abort();
  if (result && !(again == picture)) std::abort();

  const std::span<const std::uint8_t> bytes(data, size);
  PictureMetadata metadata;
  if (readPictureMetadata(bytes, metadata)) {
    const int orientation = exifOrientation(metadata.exif);
    if (orientation < 1 || orientation > 8) std::abort();
    (void)isSrgbProfile(metadata.icc);
  } else if (!metadata.exif.empty() || !metadata.icc.empty()) {
    std::abort();
  }
  const double fill = size > 0 ? data[size - 1] / 255.0 : 0.5;
  for (const pl::Fit fit : {pl::Fit::TopLeft, pl::Fit::Fit, pl::Fit::Fill}) {
    checkPlaced(bytes, fit, fill, result);
  }
  return 0;
}

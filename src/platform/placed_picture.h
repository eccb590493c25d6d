#pragma once
// A picture file made ready for the canvas: upright (by its EXIF orientation), in sRGB (by its
// embedded ICC profile) and, for Fit and Fill, scaled (placement/resample.h). Every placement
// reads the file through the converter's own decoders, once, in one pass: the format is told by
// the content, the whole file is checked, and the orientation and profile are read by the rules
// of PictureMetadata (decode.h). Only the part that lands on the canvas is kept: with Top-left
// the pixels of that part (mapped back through the orientation), with Fit and Fill the sums of
// the scaler for it; a JPEG is shrunk while it is decoded where it is scaled down. So every
// picture within the pixel limit is placed in a few MiB, whatever its shape, and the bytes are
// the same on every machine and in WebAssembly.
//
// Top-left gives exactly the plain decodePictureMemory's pixels for a picture without an
// orientation and without a profile other than sRGB.
//
// The functions on bytes belong to zavru_decoding (plain C++, no threads, no system calls:
// the web page compiles it too); those on a file path to zavru_platform, which reads the file
// through the same code.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "placement/placement.h"
#include "platform/decode.h"
#include "platform/picture.h"

namespace zavru::platform {

struct PictureOptions {
  placement::Placement placement;
  // Off: the EXIF orientation and the ICC profile are both ignored.
  bool colourManagement = true;
  bool operator==(const PictureOptions&) const = default;
};

struct PlacedPicture {
  Picture pixels;            // the part that goes onto the canvas, layout.width x layout.height
  placement::Layout layout;  // where it goes, and how the whole picture was scaled
  int uprightWidth = 0;      // the picture's own size, once upright
  int uprightHeight = 0;
  // decodeWholePicture: pixels hold the whole picture at layout.scaledWidth x
  // layout.scaledHeight, and placeWithin cuts the part for any offset out of it.
  bool whole = false;
};

// What the user chose for the opened picture: its placement and colour management, and the
// picture adjustments.
struct PictureSettings {
  PictureOptions options;
  placement::Adjustments adjustments;
  bool operator==(const PictureSettings&) const = default;
};

// Decodes and places the picture file held in bytes. On failure out is left as it was and the
// result says why, in the words decodePictureMemory uses for the same fault (a file that is no
// PNG, JPEG or BMP: "The file is not a PNG, JPEG or BMP picture."). On success the result's
// size is the picture's upright size.
DecodeResult decodePlacedPicture(std::span<const std::uint8_t> bytes, const PictureOptions& options,
                                 PlacedPicture& out);
// The same for the file at path, read a block at a time.
DecodeResult decodePlacedPicture(const std::string& path, const PictureOptions& options,
                                 PlacedPicture& out);

// The same, but keeping the whole picture as the placement scales it (Top-left: at its own
// size), for moving it about without decoding it again. Fails as TooLarge where that would
// need more than DECODE_MEMORY_LIMIT.
DecodeResult decodeWholePicture(std::span<const std::uint8_t> bytes, const PictureOptions& options,
                                PlacedPicture& out);
DecodeResult decodeWholePicture(const std::string& path, const PictureOptions& options,
                                PlacedPicture& out);
// The part of a whole picture that the placement (of the same fit and aspect) puts on the
// canvas: what decodePlacedPicture gives for it.
PlacedPicture placeWithin(const PlacedPicture& whole, const placement::Placement& placement);

// Places a picture already decoded, width x height pixels of R, G, B bytes with rows stride
// bytes apart, taken as upright sRGB, the way decodePlacedPicture places a file's: Top-left
// keeps the part that lands on the canvas, Fit and Fill scale it. A picture of more pixels than
// PIXEL_LIMIT is refused as TooLarge.
DecodeResult placePixels(const std::uint8_t* rgb, int width, int height, std::size_t stride,
                         const placement::Placement& placement, PlacedPicture& out);

// Draws the placed picture onto the canvas with the adjustments: for Fit the canvas is made
// black first; otherwise canvas pixels it does not cover keep their colours. Returns the
// adjusted part that was drawn.
Picture drawPlacedPicture(const PlacedPicture& placed, const placement::Adjustments& adjustments,
                          Picture& canvas);

// Turns the stored picture into the upright one for EXIF orientation 1-8 (other values: as
// stored).
Picture orientUpright(const Picture& stored, int orientation);

// True when the ICC profile describes sRGB (its primaries, white and tone curves), so that
// converting from it would change nothing but rounding.
bool isSrgbProfile(const std::vector<std::uint8_t>& icc);
// Converts the picture's pixels from the RGB profile icc to sRGB (relative colorimetric).
// False, with the picture untouched, when the profile is unusable or not an RGB one.
bool convertToSrgb(Picture& picture, const std::vector<std::uint8_t>& icc);

}  // namespace zavru::platform

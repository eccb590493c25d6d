#pragma once
// Picture decoding: PNG through libpng, JPEG through libjpeg, BMP by our own reader. The format
// is told by the file's content, never by its name.
//
// The functions on bytes in memory belong to the library zavru_decoding, which is plain C++ over
// libpng, zlib, libjpeg, lcms2 and libexif and builds for WebAssembly too; the functions on a file path
// (zavru_platform) open the file and read it through the same decoders, never more than a
// block at a time.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "platform/picture.h"

namespace zavru::platform {

enum class DecodeStatus {
  Ok,
  Unreadable,   // the file could not be opened or read
  NotAPicture,  // not a PNG, JPEG or BMP
  Damaged,      // broken or truncated picture data
  TooLarge,     // decoding would need more memory than the converter allows
};

struct DecodeResult {
  DecodeStatus status = DecodeStatus::Ok;
  std::string reason;  // for the user, empty on success
  int fullWidth = 0;   // the picture's own size, before any cropping
  int fullHeight = 0;
  explicit operator bool() const { return status == DecodeStatus::Ok; }
};

inline constexpr int NO_LIMIT = std::numeric_limits<int>::max();

// A picture whose decoding would need more memory than this is refused as TooLarge. Pictures are
// read row by row, so the limit concerns what must be held at once.
inline constexpr std::uint64_t DECODE_MEMORY_LIMIT = std::uint64_t{256} << 20;

// A picture of more pixels than this (8192 x 8192, in any shape) is refused as TooLarge as soon
// as its header is read, so that no file, however it is made, takes more than a few seconds to
// open: PNG and JPEG must decode every row to check the file, and a zlib stream of zeros of a
// few megabytes can stand for billions of pixels.
inline constexpr std::uint64_t PIXEL_LIMIT = std::uint64_t{8192} * 8192;

// A picture with a side longer than this (2^22) is refused as TooLarge too, as soon as its
// header is read, whatever its format: libpng spends a fixed time on every row, and a picture
// of 67 million one-pixel rows would take it several seconds.
inline constexpr std::uint64_t PICTURE_SIDE_LIMIT = std::uint64_t{1} << 22;

// Decodes a picture into out, keeping only its top-left maxWidth x maxHeight pixels.
// Transparent pictures are laid over black; 16-bit components are rounded to 8 bits. The whole
// file is still read, so a picture damaged beyond the kept area is reported as damaged.
// On failure out is left exactly as it was and the result says why in a sentence for the user.
DecodeResult decodePictureMemory(const std::uint8_t* data, std::size_t size, Picture& out,
                                 int maxWidth = NO_LIMIT, int maxHeight = NO_LIMIT);
DecodeResult decodePictureFile(const std::string& path, Picture& out, int maxWidth = NO_LIMIT,
                               int maxHeight = NO_LIMIT);

// What a picture file says about itself besides its pixels, chosen by one set of rules for
// every placement:
// - EXIF: a JPEG's first APP1 segment that starts "Exif\0\0", before the scan (kept with that
//   header); a PNG's first eXIf chunk before the picture data. Later ones are ignored.
// - ICC profile: a JPEG's APP2 "ICC_PROFILE" segments before the scan, joined in the order of
//   their sequence numbers; where a number is 0, past the count, missing or doubled (two whole
//   profiles, say), or the segments disagree on the count, there is no profile. A PNG's iCCP
//   chunk before the picture data (the sRGB chunk beside it changes nothing: the profile
//   counts); with two iCCP chunks, or one that does not inflate, there is no profile.
// - A BMP gives neither. Chunks and profiles larger than 8 MiB are ignored.
struct PictureMetadata {
  std::vector<std::uint8_t> exif;
  std::vector<std::uint8_t> icc;
};
// Reads the metadata alone, from the file's header, without decoding a pixel (left empty on
// failure). Ok says only that the header could be read.
DecodeResult readPictureMetadata(std::span<const std::uint8_t> bytes, PictureMetadata& metadata);
DecodeResult readPictureMetadata(const std::string& path, PictureMetadata& metadata);

// The Orientation of an EXIF block as the converter reads it: the entry of the first directory
// (IFD0) stored as a SHORT of count 1 holding 1-8. Any other type, count or value, or an
// unreadable block, means 1: as stored.
int exifOrientation(const std::vector<std::uint8_t>& exif);

}  // namespace zavru::platform

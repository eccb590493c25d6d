#pragma once
// Shared pieces of the three picture decoders. Nothing here is meant for the rest of the program.
//
// The decoders read through a ByteSource, a plain struct over either a block of memory or a
// reader that the caller provides (the file layer reads a file with it), so that libjpeg's
// callbacks can use it from code that may be left by longjmp: it holds no C++ object with a
// destructor.
//
// A decoder hands what it reads to a DecodeTarget: first the picture's stored size and its
// metadata, then the size it decodes at and the memory it needs itself, then the pixels the
// target wants, row by row (in any order of rows for an interlaced PNG). The target decides what
// to keep: the top-left corner, a window, or the sums of a scaler.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/decode.h"

namespace zavru::platform {
struct PictureOptions;
struct PlacedPicture;
}  // namespace zavru::platform

namespace zavru::platform::detail {

struct ByteSource {
  const std::uint8_t* data = nullptr;  // memory source, or nullptr for a reader
  // The reader: up to n bytes at offset into dst; fewer only at the end or on a read error,
  // which it records in readErrno.
  std::size_t (*readAt)(ByteSource& src, std::uint64_t offset, void* dst, std::size_t n) = nullptr;
  void* context = nullptr;             // the reader's own
  std::uint64_t size = 0;              // total bytes, known for both kinds
  std::uint64_t pos = 0;
  int readErrno = 0;                   // set when the reader met a read error (not the end)
};

// Reads up to n bytes at the current position; fewer only at the end or on a read error.
std::size_t sourceRead(ByteSource& src, void* dst, std::size_t n);
// Moves to an absolute offset; false if the offset lies past the end.
bool sourceSeek(ByteSource& src, std::uint64_t offset);
// Reads exactly n bytes at offset; false if they are not all there.
bool sourceReadAt(ByteSource& src, std::uint64_t offset, void* dst, std::size_t n);

// Component c laid over black with opacity a: c * a / 255, rounded to nearest.
inline std::uint8_t overBlack(unsigned c, unsigned a) {
  return static_cast<std::uint8_t>((c * a + 127) / 255);
}

// A picture decoded in full; its own size is reported.
DecodeResult decoded(std::uint64_t width, std::uint64_t height);
DecodeResult failure(DecodeStatus status, std::string reason, std::uint64_t width = 0,
                     std::uint64_t height = 0);
DecodeResult damaged(const char* format, const std::string& detail, std::uint64_t width = 0,
                     std::uint64_t height = 0);
DecodeResult tooLarge(std::uint64_t width, std::uint64_t height);
// TooLarge when a picture of this size has more pixels than PIXEL_LIMIT or a side longer than
// PICTURE_SIDE_LIMIT; Ok otherwise.
DecodeResult checkPixelCount(std::uint64_t width, std::uint64_t height);
DecodeResult outOfMemory();
DecodeResult notAPicture();

// A range [begin, end) of rows or columns.
struct Range {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  bool contains(std::uint64_t v) const { return v >= begin && v < end; }
  bool empty() const { return begin >= end; }
};

struct StoredHeader {
  std::uint64_t width = 0;  // as stored in the file, before any orientation
  std::uint64_t height = 0;
  const PictureMetadata* metadata = nullptr;  // read by the rules of readPictureMetadata
  bool shrinkable = false;  // a JPEG: it can be decoded at 1/8 ... 8/8 of its size
};

class DecodeTarget {
 public:
  virtual ~DecodeTarget() = default;
  // Whether the decoder should read the EXIF block and the colour profile for header().
  bool wantsMetadata = false;
  // Whether the decoding ends, as a success, right after header().
  bool headerOnly = false;
  // The header has been read and checked, the size is within the limits. A shrinkable
  // picture is then decoded at ceil(size * shrinkEighths / 8) (8: its own size). Anything but
  // Ok ends the decoding with that result.
  virtual DecodeResult header(const StoredHeader& header, int& shrinkEighths) = 0;
  // The size decoded at and the memory the decoder needs besides the target's. The target
  // checks the sum against DECODE_MEMORY_LIMIT, sets columns and rows and allocates what it
  // keeps; anything but Ok ends the decoding with that result.
  virtual DecodeResult start(std::uint64_t width, std::uint64_t height,
                             std::uint64_t decoderMemory) = 0;
  // The pixels the target wants; the decoder leaves out the others (or may give them).
  Range columns;
  Range rows;
  // count pixels of row y, at columns x, x + step, ...: R, G, B bytes each, over black.
  virtual void put(std::uint64_t y, std::uint64_t x, std::uint64_t step, std::size_t count,
                   const std::uint8_t* rgb) = 0;
  // The same for rows y, y + yStep, ... (rows of them), their pixels one row after the other.
  virtual void putRows(std::uint64_t y, std::uint64_t yStep, std::size_t rows, std::uint64_t x,
                       std::uint64_t step, std::size_t count, const std::uint8_t* rgb) {
    for (std::size_t r = 0; r < rows; ++r, y += yStep, rgb += count * 3) put(y, x, step, count, rgb);
  }
};

// Each decoder reads a picture whose signature has been recognised, from the start of src.
// Its result is the outcome and the stored size; what it read went to the target.
DecodeResult decodePng(ByteSource& src, DecodeTarget& target);
DecodeResult decodeJpeg(ByteSource& src, DecodeTarget& target);
DecodeResult decodeBmp(ByteSource& src, DecodeTarget& target);

// Tells the format from the first bytes and runs its decoder; NotAPicture for anything else.
// std::bad_alloc anywhere becomes outOfMemory.
DecodeResult decodeSource(ByteSource& src, DecodeTarget& target);
// decodePictureMemory and readPictureMetadata on any source.
DecodeResult decodeCorner(ByteSource& src, Picture& out, int maxWidth, int maxHeight);
DecodeResult readMetadata(ByteSource& src, PictureMetadata& metadata);
ByteSource memorySource(const std::uint8_t* data, std::size_t size);
// decodePlacedPicture (whole: decodeWholePicture) on any source; out is set only on success.
DecodeResult placeSource(ByteSource& src, const PictureOptions& options, bool whole,
                         PlacedPicture& out);

// The metadata rules of readPictureMetadata (picture_metadata.cpp).
// A JPEG's "ICC_PROFILE" APP2 segments, as found before the scan, joined by their sequence
// numbers. Feed every segment's data after the 12-byte name, then take the profile.
class IccSegments {
 public:
  void add(const std::uint8_t* data, std::size_t size);  // sequence number, count, bytes
  // The joined profile, or empty where the segments break the rules.
  std::vector<std::uint8_t> joined() const;

 private:
  struct Segment {
    std::uint8_t number = 0;
    std::uint8_t count = 0;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Segment> segments_;
  bool broken_ = false;
};
// A PNG iCCP chunk's data: its name, the compression method and the zlib stream. Empty when
// it cannot be read or would be larger than limit.
std::vector<std::uint8_t> inflateProfile(const std::uint8_t* data, std::size_t size,
                                         std::size_t limit);

}  // namespace zavru::platform::detail

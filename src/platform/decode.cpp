// The decoding entry points on bytes in memory: tell the format by its first bytes, hand over
// to the decoder of that format, and move the picture into the caller's only when all went well.
#include "platform/decode.h"

#include <cstring>
#include <new>
#include <utility>

#include "platform/decode_internal.h"

namespace zavru::platform {
namespace detail {

std::size_t sourceRead(ByteSource& src, void* dst, std::size_t n) {
  if (src.pos >= src.size) return 0;
  if (n > src.size - src.pos) n = static_cast<std::size_t>(src.size - src.pos);
  if (n == 0) return 0;
  std::size_t got = 0;
  if (src.data != nullptr) {
    std::memcpy(dst, src.data + src.pos, n);
    got = n;
  } else if (src.readAt != nullptr) {
    got = src.readAt(src, src.pos, dst, n);
  }
  src.pos += got;
  return got;
}

bool sourceSeek(ByteSource& src, std::uint64_t offset) {
  if (offset > src.size) return false;
  src.pos = offset;
  return true;
}

bool sourceReadAt(ByteSource& src, std::uint64_t offset, void* dst, std::size_t n) {
  return sourceSeek(src, offset) && sourceRead(src, dst, n) == n;
}

DecodeResult failure(DecodeStatus status, std::string reason, std::uint64_t width,
                     std::uint64_t height) {
  DecodeResult r;
  r.status = status;
  r.reason = std::move(reason);
  // The sizes are reported when they are known and fit; a refused absurd size may not.
  constexpr std::uint64_t maxInt = static_cast<std::uint64_t>(NO_LIMIT);
  r.fullWidth = width <= maxInt ? static_cast<int>(width) : 0;
  r.fullHeight = height <= maxInt ? static_cast<int>(height) : 0;
  return r;
}

DecodeResult decoded(std::uint64_t width, std::uint64_t height) {
  return failure(DecodeStatus::Ok, {}, width, height);
}

DecodeResult damaged(const char* format, const std::string& detail, std::uint64_t width,
                     std::uint64_t height) {
  std::string reason = std::string("The ") + format + " picture is damaged or incomplete";
  if (!detail.empty()) reason += " (" + detail + ")";
  reason += ".";
  return failure(DecodeStatus::Damaged, std::move(reason), width, height);
}

DecodeResult tooLarge(std::uint64_t width, std::uint64_t height) {
  return failure(DecodeStatus::TooLarge,
                 "The picture is too large to open: its " + std::to_string(width) + " x " +
                     std::to_string(height) + " pixels would need more than " +
                     std::to_string(DECODE_MEMORY_LIMIT >> 20) + " MiB of memory.",
                 width, height);
}

DecodeResult checkPixelCount(std::uint64_t width, std::uint64_t height) {
  if (width != 0 && height > PIXEL_LIMIT / width) {
    return failure(DecodeStatus::TooLarge,
                   "The picture is too large to open: it has " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels, more than the " +
                       std::to_string(PIXEL_LIMIT) + " (8192 x 8192) the converter accepts.",
                   width, height);
  }
  if (width > PICTURE_SIDE_LIMIT || height > PICTURE_SIDE_LIMIT) {
    return failure(DecodeStatus::TooLarge,
                   "The picture is too large to open: it has " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels, and the converter accepts no side " +
                       "longer than " + std::to_string(PICTURE_SIDE_LIMIT) + " pixels.",
                   width, height);
  }
  return decoded(width, height);
}

DecodeResult outOfMemory() {
  return failure(DecodeStatus::TooLarge, "There is not enough memory to open the picture.");
}

DecodeResult notAPicture() {
  return failure(DecodeStatus::NotAPicture, "The file is not a PNG, JPEG or BMP picture.");
}

namespace {

enum class Format { Png, Jpeg, Bmp, Unknown };

Format formatOf(const std::uint8_t* head, std::size_t n) {
  static const std::uint8_t png[4] = {0x89, 'P', 'N', 'G'};
  if (n >= 4 && std::memcmp(head, png, 4) == 0) return Format::Png;
  if (n >= 2 && head[0] == 0xFF && head[1] == 0xD8) return Format::Jpeg;
  if (n >= 2 && head[0] == 'B' && head[1] == 'M') return Format::Bmp;
  return Format::Unknown;
}

}  // namespace

DecodeResult decodeSource(ByteSource& src, DecodeTarget& target) {
  try {
    if (src.size == 0) return failure(DecodeStatus::NotAPicture, "The file is empty.");
    std::uint8_t head[4] = {};
    const std::size_t n = sourceRead(src, head, sizeof head);
    const Format format = formatOf(head, n);
    if (format == Format::Unknown) return notAPicture();
    if (!sourceSeek(src, 0)) return notAPicture();
    switch (format) {
      case Format::Png: return decodePng(src, target);
      case Format::Jpeg: return decodeJpeg(src, target);
      case Format::Bmp: return decodeBmp(src, target);
      case Format::Unknown: break;
    }
    return notAPicture();
  } catch (const std::bad_alloc&) {
    return outOfMemory();
  }
}

// The top-left corner of the picture, at most maxWidth x maxHeight, into a picture.
class CornerTarget : public DecodeTarget {
 public:
  CornerTarget(int maxWidth, int maxHeight) : maxWidth_(maxWidth), maxHeight_(maxHeight) {}
  Picture picture;

  DecodeResult header(const StoredHeader& h, int&) override {
    width_ = h.width;
    height_ = h.height;
    return decoded(h.width, h.height);
  }
  DecodeResult start(std::uint64_t width, std::uint64_t height,
                     std::uint64_t decoderMemory) override {
    const std::uint64_t keptWidth = kept(width, maxWidth_);
    const std::uint64_t keptHeight = kept(height, maxHeight_);
    if (decoderMemory + keptWidth * keptHeight * 3 > DECODE_MEMORY_LIMIT) {
      return tooLarge(width_, height_);
    }
    columns = {0, keptWidth};
    rows = {0, keptHeight};
    picture = Picture(static_cast<int>(keptWidth), static_cast<int>(keptHeight));
    return decoded(width, height);
  }
  void put(std::uint64_t y, std::uint64_t x, std::uint64_t step, std::size_t count,
           const std::uint8_t* rgb) override {
    if (!rows.contains(y)) return;
    std::uint8_t* row = picture.rgbData() + y * columns.end * 3;
    for (std::size_t i = 0; i < count && x < columns.end; ++i, x += step, rgb += 3) {
      std::memcpy(row + x * 3, rgb, 3);
    }
  }

 private:
  static std::uint64_t kept(std::uint64_t full, int limit) {
    if (limit <= 0) return 0;
    return full < static_cast<std::uint64_t>(limit) ? full : static_cast<std::uint64_t>(limit);
  }
  int maxWidth_;
  int maxHeight_;
  std::uint64_t width_ = 0;
  std::uint64_t height_ = 0;
};

// Only the header, for its metadata.
class MetadataTarget : public DecodeTarget {
 public:
  MetadataTarget() {
    wantsMetadata = true;
    headerOnly = true;
  }
  PictureMetadata metadata;
  DecodeResult header(const StoredHeader& h, int&) override {
    if (h.metadata != nullptr) metadata = *h.metadata;
    return decoded(h.width, h.height);
  }
  DecodeResult start(std::uint64_t width, std::uint64_t height, std::uint64_t) override {
    return decoded(width, height);
  }
  void put(std::uint64_t, std::uint64_t, std::uint64_t, std::size_t,
           const std::uint8_t*) override {}
};

DecodeResult decodeCorner(ByteSource& src, Picture& out, int maxWidth, int maxHeight) {
  CornerTarget target(maxWidth, maxHeight);
  DecodeResult result = decodeSource(src, target);
  if (result) out = std::move(target.picture);
  return result;
}

DecodeResult readMetadata(ByteSource& src, PictureMetadata& metadata) {
  MetadataTarget target;
  DecodeResult result = decodeSource(src, target);
  metadata = result ? std::move(target.metadata) : PictureMetadata{};
  return result;
}

ByteSource memorySource(const std::uint8_t* data, std::size_t size) {
  ByteSource src;
  src.data = data;
  src.size = data != nullptr ? size : 0;
  return src;
}

}  // namespace detail

DecodeResult decodePictureMemory(const std::uint8_t* data, std::size_t size, Picture& out,
                                 int maxWidth, int maxHeight) {
  detail::ByteSource src = detail::memorySource(data, size);
  return detail::decodeCorner(src, out, maxWidth, maxHeight);
}

DecodeResult readPictureMetadata(std::span<const std::uint8_t> bytes, PictureMetadata& metadata) {
  detail::ByteSource src = detail::memorySource(bytes.data(), bytes.size());
  return detail::readMetadata(src, metadata);
}

}  // namespace zavru::platform

// BMP through Qt's own reader.
//
// Qt's reader decodes a whole picture at once. So that a BMP of any size opens in bounded
// memory, the header is read here first: for an uncompressed picture only the kept top-left
// part of each kept row is read from the file, and Qt is handed a small BMP of just that part,
// with a plain header (file header, a 40-byte or, with bit masks, a 108-byte information header,
// a full palette). A run-length encoded picture cannot be cut that way; its code stream is
// checked to be complete and handed to Qt whole, after its size has been checked against the
// memory limit. Qt's own allocation limit stays in place as a second guard.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/decode_internal.h"

namespace zavru::platform::detail {
namespace {

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::uint32_t BI_ALPHABITFIELDS = 6;
constexpr std::size_t FILE_HEADER = 14;
constexpr std::size_t INFO_HEADER = 40;
constexpr std::size_t INFO_HEADER_WITH_MASKS = 108;

std::uint32_t le16(const std::uint8_t* p) { return p[0] | (std::uint32_t{p[1]} << 8); }
std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

struct BmpHeader {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  bool topDown = false;
  unsigned bitsPerPixel = 0;
  std::uint32_t compression = BI_RGB;
  std::uint32_t masks[4] = {};  // red, green, blue, alpha; used with bit fields only
  bool hasMasks = false;
  unsigned paletteEntryBytes = 4;
  std::uint64_t paletteOffset = 0;
  std::uint64_t paletteCount = 0;  // entries stored in the file
  std::uint64_t pixelOffset = 0;
};

DecodeResult unsupported(const std::string& what) {
  return failure(DecodeStatus::NotAPicture, "This kind of BMP picture cannot be opened (" + what +
                                                ").");
}

// Reads and checks the headers; on failure returns false with the result in *error.
bool readHeader(ByteSource& src, BmpHeader& h, DecodeResult* error) {
  std::uint8_t head[FILE_HEADER + 124] = {};
  if (!sourceReadAt(src, 0, head, FILE_HEADER + 4)) {
    *error = damaged("BMP", "the file ends too early");
    return false;
  }
  const std::uint32_t dataOffset = le32(head + 10);
  const std::uint32_t infoSize = le32(head + 14);
  const std::uint8_t* info = head + FILE_HEADER;
  const bool core = infoSize == 12;
  const bool known = core || infoSize == 16 || infoSize == 40 || infoSize == 52 ||
                     infoSize == 56 || infoSize == 64 || infoSize == 108 || infoSize == 124;
  if (!known) {
    *error = damaged("BMP", "unknown header size " + std::to_string(infoSize));
    return false;
  }
  if (!sourceReadAt(src, FILE_HEADER, head + FILE_HEADER, infoSize)) {
    *error = damaged("BMP", "the file ends too early");
    return false;
  }
  std::int64_t width = 0;
  std::int64_t height = 0;
  unsigned planes = 0;
  if (core) {
    width = le16(info + 4);
    height = le16(info + 6);
    planes = le16(info + 8);
    h.bitsPerPixel = le16(info + 10);
    h.paletteEntryBytes = 3;
  } else {
    width = static_cast<std::int32_t>(le32(info + 4));
    height = static_cast<std::int32_t>(le32(info + 8));
    planes = le16(info + 12);
    h.bitsPerPixel = le16(info + 14);
    if (infoSize >= 20) h.compression = le32(info + 16);
    if (infoSize >= 36) h.paletteCount = le32(info + 32);
  }
  const bool os2 = infoSize == 16 || infoSize == 64;
  if (os2 && h.compression > BI_RLE4) {
    *error = unsupported("OS/2 compression method " + std::to_string(h.compression));
    return false;
  }
  const unsigned bpp = h.bitsPerPixel;
  if (planes != 1 || !(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) {
    *error = damaged("BMP", "bad pixel format");
    return false;
  }
  if (width <= 0 || height == 0) {
    *error = damaged("BMP", "bad picture size");
    return false;
  }
  h.width = static_cast<std::uint64_t>(width);
  h.topDown = height < 0;
  h.height = static_cast<std::uint64_t>(height < 0 ? -height : height);

  const std::uint32_t c = h.compression;
  const bool fits = c == BI_RGB || (c == BI_RLE8 && bpp == 8) || (c == BI_RLE4 && bpp == 4) ||
                    ((c == BI_BITFIELDS || c == BI_ALPHABITFIELDS) && (bpp == 16 || bpp == 32));
  if (c != BI_RGB && c != BI_RLE8 && c != BI_RLE4 && c != BI_BITFIELDS && c != BI_ALPHABITFIELDS) {
    *error = unsupported("compression method " + std::to_string(c));
    return false;
  }
  if (!fits) {
    *error = damaged("BMP", "compression does not match the pixel format");
    return false;
  }
  if ((c == BI_RLE8 || c == BI_RLE4) && h.topDown) {
    *error = damaged("BMP", "a compressed picture cannot be stored top-down");
    return false;
  }

  std::uint64_t after = FILE_HEADER + infoSize;
  if (c == BI_BITFIELDS || c == BI_ALPHABITFIELDS) {
    const unsigned count = c == BI_ALPHABITFIELDS ? 4 : 3;
    h.hasMasks = true;
    if (infoSize >= 52) {
      for (unsigned i = 0; i < count && 40 + 4 * i + 4 <= infoSize; ++i) {
        h.masks[i] = le32(info + 40 + 4 * i);
      }
      if (infoSize >= 56) h.masks[3] = le32(info + 52);
    } else {
      std::uint8_t masks[16];
      if (!sourceReadAt(src, after, masks, 4 * count)) {
        *error = damaged("BMP", "the file ends too early");
        return false;
      }
      for (unsigned i = 0; i < count; ++i) h.masks[i] = le32(masks + 4 * i);
      after += 4 * count;
    }
  }
  if (bpp <= 8) {
    const std::uint64_t full = std::uint64_t{1} << bpp;
    if (h.paletteCount == 0 || h.paletteCount > full) h.paletteCount = full;
  } else {
    h.paletteCount = 0;  // a palette for a true-colour picture only hints, and is skipped
  }
  h.paletteOffset = after;
  const std::uint64_t paletteEnd = after + h.paletteCount * h.paletteEntryBytes;
  // A pixel offset pointing into the headers is bogus; the pixels then follow the palette.
  h.pixelOffset = std::max<std::uint64_t>(dataOffset, paletteEnd);
  if (bpp <= 8 && paletteEnd > src.size) {
    *error = damaged("BMP", "the file ends too early");
    return false;
  }
  return true;
}

// The start of a plain BMP of the given size: file and information header and a full palette.
// Returns the bytes with room reserved for pixelBytes more, or false if the palette is missing.
bool plainHeader(ByteSource& src, const BmpHeader& h, std::uint64_t width, std::uint64_t height,
                 std::uint32_t compression, std::uint64_t pixelBytes, QByteArray& bmp) {
  const bool masks = h.hasMasks;
  const std::size_t infoSize = masks ? INFO_HEADER_WITH_MASKS : INFO_HEADER;
  const std::size_t paletteEntries = h.bitsPerPixel <= 8 ? std::size_t{1} << h.bitsPerPixel : 0;
  const std::size_t offset = FILE_HEADER + infoSize + paletteEntries * 4;
  bmp = QByteArray(static_cast<qsizetype>(offset + pixelBytes), '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(bmp.data());
  p[0] = 'B';
  p[1] = 'M';
  put32(p + 2, static_cast<std::uint32_t>(offset + pixelBytes));
  put32(p + 10, static_cast<std::uint32_t>(offset));
  std::uint8_t* info = p + FILE_HEADER;
  put32(info, static_cast<std::uint32_t>(infoSize));
  put32(info + 4, static_cast<std::uint32_t>(width));
  put32(info + 8, static_cast<std::uint32_t>(height));  // bottom-up
  put16(info + 12, 1);
  put16(info + 14, h.bitsPerPixel);
  put32(info + 16, masks ? BI_BITFIELDS : compression);
  put32(info + 20, static_cast<std::uint32_t>(pixelBytes));
  put32(info + 32, static_cast<std::uint32_t>(paletteEntries));
  if (masks) {
    for (int i = 0; i < 4; ++i) put32(info + 40 + 4 * i, h.masks[i]);
  }
  // Palette entries the file leaves out stay black, so every index has a colour.
  std::uint8_t* palette = info + infoSize;
  std::uint8_t entry[4];
  for (std::uint64_t i = 0; i < h.paletteCount; ++i) {
    if (!sourceReadAt(src, h.paletteOffset + i * h.paletteEntryBytes, entry,
                      h.paletteEntryBytes)) {
      return false;
    }
    std::memcpy(palette + 4 * i, entry, 3);
  }
  return true;
}

// Reads the kept part of an uncompressed picture into a plain BMP of just that part.
bool cutUncompressed(ByteSource& src, const BmpHeader& h, int keptWidth, int keptHeight,
                     QByteArray& bmp) {
  const std::uint64_t rowBytes = (h.width * h.bitsPerPixel + 31) / 32 * 4;
  const std::uint64_t keptRowBytes = (std::uint64_t(keptWidth) * h.bitsPerPixel + 31) / 32 * 4;
  const std::uint64_t usedBytes = (std::uint64_t(keptWidth) * h.bitsPerPixel + 7) / 8;
  if (!plainHeader(src, h, keptWidth, keptHeight, BI_RGB, keptRowBytes * keptHeight, bmp)) {
    return false;
  }
  auto* pixels = reinterpret_cast<std::uint8_t*>(bmp.data()) +
                 (bmp.size() - static_cast<qsizetype>(keptRowBytes * keptHeight));
  for (int y = 0; y < keptHeight; ++y) {
    const std::uint64_t fileRow = h.topDown ? y : h.height - 1 - y;
    std::uint8_t* dst = pixels + (keptHeight - 1 - y) * keptRowBytes;
    if (!sourceReadAt(src, h.pixelOffset + fileRow * rowBytes, dst, usedBytes)) return false;
  }
  return true;
}

enum class CodeStream { Complete, Truncated, TooLong };

// Follows a run-length code stream to its end and copies it, up to limit bytes.
CodeStream copyRunLengthCode(ByteSource& src, const BmpHeader& h, std::uint64_t limit,
                             std::vector<std::uint8_t>& code) {
  if (!sourceSeek(src, h.pixelOffset)) return CodeStream::Truncated;
  bool tooLong = false;
  std::uint8_t chunk[65536];
  std::size_t have = 0;
  std::size_t at = 0;
  auto next = [&](std::uint8_t& b) {
    if (at == have) {
      have = sourceRead(src, chunk, sizeof chunk);
      at = 0;
      if (have == 0) return false;
    }
    if (code.size() >= limit) {
      tooLong = true;
      return false;
    }
    b = chunk[at++];
    code.push_back(b);
    return true;
  };
  auto skip = [&](std::uint64_t n) {
    std::uint8_t b;
    for (std::uint64_t i = 0; i < n; ++i) {
      if (!next(b)) return false;
    }
    return true;
  };
  auto ended = [&] { return tooLong ? CodeStream::TooLong : CodeStream::Truncated; };
  const bool four = h.compression == BI_RLE4;
  std::uint64_t y = 0;
  std::uint8_t count = 0;
  std::uint8_t op = 0;
  while (y < h.height) {
    if (!next(count) || !next(op)) return ended();
    if (count != 0) continue;  // a run: count pixels of one colour (pair)
    if (op == 0) {             // end of line
      ++y;
    } else if (op == 1) {      // end of picture
      return CodeStream::Complete;
    } else if (op == 2) {      // move right and down
      std::uint8_t dx, dy;
      if (!next(dx) || !next(dy)) return ended();
      y += dy;
    } else {                   // op literal pixels, padded to a 16-bit boundary
      const std::uint64_t bytes = four ? (op + 1u) / 2 : op;
      if (!skip(bytes + (bytes & 1))) return ended();
    }
  }
  return CodeStream::Complete;
}

}  // namespace

DecodeResult decodeBmp(ByteSource& src, Picture& out, int maxWidth, int maxHeight) {
  BmpHeader h;
  DecodeResult error;
  if (!readHeader(src, h, &error)) return error;
  const int keptWidth = keptExtent(h.width, maxWidth);
  const int keptHeight = keptExtent(h.height, maxHeight);
  const std::uint64_t kept = std::uint64_t(keptWidth) * keptHeight;
  const bool runLength = h.compression == BI_RLE8 || h.compression == BI_RLE4;

  // Qt holds up to 4 bytes a pixel, once as read and once converted; the picture takes 3.
  std::uint64_t need = kept * (4 + 4 + 4 + 3);
  if (runLength) need += h.width * h.height;  // Qt decodes the whole picture, a byte a pixel
  if (need > DECODE_MEMORY_LIMIT) return tooLarge(h.width, h.height);

  QByteArray bmp;
  if (!runLength) {
    const std::uint64_t rowBytes = (h.width * h.bitsPerPixel + 31) / 32 * 4;
    const std::uint64_t available = src.size > h.pixelOffset ? src.size - h.pixelOffset : 0;
    if (available / rowBytes < h.height) {
      return damaged("BMP", "the file ends too early", h.width, h.height);
    }
    if (!cutUncompressed(src, h, keptWidth, keptHeight, bmp)) {
      return damaged("BMP", "the file ends too early", h.width, h.height);
    }
  } else {
    std::vector<std::uint8_t> code;
    switch (copyRunLengthCode(src, h, DECODE_MEMORY_LIMIT - need, code)) {
      case CodeStream::Complete: break;
      case CodeStream::TooLong: return tooLarge(h.width, h.height);
      case CodeStream::Truncated:
        return damaged("BMP", "the file ends too early", h.width, h.height);
    }
    code.push_back(0);  // end of picture, in case the stream stopped at its last line
    code.push_back(1);
    if (need + code.size() > DECODE_MEMORY_LIMIT) return tooLarge(h.width, h.height);
    if (!plainHeader(src, h, h.width, h.height, h.compression, code.size(), bmp)) {
      return damaged("BMP", "the file ends too early", h.width, h.height);
    }
    std::memcpy(bmp.data() + (bmp.size() - code.size()), code.data(), code.size());
  }

  Picture picture(keptWidth, keptHeight);
  if (kept != 0) {
    QImageReader::setAllocationLimit(static_cast<int>(DECODE_MEMORY_LIMIT >> 20));
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setDecideFormatFromContent(false);
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
      return damaged("BMP", reader.errorString().toStdString(), h.width, h.height);
    }
    if (image.width() < keptWidth || image.height() < keptHeight) {
      return damaged("BMP", "wrong picture size", h.width, h.height);
    }
    if (image.width() != keptWidth || image.height() != keptHeight) {
      image = image.copy(0, 0, keptWidth, keptHeight);
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return outOfMemory();
    // Many programs write 32-bit BMPs with an alpha mask but leave every alpha at 0; such a
    // picture is meant to be opaque, not all black.
    bool anyAlpha = false;
    for (int y = 0; y < keptHeight && !anyAlpha; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < keptWidth && !anyAlpha; ++x) anyAlpha = qAlpha(line[x]) != 0;
    }
    std::uint8_t* rgb = picture.rgbData();
    for (int y = 0; y < keptHeight; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < keptWidth; ++x, rgb += 3) {
        const QRgb p = line[x];
        const unsigned a = anyAlpha ? static_cast<unsigned>(qAlpha(p)) : 255u;
        rgb[0] = overBlack(static_cast<unsigned>(qRed(p)), a);
        rgb[1] = overBlack(static_cast<unsigned>(qGreen(p)), a);
        rgb[2] = overBlack(static_cast<unsigned>(qBlue(p)), a);
      }
    }
  }
  out = std::move(picture);
  return decoded(h.width, h.height);
}

}  // namespace zavru::platform::detail

// BMP, read here without any library.
//
// Only the part of the picture that the caller wants is handed on, so a BMP of any size opens
// in a few hundred kilobytes. An uncompressed picture is checked to have all its rows in the file
// and only the wanted part of each wanted row is read, in blocks of many rows where rows are
// narrow. A run-length encoded picture is followed code by code to its end, so a stream that
// stops early is reported as damaged, and only the pixels that land in the wanted part are
// handed on.
//
// Every variant that Windows and OS/2 programs write opens: 1-, 4- and 8-bit palettes, RLE4 and
// RLE8, 16-bit 5-5-5 and any layout of bit masks in 16 and 32 bits, 24-bit, 32-bit; bottom-up
// and top-down; the OS/2 1.x and 2.x headers and the Windows headers up to version 5.
//
// Colours come out the same every time, whatever the file leaves out: pixels that the run-length
// codes never set are black, palette indices past the stored palette are black, and a channel of
// n bits is scaled to the full 0-255 range (value * 255 / (2^n - 1), rounded), so a 5-bit full
// red is 255 as in a PNG of the same picture.
#include <algorithm>
#include <array>
#include <bit>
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

std::uint32_t le16(const std::uint8_t* p) { return p[0] | (std::uint32_t{p[1]} << 8); }
std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

// One channel of a bit-field pixel: where its bits are and how to widen them to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  unsigned shift = 0;
  std::uint64_t max = 0;  // the largest value the channel holds, 0 for a missing channel
  std::vector<std::uint8_t> widened;  // the 8-bit value of every value, for up to 16 bits

  void set(std::uint32_t m) {
    mask = m;
    shift = m != 0 ? static_cast<unsigned>(std::countr_zero(m)) : 0;
    max = m >> shift;
    widened.clear();
    if (max != 0 && max <= 0xFFFF) {
      widened.resize(max + 1);
      for (std::uint64_t v = 0; v <= max; ++v) widened[v] = widen(v);
    }
  }
  std::uint8_t widen(std::uint64_t v) const {
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
  std::uint8_t of(std::uint32_t pixel) const {
    if (max == 0) return 0;
    const std::uint64_t v = (pixel & mask) >> shift;
    return widened.empty() ? widen(v) : widened[v];
  }
};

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

// The standard layout of a depth without masks: 5-5-5 in 16 bits, 8-8-8 in 32 bits.
void standardMasks(BmpHeader& h) {
  const bool wide = h.bitsPerPixel == 32;
  h.masks[0] = wide ? 0x00FF0000 : 0x7C00;
  h.masks[1] = wide ? 0x0000FF00 : 0x03E0;
  h.masks[2] = wide ? 0x000000FF : 0x001F;
}

// The colour masks must each be one run of bits inside the pixel and must not overlap. A
// picture whose colour masks are all zero uses the standard layout of its depth.
bool checkMasks(BmpHeader& h, DecodeResult* error) {
  if (!h.hasMasks) {
    standardMasks(h);
    h.masks[3] = 0;  // the fourth byte of a plain 32-bit pixel is unused
    return true;
  }
  if ((h.masks[0] | h.masks[1] | h.masks[2]) == 0) standardMasks(h);
  const std::uint32_t inside = h.bitsPerPixel == 16 ? 0xFFFFu : 0xFFFFFFFFu;
  std::uint32_t seen = 0;
  for (const std::uint32_t m : h.masks) {
    if (m == 0) continue;
    const std::uint32_t run = m >> std::countr_zero(m);
    if ((run & (run + 1)) != 0) {
      *error = unsupported("a colour mask whose bits are not next to each other");
      return false;
    }
    if ((m & ~inside) != 0) {
      *error = damaged("BMP", "a colour mask lies outside the pixel");
      return false;
    }
    if ((seen & m) != 0) {
      *error = damaged("BMP", "two colour masks overlap");
      return false;
    }
    seen |= m;
  }
  return true;
}

// Reads the file byte by byte through a buffer of its own.
struct ByteReader {
  explicit ByteReader(ByteSource& source) : src(source) {}
  ByteSource& src;
  std::uint8_t buffer[16384];
  std::size_t have = 0;
  std::size_t at = 0;

  bool next(std::uint8_t& b) {
    if (at == have) {
      have = sourceRead(src, buffer, sizeof buffer);
      at = 0;
      if (have == 0) return false;
    }
    b = buffer[at++];
    return true;
  }
};

using Palette = std::array<std::array<std::uint8_t, 3>, 256>;

// The stored palette, R, G, B; indices past it are black.
bool readPalette(ByteSource& src, const BmpHeader& h, Palette& palette) {
  for (auto& entry : palette) entry = {0, 0, 0};
  std::uint8_t bytes[256 * 4];
  const std::size_t size = static_cast<std::size_t>(h.paletteCount) * h.paletteEntryBytes;
  if (!sourceReadAt(src, h.paletteOffset, bytes, size)) return false;
  for (std::size_t i = 0; i < h.paletteCount; ++i) {
    const std::uint8_t* e = bytes + i * h.paletteEntryBytes;
    palette[i] = {e[2], e[1], e[0]};
  }
  return true;
}

// Hands the pixels that run-length codes set to the target, run by run. The target starts
// black, so the pixels the codes never set stay black.
class RunPlotter {
 public:
  RunPlotter(const BmpHeader& h, const Palette& palette, DecodeTarget& target)
      : h_(h), palette_(palette), target_(target) {}
  // Pixel x of the row y counted from the bottom, of palette index i; collected into runs.
  void plot(std::uint64_t x, std::uint64_t y, unsigned index) {
    if (count_ > 0 && (y != y_ || x != x_ + count_ || count_ == RUN)) flush();
    if (count_ == 0) {
      x_ = x;
      y_ = y;
    }
    std::memcpy(run_ + count_ * 3, palette_[index].data(), 3);
    ++count_;
  }
  void flush() {
    if (count_ == 0) return;
    const std::uint64_t row = h_.height - 1 - y_;
    if (target_.rows.contains(row)) target_.put(row, x_, 1, count_, run_);
    count_ = 0;
  }

 private:
  static constexpr std::size_t RUN = 512;
  const BmpHeader& h_;
  const Palette& palette_;
  DecodeTarget& target_;
  std::uint64_t x_ = 0;
  std::uint64_t y_ = 0;
  std::size_t count_ = 0;
  std::uint8_t run_[RUN * 3];
};

// Follows the run-length codes to their end. Pixels past the end of a row are dropped, as are
// rows past the top. Returns false if the file ends before the codes do.
bool decodeRunLength(ByteSource& src, const BmpHeader& h, const Palette& palette,
                     DecodeTarget& target) {
  if (!sourceSeek(src, h.pixelOffset)) return false;
  ByteReader in(src);
  RunPlotter plotter(h, palette, target);
  const bool four = h.compression == BI_RLE4;
  const Range& columns = target.columns;
  std::uint64_t x = 0;
  std::uint64_t y = 0;  // counted from the bottom row
  auto plot = [&](unsigned index) {
    if (columns.contains(x)) plotter.plot(x, y, index);
    ++x;
  };
  std::uint8_t count = 0;
  std::uint8_t op = 0;
  while (y < h.height) {
    if (!in.next(count) || !in.next(op)) return false;
    if (count != 0) {  // a run of count pixels of one colour, or of two alternating in RLE4
      for (unsigned i = 0; i < count && x < h.width; ++i) {
        plot(four ? (i & 1 ? op & 0x0F : op >> 4) : op);
      }
      continue;
    }
    if (op == 0) {  // end of line
      x = 0;
      ++y;
    } else if (op == 1) {  // end of picture
      break;
    } else if (op == 2) {  // move right and up
      std::uint8_t dx = 0;
      std::uint8_t dy = 0;
      if (!in.next(dx) || !in.next(dy)) return false;
      x += dx;
      y += dy;
    } else {  // op literal pixels, padded to a 16-bit boundary
      const unsigned bytes = four ? (op + 1u) / 2 : op;
      std::uint8_t b = 0;
      for (unsigned i = 0; i < bytes; ++i) {
        if (!in.next(b)) return false;
        if (four) {
          if (x < h.width) plot(b >> 4);
          if (2 * i + 1 < op && x < h.width) plot(b & 0x0F);
        } else if (x < h.width) {
          plot(b);
        }
      }
      if ((bytes & 1) != 0 && !in.next(b)) return false;
    }
  }
  plotter.flush();
  return true;
}

// The bytes of uncompressed rows are read in blocks of whole rows where the target wants most of
// each row, otherwise only the wanted part of each wanted row, in pieces.
constexpr std::size_t BLOCK_BYTES = 256 * 1024;

struct Rows {
  const BmpHeader& h;
  std::uint64_t rowBytes;
  std::uint64_t fileRow(std::uint64_t y) const { return h.topDown ? y : h.height - 1 - y; }
  std::uint64_t offset(std::uint64_t y) const { return h.pixelOffset + fileRow(y) * rowBytes; }
};

// Whether any pixel of an uncompressed picture with an alpha mask has an alpha above 0. Many
// programs write 32-bit BMPs with an alpha mask but leave every alpha at 0; such a picture is
// meant to be opaque, not all black. The whole picture decides, whatever part is kept.
bool anyAlpha(ByteSource& src, const BmpHeader& h, std::vector<std::uint8_t>& buffer, bool& ok) {
  const unsigned bytes = h.bitsPerPixel / 8;
  const Rows rows{h, (h.width * h.bitsPerPixel + 31) / 32 * 4};
  const std::uint64_t used = h.width * bytes;
  const auto anyIn = [&](const std::uint8_t* p, std::uint64_t size) {
    for (std::uint64_t i = 0; i < size; i += bytes) {
      if (((bytes == 2 ? le16(p + i) : le32(p + i)) & h.masks[3]) != 0) return true;
    }
    return false;
  };
  ok = false;
  if (rows.rowBytes <= buffer.size()) {
    // Whole rows, a block at a time.
    const std::uint64_t perBlock = buffer.size() / rows.rowBytes;
    for (std::uint64_t y = 0; y < h.height; y += perBlock) {
      const std::uint64_t n = std::min(perBlock, h.height - y);
      if (!sourceReadAt(src, h.pixelOffset + y * rows.rowBytes, buffer.data(),
                        static_cast<std::size_t>(n * rows.rowBytes))) {
        return false;
      }
      for (std::uint64_t k = 0; k < n; ++k) {
        if (anyIn(buffer.data() + k * rows.rowBytes, used)) return ok = true;
      }
    }
  } else {
    // Rows wider than the buffer, in pieces of whole pixels.
    const std::uint64_t piece = buffer.size() / 4 * 4;
    for (std::uint64_t y = 0; y < h.height; ++y) {
      for (std::uint64_t from = 0; from < used; from += piece) {
        const std::uint64_t size = std::min(piece, used - from);
        if (!sourceReadAt(src, h.pixelOffset + y * rows.rowBytes + from, buffer.data(),
                          static_cast<std::size_t>(size))) {
          return false;
        }
        if (anyIn(buffer.data(), size)) return ok = true;
      }
    }
  }
  ok = true;
  return false;
}

// Reads the wanted part of the wanted rows of an uncompressed picture: narrow rows a block at a
// time, handed on together; wide ones a piece of a row at a time.
bool decodeUncompressed(ByteSource& src, const BmpHeader& h, const Palette& palette,
                        bool withAlpha, DecodeTarget& target, std::vector<std::uint8_t>& buffer) {
  const unsigned bpp = h.bitsPerPixel;
  const Rows rows{h, (h.width * bpp + 31) / 32 * 4};
  Channel channels[4];
  for (int i = 0; i < 4; ++i) channels[i].set(h.masks[i]);
  const std::uint64_t x0 = target.columns.begin;
  const std::uint64_t x1 = std::min(target.columns.end, h.width);
  const std::uint64_t y0 = target.rows.begin;
  const std::uint64_t y1 = std::min(target.rows.end, h.height);
  if (x0 >= x1 || y0 >= y1) return true;
  // Pixels p0 ... p1 - 1 of a row whose bytes from firstByte on are at p, as RGB.
  const auto convert = [&](const std::uint8_t* p, std::uint64_t firstByte, std::uint64_t p0,
                           std::uint64_t p1, std::uint8_t* out) {
    for (std::uint64_t x = p0; x < p1; ++x, out += 3) {
      if (bpp <= 8) {
        const std::uint64_t bit = x * bpp - firstByte * 8;
        const unsigned index = (p[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        std::memcpy(out, palette[index].data(), 3);
        continue;
      }
      const std::uint8_t* q = p + (x - p0) * (bpp / 8);
      if (bpp == 24) {
        out[0] = q[2];
        out[1] = q[1];
        out[2] = q[0];
        continue;
      }
      const std::uint32_t v = bpp == 16 ? le16(q) : le32(q);
      const unsigned a = withAlpha ? channels[3].of(v) : 255;
      out[0] = overBlack(channels[0].of(v), a);
      out[1] = overBlack(channels[1].of(v), a);
      out[2] = overBlack(channels[2].of(v), a);
    }
  };
  const std::uint64_t firstByte = x0 * bpp / 8;
  const std::uint64_t byteEnd = (x1 * bpp + 7) / 8;
  const std::uint64_t wanted = byteEnd - firstByte;
  if (rows.rowBytes <= BLOCK_BYTES && rows.rowBytes <= 4 * wanted + 64) {
    // Whole rows, as many as fill the buffer, read in the order the file holds them.
    const std::uint64_t perBlock = std::max<std::uint64_t>(1, BLOCK_BYTES / rows.rowBytes);
    const std::size_t perRow = static_cast<std::size_t>(x1 - x0);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(perBlock) * perRow * 3);
    for (std::uint64_t y = y0; y < y1; y += perBlock) {
      const std::uint64_t n = std::min(perBlock, y1 - y);
      const std::uint64_t lowest = h.topDown ? y : y + n - 1;  // first in the file
      if (!sourceReadAt(src, rows.offset(lowest), buffer.data(),
                        static_cast<std::size_t>(n * rows.rowBytes))) {
        return false;
      }
      for (std::uint64_t k = 0; k < n; ++k) {
        const std::uint64_t at = h.topDown ? k : n - 1 - k;
        convert(buffer.data() + at * rows.rowBytes + firstByte, firstByte, x0, x1,
                rgb.data() + k * perRow * 3);
      }
      target.putRows(y, 1, static_cast<std::size_t>(n), x0, 1, perRow, rgb.data());
    }
    return true;
  }
  // Pieces of a row that fit the buffer, each starting on a byte.
  const std::uint64_t pixelsPerPiece = bpp >= 8 ? BLOCK_BYTES / (bpp / 8) : BLOCK_BYTES;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(std::min(pixelsPerPiece, x1 - x0)) * 3);
  for (std::uint64_t y = y0; y < y1; ++y) {
    for (std::uint64_t p0 = x0; p0 < x1; p0 += pixelsPerPiece) {
      const std::uint64_t p1 = std::min(x1, p0 + pixelsPerPiece);
      const std::uint64_t from = p0 * bpp / 8;
      const std::size_t size = static_cast<std::size_t>((p1 * bpp + 7) / 8 - from);
      if (!sourceReadAt(src, rows.offset(y) + from, buffer.data(), size)) return false;
      convert(buffer.data(), from, p0, p1, rgb.data());
      target.put(y, p0, 1, static_cast<std::size_t>(p1 - p0), rgb.data());
    }
  }
  return true;
}

}  // namespace

DecodeResult decodeBmp(ByteSource& src, DecodeTarget& target) {
  BmpHeader h;
  DecodeResult error;
  if (!readHeader(src, h, &error)) return error;
  if ((h.bitsPerPixel == 16 || h.bitsPerPixel == 32) && !checkMasks(h, &error)) return error;
  const bool runLength = h.compression == BI_RLE8 || h.compression == BI_RLE4;
  // An uncompressed picture must hold every row it claims; its length tells at once.
  if (!runLength) {
    const std::uint64_t rowBytes = (h.width * h.bitsPerPixel + 31) / 32 * 4;
    const std::uint64_t available = src.size > h.pixelOffset ? src.size - h.pixelOffset : 0;
    if (available / rowBytes < h.height) {
      return damaged("BMP", "the file ends too early", h.width, h.height);
    }
  }
  if (DecodeResult size = checkPixelCount(h.width, h.height); !size) return size;
  const PictureMetadata none;
  StoredHeader stored;
  stored.width = h.width;
  stored.height = h.height;
  stored.metadata = &none;
  int eighths = 8;
  if (DecodeResult r = target.header(stored, eighths); !r) return r;
  if (target.headerOnly) return decoded(h.width, h.height);

  const std::uint64_t need = BLOCK_BYTES + 2 * BLOCK_BYTES * 3 + sizeof(ByteReader);
  if (DecodeResult r = target.start(h.width, h.height, need); !r) return r;
  Palette palette;
  if (h.bitsPerPixel <= 8 && !readPalette(src, h, palette)) {
    return damaged("BMP", "the file ends too early", h.width, h.height);
  }
  std::vector<std::uint8_t> buffer(BLOCK_BYTES);
  if (runLength) {
    if (!decodeRunLength(src, h, palette, target)) {
      return damaged("BMP", "the file ends too early", h.width, h.height);
    }
    return decoded(h.width, h.height);
  }
  bool ok = true;
  const bool withAlpha = h.masks[3] != 0 && anyAlpha(src, h, buffer, ok);
  if (!ok || !decodeUncompressed(src, h, palette, withAlpha, target, buffer)) {
    return damaged("BMP", "the file ends too early", h.width, h.height);
  }
  return decoded(h.width, h.height);
}

}  // namespace zavru::platform::detail

#include "platform/testing/shape_fixtures.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

namespace zavru::platform::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (24 - 8 * i)));
}

void chunk(Bytes& png, const char* type, const Bytes& data) {
  put32(png, std::uint32_t(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  put32(png, std::uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
}

}  // namespace

void shapeColour(std::uint64_t x, std::uint64_t y, std::uint8_t rgb[3]) {
  const unsigned u = unsigned(x % 256);
  const unsigned v = unsigned(y % 128);
  rgb[0] = std::uint8_t(u);
  rgb[1] = std::uint8_t(v * 2);
  rgb[2] = std::uint8_t((u ^ v) & 0x70);
}

Bytes shapePng(std::uint32_t width, std::uint32_t height, int orientation, ShapeKind kind) {
  const bool wide = kind == ShapeKind::Rgba16;
  const bool interlaced = kind == ShapeKind::InterlacedRgb8;
  const std::uint64_t pixelBytes = wide ? 8 : 3;
  Bytes png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  Bytes header;
  put32(header, width);
  put32(header, height);
  header.insert(header.end(), {std::uint8_t(wide ? 16 : 8), std::uint8_t(wide ? 6 : 2), 0, 0,
                               std::uint8_t(interlaced ? 1 : 0)});
  chunk(png, "IHDR", header);
  if (orientation != 0) {
    // A TIFF block with one entry: Orientation, SHORT, count 1.
    chunk(png, "eXIf", {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                        std::uint8_t(orientation), 0, 0, 0, 0, 0, 0, 0});
  }
  z_stream z{};
  if (deflateInit(&z, 1) != Z_OK) throw std::runtime_error("zlib");
  Bytes compressed;
  Bytes out(1 << 16);
  const auto feed = [&](const std::uint8_t* data, std::size_t size, int flush) {
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    do {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      deflate(&z, flush);
      compressed.insert(compressed.end(), out.data(), out.data() + (out.size() - z.avail_out));
    } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
  };
  // A pixel: the pattern's colour; 16-bit samples of two of its components and an alpha that
  // follows the same pattern.
  const auto pixel = [&](std::uint64_t x, std::uint64_t y, std::uint8_t* p) {
    std::uint8_t rgb[3];
    shapeColour(x, y, rgb);
    if (!wide) {
      std::memcpy(p, rgb, 3);
      return;
    }
    const std::uint8_t samples[8] = {rgb[0], rgb[1], rgb[1], rgb[2], rgb[2], rgb[0],
                                     std::uint8_t(rgb[0] ^ rgb[1]), 0x80};
    std::memcpy(p, samples, 8);
  };
  // The seven passes of Adam7, or the one of the whole picture: x0, y0, dx, dy.
  static const std::uint64_t ADAM7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  static const std::uint64_t WHOLE[1][4] = {{0, 0, 1, 1}};
  const auto* passes = interlaced ? ADAM7 : WHOLE;
  Bytes block;
  Bytes row;
  for (int p = 0; p < (interlaced ? 7 : 1); ++p) {
    const auto [x0, y0, dx, dy] = std::array<std::uint64_t, 4>{passes[p][0], passes[p][1], passes[p][2], passes[p][3]};
    const std::uint64_t columns = width > x0 ? (width - x0 + dx - 1) / dx : 0;
    if (columns == 0) continue;
    // Rows of the pattern, each with filter byte 0.
    const std::uint64_t rowBytes = columns * pixelBytes + 1;
    row.assign(rowBytes, 0);
    for (std::uint64_t y = y0; y < height; y += dy) {
      for (std::uint64_t i = 0; i < columns && i < 256; ++i) pixel(x0 + i * dx, y, &row[1 + i * pixelBytes]);
      // The rest of the row repeats its first 256 pixels.
      for (std::uint64_t i = 1 + 256 * pixelBytes; i < rowBytes; ++i) row[i] = row[i - 256 * pixelBytes];
      // Narrow rows go to zlib many at a time.
      block.insert(block.end(), row.begin(), row.end());
      if (block.size() >= (1u << 16)) {
        feed(block.data(), block.size(), Z_NO_FLUSH);
        block.clear();
      }
    }
  }
  feed(block.data(), block.size(), Z_FINISH);
  deflateEnd(&z);
  chunk(png, "IDAT", compressed);
  chunk(png, "IEND", {});
  return png;
}

}  // namespace zavru::platform::testing

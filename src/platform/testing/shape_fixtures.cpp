#include "platform/testing/shape_fixtures.h"

#include <zlib.h>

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

Bytes shapePng(std::uint32_t width, std::uint32_t height, int orientation) {
  Bytes png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  Bytes header;
  put32(header, width);
  put32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});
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
  // Rows of the pattern, each with filter byte 0.
  const std::uint64_t rowBytes = std::uint64_t(width) * 3 + 1;
  Bytes row(rowBytes);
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
  // Narrow rows go to zlib many at a time.
  Bytes block;
  for (std::uint64_t y = 0; y < height; ++y) {
    row[0] = 0;
    for (std::uint64_t x = 0; x < width && x < 256; ++x) shapeColour(x, y, &row[1 + x * 3]);
    // The rest of the row repeats its first 256 pixels.
    for (std::uint64_t i = 1 + 768; i < rowBytes; ++i) row[i] = row[i - 768];
    block.insert(block.end(), row.begin(), row.end());
    if (block.size() >= (1u << 16)) {
      feed(block.data(), block.size(), Z_NO_FLUSH);
      block.clear();
    }
  }
  feed(block.data(), block.size(), Z_FINISH);
  deflateEnd(&z);
  chunk(png, "IDAT", compressed);
  chunk(png, "IEND", {});
  return png;
}

}  // namespace zavru::platform::testing

#include "platform/bmp_writer.h"

namespace zavru::platform {
namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(value & 0xFF);
  out.push_back((value >> 8) & 0xFF);
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

}  // namespace

std::vector<std::uint8_t> encodeBmp24(const Picture& picture) {
  constexpr std::uint32_t HEADERS_SIZE = 14 + 40;
  const std::uint32_t width = static_cast<std::uint32_t>(picture.width());
  const std::uint32_t height = static_cast<std::uint32_t>(picture.height());
  const std::uint32_t rowBytes = (width * 3 + 3) / 4 * 4;
  const std::uint32_t imageSize = rowBytes * height;

  std::vector<std::uint8_t> out;
  out.reserve(HEADERS_SIZE + imageSize);
  // File header.
  out.push_back('B');
  out.push_back('M');
  put32(out, HEADERS_SIZE + imageSize);  // file size
  put32(out, 0);                         // reserved
  put32(out, HEADERS_SIZE);              // offset of the pixel data
  // Information header.
  put32(out, 40);
  put32(out, width);
  put32(out, height);  // positive: the bottom row comes first
  put16(out, 1);       // planes
  put16(out, 24);      // bits per pixel
  put32(out, 0);       // no compression
  put32(out, imageSize);
  put32(out, 0);  // horizontal resolution
  put32(out, 0);  // vertical resolution
  put32(out, 0);  // colours used
  put32(out, 0);  // important colours

  const std::uint8_t* rgb = picture.rgbData();
  for (int y = picture.height() - 1; y >= 0; --y) {
    const std::uint8_t* row = rgb + static_cast<std::size_t>(y) * width * 3;
    for (std::uint32_t x = 0; x < width; ++x) {
      out.push_back(row[x * 3 + 2]);
      out.push_back(row[x * 3 + 1]);
      out.push_back(row[x * 3]);
    }
    out.insert(out.end(), rowBytes - width * 3, 0);
  }
  return out;
}

WriteResult saveBmp24(const Picture& picture, const std::string& path) {
  return writeFileSafely(path, encodeBmp24(picture));
}

}  // namespace zavru::platform

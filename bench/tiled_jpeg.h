#pragma once
// A large JPEG for a benchmark: a picture tiled to width x height at quality 90, progressive or
// baseline, with an EXIF orientation when it is not 0; in memory, or written to a file.
#include <stdio.h>

#include <jpeglib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/decode.h"

namespace {

std::vector<std::uint8_t> tiledJpeg(const zavru::platform::Picture& tile, int width, int height,
                                    bool progressive, int orientation) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  if (orientation != 0) {
    const JOCTET exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 1, 3,
                           0, 1, 0, 0, 0, static_cast<JOCTET>(orientation), 0, 0, 0, 0, 0, 0, 0};
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
  }
  std::vector<JSAMPLE> row(std::size_t(width) * 3);
  while (cinfo.next_scanline < JDIMENSION(height)) {
    const int y = int(cinfo.next_scanline) % tile.height();
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = tile.rgbData() + (std::size_t(y) * tile.width() + x % tile.width()) * 3;
      row[std::size_t(x) * 3] = p[0];
      row[std::size_t(x) * 3 + 1] = p[1];
      row[std::size_t(x) * 3 + 2] = p[2];
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

void writeTiledJpeg(const std::string& path, const zavru::platform::Picture& tile, int width,
                    int height, bool progressive, int orientation) {
  const std::vector<std::uint8_t> bytes = tiledJpeg(tile, width, height, progressive, orientation);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

}  // namespace

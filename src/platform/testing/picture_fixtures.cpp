#include "platform/testing/picture_fixtures.h"

#include <png.h>
#include <stdio.h>
#include <zlib.h>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace zavru::platform::testing {
namespace {

void writeToBytes(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void flushNothing(png_structp) {}

int channelsOf(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    default: return 4;
  }
}

// Packs one row of samples at the picture's depth, big-endian, as PNG stores them.
std::vector<png_byte> packRow(const PngImage& im, int y) {
  const int channels = channelsOf(im.colourType);
  const int count = im.width * channels;
  const std::uint16_t* s = im.samples.data() + static_cast<std::size_t>(y) * count;
  std::vector<png_byte> row((static_cast<std::size_t>(count) * im.bitDepth + 7) / 8, 0);
  for (int i = 0; i < count; ++i) {
    const unsigned v = s[i];
    if (im.bitDepth == 16) {
      row[2 * i] = static_cast<png_byte>(v >> 8);
      row[2 * i + 1] = static_cast<png_byte>(v);
    } else if (im.bitDepth == 8) {
      row[i] = static_cast<png_byte>(v);
    } else {
      const int bit = i * im.bitDepth;
      row[bit / 8] |= static_cast<png_byte>(v << (8 - im.bitDepth - bit % 8));
    }
  }
  return row;
}

}  // namespace

Bytes encodePng(const PngImage& im) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr,
                                            [](png_structp, png_const_charp) {});
  // Palette indices past the palette are written too: readers must cope with them.
  png_set_benign_errors(png, 1);
  png_infop info = png_create_info_struct(png);
  std::vector<std::vector<png_byte>> rows;
  for (int y = 0; y < im.height; ++y) rows.push_back(packRow(im, y));
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  std::vector<png_color> palette;
  for (const auto& c : im.palette) palette.push_back(png_color{c[0], c[1], c[2]});
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG encoding failed");
  }
  png_set_write_fn(png, &out, writeToBytes, flushNothing);
  png_set_IHDR(png, info, im.width, im.height, im.bitDepth, im.colourType,
               im.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!im.paletteAlpha.empty()) {
    png_set_tRNS(png, info, im.paletteAlpha.data(), static_cast<int>(im.paletteAlpha.size()),
                 nullptr);
  } else if (im.transparentColour) {
    png_color_16 c{};
    const auto& t = *im.transparentColour;
    c.gray = t[0];
    c.red = t[0];
    c.green = t[1];
    c.blue = t[2];
    png_set_tRNS(png, info, nullptr, 0, &c);
  }
  if (im.filters != 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, im.filters);
  png_set_rows(png, info, pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void fixPngCrcs(Bytes& png) {
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = (std::uint32_t{png[at]} << 24) | (png[at + 1] << 16) |
                                 (png[at + 2] << 8) | png[at + 3];
    if (at + 12 + length > png.size()) break;
    const uLong crc = crc32(0, png.data() + at + 4, length + 4);
    for (int i = 0; i < 4; ++i) png[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
}

namespace {

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void jpegFail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegFailure*>(cinfo->err)->jump, 1);
}

}  // namespace

Bytes encodeJpeg(const Picture& picture, JpegKind kind, int quality) {
  jpeg_compress_struct cinfo{};
  JpegFailure failure{};
  cinfo.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = jpegFail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const int w = picture.width();
  const int h = picture.height();
  const bool cmyk = kind == JpegKind::CmykAdobe || kind == JpegKind::YcckAdobe ||
                    kind == JpegKind::CmykPlain;
  const int components = kind == JpegKind::Grey ? 1 : cmyk ? 4 : 3;
  std::vector<JSAMPLE> row(static_cast<std::size_t>(w) * components);
  if (setjmp(failure.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    throw std::runtime_error("JPEG encoding failed");
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = components;
  cinfo.in_color_space = kind == JpegKind::Grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  if (kind == JpegKind::YcckAdobe) jpeg_set_colorspace(&cinfo, JCS_YCCK);
  if (kind == JpegKind::CmykPlain) cinfo.write_Adobe_marker = FALSE;
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (kind == JpegKind::Progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = picture.readPixel(x, y);
      const unsigned r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
      JSAMPLE* s = &row[static_cast<std::size_t>(x) * components];
      if (kind == JpegKind::Grey) {
        s[0] = static_cast<JSAMPLE>(r);
      } else if (cmyk) {
        // Inks with black taken out: K' = max(R, G, B), C' = R / K' (all stored inverted).
        const unsigned k = std::max({r, g, b});
        unsigned c = k ? (r * 255 + k / 2) / k : 0, m = k ? (g * 255 + k / 2) / k : 0,
                 yy = k ? (b * 255 + k / 2) / k : 0, kk = k;
        if (kind == JpegKind::CmykPlain) {
          c = 255 - c;
          m = 255 - m;
          yy = 255 - yy;
          kk = 255 - kk;
        }
        s[0] = static_cast<JSAMPLE>(c);
        s[1] = static_cast<JSAMPLE>(m);
        s[2] = static_cast<JSAMPLE>(yy);
        s[3] = static_cast<JSAMPLE>(kk);
      } else {
        s[0] = static_cast<JSAMPLE>(r);
        s[1] = static_cast<JSAMPLE>(g);
        s[2] = static_cast<JSAMPLE>(b);
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

namespace {

void put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v);
  put16(b, at + 2, v >> 16);
}

// Run-length codes one row of indices: runs of two or more, literal groups of three or more,
// single pixels as runs of one; then the end of the line.
void runLengthRow(const std::uint32_t* px, int width, bool four, Bytes& out) {
  int x = 0;
  auto runAt = [&](int at) {
    int n = 1;
    while (at + n < width && n < 255 && px[at + n] == px[at]) ++n;
    return n;
  };
  while (x < width) {
    const int run = runAt(x);
    if (run >= 2) {
      out.push_back(static_cast<std::uint8_t>(run));
      out.push_back(static_cast<std::uint8_t>(four ? px[x] * 17 : px[x]));
      x += run;
      continue;
    }
    int n = 0;
    while (x + n < width && n < 255 && runAt(x + n) < 2) ++n;
    if (n < 3) {
      for (int i = 0; i < n; ++i) {
        out.push_back(1);
        out.push_back(static_cast<std::uint8_t>(four ? px[x + i] << 4 : px[x + i]));
      }
    } else {
      out.push_back(0);
      out.push_back(static_cast<std::uint8_t>(n));
      std::size_t bytes = 0;
      if (four) {
        for (int i = 0; i < n; i += 2) {
          const std::uint32_t lo = i + 1 < n ? px[x + i + 1] : 0;
          out.push_back(static_cast<std::uint8_t>((px[x + i] << 4) | lo));
          ++bytes;
        }
      } else {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(px[x + i]));
        bytes = n;
      }
      if (bytes & 1) out.push_back(0);
    }
    x += n;
  }
  out.push_back(0);
  out.push_back(0);
}

}  // namespace

Bytes encodeBmp(const BmpImage& im) {
  const bool core = im.infoSize == 12;
  const bool runLength = im.compression == 1 || im.compression == 2;
  const std::size_t masksAfter =
      im.infoSize == 40 ? (im.compression == 3 ? 12 : im.compression == 6 ? 16 : 0) : 0;
  const std::size_t entry = core ? 3 : 4;
  const std::size_t offset = 14 + im.infoSize + masksAfter + im.palette.size() * entry;
  Bytes pixels;
  if (runLength) {
    for (int y = im.height - 1; y >= 0; --y) {
      runLengthRow(&im.pixels[static_cast<std::size_t>(y) * im.width], im.width,
                   im.compression == 2, pixels);
    }
    pixels.push_back(0);
    pixels.push_back(1);
  } else {
    const std::size_t rowBytes = (static_cast<std::size_t>(im.width) * im.bitsPerPixel + 31) / 32 * 4;
    pixels.assign(rowBytes * im.height, 0);
    for (int y = 0; y < im.height; ++y) {
      const int fileRow = im.topDown ? y : im.height - 1 - y;
      std::uint8_t* row = &pixels[fileRow * rowBytes];
      for (int x = 0; x < im.width; ++x) {
        const std::uint32_t v = im.pixels[static_cast<std::size_t>(y) * im.width + x];
        const int bpp = im.bitsPerPixel;
        if (bpp < 8) {
          const int bit = x * bpp;
          row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - bpp - bit % 8));
        } else {
          for (int i = 0; i < bpp / 8; ++i) row[x * (bpp / 8) + i] = (v >> (8 * i)) & 0xFF;
        }
      }
    }
  }
  Bytes out(offset, 0);
  out[0] = 'B';
  out[1] = 'M';
  put32(out, 2, static_cast<std::uint32_t>(offset + pixels.size()));
  put32(out, 10, static_cast<std::uint32_t>(offset));
  put32(out, 14, im.infoSize);
  if (core) {
    put16(out, 18, im.width);
    put16(out, 20, im.height);
    put16(out, 22, 1);
    put16(out, 24, im.bitsPerPixel);
  } else {
    put32(out, 18, im.width);
    put32(out, 22, static_cast<std::uint32_t>(im.topDown ? -im.height : im.height));
    put16(out, 26, 1);
    put16(out, 28, im.bitsPerPixel);
    put32(out, 30, im.compression);
    put32(out, 34, static_cast<std::uint32_t>(pixels.size()));
    put32(out, 46, static_cast<std::uint32_t>(im.palette.size()));
    const std::size_t masksAt = im.infoSize == 40 ? 54 : 54;
    if (masksAfter != 0 || im.infoSize >= 108) {
      for (int i = 0; i < 4; ++i) {
        if (i < 3 || im.compression == 6 || im.infoSize >= 108) put32(out, masksAt + 4 * i, im.masks[i]);
      }
    }
  }
  std::size_t at = 14 + im.infoSize + masksAfter;
  for (const auto& c : im.palette) {
    out[at] = c[2];
    out[at + 1] = c[1];
    out[at + 2] = c[0];
    at += entry;
  }
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

}  // namespace zavru::platform::testing

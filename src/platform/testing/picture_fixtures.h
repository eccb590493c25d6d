#pragma once
// Encoders for the decoder tests: they write a picture in any of the variants a user may bring
// (every PNG colour type and depth, baseline, progressive, grey and CMYK JPEG, BMP of every
// depth and layout), from samples the test derives from its photos.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/picture.h"

namespace zavru::platform::testing {

using Bytes = std::vector<std::uint8_t>;

struct PngImage {
  int width = 0;
  int height = 0;
  int colourType = 0;  // a PNG_COLOR_TYPE_* value
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<std::uint16_t> samples;  // channels per pixel, row-major, at bitDepth
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::vector<std::uint8_t> paletteAlpha;         // tRNS of a palette picture
  std::optional<std::array<std::uint16_t, 3>> transparentColour;  // tRNS of grey (first) or RGB
  int filters = 0;  // the PNG_FILTER_* the encoder may choose from; 0: libpng's default
};
Bytes encodePng(const PngImage& image);

enum class JpegKind { Baseline, Progressive, Grey, CmykAdobe, YcckAdobe, CmykPlain };
// Grey takes the red component of picture as the grey value; the CMYK kinds take picture as
// RGB and store it as inks.
Bytes encodeJpeg(const Picture& picture, JpegKind kind, int quality = 95);

struct BmpImage {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 24;
  std::uint32_t compression = 0;  // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields, 6 with alpha
  int infoSize = 40;              // 12, 40, 108 or 124
  bool topDown = false;
  std::vector<std::uint32_t> pixels;  // index, or the raw pixel value, row-major from the top
  std::vector<std::array<std::uint8_t, 3>> palette;  // R, G, B
  std::array<std::uint32_t, 4> masks = {};         // R, G, B, A for bit fields
};
Bytes encodeBmp(const BmpImage& image);

// Fixes the CRCs of every chunk, after a test has edited a PNG's bytes.
void fixPngCrcs(Bytes& png);

}  // namespace zavru::platform::testing

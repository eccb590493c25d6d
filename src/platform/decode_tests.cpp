// Picture decoding: every variant opens with the pixels of the photo it was made from, larger
// pictures are cut to their top-left corner, and broken input gives its reason and changes
// nothing. Each case is decoded both from memory and from a file.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "platform/decode.h"
#include "platform/placed_picture.h"
#include "platform/testing/picture_fixtures.h"

namespace zavru::platform {
namespace {

using testing::Bytes;
using testing::BmpImage;
using testing::JpegKind;
using testing::PngImage;

std::string photoPath(const char* name) { return std::string(ZAVRU_TESTDATA_DIR) + "/" + name; }

const Picture& photo() {
  static const Picture p = [] {
    Picture pic;
    EXPECT_TRUE(decodePictureFile(photoPath("chelsea-272x160.png"), pic));
    return pic;
  }();
  return p;
}

struct Rgb {
  unsigned r, g, b;
};
Rgb at(const Picture& p, int x, int y) {
  const std::uint32_t c = p.readPixel(x, y);
  return {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF};
}
std::uint32_t drawing(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }
unsigned over(unsigned c, unsigned a) { return (c * a + 127) / 255; }
// A channel value of 0..max widened to 0..255, rounded.
unsigned full(std::uint64_t v, std::uint64_t max) {
  return static_cast<unsigned>((v * 255 + max / 2) / max);
}
unsigned greyOf(const Rgb& c) { return (c.r * 77 + c.g * 150 + c.b * 29) >> 8; }
unsigned alphaAt(int x, int y) { return (x * 3 + y * 5) % 256; }
// Low-byte noise for 16-bit samples; rounding to 8 bits must remove it.
std::uint16_t wide(unsigned v, int x, int y) {
  const int e = (x * 7 + y * 13) % 255 - 127;
  return static_cast<std::uint16_t>(std::clamp(static_cast<int>(v) * 257 + e, 0, 65535));
}

Picture mapped(const Picture& src, const std::function<std::uint32_t(int, int, Rgb)>& f) {
  Picture out(src.width(), src.height());
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x) out.plotPixel(x, y, f(x, y, at(src, x, y)));
  return out;
}

struct Fixture {
  Bytes bytes;
  Picture expected;
  int maxDifference = 0;      // per component
  double meanDifference = 0;  // per component, over the picture
};

// PNG samples built pixel by pixel: f gives the channels of pixel (x, y) and its expected colour.
Fixture png(int colourType, int depth, bool interlaced,
            const std::function<std::vector<std::uint16_t>(int, int, Rgb, std::uint32_t&)>& f,
            PngImage base = {}) {
  const Picture& p = photo();
  base.width = p.width();
  base.height = p.height();
  base.colourType = colourType;
  base.bitDepth = depth;
  base.interlaced = interlaced;
  Fixture fx;
  fx.expected = Picture(p.width(), p.height());
  for (int y = 0; y < p.height(); ++y) {
    for (int x = 0; x < p.width(); ++x) {
      std::uint32_t expected = 0;
      for (auto s : f(x, y, at(p, x, y), expected)) base.samples.push_back(s);
      fx.expected.plotPixel(x, y, expected);
    }
  }
  fx.bytes = testing::encodePng(base);
  return fx;
}

Fixture greyPng(int depth, bool interlaced) {
  const unsigned levels = (1u << depth) - 1;
  return png(PNG_COLOR_TYPE_GRAY, depth, interlaced, [=](int x, int y, Rgb c, std::uint32_t& e) {
    const unsigned g = greyOf(c);
    const unsigned q = depth == 16 ? g : g >> (8 - depth);
    const unsigned shown = depth == 16 ? g : q * 255 / levels;
    e = drawing(shown, shown, shown);
    return std::vector<std::uint16_t>{depth == 16 ? wide(g, x, y) : static_cast<std::uint16_t>(q)};
  });
}

// A palette of 2^depth colours spread over the RGB cube; index = the photo's colour, quantised.
Fixture palettePng(int depth, bool interlaced, bool withAlpha) {
  PngImage base;
  const int n = 1 << depth;
  for (int i = 0; i < n; ++i) {
    base.palette.push_back({static_cast<std::uint8_t>(i * 255 / (n - 1)),
                            static_cast<std::uint8_t>((i * 97) % 256),
                            static_cast<std::uint8_t>(255 - i * 255 / (n - 1))});
    if (withAlpha && i < n - 1) base.paletteAlpha.push_back(static_cast<std::uint8_t>((i * 37) % 256));
  }
  const auto palette = base.palette;
  const auto alpha = base.paletteAlpha;
  return png(PNG_COLOR_TYPE_PALETTE, depth, interlaced,
             [=](int, int, Rgb c, std::uint32_t& e) {
               const unsigned i = greyOf(c) >> (8 - depth);
               const unsigned a = i < alpha.size() ? alpha[i] : 255;
               e = drawing(over(palette[i][0], a), over(palette[i][1], a), over(palette[i][2], a));
               return std::vector<std::uint16_t>{static_cast<std::uint16_t>(i)};
             },
             base);
}

Fixture rgbPng(int depth, bool alpha, bool interlaced) {
  return png(alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, depth, interlaced,
             [=](int x, int y, Rgb c, std::uint32_t& e) {
               const unsigned a = alpha ? alphaAt(x, y) : 255;
               e = drawing(over(c.r, a), over(c.g, a), over(c.b, a));
               std::vector<std::uint16_t> s{static_cast<std::uint16_t>(c.r),
                                            static_cast<std::uint16_t>(c.g),
                                            static_cast<std::uint16_t>(c.b)};
               if (alpha) s.push_back(static_cast<std::uint16_t>(a));
               if (depth == 16) for (auto& v : s) v = wide(v, x, y);
               return s;
             });
}

Fixture greyAlphaPng(int depth) {
  return png(PNG_COLOR_TYPE_GRAY_ALPHA, depth, false, [=](int x, int y, Rgb c, std::uint32_t& e) {
    const unsigned g = greyOf(c), a = alphaAt(x, y);
    e = drawing(over(g, a), over(g, a), over(g, a));
    if (depth == 16) return std::vector<std::uint16_t>{wide(g, x, y), wide(a, x, y)};
    return std::vector<std::uint16_t>{static_cast<std::uint16_t>(g), static_cast<std::uint16_t>(a)};
  });
}

// One colour marked transparent by tRNS: pixels of exactly that colour come out black.
Fixture transparentColourPng(bool grey) {
  const Rgb key = at(photo(), 100, 80);
  PngImage base;
  const unsigned keyGrey = greyOf(key);
  base.transparentColour = grey ? std::array<std::uint16_t, 3>{static_cast<std::uint16_t>(keyGrey), 0, 0}
                                : std::array<std::uint16_t, 3>{static_cast<std::uint16_t>(key.r),
                                                               static_cast<std::uint16_t>(key.g),
                                                               static_cast<std::uint16_t>(key.b)};
  return png(grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, 8, false,
             [=](int, int, Rgb c, std::uint32_t& e) {
               if (grey) {
                 const unsigned g = greyOf(c);
                 e = g == keyGrey ? 0 : drawing(g, g, g);
                 return std::vector<std::uint16_t>{static_cast<std::uint16_t>(g)};
               }
               const bool hit = c.r == key.r && c.g == key.g && c.b == key.b;
               e = hit ? 0 : drawing(c.r, c.g, c.b);
               return std::vector<std::uint16_t>{static_cast<std::uint16_t>(c.r),
                                                 static_cast<std::uint16_t>(c.g),
                                                 static_cast<std::uint16_t>(c.b)};
             },
             base);
}

Fixture jpeg(JpegKind kind, double mean) {
  Fixture fx;
  const bool grey = kind == JpegKind::Grey;
  Picture source = grey ? mapped(photo(), [](int, int, Rgb c) {
                            const unsigned g = greyOf(c);
                            return drawing(g, g, g);
                          })
                        : photo();
  fx.bytes = testing::encodeJpeg(source, kind);
  fx.expected = source;
  fx.maxDifference = 255;
  fx.meanDifference = mean;
  return fx;
}

// BMP pixels from the photo: f gives the stored value of pixel (x, y) and its expected colour.
Fixture bmp(BmpImage base, const std::function<std::uint32_t(int, int, Rgb, std::uint32_t&)>& f,
            int maxDifference = 0) {
  const Picture& p = photo();
  base.width = p.width();
  base.height = p.height();
  Fixture fx;
  fx.expected = Picture(p.width(), p.height());
  for (int y = 0; y < p.height(); ++y) {
    for (int x = 0; x < p.width(); ++x) {
      std::uint32_t e = 0;
      base.pixels.push_back(f(x, y, at(p, x, y), e));
      fx.expected.plotPixel(x, y, e);
    }
  }
  fx.bytes = testing::encodeBmp(base);
  fx.maxDifference = maxDifference;
  fx.meanDifference = maxDifference;
  return fx;
}

Fixture paletteBmp(int depth, std::uint32_t compression, int infoSize = 40) {
  BmpImage base;
  base.bitsPerPixel = depth;
  base.compression = compression;
  base.infoSize = infoSize;
  const int n = 1 << depth;
  for (int i = 0; i < n; ++i) {
    base.palette.push_back({static_cast<std::uint8_t>((i * 53) % 256),
                            static_cast<std::uint8_t>(i * 255 / (n - 1)),
                            static_cast<std::uint8_t>((i * 191) % 256)});
  }
  const auto palette = base.palette;
  return bmp(base, [=](int, int, Rgb c, std::uint32_t& e) {
    const unsigned i = greyOf(c) >> (8 - depth);
    e = drawing(palette[i][0], palette[i][1], palette[i][2]);
    return i;
  });
}

Fixture trueColourBmp(int depth, bool topDown, int infoSize = 40) {
  BmpImage base;
  base.bitsPerPixel = depth;
  base.topDown = topDown;
  base.infoSize = infoSize;
  return bmp(base, [](int, int, Rgb c, std::uint32_t& e) {
    e = drawing(c.r, c.g, c.b);
    return (c.r << 16) | (c.g << 8) | c.b;
  });
}

Fixture bitFieldsBmp(int depth, bool alpha, int infoSize) {
  BmpImage base;
  base.bitsPerPixel = depth;
  base.infoSize = infoSize;
  base.compression = 3;
  if (depth == 16) {
    base.masks = {0xF800, 0x07E0, 0x001F, 0};
    return bmp(base, [](int, int, Rgb c, std::uint32_t& e) {
      e = drawing(full(c.r >> 3, 31), full(c.g >> 2, 63), full(c.b >> 3, 31));
      return ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3);
    });
  }
  // Red in the low byte, alpha on top: not the usual order.
  base.masks = {0x000000FF, 0x0000FF00, 0x00FF0000, alpha ? 0xFF000000u : 0};
  return bmp(base, [=](int x, int y, Rgb c, std::uint32_t& e) {
    const unsigned a = alpha ? alphaAt(x, y) : 255;
    e = drawing(over(c.r, a), over(c.g, a), over(c.b, a));
    return c.r | (c.g << 8) | (c.b << 16) | (alpha ? a << 24 : 0);
  });
}

Fixture rgb555Bmp() {
  BmpImage base;
  base.bitsPerPixel = 16;
  return bmp(base, [](int, int, Rgb c, std::uint32_t& e) {
    e = drawing(full(c.r >> 3, 31), full(c.g >> 3, 31), full(c.b >> 3, 31));
    return ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3);
  });
}

struct VariantCase {
  const char* name;
  std::function<Fixture()> make;
};

const VariantCase VARIANTS[] = {
    {"PngRgb8", [] { return rgbPng(8, false, false); }},
    {"PngRgba8", [] { return rgbPng(8, true, false); }},
    {"PngRgb16", [] { return rgbPng(16, false, false); }},
    {"PngRgba16", [] { return rgbPng(16, true, false); }},
    {"PngGrey1", [] { return greyPng(1, false); }},
    {"PngGrey2", [] { return greyPng(2, false); }},
    {"PngGrey4", [] { return greyPng(4, false); }},
    {"PngGrey8", [] { return greyPng(8, false); }},
    {"PngGrey16", [] { return greyPng(16, false); }},
    {"PngGreyAlpha8", [] { return greyAlphaPng(8); }},
    {"PngGreyAlpha16", [] { return greyAlphaPng(16); }},
    {"PngGreyTransparentValue", [] { return transparentColourPng(true); }},
    {"PngRgbTransparentColour", [] { return transparentColourPng(false); }},
    {"PngPalette1", [] { return palettePng(1, false, false); }},
    {"PngPalette2", [] { return palettePng(2, false, false); }},
    {"PngPalette4", [] { return palettePng(4, false, true); }},
    {"PngPalette8", [] { return palettePng(8, false, false); }},
    {"PngPalette8WithAlpha", [] { return palettePng(8, false, true); }},
    {"PngInterlacedRgb8", [] { return rgbPng(8, false, true); }},
    {"PngInterlacedRgba16", [] { return rgbPng(16, true, true); }},
    {"PngInterlacedGrey2", [] { return greyPng(2, true); }},
    {"PngInterlacedPaletteWithAlpha", [] { return palettePng(8, true, true); }},
    {"JpegBaseline", [] { return jpeg(JpegKind::Baseline, 2.5); }},
    {"JpegProgressive", [] { return jpeg(JpegKind::Progressive, 2.5); }},
    {"JpegGrey", [] { return jpeg(JpegKind::Grey, 1.5); }},
    {"JpegCmykAdobe", [] { return jpeg(JpegKind::CmykAdobe, 4); }},
    {"JpegYcckAdobe", [] { return jpeg(JpegKind::YcckAdobe, 4); }},
    {"JpegCmykWithoutAdobeMarker", [] { return jpeg(JpegKind::CmykPlain, 4); }},
    {"Bmp1", [] { return paletteBmp(1, 0); }},
    {"Bmp4", [] { return paletteBmp(4, 0); }},
    {"Bmp8", [] { return paletteBmp(8, 0); }},
    {"Bmp8CoreHeader", [] { return paletteBmp(8, 0, 12); }},
    {"Bmp4Rle", [] { return paletteBmp(4, 2); }},
    {"Bmp8Rle", [] { return paletteBmp(8, 1); }},
    {"Bmp16Rgb555", [] { return rgb555Bmp(); }},
    {"Bmp16BitFields565", [] { return bitFieldsBmp(16, false, 40); }},
    {"Bmp24BottomUp", [] { return trueColourBmp(24, false); }},
    {"Bmp24TopDown", [] { return trueColourBmp(24, true); }},
    {"Bmp32", [] { return trueColourBmp(32, false); }},
    {"Bmp32TopDownV5Header", [] { return trueColourBmp(32, true, 124); }},
    {"Bmp32BitFields", [] { return bitFieldsBmp(32, false, 40); }},
    {"Bmp32BitFieldsAlphaV4", [] { return bitFieldsBmp(32, true, 108); }},
    {"Bmp32BitFieldsAlphaV5", [] { return bitFieldsBmp(32, true, 124); }},
};

// Writes bytes to a file of its own, removed again with the object.
struct TempFile {
  std::string path;
  explicit TempFile(const Bytes& bytes) {
    static int counter = 0;
    path = (std::filesystem::temp_directory_path() /
            ("zavru-decode-" + std::to_string(getpid()) + "-" + std::to_string(counter++)))
               .string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() { std::filesystem::remove(path); }
};

void expectClose(const Picture& got, const Fixture& fx) {
  ASSERT_EQ(got.width(), fx.expected.width());
  ASSERT_EQ(got.height(), fx.expected.height());
  double total = 0;
  int worst = 0;
  for (std::size_t i = 0; i < got.rgbSize(); ++i) {
    const int d = std::abs(got.rgbData()[i] - fx.expected.rgbData()[i]);
    worst = std::max(worst, d);
    total += d;
  }
  EXPECT_LE(worst, fx.maxDifference);
  EXPECT_LE(total / static_cast<double>(got.rgbSize()), fx.meanDifference + 1e-9);
}

void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }

class DecodeVariant : public ::testing::TestWithParam<VariantCase> {};

TEST_P(DecodeVariant, GivesThePixelsOfItsOriginal) {
  const Fixture fx = GetParam().make();
  Picture fromMemory;
  const DecodeResult r = decodePictureMemory(fx.bytes.data(), fx.bytes.size(), fromMemory);
  ASSERT_TRUE(r) << r.reason;
  EXPECT_TRUE(r.reason.empty());
  EXPECT_EQ(r.fullWidth, fx.expected.width());
  EXPECT_EQ(r.fullHeight, fx.expected.height());
  expectClose(fromMemory, fx);

  TempFile file(fx.bytes);
  Picture fromFile;
  ASSERT_TRUE(decodePictureFile(file.path, fromFile));
  EXPECT_EQ(fromFile, fromMemory);
}

INSTANTIATE_TEST_SUITE_P(Variants, DecodeVariant, ::testing::ValuesIn(VARIANTS),
                         [](const auto& info) { return std::string(info.param.name); });

// The photos themselves, checked against Qt's own PNG reader.
TEST(DecodePhotos, MatchQtsReading) {
  for (const char* name : {"chelsea-272x160.png", "astronaut-272x160.png", "chelsea.png",
                           "astronaut.png"}) {
    Picture ours;
    ASSERT_TRUE(decodePictureFile(photoPath(name), ours)) << name;
    QImage qt(QString::fromStdString(photoPath(name)));
    ASSERT_FALSE(qt.isNull()) << name;
    qt = qt.convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(ours.width(), qt.width());
    ASSERT_EQ(ours.height(), qt.height());
    for (int y = 0; y < qt.height(); ++y) {
      ASSERT_EQ(0, std::memcmp(qt.constScanLine(y), ours.rgbData() + y * ours.width() * 3,
                               ours.width() * 3))
          << name << " row " << y;
    }
  }
}

// A larger picture in each format, cut to different corners.
struct CropCase {
  const char* name;
  std::function<Bytes(const Picture&)> encode;
};

Bytes bmpOf(const Picture& p, int depth, std::uint32_t compression, bool topDown) {
  BmpImage im;
  im.width = p.width();
  im.height = p.height();
  im.bitsPerPixel = depth;
  im.compression = compression;
  im.topDown = topDown;
  if (depth <= 8) {
    for (int i = 0; i < (1 << depth); ++i) {
      const auto v = static_cast<std::uint8_t>(i * 255 / ((1 << depth) - 1));
      im.palette.push_back({v, static_cast<std::uint8_t>(255 - v), v});
    }
  }
  for (int y = 0; y < p.height(); ++y) {
    for (int x = 0; x < p.width(); ++x) {
      const Rgb c = at(p, x, y);
      im.pixels.push_back(depth <= 8 ? greyOf(c) >> (8 - depth) : (c.r << 16) | (c.g << 8) | c.b);
    }
  }
  return testing::encodeBmp(im);
}

Bytes pngOf(const Picture& p, bool interlaced) {
  PngImage im;
  im.width = p.width();
  im.height = p.height();
  im.colourType = PNG_COLOR_TYPE_RGB;
  im.interlaced = interlaced;
  for (std::size_t i = 0; i < p.rgbSize(); ++i) im.samples.push_back(p.rgbData()[i]);
  return testing::encodePng(im);
}

const CropCase CROPS[] = {
    {"Png", [](const Picture& p) { return pngOf(p, false); }},
    {"PngInterlaced", [](const Picture& p) { return pngOf(p, true); }},
    {"JpegBaseline", [](const Picture& p) { return testing::encodeJpeg(p, JpegKind::Baseline); }},
    {"JpegProgressive", [](const Picture& p) { return testing::encodeJpeg(p, JpegKind::Progressive); }},
    {"Bmp1", [](const Picture& p) { return bmpOf(p, 1, 0, false); }},
    {"Bmp4", [](const Picture& p) { return bmpOf(p, 4, 0, false); }},
    {"Bmp4Rle", [](const Picture& p) { return bmpOf(p, 4, 2, false); }},
    {"Bmp8Rle", [](const Picture& p) { return bmpOf(p, 8, 1, false); }},
    {"Bmp24BottomUp", [](const Picture& p) { return bmpOf(p, 24, 0, false); }},
    {"Bmp24TopDown", [](const Picture& p) { return bmpOf(p, 24, 0, true); }},
};

void PrintTo(const CropCase& c, std::ostream* os) { *os << c.name; }

class DecodeCrop : public ::testing::TestWithParam<CropCase> {};

TEST_P(DecodeCrop, KeepsOnlyTheTopLeftCorner) {
  // A 300 x 200 corner of the 512 x 512 photo.
  Picture big;
  ASSERT_TRUE(decodePictureFile(photoPath("astronaut.png"), big));
  Picture source(300, 200);
  big.drawOnto(source, 0, 0);
  const Bytes bytes = GetParam().encode(source);
  Picture whole;
  ASSERT_TRUE(decodePictureMemory(bytes.data(), bytes.size(), whole));
  ASSERT_EQ(whole.width(), 300);
  TempFile file(bytes);
  // Odd widths cut 1- and 4-bit rows inside a byte.
  for (auto [w, h] : {std::pair{272, 160}, std::pair{101, 37}, std::pair{1, 1},
                      std::pair{400, 400}}) {
    Picture expected(std::min(w, 300), std::min(h, 200));
    whole.drawOnto(expected, 0, 0);
    for (const bool viaFile : {false, true}) {
      Picture cut;
      const DecodeResult r = viaFile ? decodePictureFile(file.path, cut, w, h)
                                     : decodePictureMemory(bytes.data(), bytes.size(), cut, w, h);
      ASSERT_TRUE(r) << r.reason;
      EXPECT_EQ(r.fullWidth, 300);
      EXPECT_EQ(r.fullHeight, 200);
      EXPECT_EQ(cut, expected) << w << " x " << h << (viaFile ? " from file" : " from memory");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodeCrop, ::testing::ValuesIn(CROPS),
                         [](const auto& info) { return std::string(info.param.name); });

// A JPEG decodes only a window around the part kept (libjpeg leaves out the rest's inverse
// DCT, upsampling and colour conversion); the part must be exactly what decoding it whole
// gives there, for every sampling of the colours, at the edges and inside.
TEST(DecodeJpegWindow, GivesTheWholeDecodingsPixels) {
  Picture source;
  ASSERT_TRUE(decodePictureFile(photoPath("astronaut.png"), source));
  for (const JpegKind kind : {JpegKind::Baseline, JpegKind::Progressive, JpegKind::Grey,
                              JpegKind::CmykAdobe, JpegKind::YcckAdobe}) {
    const Bytes bytes = testing::encodeJpeg(source, kind, 90);
    Picture whole;
    ASSERT_TRUE(decodePictureMemory(bytes.data(), bytes.size(), whole));
    for (auto [x, y] : {std::pair{0, 0}, std::pair{137, 91}, std::pair{5, 300},
                        std::pair{240, 352}}) {
      PictureOptions options;
      options.placement.offsetX = x;
      options.placement.offsetY = y;
      PlacedPicture placed;
      ASSERT_TRUE(decodePlacedPicture(bytes, options, placed));
      Picture expected(272, 160);
      whole.drawOnto(expected, -x, -y);
      EXPECT_EQ(placed.pixels, expected) << static_cast<int>(kind) << " at " << x << ", " << y;
    }
  }
}

// ---- Input that cannot be opened.

Bytes smallPng() { return pngOf(photo(), false); }
Bytes smallJpeg(JpegKind kind = JpegKind::Baseline) { return testing::encodeJpeg(photo(), kind); }
Bytes smallBmp(int depth, std::uint32_t compression) { return bmpOf(photo(), depth, compression, false); }

Bytes cut(Bytes b, std::size_t keep) {
  b.resize(std::min(keep, b.size()));
  return b;
}
void put32be(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
void put32le(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::size_t find(const Bytes& b, std::initializer_list<std::uint8_t> what) {
  const Bytes w(what);
  return static_cast<std::size_t>(std::search(b.begin(), b.end(), w.begin(), w.end()) - b.begin());
}

// A PNG whose header claims the given size (the CRCs fixed again), with its image data.
Bytes pngClaiming(std::uint32_t w, std::uint32_t h, int depth, int colourType, bool interlaced) {
  Bytes b = smallPng();
  put32be(b, 16, w);
  put32be(b, 20, h);
  b[24] = static_cast<std::uint8_t>(depth);
  b[25] = static_cast<std::uint8_t>(colourType);
  b[28] = interlaced ? 1 : 0;
  testing::fixPngCrcs(b);
  return b;
}

// A JPEG whose frame header claims the given size.
Bytes jpegClaiming(JpegKind kind, std::uint16_t w, std::uint16_t h) {
  Bytes b = smallJpeg(kind);
  std::size_t sof = find(b, {0xFF, kind == JpegKind::Progressive ? std::uint8_t{0xC2} : std::uint8_t{0xC0}});
  b[sof + 5] = h >> 8;
  b[sof + 6] = h & 0xFF;
  b[sof + 7] = w >> 8;
  b[sof + 8] = w & 0xFF;
  return b;
}

Bytes bmpClaiming(int depth, std::uint32_t compression, std::int32_t w, std::int32_t h) {
  Bytes b = smallBmp(depth, compression);
  put32le(b, 18, static_cast<std::uint32_t>(w));
  put32le(b, 22, static_cast<std::uint32_t>(h));
  return b;
}

struct BrokenCase {
  const char* name;
  std::function<Bytes()> make;
  DecodeStatus status;
  const char* reasonPart;
};

const BrokenCase BROKEN[] = {
    {"Empty", [] { return Bytes{}; }, DecodeStatus::NotAPicture, "empty"},
    {"Text", [] { const std::string t = "just some words\n"; return Bytes(t.begin(), t.end()); },
     DecodeStatus::NotAPicture, "not a PNG, JPEG or BMP"},
    {"Gif", [] { const std::string t = "GIF89a\x01\x00\x01\x00"; return Bytes(t.begin(), t.end()); },
     DecodeStatus::NotAPicture, "not a PNG, JPEG or BMP"},
    {"PngSignatureOnly", [] { return cut(smallPng(), 8); }, DecodeStatus::Damaged, "PNG"},
    {"PngCutInHeader", [] { return cut(smallPng(), 20); }, DecodeStatus::Damaged, "ends too early"},
    {"PngCutInImageData", [] { return cut(smallPng(), smallPng().size() / 2); },
     DecodeStatus::Damaged, "ends too early"},
    {"PngWithoutEnd", [] { Bytes b = smallPng(); return cut(b, b.size() - 12); },
     DecodeStatus::Damaged, "PNG"},
    {"PngBadImageDataCrc",
     [] { Bytes b = smallPng(); b[find(b, {'I', 'D', 'A', 'T'}) + 40] ^= 0x55; return b; },
     DecodeStatus::Damaged, "PNG"},
    {"PngBadSignature", [] { Bytes b = smallPng(); b[5] = 'x'; return b; }, DecodeStatus::Damaged, "PNG"},
    {"PngZeroWidth", [] { return pngClaiming(0, 160, 8, PNG_COLOR_TYPE_RGB, false); },
     DecodeStatus::Damaged, "PNG"},
    {"PngImageDataTooShortForHeader",
     [] { return pngClaiming(272, 5000, 8, PNG_COLOR_TYPE_RGB, false); }, DecodeStatus::Damaged, "PNG"},
    {"PngAbsurdlyWide", [] { return pngClaiming(0x7FFFFFFF, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, false); },
     DecodeStatus::TooLarge, "too large"},
    {"PngAbsurdInterlaced", [] { return pngClaiming(1000000, 1000000, 8, PNG_COLOR_TYPE_RGB, true); },
     DecodeStatus::TooLarge, "too large"},
    {"PngTextChunkClaiming2GiB",
     [] {
       Bytes b = smallPng();
       const Bytes text = {0x7F, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't', 'k', 0, 'v'};
       b.insert(b.begin() + 33, text.begin(), text.end());
       return b;
     },
     DecodeStatus::Damaged, "ends too early"},
    {"PngTallZlibBomb", [] { return pngClaiming(1, 0x7FFFFFFF, 8, PNG_COLOR_TYPE_RGB, false); },
     DecodeStatus::TooLarge, "too large"},
    {"PngSquareZlibBomb", [] { return pngClaiming(60000, 60000, 8, PNG_COLOR_TYPE_RGB, false); },
     DecodeStatus::TooLarge, "too large"},
    {"PngJustOverThePixelLimit", [] { return pngClaiming(8193, 8192, 8, PNG_COLOR_TYPE_GRAY, false); },
     DecodeStatus::TooLarge, "8192 x 8192"},
    {"PngAtThePixelLimitCut", [] { return pngClaiming(8192, 8192, 8, PNG_COLOR_TYPE_GRAY, false); },
     DecodeStatus::Damaged, "PNG"},
    {"JpegStartOnly", [] { return Bytes{0xFF, 0xD8}; }, DecodeStatus::Damaged, "JPEG"},
    {"JpegCutInHeader", [] { return cut(smallJpeg(), 100); }, DecodeStatus::Damaged, "JPEG"},
    {"JpegCutInScan", [] { return cut(smallJpeg(), smallJpeg().size() / 2); }, DecodeStatus::Damaged,
     "ends too early"},
    {"JpegProgressiveCut", [] { auto b = smallJpeg(JpegKind::Progressive); return cut(b, b.size() * 2 / 3); },
     DecodeStatus::Damaged, "ends too early"},
    {"JpegMarkerInsideScan",
     [] { Bytes b = smallJpeg(); const std::size_t m = b.size() / 2; b[m] = 0xFF; b[m + 1] = 0xD9; return b; },
     DecodeStatus::Damaged, "JPEG"},
    {"JpegAbsurdProgressive", [] { return jpegClaiming(JpegKind::Progressive, 65000, 65000); },
     DecodeStatus::TooLarge, "too large"},
    {"JpegHugeBaselineCut", [] { return jpegClaiming(JpegKind::Baseline, 8000, 8000); },
     DecodeStatus::Damaged, "JPEG"},
    {"BmpHeaderOnly", [] { return cut(smallBmp(24, 0), 54); }, DecodeStatus::Damaged, "ends too early"},
    {"BmpCutInPixels", [] { auto b = smallBmp(24, 0); return cut(b, b.size() - 1); },
     DecodeStatus::Damaged, "ends too early"},
    {"BmpRleCut", [] { auto b = smallBmp(8, 1); return cut(b, b.size() / 2); }, DecodeStatus::Damaged,
     "ends too early"},
    {"BmpPaletteCut", [] { return cut(smallBmp(8, 0), 54 + 100); }, DecodeStatus::Damaged, "BMP"},
    {"BmpBadDepth", [] { Bytes b = smallBmp(24, 0); b[28] = 7; return b; }, DecodeStatus::Damaged, "BMP"},
    {"BmpZeroHeight", [] { return bmpClaiming(24, 0, 272, 0); }, DecodeStatus::Damaged, "BMP"},
    {"BmpUnknownHeader", [] { Bytes b = smallBmp(24, 0); b[14] = 41; return b; }, DecodeStatus::Damaged, "BMP"},
    {"BmpJpegInside", [] { Bytes b = smallBmp(24, 0); b[30] = 4; return b; }, DecodeStatus::NotAPicture,
     "cannot be opened"},
    {"BmpAbsurdRle", [] { return bmpClaiming(8, 1, 60000, 60000); }, DecodeStatus::TooLarge, "too large"},
    {"BmpRle8JustOverThePixelLimit", [] { return bmpClaiming(8, 1, 8193, 8193); },
     DecodeStatus::TooLarge, "too large"},
    {"BmpRleStopsInARun", [] { Bytes b = smallBmp(8, 1); b.resize(b.size() - 3); return b; },
     DecodeStatus::Damaged, "ends too early"},
    {"BmpAbsurdShortFile", [] { return bmpClaiming(24, 0, 2000000000, -2000000000); },
     DecodeStatus::Damaged, "ends too early"},
};

// A picture that must survive a failed decode unchanged.
Picture before() {
  Picture p(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) p.plotPixel(x, y, drawing(x * 40, y * 90, 200));
  return p;
}

void expectRefused(const DecodeResult& r, DecodeStatus status, const char* reasonPart,
                   const Picture& out) {
  EXPECT_EQ(r.status, status) << r.reason;
  EXPECT_FALSE(r);
  EXPECT_NE(r.reason.find(reasonPart), std::string::npos) << r.reason;
  EXPECT_EQ(r.reason.back(), '.') << r.reason;
  EXPECT_EQ(out, before());
}

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class DecodeBroken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(DecodeBroken, GivesItsReasonAndChangesNothing) {
  const BrokenCase& c = GetParam();
  const Bytes bytes = c.make();
  Picture out = before();
  expectRefused(decodePictureMemory(bytes.data(), bytes.size(), out, 272, 160), c.status,
                c.reasonPart, out);
  TempFile file(bytes);
  expectRefused(decodePictureFile(file.path, out, 272, 160), c.status, c.reasonPart, out);
}

INSTANTIATE_TEST_SUITE_P(Inputs, DecodeBroken, ::testing::ValuesIn(BROKEN),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- BMP colours: every bit-mask layout, and the pixels run-length codes leave unset.

// A one-row BMP of the given raw 16- or 32-bit pixel values with bit fields.
Bytes maskBmp(int depth, std::array<std::uint32_t, 4> masks, std::vector<std::uint32_t> pixels,
              int infoSize = 40) {
  BmpImage im;
  im.width = static_cast<int>(pixels.size());
  im.height = 1;
  im.bitsPerPixel = depth;
  im.infoSize = infoSize;
  im.compression = masks[3] != 0 && infoSize == 40 ? 6 : 3;
  im.masks = masks;
  im.pixels = std::move(pixels);
  return testing::encodeBmp(im);
}

struct MaskCase {
  const char* name;
  int depth;
  std::array<std::uint32_t, 4> masks;
  std::vector<std::uint32_t> pixels;
  std::vector<std::uint32_t> expected;  // drawing colours
  int infoSize = 40;
};

const MaskCase MASKS[] = {
    // Full channels reach 255, whatever their width; mid values are rounded.
    {"Rgb565", 16, {0xF800, 0x07E0, 0x001F, 0}, {0xFFFF, 0x8410, 0xF800},
     {drawing(255, 255, 255), drawing(132, 130, 132), drawing(255, 0, 0)}},
    {"Bgr565", 16, {0x001F, 0x07E0, 0xF800, 0}, {0x001F, 0x07E0}, {drawing(255, 0, 0), drawing(0, 255, 0)}},
    {"Argb4444", 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, {0xFF00, 0x8FFF, 0x0000},
     {drawing(255, 0, 0), drawing(over(255, 136), over(255, 136), over(255, 136)), 0}},
    {"Argb1555", 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, {0xFFFF, 0x7FFF}, {drawing(255, 255, 255), 0}},
    {"Rgb101010", 32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0}, {0x3FF00000, 0x000FFC00, 0x00000200},
     {drawing(255, 0, 0), drawing(0, 255, 0), drawing(0, 0, 128)}},
    {"Rgb101010V5Header", 32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0}, {0x3FFFFFFF},
     {drawing(255, 255, 255)}, 124},
    {"Abgr2101010", 32, {0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000},
     {0xC00003FF, 0x400FFC00}, {drawing(255, 0, 0), drawing(0, 85, 0)}},
    {"Rgba8888", 32, {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}, {0x123456FF, 0xFFFFFF80},
     {drawing(0x12, 0x34, 0x56), drawing(128, 128, 128)}},
    {"Rgb111110", 32, {0xFFE00000, 0x001FFC00, 0x000003FF, 0}, {0xFFE00000, 0x001FFC00, 0x000003FF},
     {drawing(255, 0, 0), drawing(0, 255, 0), drawing(0, 0, 255)}},
    {"OneBitEach", 32, {0x4, 0x2, 0x1, 0}, {0x5, 0x2}, {drawing(255, 0, 255), drawing(0, 255, 0)}},
    // Every alpha 0 means an opaque picture written by a program that ignores alpha.
    {"AlphaAllZero", 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, {0x00102030},
     {drawing(0x10, 0x20, 0x30)}},
    // No colour masks at all: the standard layout of the depth.
    {"ZeroMasks32", 32, {0, 0, 0, 0}, {0x00102030}, {drawing(0x10, 0x20, 0x30)}},
    {"ZeroMasks16", 16, {0, 0, 0, 0}, {0x7C00}, {drawing(255, 0, 0)}},
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

class DecodeBmpMasks : public ::testing::TestWithParam<MaskCase> {};

TEST_P(DecodeBmpMasks, ScaleEveryChannelToFullRange) {
  const MaskCase& c = GetParam();
  const Bytes bytes = maskBmp(c.depth, c.masks, c.pixels, c.infoSize);
  Picture got;
  const DecodeResult r = decodePictureMemory(bytes.data(), bytes.size(), got);
  ASSERT_TRUE(r) << r.reason;
  ASSERT_EQ(got.width(), static_cast<int>(c.expected.size()));
  for (int x = 0; x < got.width(); ++x) {
    EXPECT_EQ(got.readPixel(x, 0), c.expected[x]) << "pixel " << x << std::hex << " got "
                                                  << got.readPixel(x, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, DecodeBmpMasks, ::testing::ValuesIn(MASKS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeBmpMasks, LayoutsThatCannotBeDecodedAreRefusedWithTheirReason) {
  const struct {
    int depth;
    std::array<std::uint32_t, 4> masks;
    DecodeStatus status;
    const char* reasonPart;
  } cases[] = {
      {32, {0x00F0F000, 0x0000000F, 0x000000F0, 0}, DecodeStatus::NotAPicture, "not next to each other"},
      {32, {0x00FFFF00, 0x0000FFFF, 0x000000FF, 0}, DecodeStatus::Damaged, "overlap"},
      {16, {0x001F0000, 0x07E0, 0x001F, 0}, DecodeStatus::Damaged, "outside the pixel"},
  };
  for (const auto& c : cases) {
    const Bytes bytes = maskBmp(c.depth, c.masks, {0});
    Picture out = before();
    const DecodeResult r = decodePictureMemory(bytes.data(), bytes.size(), out);
    expectRefused(r, c.status, c.reasonPart, out);
  }
}

// A 4 x 3 palette BMP with the given run-length code stream: palette index i is grey 10 * i + 5,
// so no stored colour is black and an unset pixel shows.
Bytes runLengthBmp(int depth, const Bytes& codes) {
  BmpImage im;
  im.width = 4;
  im.height = 3;
  im.bitsPerPixel = depth;
  im.pixels.assign(12, 0);
  for (int i = 0; i < (1 << depth); ++i) {
    const auto v = static_cast<std::uint8_t>(10 * i + 5);
    im.palette.push_back({v, v, v});
  }
  Bytes b = testing::encodeBmp(im);  // uncompressed; its pixels are replaced by the codes
  const std::size_t offset = b[10] | (b[11] << 8);
  b.resize(offset);
  b.insert(b.end(), codes.begin(), codes.end());
  put32le(b, 30, depth == 8 ? 1 : 2);
  put32le(b, 34, static_cast<std::uint32_t>(codes.size()));
  put32le(b, 2, static_cast<std::uint32_t>(b.size()));
  return b;
}

TEST(DecodeBmpRunLength, PixelsTheCodesNeverSetAreBlack) {
  constexpr unsigned G = 0;  // an unset pixel
  auto g = [](unsigned i) { return drawing(10 * i + 5, 10 * i + 5, 10 * i + 5); };
  const struct {
    const char* name;
    int depth;
    Bytes codes;  // rows from the bottom
    std::array<unsigned, 12> expected;  // index + 1 from the top row down, G where unset
  } cases[] = {
      {"EarlyEndOfLine", 8, {2, 1, 0, 0, 4, 2, 0, 0, 1, 3, 0, 0, 0, 1},
       {4, G, G, G, 3, 3, 3, 3, 2, 2, G, G}},
      {"EarlyEndOfPicture", 8, {4, 1, 0, 0, 0, 1}, {G, G, G, G, G, G, G, G, 2, 2, 2, 2}},
      {"DeltaJump", 8, {1, 1, 0, 2, 1, 1, 2, 3, 0, 1}, {G, G, G, G, G, G, 4, 4, 2, G, G, G}},
      {"RunPastTheRow", 8, {9, 1, 0, 0, 9, 2, 0, 0, 9, 3, 0, 1}, {4, 4, 4, 4, 3, 3, 3, 3, 2, 2, 2, 2}},
      {"LiteralPastTheRow", 8, {0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 0, 1}, {G, G, G, G, G, G, G, G, 2, 3, 4, 5}},
      {"StreamEndsAfterTheLastRow", 8, {4, 1, 0, 0, 4, 1, 0, 0, 4, 1, 0, 0}, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
      {"Rle4AlternatingRun", 4, {3, 0x12, 0, 0, 0, 0, 0, 3, 0x45, 0x60, 0, 1},
       {5, 6, 7, G, G, G, G, G, 2, 3, 2, G}},
  };
  for (const auto& c : cases) {
    const Bytes bytes = runLengthBmp(c.depth, c.codes);
    for (int round = 0; round < 2; ++round) {  // the same pixels every time
      Picture got;
      const DecodeResult r = decodePictureMemory(bytes.data(), bytes.size(), got);
      ASSERT_TRUE(r) << c.name << ": " << r.reason;
      for (int i = 0; i < 12; ++i) {
        const unsigned e = c.expected[i];
        EXPECT_EQ(got.readPixel(i % 4, i / 4), e == G ? 0u : g(e - 1)) << c.name << " pixel " << i;
      }
    }
  }
}

// Every seed of the fuzzer, good and hostile, opens or is refused with its reason, the same
// way twice, from memory as from its file.
TEST(DecodeCorpus, EveryFileOpensOrIsRefusedTheSameWayEachTime) {
  const std::filesystem::path corpus = std::filesystem::path(ZAVRU_SOURCE_DIR) / "src/platform/fuzz/corpus";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string path = entry.path().string();
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Picture first, second, fromMemory;
    const DecodeResult a = decodePictureFile(path, first, 272, 160);
    const DecodeResult b = decodePictureFile(path, second, 272, 160);
    const DecodeResult m = decodePictureMemory(bytes.data(), bytes.size(), fromMemory, 272, 160);
    EXPECT_EQ(a.status, b.status) << path;
    EXPECT_EQ(a.status, m.status) << path;
    EXPECT_EQ(a.reason, m.reason) << path;
    EXPECT_EQ(first, second) << path;
    EXPECT_EQ(first, fromMemory) << path;
    if (a) {
      EXPECT_LE(first.width(), 272) << path;
      EXPECT_LE(first.height(), 160) << path;
    } else {
      EXPECT_FALSE(a.reason.empty()) << path;
      EXPECT_TRUE(first.empty()) << path;
    }
    ++files;
  }
  EXPECT_GE(files, 34);
}

TEST(DecodeUnreadable, MissingFilesAndFoldersGiveTheirReason) {
  const std::string missing = (std::filesystem::temp_directory_path() / "zavru-no-such-file.png").string();
  const std::string folder = std::filesystem::temp_directory_path().string();
  // A named pipe nobody writes to must not block the program.
  const std::string pipe = (std::filesystem::temp_directory_path() /
                            ("zavru-pipe-" + std::to_string(getpid()))).string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {missing, folder, pipe}) {
    Picture out = before();
    expectRefused(decodePictureFile(path, out), DecodeStatus::Unreadable, "could not be read", out);
  }
  std::filesystem::remove(pipe);
  Picture out = before();
  expectRefused(decodePictureMemory(nullptr, 0, out), DecodeStatus::NotAPicture, "empty", out);
}

}  // namespace
}  // namespace zavru::platform

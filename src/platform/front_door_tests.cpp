// Every placement reads a file the same way, through the converter's own decoders, within the
// memory and time the README promises: files that are no PNG, JPEG or BMP are refused as such
// whatever their name; BMPs and damaged PNGs are read by the same decoders under Fit and Fill as
// under Top-left; every shape of the largest picture is placed in little memory (each heavy case
// in a child process, its peak resident size measured), and one with a side too long is refused
// from its header; a turned picture too; and the metadata rules give the same picture under
// every placement.
#include "platform/placed_picture.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/decode_internal.h"
#include "platform/testing/picture_fixtures.h"
#include "platform/testing/placed_fixtures.h"
#include "platform/testing/shape_fixtures.h"
#include "support/scratch_folder.h"
#include "support/test_files.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZAVRU_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZAVRU_ADDRESS_SANITIZER 1
#endif
#endif

namespace zavru::platform {
namespace {

namespace fs = std::filesystem;
namespace pl = placement;
using testing::Bytes;

constexpr pl::Fit FITS[] = {pl::Fit::TopLeft, pl::Fit::Fit, pl::Fit::Fill};

PictureOptions options(pl::Fit fit, bool colourManagement = true) {
  PictureOptions o;
  o.placement.fit = fit;
  o.colourManagement = colourManagement;
  return o;
}

// What a placement made of a file, for comparing two placements.
struct Placed {
  DecodeResult result;
  PlacedPicture picture;
};
Placed place(const Bytes& bytes, const PictureOptions& o, bool whole = false) {
  Placed p;
  p.picture.uprightWidth = -7;  // must stay so on failure
  p.result = whole ? decodeWholePicture(bytes, o, p.picture) : decodePlacedPicture(bytes, o, p.picture);
  return p;
}

const Picture& photo() {  // 451 x 300
  static const Picture p = [] {
    Picture pic;
    EXPECT_TRUE(decodePictureFile(std::string(ZAVRU_TESTDATA_DIR) + "/chelsea.png", pic));
    return pic;
  }();
  return p;
}

// ---- Whatever is not a PNG, JPEG or BMP is refused as that, under every placement, whatever
// its name says; and nothing is written to the temporary folder.

struct Foreign {
  const char* name;
  const char* suffix;
  std::string bytes;
};

std::string text(const char* s, std::size_t n) { return std::string(s, n); }

const Foreign FOREIGN[] = {
    {"Gif", "gif", text("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\0\0\0\0\1\0\1\0\0\2\2D\1\0;", 35)},
    {"TiffLittleEndian", "tif", text("II*\0\x08\0\0\0\0\0", 10)},
    {"TiffBigEndian", "tiff", text("MM\0*\0\0\0\x08\0\0", 10)},
    {"WebP", "webp", text("RIFF\x24\0\0\0WEBPVP8 \x18\0\0\0", 20)},
    {"Heic", "heic", text("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24)},
    {"Avif", "avif", text("\0\0\0\x1c" "ftypavif\0\0\0\0avifmif1miaf", 28)},
    {"Jpeg2000", "jp2", text("\0\0\0\x0cjP  \r\n\x87\n\0\0\0\x14" "ftypjp2 ", 20)},
    {"Photoshop", "psd", text("8BPS\0\1\0\0\0\0\0\0\0\3\0\0\0\1\0\0\0\1\0\x08\0\3", 26)},
    {"Pcx", "pcx", text("\x0a\x05\x01\x08\0\0\0\0\0\0\0\0", 12)},
    {"Targa", "tga", text("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\0\0\0\0", 21)},
    {"OpenExr", "exr", text("v/1\x01\2\0\0\0channels", 16)},
    {"Fits", "fits", "SIMPLE  =                    T / conforms\nBITPIX  =                    8"},
    {"Pnm", "ppm", text("P6\n1 1\n255\n\0\0\0", 14)},
    {"Matlab", "mat", "MATLAB 5.0 MAT-file, Platform: GLNXA64, Created on: Mon Jan  1 00:00:00 2024"},
    {"Miff", "miff", "id=ImageMagick  version=1.0\nclass=DirectClass  columns=1  rows=1\n:\x1a"},
    {"Pdf", "pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n"},
    {"Csv", "csv", "1,2,3\n4,5,6\n7,8,9\n"},
    {"Svg", "svg", "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
};

void PrintTo(const Foreign& c, std::ostream* os) { *os << c.name; }

class ForeignFiles : public ::testing::TestWithParam<Foreign> {};

TEST_P(ForeignFiles, AreNoPictureWhateverTheirNameAndPlacement) {
  const Foreign& c = GetParam();
  zavru::testing::ScratchFolder folder("zavru-foreign");
  ASSERT_TRUE(folder.made());
  const fs::path temporary = folder.path() / "tmp";
  fs::create_directory(temporary);
  const char* previous = std::getenv("TMPDIR");
  const std::string kept = previous != nullptr ? previous : "";
  ::setenv("TMPDIR", temporary.c_str(), 1);
  const Bytes bytes(c.bytes.begin(), c.bytes.end());
  for (const std::string suffix : {"png", "jpg", "jpeg", "bmp", c.suffix}) {
    const fs::path path = folder.path() / ("picture." + suffix);
    zavru::testing::writePlain(path, bytes);
    for (const pl::Fit fit : FITS) {
      for (const bool whole : {false, true}) {
        PlacedPicture out;
        out.uprightWidth = -7;
        const DecodeResult r = whole ? decodeWholePicture(path.string(), options(fit), out)
                                     : decodePlacedPicture(path.string(), options(fit), out);
        EXPECT_EQ(r.status, DecodeStatus::NotAPicture) << path << " " << pl::fitName(fit);
        EXPECT_EQ(r.reason, "The file is not a PNG, JPEG or BMP picture.") << path;
        EXPECT_EQ(out.uprightWidth, -7);
      }
    }
  }
  if (previous != nullptr) {
    ::setenv("TMPDIR", kept.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_TRUE(fs::is_empty(temporary));
}

INSTANTIATE_TEST_SUITE_P(Formats, ForeignFiles, ::testing::ValuesIn(FOREIGN),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- BMPs go through the converter's own BMP decoder under every placement: Fit and Fill of a
// BMP are Fit and Fill of the pixels Top-left reads from it, and what Top-left refuses they
// refuse with the same reason.

struct BmpCase {
  const char* name;
  std::function<testing::BmpImage()> make;
};

testing::BmpImage bmpOf(int depth, std::uint32_t compression, std::array<std::uint32_t, 4> masks = {}) {
  testing::BmpImage im;
  im.width = 300;
  im.height = 200;
  im.bitsPerPixel = depth;
  im.compression = compression;
  im.masks = masks;
  if (compression == 6 || masks[3] != 0) im.infoSize = 124;
  const Picture& p = photo();
  if (depth <= 8) {
    for (int i = 0; i < (1 << depth); ++i) {
      const auto v = std::uint8_t(i * 255 / ((1 << depth) - 1));
      im.palette.push_back({v, std::uint8_t(255 - v), std::uint8_t(v / 2)});
    }
  }
  for (int y = 0; y < im.height; ++y) {
    for (int x = 0; x < im.width; ++x) {
      const std::uint32_t c = p.readPixel(x, y);
      const unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
      std::uint32_t v = (r << 16) | (g << 8) | b;
      if (depth <= 8) v = ((r * 77 + g * 150 + b * 29) >> 8) >> (8 - depth);
      if (depth == 16) v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
      if (masks[3] == 0xFF000000u) v |= std::uint32_t(x >= 100 || y >= 60 ? (x * 7) & 0xFF : 0) << 24;
      im.pixels.push_back(v);
    }
  }
  return im;
}

const BmpCase BMPS[] = {
    {"Palette4", [] { return bmpOf(4, 0); }},
    {"Rle8", [] { return bmpOf(8, 1); }},
    {"Rle4", [] { return bmpOf(4, 2); }},
    {"Rgb565", [] { return bmpOf(16, 3, {0xF800, 0x07E0, 0x001F, 0}); }},
    {"Rgb24TopDown", [] { auto im = bmpOf(24, 0); im.topDown = true; return im; }},
    // All colour masks zero: the standard layout of 32 bits, under every placement.
    {"ZeroMasks32", [] { return bmpOf(32, 3, {0, 0, 0, 0}); }},
    // Transparent in its top-left corner only: the whole picture says that its alpha counts.
    {"AlphaOutsideTheCorner", [] { return bmpOf(32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}); }},
};

void PrintTo(const BmpCase& c, std::ostream* os) { *os << c.name; }

class BmpPlacements : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpPlacements, ScaleThePixelsTopLeftReads) {
  const Bytes bmp = testing::encodeBmp(GetParam().make());
  Picture pixels;
  ASSERT_TRUE(decodePictureMemory(bmp.data(), bmp.size(), pixels));
  const Bytes png = testing::encodeRgbPng(pixels);
  for (const pl::Fit fit : FITS) {
    const Placed fromBmp = place(bmp, options(fit));
    const Placed fromPng = place(png, options(fit));
    ASSERT_TRUE(fromBmp.result) << fromBmp.result.reason;
    EXPECT_EQ(fromBmp.picture.layout, fromPng.picture.layout) << pl::fitName(fit);
    EXPECT_TRUE(fromBmp.picture.pixels == fromPng.picture.pixels) << pl::fitName(fit);
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, BmpPlacements, ::testing::ValuesIn(BMPS),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Broken files get the Top-left reason under every placement: BMPs that the decoder
// refuses, and damaged PNGs (their check sums included).

Bytes smallPng() { return testing::encodeRgbPng(photo()); }

std::size_t chunkAt(const Bytes& png, const char* type) {
  const std::string t(type, 4);
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::uint32_t length = (std::uint32_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    if (std::memcmp(png.data() + at + 4, t.data(), 4) == 0) return at;
    at += 12 + length;
  }
  return png.size();
}

// The PNG with its picture data replaced by another zlib stream (CRCs fixed).
Bytes withStream(Bytes png, const Bytes& stream) {
  const std::size_t at = chunkAt(png, "IDAT");
  const std::uint32_t length = (std::uint32_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
  Bytes out(png.begin(), png.begin() + long(at));
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(stream.size() >> (24 - 8 * i)));
  out.insert(out.end(), {'I', 'D', 'A', 'T'});
  out.insert(out.end(), stream.begin(), stream.end());
  out.insert(out.end(), {0, 0, 0, 0});
  out.insert(out.end(), png.begin() + long(at + 12 + length), png.end());
  testing::fixPngCrcs(out);
  return out;
}

// The raw rows of a w x h RGB picture, each with the filter byte given.
Bytes compressedRows(int w, int h, std::uint8_t filter) {
  Bytes raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(filter);
    for (int x = 0; x < w * 3; ++x) raw.push_back(std::uint8_t(x + y));
  }
  uLongf size = compressBound(uLong(raw.size()));
  Bytes out(size);
  compress(out.data(), &size, raw.data(), uLong(raw.size()));
  out.resize(size);
  return out;
}

struct BrokenCase {
  const char* name;
  std::function<Bytes()> make;
};

const BrokenCase BROKEN[] = {
    {"BmpOverlappingMasks", [] { return testing::encodeBmp(bmpOf(32, 3, {0x00FFFF00, 0xFFFF, 0xFF, 0})); }},
    {"BmpMaskWithGaps", [] { return testing::encodeBmp(bmpOf(32, 3, {0x00F0F000, 0xFF00, 0xFF, 0})); }},
    {"BmpRleTopDown", [] { auto im = bmpOf(8, 1); Bytes b = testing::encodeBmp(im);
                           const std::int32_t h = -200; std::memcpy(&b[22], &h, 4); return b; }},
    {"PngBadImageDataCrc", [] { Bytes b = smallPng(); b[chunkAt(b, "IDAT") + 40] ^= 0x55; return b; }},
    {"PngBadAdler32", [] {
       Bytes b = smallPng();
       const std::size_t at = chunkAt(b, "IDAT");
       const std::uint32_t n = (std::uint32_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
       b[at + 8 + n - 1] ^= 0x01;  // the last byte of the zlib stream: its Adler-32
       testing::fixPngCrcs(b);
       return b;
     }},
    // The same in an IDAT chunk of its own after the rows' data, where libpng reads it only
    // while it finishes the stream.
    {"PngBadAdler32InAChunkOfItsOwn", [] {
       Bytes s = compressedRows(451, 300, 0);
       s.back() ^= 0x01;
       Bytes b = withStream(smallPng(), Bytes(s.begin(), s.end() - 4));
       const Bytes end(b.end() - 12, b.end());  // IEND
       b.resize(b.size() - 12);
       b.insert(b.end(), {0, 0, 0, 4, 'I', 'D', 'A', 'T'});
       b.insert(b.end(), s.end() - 4, s.end());
       b.insert(b.end(), {0, 0, 0, 0});
       b.insert(b.end(), end.begin(), end.end());
       testing::fixPngCrcs(b);
       return b;
     }},
    {"PngBadHeaderCrc", [] { Bytes b = smallPng(); b[29] ^= 0x01; return b; }},
    {"PngWithoutEnd", [] { Bytes b = smallPng(); b.resize(b.size() - 12); return b; }},
    {"PngUnknownCriticalChunk", [] {
       Bytes b = smallPng();
       const Bytes chunk = {0, 0, 0, 1, 'Q', 'u', 'X', 'x', 0, 0, 0, 0, 0};
       b.insert(b.begin() + 33, chunk.begin(), chunk.end());
       testing::fixPngCrcs(b);
       return b;
     }},
    {"PngUnknownRowFilter", [] { return withStream(smallPng(), compressedRows(451, 300, 7)); }},
    {"PngTooFewRows", [] { return withStream(smallPng(), compressedRows(451, 299, 0)); }},
    {"PngStreamCutShort", [] {
       Bytes s = compressedRows(451, 300, 0);
       s.resize(s.size() - 5);
       return withStream(smallPng(), s);
     }},
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenFiles : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFiles, GiveTheTopLeftReasonUnderEveryPlacement) {
  const Bytes bytes = GetParam().make();
  Picture ignored;
  const DecodeResult plain = decodePictureMemory(bytes.data(), bytes.size(), ignored, 272, 160);
  ASSERT_FALSE(plain);
  EXPECT_NE(plain.status, DecodeStatus::TooLarge);
  for (const pl::Fit fit : FITS) {
    for (const bool whole : {false, true}) {
      const Placed p = place(bytes, options(fit), whole);
      EXPECT_EQ(p.result.status, plain.status) << pl::fitName(fit);
      EXPECT_EQ(p.result.reason, plain.reason) << pl::fitName(fit);
      EXPECT_EQ(p.picture.uprightWidth, -7);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenFiles, ::testing::ValuesIn(BROKEN),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The heavy cases each run in a child process, whose peak resident size is measured.

struct ChildRun {
  bool passed = false;
  std::string failure;  // what the child found wrong
  long peakKiB = 0;
};

// Runs check in a child process; it returns what went wrong, or nothing.
ChildRun inChild(const std::function<std::string()>& check) {
  int pipe[2];
  if (::pipe(pipe) != 0) return {false, "no pipe", 0};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe[0]);
    std::string failure;
    try {
      failure = check();
    } catch (const std::exception& e) {
      failure = std::string("exception: ") + e.what();
    }
    if (!failure.empty() && ::write(pipe[1], failure.data(), failure.size()) < 0) failure += "";
    ::_exit(failure.empty() ? 0 : 1);
  }
  ::close(pipe[1]);
  ChildRun run;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) run.failure.append(buffer, std::size_t(n));
  ::close(pipe[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!WIFEXITED(status)) run.failure += " (the child did not exit: signal " + std::to_string(WTERMSIG(status)) + ")";
  run.peakKiB = usage.ru_maxrss;
  return run;
}

// The address sanitizer's build, which does not measure the memory, takes the shapes at a
// sixteenth of their length: the same code, in a fraction of the time.
#ifdef ZAVRU_ADDRESS_SANITIZER
constexpr std::uint32_t LENGTH_DIVISOR = 16;
#else
constexpr std::uint32_t LENGTH_DIVISOR = 1;
#endif

// The README's limit for opening a picture, and what a placement of the canvas's part needs:
// a few MiB, so 64 MiB catches anything that holds the picture.
constexpr long LIMIT_KIB = 256 * 1024;
constexpr long WINDOW_KIB = 64 * 1024;

void expectWithin(const ChildRun& run, [[maybe_unused]] long limitKiB) {
  EXPECT_TRUE(run.passed) << run.failure;
#ifndef ZAVRU_ADDRESS_SANITIZER  // its shadow memory counts too
  EXPECT_LE(run.peakKiB, limitKiB) << "peak resident size " << run.peakKiB / 1024 << " MiB";
#endif
}

std::string checkPlaced(const Bytes& bytes, const PictureOptions& o, std::uint64_t w,
                        std::uint64_t h, bool whole = false) {
  PlacedPicture out;
  const DecodeResult r = whole ? decodeWholePicture(bytes, o, out) : decodePlacedPicture(bytes, o, out);
  if (!r) return r.reason;
  const pl::Layout expected = pl::layOut(int(w), int(h), o.placement);
  if (!(out.layout == expected)) return "another layout";
  const int pw = whole ? expected.scaledWidth : expected.width;
  const int ph = whole ? expected.scaledHeight : expected.height;
  if (out.pixels.width() != pw || out.pixels.height() != ph) return "pixels of another size";
  return {};
}

struct ShapeCase {
  const char* name;
  std::uint32_t w, h;
  pl::Fit fit;
  double fillX = 0.5, fillY = 0.5;
};

// The shapes of 8192 x 8192 pixels that the README allows, down to sides of 4 194 304 pixels,
// with the placements that used to take minutes or gigabytes.
const ShapeCase SHAPES[] = {
    {"NarrowTallFillCorner", 64, 1048576, pl::Fit::Fill, 1.0, 1.0},
    {"WideFit", 4194304, 16, pl::Fit::Fit},
    {"WideFill", 4194304, 16, pl::Fit::Fill},
    {"TallFit", 16, 4194304, pl::Fit::Fit},
    {"SquareFit", 8192, 8192, pl::Fit::Fit},
    {"SquareFill", 8192, 8192, pl::Fit::Fill, 0.25, 0.75},
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class Shapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, ArePlacedWithinTheMemoryLimit) {
  const ShapeCase& c = GetParam();
  const std::uint32_t w = c.w > c.h ? c.w / LENGTH_DIVISOR : c.w;
  const std::uint32_t h = c.h > c.w ? c.h / LENGTH_DIVISOR : c.h;
  const Bytes png = testing::shapePng(w, h);
  PictureOptions o = options(c.fit);
  o.placement.fillX = c.fillX;
  o.placement.fillY = c.fillY;
  expectWithin(inChild([&] { return checkPlaced(png, o, w, h); }), WINDOW_KIB);
}

INSTANTIATE_TEST_SUITE_P(Pictures, Shapes, ::testing::ValuesIn(SHAPES),
                         [](const auto& info) { return std::string(info.param.name); });

// A file of size bytes: head, zeros, then tail; read through a ByteSource that notes the
// furthest byte asked for and how many bytes were read.
struct NotedFile {
  Bytes head;
  std::uint64_t size = 0;
  Bytes tail;
  std::uint64_t furthest = 0;
  std::uint64_t read = 0;
  static std::size_t readAt(detail::ByteSource& src, std::uint64_t offset, void* dst, std::size_t n) {
    auto* file = static_cast<NotedFile*>(src.context);
    const std::size_t got = std::size_t(std::min<std::uint64_t>(n, file->size - offset));
    file->furthest = std::max(file->furthest, offset + got);
    file->read += got;
    auto* out = static_cast<std::uint8_t*>(dst);
    const std::uint64_t tailAt = file->size - file->tail.size();
    for (std::size_t i = 0; i < got; ++i) {
      const std::uint64_t at = offset + i;
      out[i] = at < file->head.size() ? file->head[at] : at >= tailAt ? file->tail[at - tailAt] : 0;
    }
    return got;
  }
  detail::ByteSource source() {
    furthest = 0;
    read = 0;
    detail::ByteSource src;
    src.readAt = readAt;
    src.context = this;
    src.size = size;
    return src;
  }
};

NotedFile noted(Bytes head, std::uint64_t size) {
  NotedFile file;
  file.head = std::move(head);
  file.size = size;
  return file;
}

// The header of a 24-bit BMP of w x h pixels, its file as long as its rows need.
NotedFile bmpFile(std::uint32_t w, std::uint32_t h) {
  constexpr std::uint32_t HEADER = 54;
  Bytes head(HEADER, 0);
  const auto le32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&head[at], &v, 4); };
  head[0] = 'B';
  head[1] = 'M';
  le32(10, HEADER);
  le32(14, 40);
  le32(18, w);
  le32(22, h);
  head[26] = 1;
  head[28] = 24;
  return noted(head, HEADER + std::uint64_t(h) * ((std::uint64_t(w) * 3 + 3) / 4 * 4));
}

// A 24-bit BMP of 1 x 4 194 304 pixels, the tallest allowed, read from a file that is never
// held: its rows are the pattern's, made where the decoder reads them.
TEST(Shapes, TheTallestBmpIsScaledWithinTheMemoryLimit) {
  constexpr std::uint64_t H = PICTURE_SIDE_LIMIT / LENGTH_DIVISOR;
  constexpr std::uint64_t HEADER = 54;
  static NotedFile file = bmpFile(1, std::uint32_t(H));
  struct Tall {
    static std::size_t read(detail::ByteSource& src, std::uint64_t offset, void* dst, std::size_t n) {
      auto* out = static_cast<std::uint8_t*>(dst);
      const std::size_t got = std::size_t(std::min<std::uint64_t>(n, src.size - offset));
      for (std::size_t i = 0; i < got; ++i) {
        const std::uint64_t at = offset + i;
        if (at < HEADER) {
          out[i] = file.head[at];
          continue;
        }
        // Rows of 4 bytes, bottom-up: blue, green, red of the pattern, then padding.
        const std::uint64_t row = H - 1 - (at - HEADER) / 4;
        const unsigned k = unsigned((at - HEADER) % 4);
        std::uint8_t rgb[3];
        testing::shapeColour(0, row, rgb);
        out[i] = k == 3 ? 0 : rgb[2 - k];
      }
      return got;
    }
  };
  for (const pl::Fit fit : {pl::Fit::Fit, pl::Fit::Fill}) {
    expectWithin(inChild([&]() -> std::string {
                   detail::ByteSource src;
                   src.readAt = Tall::read;
                   src.size = file.size;
                   PlacedPicture out;
                   const DecodeResult r = detail::placeSource(src, options(fit), false, out);
                   if (!r) return r.reason;
                   return out.layout == pl::layOut(1, int(H), options(fit).placement) ? "" : "another layout";
                 }),
                 WINDOW_KIB);
  }
}

// ---- A side longer than 4 194 304 pixels is refused as too large from the header, in every
// format and under every placement, before a byte of the picture data is read: so at once, even
// for pictures within the pixel count (1 x 67 108 864).

Bytes pngHeaderOf(std::uint32_t w, std::uint32_t h) {
  Bytes b = smallPng();
  for (int i = 0; i < 4; ++i) {
    b[16 + i] = std::uint8_t(w >> (24 - 8 * i));
    b[20 + i] = std::uint8_t(h >> (24 - 8 * i));
  }
  testing::fixPngCrcs(b);
  return b;
}

struct TooLongCase {
  const char* name;
  std::function<NotedFile()> file;
  std::uint64_t headerBytes;  // what may be read
};

const TooLongCase TOO_LONG[] = {
    {"PngOneByAll", [] { Bytes b = pngHeaderOf(1, 67108864); return noted(b, b.size()); }, 33},
    {"PngAllByOne", [] { Bytes b = pngHeaderOf(67108864, 1); return noted(b, b.size()); }, 33},
    {"PngJustTooWide", [] { Bytes b = pngHeaderOf(4194305, 15); return noted(b, b.size()); }, 33},
    {"BmpOneByAll", [] { return bmpFile(1, 67108864); }, 54},
    {"BmpJustTooTall", [] { return bmpFile(15, 4194305); }, 54},
};

void PrintTo(const TooLongCase& c, std::ostream* os) { *os << c.name; }

class TooLongSides : public ::testing::TestWithParam<TooLongCase> {};

TEST_P(TooLongSides, AreRefusedFromTheHeaderUnderEveryPlacement) {
  const TooLongCase& c = GetParam();
  NotedFile file = c.file();
  const auto expectRefused = [&](const DecodeResult& r, const std::string& how) {
    EXPECT_EQ(r.status, DecodeStatus::TooLarge) << how << ": " << r.reason;
    EXPECT_NE(r.reason.find("too large"), std::string::npos) << how << ": " << r.reason;
    EXPECT_NE(r.reason.find("no side longer than 4194304 pixels"), std::string::npos) << how;
    EXPECT_LE(file.furthest, c.headerBytes) << how << " read beyond the header";
  };
  detail::ByteSource src = file.source();
  Picture corner;
  expectRefused(detail::decodeCorner(src, corner, 272, 160), "plain");
  src = file.source();
  PictureMetadata metadata;
  expectRefused(detail::readMetadata(src, metadata), "metadata");
  for (const pl::Fit fit : FITS) {
    for (const bool whole : {false, true}) {
      src = file.source();
      PlacedPicture out;
      out.uprightWidth = -7;
      expectRefused(detail::placeSource(src, options(fit), whole, out),
                    std::string(pl::fitName(fit)) + (whole ? " whole" : ""));
      EXPECT_EQ(out.uprightWidth, -7);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, TooLongSides, ::testing::ValuesIn(TOO_LONG),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Chunks of a PNG that do not make the picture are passed over unread, however long: the
// picture opens as if they were not there, having read little more than the rest of the file.

struct SkippedCase {
  const char* name;
  const char* type;
  bool afterPictureData;
};

const SkippedCase SKIPPED[] = {
    {"Text", "tEXt", false},
    {"Profile", "iCCP", false},  // larger than any profile the converter reads
    {"UnknownAncillary", "abCd", false},
    {"TextAfterThePictureData", "zTXt", true},
};

void PrintTo(const SkippedCase& c, std::ostream* os) { *os << c.name; }

class SkippedChunks : public ::testing::TestWithParam<SkippedCase> {};

TEST_P(SkippedChunks, AreNotRead) {
  const SkippedCase& c = GetParam();
  constexpr std::uint32_t LENGTH = 1u << 30;
  const Bytes png = smallPng();
  const std::size_t at = c.afterPictureData ? png.size() - 12 : 33;  // before IEND, after IHDR
  NotedFile file;
  file.head.assign(png.begin(), png.begin() + long(at));
  for (int i = 0; i < 4; ++i) file.head.push_back(std::uint8_t(LENGTH >> (24 - 8 * i)));
  file.head.insert(file.head.end(), c.type, c.type + 4);
  file.tail = {0, 0, 0, 0};  // its CRC, not even looked at
  file.tail.insert(file.tail.end(), png.begin() + long(at), png.end());
  file.size = file.head.size() + LENGTH + file.tail.size();
  const Placed plain = place(png, options(pl::Fit::TopLeft));
  ASSERT_TRUE(plain.result) << plain.result.reason;
  for (const pl::Fit fit : FITS) {
    detail::ByteSource src = file.source();
    PlacedPicture out;
    const DecodeResult r = detail::placeSource(src, options(fit), false, out);
    ASSERT_TRUE(r) << pl::fitName(fit) << ": " << r.reason;
    EXPECT_LE(file.read, png.size() * 2) << pl::fitName(fit);
    EXPECT_EQ(out.pixels, place(png, options(fit)).picture.pixels) << pl::fitName(fit);
  }
}

INSTANTIATE_TEST_SUITE_P(Chunks, SkippedChunks, ::testing::ValuesIn(SKIPPED),
                         [](const auto& info) { return std::string(info.param.name); });

// An 8192 x 8192 photo turned by its EXIF orientation: the part on the canvas is mapped back
// into the stored picture, never turned whole, and shows the upright picture's pixels.
TEST(Turned, TheLargestPictureTurnsWithinTheMemoryLimit) {
  constexpr std::uint32_t SIZE = 8192;
  const Bytes png = testing::shapePng(SIZE, SIZE, 6);
  PictureOptions topLeft = options(pl::Fit::TopLeft);
  topLeft.placement.offsetX = 3000;
  topLeft.placement.offsetY = 5000;
  expectWithin(inChild([&]() -> std::string {
                 PlacedPicture out;
                 const DecodeResult r = decodePlacedPicture(png, topLeft, out);
                 if (!r) return r.reason;
                 // Upright (x, y) of orientation 6 shows stored (y, SIZE - 1 - x).
                 for (int y = 0; y < out.pixels.height(); ++y) {
                   for (int x = 0; x < out.pixels.width(); ++x) {
                     std::uint8_t rgb[3];
                     testing::shapeColour(std::uint64_t(y + 5000), SIZE - 1 - std::uint64_t(x + 3000), rgb);
                     const std::uint32_t c = out.pixels.readPixel(x, y);
                     if (c != (rgb[0] | (rgb[1] << 8u) | (std::uint32_t{rgb[2]} << 16))) return "a pixel from elsewhere";
                   }
                 }
                 return {};
               }),
               WINDOW_KIB);
  for (const pl::Fit fit : {pl::Fit::Fit, pl::Fit::Fill}) {
    expectWithin(inChild([&] { return checkPlaced(png, options(fit), SIZE, SIZE); }), WINDOW_KIB);
  }
  // The whole picture, for dragging it about, is held once: 192 MiB.
  expectWithin(inChild([&] { return checkPlaced(png, topLeft, SIZE, SIZE, true); }), LIMIT_KIB);
}

#ifndef ZAVRU_ADDRESS_SANITIZER  // an address-space limit and the sanitizer do not mix
// Memory that runs out while a picture is opened is reported as "too large", not a crash.
TEST(OutOfMemory, IsReportedAsTooLarge) {
  const Bytes png = testing::shapePng(8192, 8192);
  const ChildRun run = inChild([&]() -> std::string {
    // What the process has mapped now, and 96 MiB more: the whole picture needs 192 MiB.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) return "no /proc/self/statm";
    std::fclose(statm);
    const rlim_t limit = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t{96} << 20);
    const rlimit l{limit, limit};
    if (::setrlimit(RLIMIT_AS, &l) != 0) return "no limit";
    PlacedPicture out;
    const DecodeResult r = decodeWholePicture(png, options(pl::Fit::TopLeft), out);
    if (r.status != DecodeStatus::TooLarge) return "not refused: " + r.reason;
    return r.reason.find("not enough memory") != std::string::npos ? "" : r.reason;
  });
  EXPECT_TRUE(run.passed) << run.failure;
}
#endif

// ---- One set of metadata rules: a file whose metadata the rules read one way looks, under
// every placement, like the same pixels with that metadata written plainly.

// A TIFF block of one IFD0 entry: Orientation with the given type, count and value.
Bytes tiff(std::uint16_t type, std::uint32_t count, std::uint32_t value) {
  Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01};
  for (int i = 0; i < 2; ++i) b.push_back(std::uint8_t(type >> (8 * i)));
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(count >> (8 * i)));
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(value >> (8 * i)));
  b.insert(b.end(), {0, 0, 0, 0});
  return b;
}
Bytes exifOf(int orientation) { return tiff(3, 1, std::uint32_t(orientation)); }

Bytes segment(std::uint8_t marker, const std::string& name, const Bytes& data) {
  Bytes s = {0xFF, marker};
  const std::size_t length = 2 + name.size() + data.size();
  s.push_back(std::uint8_t(length >> 8));
  s.push_back(std::uint8_t(length));
  s.insert(s.end(), name.begin(), name.end());
  s.insert(s.end(), data.begin(), data.end());
  return s;
}
Bytes exifSegment(const Bytes& block) { return segment(0xE1, std::string("Exif\0\0", 6), block); }
Bytes iccSegment(int number, int count, const Bytes& part) {
  Bytes data = {std::uint8_t(number), std::uint8_t(count)};
  data.insert(data.end(), part.begin(), part.end());
  return segment(0xE2, std::string("ICC_PROFILE\0", 12), data);
}

// The same JPEG scan with these segments after its start.
Bytes jpegWith(const std::vector<Bytes>& segments) {
  static const Bytes plain = testing::encodeRgbJpeg(photo());
  Bytes b(plain.begin(), plain.begin() + 2);
  for (const Bytes& s : segments) b.insert(b.end(), s.begin(), s.end());
  b.insert(b.end(), plain.begin() + 2, plain.end());
  return b;
}

Bytes pngChunk(const char* type, const Bytes& data) {
  Bytes c;
  for (int i = 0; i < 4; ++i) c.push_back(std::uint8_t(data.size() >> (24 - 8 * i)));
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  c.insert(c.end(), {0, 0, 0, 0});
  return c;
}
Bytes iccpChunk(const Bytes& profile) {
  Bytes data = {'p', 0, 0};
  uLongf size = compressBound(uLong(profile.size()));
  Bytes z(size);
  compress(z.data(), &size, profile.data(), uLong(profile.size()));
  data.insert(data.end(), z.begin(), z.begin() + long(size));
  return pngChunk("iCCP", data);
}

// The same PNG pixels with these chunks before (and after) its picture data.
Bytes pngWith(const std::vector<Bytes>& before, const std::vector<Bytes>& after = {}) {
  static const Bytes plain = testing::encodeRgbPng(photo());
  Bytes b(plain.begin(), plain.begin() + 33);  // signature and IHDR
  for (const Bytes& c : before) b.insert(b.end(), c.begin(), c.end());
  const std::size_t end = plain.size() - 12;  // IEND
  b.insert(b.end(), plain.begin() + 33, plain.begin() + long(end));
  for (const Bytes& c : after) b.insert(b.end(), c.begin(), c.end());
  b.insert(b.end(), plain.begin() + long(end), plain.end());
  testing::fixPngCrcs(b);
  return b;
}

const Bytes& adobe() {
  static const Bytes p = testing::makeProfile(testing::ProfileKind::AdobeRgb);
  return p;
}
const Bytes& p3() {
  static const Bytes p = testing::makeProfile(testing::ProfileKind::DisplayP3);
  return p;
}
Bytes half(const Bytes& p, int which) {
  const std::size_t mid = p.size() / 2;
  return which == 0 ? Bytes(p.begin(), p.begin() + long(mid)) : Bytes(p.begin() + long(mid), p.end());
}

struct MetadataCase {
  const char* name;
  std::function<Bytes()> file;
  std::function<Bytes()> plain;  // the same pixels with the metadata the rules read
  int orientation;
  const Bytes* (*profile)();
};

const Bytes* noProfile() { return nullptr; }
const Bytes* adobeProfile() { return &adobe(); }

const MetadataCase METADATA[] = {
    {"OrientationAsByte", [] { return jpegWith({exifSegment(tiff(1, 1, 6))}); }, [] { return jpegWith({}); }, 1, noProfile},
    {"OrientationAsAscii", [] { return jpegWith({exifSegment(tiff(2, 2, '6'))}); }, [] { return jpegWith({}); }, 1, noProfile},
    {"OrientationAsLong", [] { return jpegWith({exifSegment(tiff(4, 1, 6))}); }, [] { return jpegWith({}); }, 1, noProfile},
    {"OrientationOfTwoValues", [] { return jpegWith({exifSegment(tiff(3, 2, 6))}); }, [] { return jpegWith({}); }, 1, noProfile},
    {"OrientationOutOfRange", [] { return jpegWith({exifSegment(tiff(3, 1, 9))}); }, [] { return jpegWith({}); }, 1, noProfile},
    {"TwoExifSegmentsFirstCounts",
     [] { return jpegWith({exifSegment(exifOf(6)), exifSegment(exifOf(8))}); },
     [] { return jpegWith({exifSegment(exifOf(6))}); }, 6, noProfile},
    {"ProfileSegmentsInReverse",
     [] { return jpegWith({iccSegment(2, 2, half(adobe(), 1)), iccSegment(1, 2, half(adobe(), 0))}); },
     [] { return jpegWith({iccSegment(1, 1, adobe())}); }, 1, adobeProfile},
    {"ProfileSegmentNumberedZero", [] { return jpegWith({iccSegment(0, 1, adobe())}); }, [] { return jpegWith({}); }, 1, noProfile},
    {"ProfileSegmentMissing", [] { return jpegWith({iccSegment(1, 2, half(adobe(), 0))}); }, [] { return jpegWith({}); }, 1, noProfile},
    {"ProfileSegmentsDisagreeOnCount",
     [] { return jpegWith({iccSegment(1, 2, half(adobe(), 0)), iccSegment(2, 3, half(adobe(), 1))}); },
     [] { return jpegWith({}); }, 1, noProfile},
    {"TwoWholeProfiles", [] { return jpegWith({iccSegment(1, 1, adobe()), iccSegment(1, 1, p3())}); },
     [] { return jpegWith({}); }, 1, noProfile},
    {"PngProfileBesideSrgbChunk", [] { return pngWith({pngChunk("sRGB", {0}), iccpChunk(adobe())}); },
     [] { return pngWith({iccpChunk(adobe())}); }, 1, adobeProfile},
    {"PngTwoProfiles", [] { return pngWith({iccpChunk(adobe()), iccpChunk(p3())}); }, [] { return pngWith({}); }, 1, noProfile},
    {"PngTwoExifChunksFirstCounts", [] { return pngWith({pngChunk("eXIf", exifOf(8)), pngChunk("eXIf", exifOf(6))}); },
     [] { return pngWith({pngChunk("eXIf", exifOf(8))}); }, 8, noProfile},
    {"PngExifAfterThePixels", [] { return pngWith({}, {pngChunk("eXIf", exifOf(6))}); }, [] { return pngWith({}); }, 1, noProfile},
};

void PrintTo(const MetadataCase& c, std::ostream* os) { *os << c.name; }

class MetadataRules : public ::testing::TestWithParam<MetadataCase> {};

TEST_P(MetadataRules, GiveTheSamePictureUnderEveryPlacement) {
  const MetadataCase& c = GetParam();
  const Bytes file = c.file();
  PictureMetadata metadata;
  ASSERT_TRUE(readPictureMetadata(file, metadata));
  EXPECT_EQ(exifOrientation(metadata.exif), c.orientation);
  const Bytes* profile = c.profile();
  EXPECT_EQ(metadata.icc, profile != nullptr ? *profile : Bytes{});
  const Bytes plain = c.plain();
  for (const pl::Fit fit : FITS) {
    const Placed a = place(file, options(fit));
    const Placed b = place(plain, options(fit));
    ASSERT_TRUE(a.result) << a.result.reason;
    EXPECT_EQ(a.picture.layout, b.picture.layout) << pl::fitName(fit);
    EXPECT_EQ(a.picture.uprightWidth, b.picture.uprightWidth) << pl::fitName(fit);
    EXPECT_TRUE(a.picture.pixels == b.picture.pixels) << pl::fitName(fit);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, MetadataRules, ::testing::ValuesIn(METADATA),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zavru::platform

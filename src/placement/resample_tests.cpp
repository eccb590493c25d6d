// The streaming scaler: a window is the same part of the whole result, whatever order the
// pixels come in; flat pictures stay flat; no scaling changes nothing; and the memory it needs
// stays small for every shape of picture.
#include "placement/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace zavru::placement {
namespace {

// A picture of w x h pixels with some detail in it.
std::vector<std::uint8_t> pattern(std::uint64_t w, std::uint64_t h) {
  std::vector<std::uint8_t> rgb(w * h * 3);
  for (std::uint64_t y = 0; y < h; ++y) {
    for (std::uint64_t x = 0; x < w; ++x) {
      std::uint8_t* p = &rgb[(y * w + x) * 3];
      p[0] = std::uint8_t((x * 7 + y * 3) % 256);
      p[1] = std::uint8_t(((x / 3) % 2 == (y / 5) % 2) ? 230 : 20);
      p[2] = std::uint8_t((x * y) % 251);
    }
  }
  return rgb;
}

// Scales the picture, giving its rows in order (or, with interlaced, in eight passes of
// every eighth column in reverse row order, as no decoder would).
std::vector<std::uint8_t> scaled(const std::vector<std::uint8_t>& rgb, std::uint64_t w,
                                 std::uint64_t h, std::uint64_t sw, std::uint64_t sh,
                                 const Rect& window, bool interlaced = false) {
  Resampler r;
  EXPECT_TRUE(r.plan(w, h, sw, sh, window));
  r.start();
  if (!interlaced) {
    for (std::uint64_t y = 0; y < h; ++y) r.put(y, 0, 1, w, &rgb[y * w * 3]);
  } else {
    std::vector<std::uint8_t> picked;
    for (std::uint64_t pass = 0; pass < 8; ++pass) {
      for (std::uint64_t y = h; y-- > 0;) {
        picked.clear();
        for (std::uint64_t x = pass; x < w; x += 8) {
          picked.insert(picked.end(), &rgb[(y * w + x) * 3], &rgb[(y * w + x) * 3] + 3);
        }
        r.put(y, pass, 8, picked.size() / 3, picked.data());
      }
    }
  }
  std::vector<std::uint8_t> out(window.width * window.height * 3);
  r.finish(out.data());
  return out;
}

std::vector<std::uint8_t> cut(const std::vector<std::uint8_t>& whole, std::uint64_t w,
                              const Rect& window) {
  std::vector<std::uint8_t> part;
  for (std::uint64_t y = window.y; y < window.y + window.height; ++y) {
    const auto* row = &whole[(y * w + window.x) * 3];
    part.insert(part.end(), row, row + window.width * 3);
  }
  return part;
}

struct ShapeCase {
  const char* name;
  std::uint64_t w, h, sw, sh;
  Rect window;
};

// Shrinking a little, a lot (with boxes), enlarging, and mixtures, with windows anywhere.
const ShapeCase SHAPES[] = {
    {"ShrinkALittle", 300, 200, 272, 160, {10, 20, 100, 50}},
    {"ShrinkALot", 997, 613, 61, 40, {3, 0, 50, 40}},
    {"Enlarge", 13, 7, 272, 136, {100, 60, 120, 40}},
    {"WideToTall", 400, 30, 50, 160, {0, 33, 50, 100}},
    {"OneColumn", 1, 500, 272, 2000, {0, 900, 272, 160}},
    {"OneRow", 700, 1, 40, 25, {0, 0, 40, 25}},
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class ScaleShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ScaleShapes, AWindowIsThatPartOfTheWholeInAnyOrder) {
  const ShapeCase& c = GetParam();
  const std::vector<std::uint8_t> rgb = pattern(c.w, c.h);
  const std::vector<std::uint8_t> whole = scaled(rgb, c.w, c.h, c.sw, c.sh, {0, 0, c.sw, c.sh});
  EXPECT_EQ(scaled(rgb, c.w, c.h, c.sw, c.sh, c.window), cut(whole, c.sw, c.window));
  EXPECT_EQ(scaled(rgb, c.w, c.h, c.sw, c.sh, c.window, true), cut(whole, c.sw, c.window));
}

TEST_P(ScaleShapes, AFlatPictureStaysFlat) {
  const ShapeCase& c = GetParam();
  const std::vector<std::uint8_t> flat = [&] {
    std::vector<std::uint8_t> v(c.w * c.h * 3);
    for (std::size_t i = 0; i < v.size(); i += 3) {
      v[i] = 201;
      v[i + 1] = 7;
      v[i + 2] = 128;
    }
    return v;
  }();
  const std::vector<std::uint8_t> out = scaled(flat, c.w, c.h, c.sw, c.sh, c.window);
  for (std::size_t i = 0; i < out.size(); i += 3) {
    ASSERT_EQ(out[i], 201) << i;
    ASSERT_EQ(out[i + 1], 7) << i;
    ASSERT_EQ(out[i + 2], 128) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScaleShapes, ::testing::ValuesIn(SHAPES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Scale, TheSameSizeChangesNothing) {
  const std::vector<std::uint8_t> rgb = pattern(37, 23);
  const Rect window{5, 4, 20, 11};
  EXPECT_EQ(scaled(rgb, 37, 23, 37, 23, window), cut(rgb, 37, window));
}

TEST(Scale, PixelsOutsideTheNeededPartChangeNothing) {
  const std::uint64_t w = 900, h = 600;
  const std::vector<std::uint8_t> rgb = pattern(w, h);
  const Rect window{200, 100, 60, 40};
  Resampler r;
  ASSERT_TRUE(r.plan(w, h, 450, 300, window));
  const Rect need = r.sourceNeeded();
  EXPECT_LT(need.width * need.height, w * h / 4);
  std::vector<std::uint8_t> other = rgb;
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x)
      if (x < need.x || x >= need.x + need.width || y < need.y || y >= need.y + need.height)
        other[(y * w + x) * 3] ^= 0xFF;
  EXPECT_EQ(scaled(other, w, h, 450, 300, window), scaled(rgb, w, h, 450, 300, window));
}

// The kernel's own sine agrees with the C library's.
TEST(Scale, KernelIsLanczos3) {
  for (double x = -3.2; x <= 3.2; x += 0.0137) {
    const double expected =
        x == 0 ? 1.0
               : (std::abs(x) >= 3 ? 0.0
                                   : 3 * std::sin(M_PI * x) * std::sin(M_PI * x / 3) /
                                         (M_PI * M_PI * x * x));
    EXPECT_NEAR(Resampler::lanczos3(x), expected, 1e-12) << x;
  }
}

// Every shape of the largest picture accepted, for the window a canvas shows: the scaler holds
// a few MiB at most, however tall, wide or enlarged the picture.
TEST(Scale, MemoryStaysSmallForEveryShape) {
  struct Case {
    std::uint64_t w, h, sw, sh;
    Rect window;
  };
  const std::uint64_t big = std::uint64_t{1} << 30;  // the largest scaled size
  for (const Case& c : {Case{1, 67108864, 1, 160, {0, 0, 1, 160}},
                        Case{1, 67108864, 272, big, {0, big / 2, 272, 160}},
                        Case{64, 1048576, 272, 4182528, {0, 4182368, 272, 160}},
                        Case{4194304, 16, 272, 1, {0, 0, 272, 1}},
                        Case{16, 4194304, 1, 160, {0, 0, 1, 160}},
                        Case{8192, 8192, 171, 160, {0, 0, 171, 160}},
                        Case{8192, 8192, 272, 291, {0, 65, 272, 160}}}) {
    Resampler r;
    ASSERT_TRUE(r.plan(c.w, c.h, c.sw, c.sh, c.window)) << c.w << " x " << c.h;
    EXPECT_LT(r.memoryNeeded(), std::uint64_t{16} << 20) << c.w << " x " << c.h;
  }
}

}  // namespace
}  // namespace zavru::placement

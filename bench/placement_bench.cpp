// Placing pictures on the canvas: a 12-megapixel (4000 x 3000) phone photo as a baseline and as a
// progressive JPEG with Fit and Fill (shrunk while it is decoded), and with Top-left when its
// EXIF orientation turns it; and the worst shapes the limits allow, 8192 x 8192 pixels with
// no side longer than 4 194 304, with the placements that scale them most (4 194 304 x 16 and
// 16 x 4 194 304 with Fit and Fill, 64 x 1 048 576 with Fill showing its far corner, 8192 x
// 8192 in 16-bit RGBA and interlaced, a turned 8192 x 8192 with each placement and whole for a
// drag, the tallest and widest JPEGs, an 8192 x 8192 progressive JPEG). The pictures are made in memory and read from there, as
// the page reads them (a file is read the same way, a block at a time). The peak of heap memory
// in use during one placement is reported, counted by the allocator of heap_counter.h, beside
// the process's peak resident size.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "heap_counter.h"
#include "platform/decode.h"
#include "platform/placed_picture.h"
#include "platform/testing/shape_fixtures.h"
#include "tiled_jpeg.h"

namespace {

namespace pl = zavru::placement;
using zavru::platform::Picture;
using Bytes = std::vector<std::uint8_t>;
using zavru::platform::testing::ShapeKind;

const Picture& tile() {
  static const Picture p = [] {
    Picture pic;
    if (!zavru::platform::decodePictureFile(std::string(ZAVRU_TESTDATA_DIR) + "/astronaut.png", pic)) {
      std::abort();
    }
    return pic;
  }();
  return p;
}

// A JPEG of the photo tiled to width x height, with an EXIF orientation when it is not 0.
Bytes tiledJpeg(int width, int height, bool progressive, int orientation = 0) {
  return tiledJpeg(tile(), width, height, progressive, orientation);
}

void placeAndReport(benchmark::State& state, const Bytes& bytes, pl::Fit fit, double fillX = 0.5,
                    double fillY = 0.5, bool whole = false) {
  zavru::platform::PictureOptions options;
  options.placement.fit = fit;
  options.placement.fillX = fillX;
  options.placement.fillY = fillY;
  long long peak = 0;
  for (auto _ : state) {
    const long long start = startHeapPeak();
    zavru::platform::PlacedPicture placed;
    const auto result = whole ? zavru::platform::decodeWholePicture(bytes, options, placed)
                              : zavru::platform::decodePlacedPicture(bytes, options, placed);
    if (!result) state.SkipWithError(result.reason.c_str());
    peak = std::max(peak, heapPeakSince(start));
    benchmark::DoNotOptimize(placed.pixels.rgbData());
  }
  reportMemory(state, peak);
}

const Bytes& phoneJpeg(bool progressive, int orientation = 0) {
  static Bytes pictures[2][9];
  Bytes& b = pictures[progressive][orientation];
  if (b.empty()) b = tiledJpeg(4000, 3000, progressive, orientation);
  return b;
}

void BM_Fit12MegapixelJpeg(benchmark::State& state) {
  placeAndReport(state, phoneJpeg(false), pl::Fit::Fit);
}
BENCHMARK(BM_Fit12MegapixelJpeg)->Unit(benchmark::kMillisecond);

void BM_Fit12MegapixelJpegProgressive(benchmark::State& state) {
  placeAndReport(state, phoneJpeg(true), pl::Fit::Fit);
}
BENCHMARK(BM_Fit12MegapixelJpegProgressive)->Unit(benchmark::kMillisecond);

void BM_Fill12MegapixelJpeg(benchmark::State& state) {
  placeAndReport(state, phoneJpeg(false), pl::Fit::Fill);
}
BENCHMARK(BM_Fill12MegapixelJpeg)->Unit(benchmark::kMillisecond);

void BM_TopLeft12MegapixelJpegTurned(benchmark::State& state) {
  placeAndReport(state, phoneJpeg(false, 6), pl::Fit::TopLeft);
}
BENCHMARK(BM_TopLeft12MegapixelJpegTurned)->Unit(benchmark::kMillisecond);

// The shapes, as PNGs of a pattern (zlib gets through them at its fastest; a photo of the
// same size costs more, see the 8192 x 8192 JPEGs).
const Bytes& shape(std::uint32_t w, std::uint32_t h, int orientation = 0,
                   ShapeKind kind = ShapeKind::Rgb8) {
  static std::vector<std::pair<std::array<std::uint32_t, 4>, Bytes>> made;
  const std::array<std::uint32_t, 4> key{w, h, std::uint32_t(orientation), std::uint32_t(kind)};
  for (const auto& [k, bytes] : made) {
    if (k == key) return bytes;
  }
  made.emplace_back(key, zavru::platform::testing::shapePng(w, h, orientation, kind));
  return made.back().second;
}

void BM_Shape64x1048576FillCorner(benchmark::State& state) {
  placeAndReport(state, shape(64, 1048576), pl::Fit::Fill, 1.0, 1.0);
}
BENCHMARK(BM_Shape64x1048576FillCorner)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Shape4194304x16Fit(benchmark::State& state) {
  placeAndReport(state, shape(4194304, 16), pl::Fit::Fit);
}
BENCHMARK(BM_Shape4194304x16Fit)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Shape4194304x16Fill(benchmark::State& state) {
  placeAndReport(state, shape(4194304, 16), pl::Fit::Fill);
}
BENCHMARK(BM_Shape4194304x16Fill)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Shape16x4194304Fit(benchmark::State& state) {
  placeAndReport(state, shape(16, 4194304), pl::Fit::Fit);
}
BENCHMARK(BM_Shape16x4194304Fit)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Shape16x4194304Fill(benchmark::State& state) {
  placeAndReport(state, shape(16, 4194304), pl::Fit::Fill);
}
BENCHMARK(BM_Shape16x4194304Fill)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Shape8192x8192Fit(benchmark::State& state) {
  placeAndReport(state, shape(8192, 8192), pl::Fit::Fit);
}
BENCHMARK(BM_Shape8192x8192Fit)->Unit(benchmark::kMillisecond)->Iterations(2);

// libpng's heaviest work per pixel: 16-bit samples scaled and an alpha laid over black.
void BM_Shape8192x8192Rgba16Fit(benchmark::State& state) {
  placeAndReport(state, shape(8192, 8192, 0, ShapeKind::Rgba16), pl::Fit::Fit);
}
BENCHMARK(BM_Shape8192x8192Rgba16Fit)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Shape8192x8192InterlacedFit(benchmark::State& state) {
  placeAndReport(state, shape(8192, 8192, 0, ShapeKind::InterlacedRgb8), pl::Fit::Fit);
}
BENCHMARK(BM_Shape8192x8192InterlacedFit)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Shape8192x8192TurnedTopLeft(benchmark::State& state) {
  placeAndReport(state, shape(8192, 8192, 6), pl::Fit::TopLeft);
}
BENCHMARK(BM_Shape8192x8192TurnedTopLeft)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Shape8192x8192TurnedFill(benchmark::State& state) {
  placeAndReport(state, shape(8192, 8192, 6), pl::Fit::Fill);
}
BENCHMARK(BM_Shape8192x8192TurnedFill)->Unit(benchmark::kMillisecond)->Iterations(2);

// What a drag in the window decodes once: the whole turned picture, 192 MiB.
void BM_Shape8192x8192TurnedWhole(benchmark::State& state) {
  placeAndReport(state, shape(8192, 8192, 6), pl::Fit::TopLeft, 0.5, 0.5, true);
}
BENCHMARK(BM_Shape8192x8192TurnedWhole)->Unit(benchmark::kMillisecond)->Iterations(2);

// JPEG cannot be taller or wider than 65 500 pixels.
void BM_JpegWidestFit(benchmark::State& state) {
  static const Bytes wide = tiledJpeg(65500, 1024, false);
  placeAndReport(state, wide, pl::Fit::Fit);
}
BENCHMARK(BM_JpegWidestFit)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_JpegTallestFill(benchmark::State& state) {
  static const Bytes tall = tiledJpeg(1024, 65500, false);
  placeAndReport(state, tall, pl::Fit::Fill);
}
BENCHMARK(BM_JpegTallestFill)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Jpeg8192x8192Fit(benchmark::State& state) {
  static const Bytes square = tiledJpeg(8192, 8192, false);
  placeAndReport(state, square, pl::Fit::Fit);
}
BENCHMARK(BM_Jpeg8192x8192Fit)->Unit(benchmark::kMillisecond)->Iterations(2);

// A progressive JPEG keeps every coefficient of the picture until its last scan: the most
// memory any picture within the limits takes.
void BM_Jpeg8192x8192ProgressiveFit(benchmark::State& state) {
  static const Bytes square = tiledJpeg(8192, 8192, true);
  placeAndReport(state, square, pl::Fit::Fit);
}
BENCHMARK(BM_Jpeg8192x8192ProgressiveFit)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

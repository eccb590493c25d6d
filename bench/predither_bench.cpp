// The pre-dither passes on a photo: what the user waits for after "Open Image" or a change of
// the dither mode.
//
//   BM_PreDither/mode/perceptual/threads  as the window runs it: one complete preDither (copy,
//                                         pass, palette mapping), sharing its rows with the
//                                         helper threads of a converter of `threads` threads
//                                         (1: none), and the preview drawing.
//   BM_EnginePreDither/mode/perceptual    as the command line and the page run it: one thread,
//                                         no preview.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "colour/colour.h"
#include "convert/convert.h"
#include "platform/picture.h"
#include "predither/predither.h"

namespace {

using namespace zavru;

// Reads the photo straight through libpng so that the benchmark does not depend on the
// converter's own decoder.
platform::Picture readPhoto(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), image.message);
    std::exit(1);
  }
  image.format = PNG_FORMAT_RGB;
  platform::Picture picture(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, picture.rgbData(), 0, nullptr)) {
    std::fprintf(stderr, "cannot decode %s: %s\n", path.c_str(), image.message);
    std::exit(1);
  }
  return picture;
}

// The photo drawn onto the canvas at (0, 0), as "Open Image" lays it, and read into a grid.
std::unique_ptr<PackedGrid> sourceOf(const platform::Picture& photo, platform::Picture& canvas) {
  photo.drawOnto(canvas, 0, 0);
  auto source = std::make_unique<PackedGrid>();
  predither::readCanvas(canvas, *source);
  return source;
}

void BM_PreDither(benchmark::State& bench) {
  platform::Picture canvas(GRID_WIDTH, GRID_HEIGHT);
  const auto source =
      sourceOf(readPhoto(std::string(ZAVRU_TESTDATA_DIR) + "/astronaut.png"), canvas);
  Settings settings;
  settings.ditherMode = static_cast<DitherMode>(bench.range(0));
  settings.perceptualPreDither = bench.range(1) != 0;
  convert::Converter converter(static_cast<int>(bench.range(2)));
  auto work = std::make_unique<WorkingPicture>();
  auto diffusion = std::make_unique<predither::DiffusionPlanes>();
  for (auto _ : bench) {
    predither::preDither(*source, settings, *work, *diffusion, converter.executor());
    predither::drawWorkingPreview(work->pixels, canvas);
    benchmark::DoNotOptimize(work->pixels.data());
  }
  bench.SetItemsProcessed(bench.iterations() * GRID_PIXELS);
  bench.counters["threads"] = converter.threads();
}
BENCHMARK(BM_PreDither)
    ->ArgNames({"mode", "perceptual", "threads"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}, {1, 4}})
    ->Unit(benchmark::kMicrosecond);

// The engine's pre-dither alone, as the command line and the page run it: the copy from the
// source, the pass and the palette mapping, without the window's preview.
void BM_EnginePreDither(benchmark::State& bench) {
  platform::Picture canvas(GRID_WIDTH, GRID_HEIGHT);
  const auto source =
      sourceOf(readPhoto(std::string(ZAVRU_TESTDATA_DIR) + "/astronaut.png"), canvas);
  Settings settings;
  settings.ditherMode = static_cast<DitherMode>(bench.range(0));
  settings.perceptualPreDither = bench.range(1) != 0;
  auto work = std::make_unique<WorkingPicture>();
  auto scratch = std::make_unique<predither::DiffusionPlanes>();
  for (auto _ : bench) {
    predither::preDither(*source, settings, *work, *scratch);
    benchmark::DoNotOptimize(work->pixels.data());
  }
  bench.SetItemsProcessed(bench.iterations() * GRID_PIXELS);
}
BENCHMARK(BM_EnginePreDither)
    ->ArgNames({"mode", "perceptual"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void BM_OpenPicture(benchmark::State& bench) {
  const platform::Picture photo = readPhoto(std::string(ZAVRU_TESTDATA_DIR) + "/astronaut.png");
  platform::Picture canvas(GRID_WIDTH, GRID_HEIGHT);
  for (auto _ : bench) {
    const auto source = sourceOf(photo, canvas);
    benchmark::DoNotOptimize(source->data());
  }
}
BENCHMARK(BM_OpenPicture)->Unit(benchmark::kMicrosecond);

}  // namespace

// The pre-dither passes on a photo: what the user waits for after "Open Image" or a change of
// the dither mode. Each iteration is one complete preDither (copy, pass, palette mapping and
// the preview drawing).
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/converter_state.h"
#include "app/converter_ui.h"
#include "colour/colour.h"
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

void BM_PreDither(benchmark::State& bench) {
  HeadlessUi ui;
  auto state = createConverterState(ui);
  app::placeSourcePicture(*state,
                                readPhoto(std::string(ZAVRU_TESTDATA_DIR) + "/astronaut.png"));
  state->ditherMode = static_cast<DitherMode>(bench.range(0));
  state->perceptualPreDither = static_cast<std::int32_t>(bench.range(1));
  for (auto _ : bench) {
    app::preDither(*state);
    benchmark::DoNotOptimize(state->workPixels.data());
  }
  bench.SetItemsProcessed(bench.iterations() * GRID_PIXELS);
}
BENCHMARK(BM_PreDither)
    ->ArgNames({"mode", "perceptual"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The engine's pre-dither alone, as the command line and the page run it: the copy from the
// source, the pass and the palette mapping, without the window's preview.
void BM_EnginePreDither(benchmark::State& bench) {
  HeadlessUi ui;
  auto state = createConverterState(ui);
  app::placeSourcePicture(*state,
                          readPhoto(std::string(ZAVRU_TESTDATA_DIR) + "/astronaut.png"));
  Settings settings;
  settings.ditherMode = static_cast<DitherMode>(bench.range(0));
  settings.perceptualPreDither = bench.range(1) != 0;
  auto work = std::make_unique<WorkingPicture>();
  auto scratch = std::make_unique<predither::DiffusionPlanes>();
  for (auto _ : bench) {
    predither::preDither(state->sourcePixels, settings, *work, *scratch);
    benchmark::DoNotOptimize(work->pixels.data());
  }
  bench.SetItemsProcessed(bench.iterations() * GRID_PIXELS);
}
BENCHMARK(BM_EnginePreDither)
    ->ArgNames({"mode", "perceptual"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void BM_OpenPicture(benchmark::State& bench) {
  HeadlessUi ui;
  auto state = createConverterState(ui);
  const platform::Picture photo = readPhoto(std::string(ZAVRU_TESTDATA_DIR) + "/astronaut.png");
  for (auto _ : bench) {
    platform::Picture copy = photo;
    app::placeSourcePicture(*state, std::move(copy));
    benchmark::DoNotOptimize(state->sourcePixels.data());
  }
}
BENCHMARK(BM_OpenPicture)->Unit(benchmark::kMicrosecond);

}  // namespace

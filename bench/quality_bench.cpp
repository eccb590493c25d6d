// Picture quality: how close each pre-dither mode's converted picture looks to the photo, on
// the photos in bench/photos (each placed with Fill, as an artist would place a photo), by the
// figures of quality_metric.h: mean CIEDE2000 after a blur of sigma = 1 hires pixel in linear
// light, SSIM of the blurred L*, and the mean L* against the source's.
//
//   build/bin/quality_bench
//
// BM_Quality/<row>: the means over the photos. Rows 0-5 are the pre-dither modes (DitherMode
// 0-5, the other settings at their defaults: automatic mode, "Perceptual pre-dither" on, RGB
// fitting, Pepto). Row 6 is the bound without the display mode's limits: any 16-colour
// picture, Floyd-Steinberg in linear light at 0.75 (nearest in CIELAB, no attribute limits);
// row 7 is the conversion of that very picture ("Untouched"). Counters: dE00 and ssim (the
// converted picture), dL (its mean L* minus the source's), work_dE00 (the working picture
// before the conversion, which for row 6 is the bound itself), worst_vs_dispersion (the
// largest ratio over the photos of the row's dE00 to Custom Dispersion's).
// BM_DiffusionStrength/<strength>: Error Diffusion at other strengths than 75.
// BM_QualityByPhoto/<row>/<photo>: one photo. BM_GreyRamp/<row>: a grey ramp converted; chroma
// is the mean C*ab of the blurred result (0 for pure greys), work_chroma the working picture's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "core/dither_modes.h"
#include "platform/placed_picture.h"
#include "predither/predither.h"
#include "quality_metric.h"

namespace {

using namespace zavru;
using quality::Figures;
using quality::LabD;
using quality::LabPicture;

constexpr const char* PHOTOS[] = {"astronaut", "camera", "chelsea", "coffee",  "dandelions",
                                  "hubble",    "ascent", "raccoon", "retina",  "rocket"};
constexpr int PHOTO_COUNT = static_cast<int>(std::size(PHOTOS));
constexpr int BOUND = 6;
constexpr int BOUND_FITTED = 7;
constexpr int ROWS = 8;

struct Photo {
  PackedGrid source{};
  LabPicture blurred;
};

const std::vector<std::unique_ptr<Photo>>& photos() {
  static const std::vector<std::unique_ptr<Photo>> all = [] {
    std::vector<std::unique_ptr<Photo>> out;
    platform::PictureOptions options;
    options.placement.fit = placement::Fit::Fill;
    for (const char* name : PHOTOS) {
      const std::string path = std::string(ZAVRU_PHOTOS_DIR) + "/" + name + ".jpg";
      platform::PlacedPicture placed;
      if (const platform::DecodeResult decoded = platform::decodePlacedPicture(path, options, placed);
          !decoded) {
        std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), decoded.reason.c_str());
        std::exit(1);
      }
      Picture canvas(GRID_WIDTH, GRID_HEIGHT);
      platform::drawPlacedPicture(placed, {}, canvas);
      auto photo = std::make_unique<Photo>();
      predither::readCanvas(canvas, photo->source);
      photo->blurred = quality::blurredLab(photo->source);
      out.push_back(std::move(photo));
    }
    return out;
  }();
  return all;
}

// The bound: Floyd-Steinberg over the rows left to right, the error in linear light passed on
// at 0.75, each pixel the palette colour nearest in CIELAB, in double precision.
void unconstrainedDiffusion(const PackedGrid& source, PackedGrid& out) {
  const Palette& palette = PEPTO_PALETTE;
  std::array<LabD, 16> paletteLab{};
  std::array<std::array<double, 3>, 16> paletteLinear{};
  for (int k = 0; k < 16; ++k) {
    paletteLinear[k] = {quality::linearOfByte(palette.r[k]), quality::linearOfByte(palette.g[k]),
                        quality::linearOfByte(palette.b[k])};
    paletteLab[k] = quality::labOfLinear(paletteLinear[k][0], paletteLinear[k][1],
                                         paletteLinear[k][2]);
  }
  std::vector<std::array<double, 3>> carried((GRID_WIDTH + 2) * (GRID_HEIGHT + 1));
  const auto at = [&](int x, int y) -> std::array<double, 3>& {
    return carried[(x + 1) + y * (GRID_WIDTH + 2)];
  };
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    for (int x = 0; x < GRID_WIDTH; ++x) {
      const std::int32_t p = source[x + y * GRID_WIDTH];
      std::array<double, 3> v = {quality::linearOfByte((p >> 16) & 0xFF),
                                 quality::linearOfByte((p >> 8) & 0xFF),
                                 quality::linearOfByte(p & 0xFF)};
      for (int c = 0; c < 3; ++c) v[c] += at(x, y)[c];
      const LabD lab = quality::labOfLinear(v[0], v[1], v[2]);
      int best = 0;
      double bestDistance = 1e300;
      for (int k = 0; k < 16; ++k) {
        const double dl = lab.l - paletteLab[k].l;
        const double da = lab.a - paletteLab[k].a;
        const double db = lab.b - paletteLab[k].b;
        const double d = dl * dl + da * da + db * db;
        if (d < bestDistance) {
          bestDistance = d;
          best = k;
        }
      }
      out[x + y * GRID_WIDTH] = palette.rgb[best];
      for (int c = 0; c < 3; ++c) {
        const double e = 0.75 * (v[c] - paletteLinear[best][c]);
        at(x + 1, y)[c] += e * 7 / 16;
        at(x - 1, y + 1)[c] += e * 3 / 16;
        at(x, y + 1)[c] += e * 5 / 16;
        at(x + 1, y + 1)[c] += e * 1 / 16;
      }
    }
  }
}

struct Outcome {
  Figures result;
  Figures work;
};

// One row of the table for one source picture; strength: Error Diffusion's.
Outcome runRow(int row, const PackedGrid& source, const LabPicture& blurred,
               int strength = DEFAULT_DIFFUSION_STRENGTH) {
  auto work = std::make_unique<WorkingPicture>();
  auto diffusion = std::make_unique<predither::DiffusionPlanes>();
  auto result = std::make_unique<convert::ConversionResult>();
  Settings settings;
  settings.diffusionStrength = strength;
  Outcome outcome;
  if (row >= BOUND) {
    auto bound = std::make_unique<PackedGrid>();
    unconstrainedDiffusion(source, *bound);
    if (row == BOUND) {
      outcome.work = outcome.result = quality::compare(blurred, *bound);
      return outcome;
    }
    settings.ditherMode = DitherMode::Untouched;
    predither::preDither(*bound, settings, *work, *diffusion);
  } else {
    settings.ditherMode = static_cast<DitherMode>(row);
    predither::preDither(source, settings, *work, *diffusion);
  }
  convert::Converter converter(1);
  converter.convert(*work, settings, result->grids, *result);
  outcome.work = quality::compare(blurred, work->pixels);
  outcome.result = quality::compare(blurred, result->grids.result);
  return outcome;
}

// Custom Dispersion's dE00 on each photo, for the ratios.
const std::vector<double>& dispersionDeltaE() {
  static const std::vector<double> all = [] {
    std::vector<double> out;
    for (const auto& photo : photos()) {
      out.push_back(runRow(static_cast<int>(DitherMode::CustomDispersion), photo->source,
                           photo->blurred)
                        .result.deltaE);
    }
    return out;
  }();
  return all;
}

std::string rowName(int row) {
  if (row == BOUND) return "16-colour bound";
  if (row == BOUND_FITTED) return "bound, fitted";
  return std::string(ditherModeName(static_cast<DitherMode>(row)).display);
}

void setCounters(benchmark::State& bench, const Outcome& o) {
  bench.counters["dE00"] = o.result.deltaE;
  bench.counters["ssim"] = o.result.ssim;
  bench.counters["dL"] = o.result.lightness;
  bench.counters["work_dE00"] = o.work.deltaE;
}

// The means over the photos, and the largest ratio to Custom Dispersion on any photo.
void measureRow(benchmark::State& bench, int row, int strength) {
  Outcome mean;
  double worst = 0;
  for (auto _ : bench) {
    mean = {};
    worst = 0;
    for (int n = 0; n < PHOTO_COUNT; ++n) {
      const Photo& photo = *photos()[n];
      const Outcome o = runRow(row, photo.source, photo.blurred, strength);
      worst = std::max(worst, o.result.deltaE / dispersionDeltaE()[n]);
      mean.result.deltaE += o.result.deltaE / PHOTO_COUNT;
      mean.result.ssim += o.result.ssim / PHOTO_COUNT;
      mean.result.lightness += o.result.lightness / PHOTO_COUNT;
      mean.work.deltaE += o.work.deltaE / PHOTO_COUNT;
    }
  }
  setCounters(bench, mean);
  bench.counters["worst_vs_dispersion"] = worst;
}

void BM_Quality(benchmark::State& bench) {
  const int row = static_cast<int>(bench.range(0));
  bench.SetLabel(rowName(row));
  measureRow(bench, row, DEFAULT_DIFFUSION_STRENGTH);
}
BENCHMARK(BM_Quality)->DenseRange(0, ROWS - 1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Error Diffusion at other strengths.
void BM_DiffusionStrength(benchmark::State& bench) {
  const int strength = static_cast<int>(bench.range(0));
  bench.SetLabel("Error Diffusion, --strength " + std::to_string(strength));
  measureRow(bench, static_cast<int>(DitherMode::ErrorDiffusion), strength);
}
BENCHMARK(BM_DiffusionStrength)
    ->Arg(0)->Arg(50)->Arg(75)->Arg(85)->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_QualityByPhoto(benchmark::State& bench) {
  const int row = static_cast<int>(bench.range(0));
  const int photo = static_cast<int>(bench.range(1));
  bench.SetLabel(rowName(row) + ", " + PHOTOS[photo]);
  Outcome o;
  for (auto _ : bench) o = runRow(row, photos()[photo]->source, photos()[photo]->blurred);
  setCounters(bench, o);
}
BENCHMARK(BM_QualityByPhoto)
    ->ArgsProduct({benchmark::CreateDenseRange(0, ROWS - 1, 1),
                   benchmark::CreateDenseRange(0, PHOTO_COUNT - 1, 1)})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A grey ramp, black at the left to white at the right, the same on every line.
void BM_GreyRamp(benchmark::State& bench) {
  const int row = static_cast<int>(bench.range(0));
  bench.SetLabel(rowName(row));
  auto ramp = std::make_unique<PackedGrid>();
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    for (int x = 0; x < GRID_WIDTH; ++x) {
      const int v = x * 255 / (GRID_WIDTH - 1);
      (*ramp)[x + y * GRID_WIDTH] = v * 0x010101;
    }
  }
  const LabPicture blurred = quality::blurredLab(*ramp);
  Outcome o;
  for (auto _ : bench) o = runRow(row, *ramp, blurred);
  setCounters(bench, o);
  // Below a millionth it is rounding, and printed as 0.
  const auto rounded = [](double c) { return c < 1e-6 ? 0.0 : c; };
  bench.counters["chroma"] = rounded(o.result.chroma);
  bench.counters["work_chroma"] = rounded(o.work.chroma);
}
BENCHMARK(BM_GreyRamp)->DenseRange(0, ROWS - 1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

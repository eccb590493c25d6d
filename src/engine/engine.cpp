// The engine's public interface over the stages: the picture is placed on a black canvas
// (platform), pre-dithered (predither), converted (convert) and turned into the C64's bytes
// (c64), exactly as the command line converts one picture. Nothing thrown inside leaves
// through this file: every failure becomes a status and a message on the engine.
#include "zavru/engine.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "c64/prg.h"
#include "convert/convert.h"
#include "core/grid.h"
#include "core/picture.h"
#include "core/dither_modes.h"
#include "core/settings.h"
#include "placement/placement.h"
#include "platform/decode.h"
#include "platform/placed_picture.h"
#include "predither/predither.h"

namespace {

namespace pl = zavru::placement;

// The settings of version 1.0 end with diffusion_strength; a program built with a later header
// passes a larger size, whose further fields this library does not know.
constexpr std::size_t SETTINGS_SIZE_1_0 =
    offsetof(zavru_settings, diffusion_strength) + sizeof(std::int32_t);

constexpr int PREDITHER_MODES = static_cast<int>(zavru::DITHER_MODE_NAMES.size());
constexpr int PALETTES = 2;

}  // namespace

struct zavru_engine {
  std::unique_ptr<zavru::convert::Converter> converter;
  zavru_progress_fn progress = nullptr;
  void* user = nullptr;
  std::string error;
  // The scratch of one conversion, made once and cleared for each.
  zavru::Picture canvas{zavru::GRID_WIDTH, zavru::GRID_HEIGHT};
  zavru::PackedGrid source{};
  zavru::WorkingPicture work;
  zavru::predither::DiffusionPlanes diffusion;
  zavru::c64::ViewerBuffer viewer{};
};

struct zavru_result {
  zavru::convert::ConversionResult conversion;
  std::vector<std::uint8_t> prg;
  zavru::Picture working{zavru::GRID_WIDTH, zavru::GRID_HEIGHT};
  zavru::Picture source;
};

namespace {

// What the public settings say, in the stages' own terms.
struct Conversion {
  zavru::Settings settings;
  pl::Placement placement;
  bool colourManagement = true;
  pl::Adjustments adjustments;
};

zavru_status fail(zavru_engine* engine, zavru_status status, std::string message) {
  if (engine != nullptr) engine->error = std::move(message);
  return status;
}

std::string inRange(const char* name, std::int32_t value, std::int32_t low, std::int32_t high) {
  if (value >= low && value <= high) return {};
  return "the setting " + std::string(name) + " is " + std::to_string(value) + "; it must lie from " +
         std::to_string(low) + " to " + std::to_string(high);
}

std::string inRangeOf(const char* name, double value, double low, double high) {
  if (std::isfinite(value) && value >= low && value <= high) return {};
  char text[160];
  std::snprintf(text, sizeof text, "the setting %s is %g; it must lie from %g to %g", name, value,
                low, high);
  return text;
}

// Checks every field against its range and translates them; the reason of the first one out of
// range, or "".
std::string readSettings(const zavru_settings* given, Conversion& out) {
  zavru_settings s;
  zavru_settings_init(&s);
  if (given != nullptr) {
    if (given->size < SETTINGS_SIZE_1_0) {
      return "the settings' size is " + std::to_string(given->size) +
             ", less than any version's: start them with zavru_settings_init";
    }
    if (given->size > sizeof(zavru_settings)) {
      return "the settings come from a newer version of the engine (" +
             std::to_string(given->size) + " bytes; this library knows " +
             std::to_string(sizeof(zavru_settings)) + ")";
    }
    std::memcpy(&s, given, given->size);
  }
  std::string why = inRange("predither", s.predither, 0, PREDITHER_MODES - 1);
  if (why.empty()) why = inRange("palette", s.palette, 0, PALETTES - 1);
  if (why.empty()) why = inRange("fit", s.fit, 0, 2);
  if (why.empty()) why = inRange("aspect", s.aspect, 0, 1);
  if (why.empty()) why = inRange("offset_x", s.offset_x, 0, zavru::platform::NO_LIMIT);
  if (why.empty()) why = inRange("offset_y", s.offset_y, 0, zavru::platform::NO_LIMIT);
  if (why.empty()) why = inRangeOf("fill_x", s.fill_x, 0.0, 1.0);
  if (why.empty()) why = inRangeOf("fill_y", s.fill_y, 0.0, 1.0);
  if (why.empty()) why = inRange("brightness", s.brightness, pl::ADJUSTMENT_MIN, pl::ADJUSTMENT_MAX);
  if (why.empty()) why = inRange("contrast", s.contrast, pl::ADJUSTMENT_MIN, pl::ADJUSTMENT_MAX);
  if (why.empty()) why = inRange("saturation", s.saturation, pl::ADJUSTMENT_MIN, pl::ADJUSTMENT_MAX);
  if (why.empty()) why = inRangeOf("gamma", s.gamma, pl::GAMMA_MIN, pl::GAMMA_MAX);
  if (why.empty()) {
    why = inRange("diffusion_strength", s.diffusion_strength, zavru::MIN_DIFFUSION_STRENGTH,
                  zavru::MAX_DIFFUSION_STRENGTH);
  }
  for (int k = 0; why.empty() && s.manual_colours != 0 && k < 7; ++k) {
    const std::string name = "colours[" + std::to_string(k) + "]";
    why = inRange(name.c_str(), s.colours[k], 0, 15);
  }
  if (!why.empty()) return why;

  zavru::Settings& settings = out.settings;
  settings.ditherMode = static_cast<zavru::DitherMode>(s.predither);
  settings.perceptualPreDither = s.perceptual_predither != 0;
  settings.perceptualConversion = s.perceptual_conversion != 0;
  settings.palette = static_cast<zavru::PaletteChoice>(s.palette);
  settings.diffusionStrength = s.diffusion_strength;
  settings.manualMode = s.manual_colours != 0;
  if (settings.manualMode) {
    const std::int32_t* c = s.colours;
    settings.colours = {c[0], c[1], {c[2], c[3], c[4], c[5], c[6]}};
  }
  out.placement.fit = static_cast<pl::Fit>(s.fit);
  out.placement.aspect = static_cast<pl::Aspect>(s.aspect);
  out.placement.offsetX = s.offset_x;
  out.placement.offsetY = s.offset_y;
  out.placement.fillX = s.fill_x;
  out.placement.fillY = s.fill_y;
  out.colourManagement = s.colour_management != 0;
  out.adjustments = {s.brightness, s.contrast, s.saturation, s.gamma};
  return {};
}

zavru_status statusOf(zavru::platform::DecodeStatus status) {
  using zavru::platform::DecodeStatus;
  switch (status) {
    case DecodeStatus::Ok: return ZAVRU_OK;
    case DecodeStatus::Unreadable: return ZAVRU_UNREADABLE;
    case DecodeStatus::NotAPicture: return ZAVRU_NOT_A_PICTURE;
    case DecodeStatus::Damaged: return ZAVRU_DAMAGED;
    case DecodeStatus::TooLarge: return ZAVRU_TOO_LARGE;
  }
  return ZAVRU_INTERNAL_ERROR;
}

// The search's progress handed to the program's callback.
class Progress : public zavru::convert::ConversionObserver {
 public:
  explicit Progress(const zavru_engine& engine) : engine_(engine) {}
  bool report(int done, int total) const {
    return engine_.progress == nullptr || engine_.progress(done, total, engine_.user) != 0;
  }
  bool pairsDone(int done) override { return report(done, zavru::convert::PAIR_COUNT); }

 private:
  const zavru_engine& engine_;
};

// Makes a value as new, where it lies: the scratch is too large for a temporary on the stack.
template <typename T>
void renew(T& value) {
  static_assert(std::is_trivially_destructible_v<T>);
  std::construct_at(&value);
}

// A placed picture through the rest of the road: the canvas, the pre-dither, the conversion
// and the C64's bytes.
zavru_status convertPlaced(zavru_engine& engine, const zavru::platform::PlacedPicture& placed,
                           const Conversion& conversion, zavru_result** result) {
  // The canvas is black and the grids clear, as for a freshly started converter.
  std::memset(engine.canvas.rgbData(), 0, engine.canvas.rgbSize());
  zavru::platform::drawPlacedPicture(placed, conversion.adjustments, engine.canvas);
  zavru::predither::readCanvas(engine.canvas, engine.source);
  renew(engine.work);
  renew(engine.diffusion);
  const zavru::Settings& settings = conversion.settings;
  // The modes that treat each pixel on its own share the rows among the converter's threads.
  zavru::predither::preDither(engine.source, settings, engine.work, engine.diffusion,
                              engine.converter->executor());

  const Progress progress(engine);
  const int total = settings.manualMode ? 1 : zavru::convert::PAIR_COUNT;
  const auto cancelled = [&] {
    return fail(&engine, ZAVRU_CANCELLED, "the conversion was cancelled");
  };
  if (!progress.report(0, total)) return cancelled();
  auto out = std::make_unique<zavru_result>();
  Progress observer(engine);
  if (!engine.converter->convert(engine.work, settings, out->conversion.grids, out->conversion,
                                 &observer)) {
    return cancelled();
  }
  if (settings.manualMode && !progress.report(1, 1)) return cancelled();
  out->prg = zavru::c64::buildPrgImage(out->conversion.memory, out->conversion.colours,
                                       engine.viewer);
  zavru::predither::drawWorkingPreview(engine.work.pixels, out->working);
  out->source = engine.canvas;
  *result = out.release();
  engine.error.clear();
  return ZAVRU_OK;
}

// Runs body, turning anything thrown into a status and a message.
template <typename Body>
zavru_status guarded(zavru_engine* engine, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return fail(engine, ZAVRU_OUT_OF_MEMORY, "there is not enough memory for the conversion");
  } catch (const std::exception& error) {
    return fail(engine, ZAVRU_INTERNAL_ERROR, std::string("the engine failed: ") + error.what());
  } catch (...) {
    return fail(engine, ZAVRU_INTERNAL_ERROR, "the engine failed");
  }
}

// The checks every conversion starts with; ZAVRU_OK when it may go on.
zavru_status begin(zavru_engine* engine, const zavru_settings* settings, zavru_result** result,
                   Conversion& conversion) {
  if (result != nullptr) *result = nullptr;
  if (engine == nullptr) return ZAVRU_BAD_ARGUMENT;
  if (result == nullptr) return fail(engine, ZAVRU_BAD_ARGUMENT, "no place for the result was given");
  if (std::string why = readSettings(settings, conversion); !why.empty()) {
    return fail(engine, ZAVRU_BAD_SETTINGS, why);
  }
  return ZAVRU_OK;
}

}  // namespace

extern "C" {

int zavru_engine_version(void) { return ZAVRU_ENGINE_VERSION; }

const char* zavru_status_name(zavru_status status) {
  switch (status) {
    case ZAVRU_OK: return "ok";
    case ZAVRU_CANCELLED: return "cancelled";
    case ZAVRU_BAD_SETTINGS: return "bad settings";
    case ZAVRU_BAD_ARGUMENT: return "bad argument";
    case ZAVRU_UNREADABLE: return "unreadable";
    case ZAVRU_NOT_A_PICTURE: return "not a picture";
    case ZAVRU_DAMAGED: return "damaged";
    case ZAVRU_TOO_LARGE: return "too large";
    case ZAVRU_OUT_OF_MEMORY: return "out of memory";
    case ZAVRU_INTERNAL_ERROR: return "internal error";
  }
  return "unknown status";
}

void zavru_settings_init(zavru_settings* settings) {
  if (settings == nullptr) return;
  // The defaults come from the stages' own, so that they cannot drift apart.
  const zavru::Settings convert;
  const pl::Placement place;
  const pl::Adjustments adjust;
  *settings = zavru_settings{};
  settings->size = sizeof(zavru_settings);
  settings->predither = static_cast<std::int32_t>(convert.ditherMode);
  settings->perceptual_predither = convert.perceptualPreDither ? 1 : 0;
  settings->perceptual_conversion = convert.perceptualConversion ? 1 : 0;
  settings->manual_colours = convert.manualMode ? 1 : 0;
  settings->palette = static_cast<std::int32_t>(convert.palette);
  settings->diffusion_strength = convert.diffusionStrength;
  settings->fit = static_cast<std::int32_t>(place.fit);
  settings->aspect = static_cast<std::int32_t>(place.aspect);
  settings->offset_x = place.offsetX;
  settings->offset_y = place.offsetY;
  settings->fill_x = place.fillX;
  settings->fill_y = place.fillY;
  settings->colour_management = zavru::platform::PictureOptions{}.colourManagement ? 1 : 0;
  settings->brightness = adjust.brightness;
  settings->contrast = adjust.contrast;
  settings->saturation = adjust.saturation;
  settings->gamma = adjust.gamma;
}

zavru_status zavru_engine_create(int threads, zavru_engine** engine) {
  if (engine == nullptr) return ZAVRU_BAD_ARGUMENT;
  *engine = nullptr;
  if (threads < 0) return ZAVRU_BAD_ARGUMENT;
  return guarded(nullptr, [&] {
    auto made = std::make_unique<zavru_engine>();
    const int wanted = threads == 0 ? zavru::convert::hardwareThreads() : threads;
    try {
      made->converter = std::make_unique<zavru::convert::Converter>(wanted);
    } catch (const std::system_error&) {
      // The helper threads could not all be started: the caller's own thread is enough.
      made->converter = std::make_unique<zavru::convert::Converter>(1);
    }
    *engine = made.release();
    return ZAVRU_OK;
  });
}

void zavru_engine_destroy(zavru_engine* engine) { delete engine; }

void zavru_engine_set_progress(zavru_engine* engine, zavru_progress_fn progress, void* user) {
  if (engine == nullptr) return;
  engine->progress = progress;
  engine->user = user;
}

const char* zavru_engine_error(const zavru_engine* engine) {
  return engine != nullptr ? engine->error.c_str() : "no engine";
}

zavru_status zavru_convert_file(zavru_engine* engine, const char* path,
                                const zavru_settings* settings, zavru_result** result) {
  return guarded(engine, [&] {
    Conversion conversion;
    if (const zavru_status status = begin(engine, settings, result, conversion); status != ZAVRU_OK) {
      return status;
    }
    if (path == nullptr) return fail(engine, ZAVRU_BAD_ARGUMENT, "no file was named");
    zavru::platform::PictureOptions options;
    options.placement = conversion.placement;
    options.colourManagement = conversion.colourManagement;
    zavru::platform::PlacedPicture placed;
    const zavru::platform::DecodeResult decoded =
        zavru::platform::decodePlacedPicture(path, options, placed);
    if (!decoded) {
      return fail(engine, statusOf(decoded.status),
                  "cannot open '" + std::string(path) + "': " + decoded.reason);
    }
    return convertPlaced(*engine, placed, conversion, result);
  });
}

zavru_status zavru_convert_rgb(zavru_engine* engine, const uint8_t* rgb, int width, int height,
                               size_t stride, const zavru_settings* settings,
                               zavru_result** result) {
  return guarded(engine, [&] {
    Conversion conversion;
    if (const zavru_status status = begin(engine, settings, result, conversion); status != ZAVRU_OK) {
      return status;
    }
    if (rgb == nullptr || width <= 0 || height <= 0) {
      return fail(engine, ZAVRU_BAD_ARGUMENT,
                  "the pixels are missing, or their width or height is not above 0");
    }
    if (stride / 3 < static_cast<std::size_t>(width)) {
      return fail(engine, ZAVRU_BAD_ARGUMENT,
                  "a row of " + std::to_string(width) + " pixels needs " +
                      std::to_string(std::size_t{3} * static_cast<std::size_t>(width)) +
                      " bytes, but the rows are " + std::to_string(stride) + " bytes apart");
    }
    zavru::platform::PlacedPicture placed;
    const zavru::platform::DecodeResult placedPixels = zavru::platform::placePixels(
        rgb, width, height, stride, conversion.placement, placed);
    if (!placedPixels) {
      return fail(engine, statusOf(placedPixels.status),
                  "cannot place the pixels: " + placedPixels.reason);
    }
    return convertPlaced(*engine, placed, conversion, result);
  });
}

void zavru_result_destroy(zavru_result* result) { delete result; }

const uint8_t* zavru_result_prg(const zavru_result* result, size_t* size) {
  if (size != nullptr) *size = result != nullptr ? result->prg.size() : 0;
  return result != nullptr ? result->prg.data() : nullptr;
}

zavru_status zavru_result_segment(const zavru_result* result, int index, zavru_segment* segment) {
  if (result == nullptr || segment == nullptr || index < 0 ||
      index >= static_cast<int>(zavru::c64::SEGMENTS.size())) {
    return ZAVRU_BAD_ARGUMENT;
  }
  const zavru::c64::Segment& which = zavru::c64::SEGMENTS[static_cast<std::size_t>(index)];
  const std::span<const std::uint8_t> bytes =
      zavru::c64::segmentBytes(result->conversion.memory, which);
  segment->suffix = which.suffix;
  segment->address = static_cast<std::uint32_t>(which.address);
  segment->bytes = bytes.data();
  segment->size = bytes.size();
  return ZAVRU_OK;
}

void zavru_result_colours(const zavru_result* result, int32_t colours[7]) {
  if (result == nullptr || colours == nullptr) return;
  const zavru::SpriteColours& c = result->conversion.colours;
  colours[0] = c.multicolour0;
  colours[1] = c.multicolour1;
  for (int i = 0; i < 5; ++i) colours[2 + i] = c.sprite[static_cast<std::size_t>(i)];
}

int64_t zavru_result_error(const zavru_result* result) {
  return result != nullptr ? result->conversion.error : 0;
}

const uint8_t* zavru_result_picture(const zavru_result* result, zavru_picture which) {
  if (result == nullptr) return nullptr;
  const zavru::convert::Previews& previews = result->conversion.previews;
  switch (which) {
    case ZAVRU_PICTURE_RESULT: return previews.result.rgbData();
    case ZAVRU_PICTURE_SPRITES: return previews.spriteLayer.rgbData();
    case ZAVRU_PICTURE_BITMAP: return previews.bitmapLayer.rgbData();
    case ZAVRU_PICTURE_WORKING: return result->working.rgbData();
    case ZAVRU_PICTURE_SOURCE: return result->source.rgbData();
  }
  return nullptr;
}

}  // extern "C"

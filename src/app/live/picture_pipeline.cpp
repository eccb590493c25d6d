#include "app/live/picture_pipeline.h"

#include <algorithm>
#include <utility>

namespace zavru::live {
namespace {

namespace pl = placement;

bool sameScale(const platform::PictureOptions& a, const platform::PictureOptions& b) {
  return a.placement.fit == b.placement.fit && a.placement.aspect == b.placement.aspect &&
         a.colourManagement == b.colourManagement;
}

// Every setting the pre-dither reads (see predither::preDither): a new one belongs here too.
// Each counts only for the modes that read it, so that changing it in another mode changes
// nothing: the strength for Error Diffusion, the metric for the dither list's four modes.
bool samePreDither(const Settings& a, const Settings& b) {
  const DitherMode mode = a.ditherMode;
  const bool metric = mode != DitherMode::ErrorDiffusion && mode != DitherMode::BalancedOrdered;
  return mode == b.ditherMode && a.palette == b.palette &&
         (!metric || a.perceptualPreDither == b.perceptualPreDither) &&
         (mode != DitherMode::ErrorDiffusion || a.diffusionStrength == b.diffusionStrength);
}

// Whether two conversions of the same source give the same result: the pre-dither's settings
// and those the engine reads.
bool sameConversion(const Settings& a, const Settings& b) {
  if (!samePreDither(a, b) || a.perceptualConversion != b.perceptualConversion ||
      a.manualMode != b.manualMode) {
    return false;
  }
  return !a.manualMode || a.colours == b.colours;
}

// Top-left keeps the offset where the picture let it go, so that a drag back moves at once.
void keepOffsetInside(platform::PictureOptions& options, const pl::Layout& layout) {
  if (options.placement.fit != pl::Fit::TopLeft) return;
  options.placement.offsetX = layout.cropX;
  options.placement.offsetY = layout.cropY;
}

}  // namespace

const ResultGrids PicturePipeline::BLACK_VIEWS{};

PicturePipeline::PicturePipeline(int threads)
    : threads_(std::max(threads, 1)),
      canvas_(GRID_WIDTH, GRID_HEIGHT),
      source_(std::make_unique<PackedGrid>()),
      work_(std::make_unique<WorkingPicture>()),
      diffusion_(std::make_unique<predither::DiffusionPlanes>()) {}

PicturePipeline::~PicturePipeline() = default;

platform::DecodeResult PicturePipeline::decode(const std::string& path,
                                               const platform::PictureOptions& options,
                                               bool keepWhole) {
  // One whole picture at a time: the one kept goes before another is decoded, so that the
  // window never holds more than a decoding may take. (Should the decoding fail, the part on
  // the canvas stays, and a drag reads the file again.)
  if (keepWhole) whole_.reset();
  // Fit shows the whole picture and never moves it: its part is all there is.
  if (keepWhole && options.placement.fit != pl::Fit::Fit) {
    auto whole = std::make_unique<platform::PlacedPicture>();
    platform::DecodeResult result = platform::decodeWholePicture(path, options, *whole);
    if (result) {
      placed_ = platform::placeWithin(*whole, options.placement);
      whole_ = std::move(whole);
      return result;
    }
    // Too large to keep whole: then a drag decodes the part it shows.
    if (result.status != platform::DecodeStatus::TooLarge) return result;
  }
  platform::PlacedPicture placed;
  platform::DecodeResult result = platform::decodePlacedPicture(path, options, placed);
  if (!result) return result;
  placed_ = std::move(placed);
  whole_.reset();
  return result;
}

platform::DecodeResult PicturePipeline::open(const std::string& path,
                                             const WindowSettings& settings) {
  platform::PictureOptions options = settings.picture.options;
  options.placement.offsetX = 0;
  options.placement.offsetY = 0;
  options.placement.fillX = 0.5;
  options.placement.fillY = 0.5;
  platform::DecodeResult result = decode(path, options, true);
  if (!result) return result;
  keepOffsetInside(options, placed_.layout);
  options_ = options;
  // The canvas is never cleared: where the new picture does not cover it, what the last
  // picture left there stays.
  background_ = canvas_;
  lay(settings.picture.adjustments);
  facts_.loaded = true;
  ++facts_.opening;
  facts_.path = path;
  preDither(settings.conversion);
  return result;
}

bool PicturePipeline::update(const WindowSettings& settings) {
  if (!facts_.loaded) return false;
  const platform::PictureOptions& wanted = settings.picture.options;
  bool laid = false;
  if (!sameScale(wanted, options_)) {
    platform::PictureOptions next = options_;
    next.placement.fit = wanted.placement.fit;
    next.placement.aspect = wanted.placement.aspect;
    next.colourManagement = wanted.colourManagement;
    // A file that has gone meanwhile changes nothing; the next change tries again.
    if (decode(facts_.path, next, true)) {
      keepOffsetInside(next, placed_.layout);
      options_ = next;
      laid = true;
    }
  }
  if (laid || !(settings.picture.adjustments == adjustments_)) {
    lay(settings.picture.adjustments);
    laid = true;
  }
  if (!laid && samePreDither(settings.conversion, preDithered_)) return false;
  preDither(settings.conversion);
  return true;
}

bool PicturePipeline::pan(std::uint64_t drag, int dx, int dy) {
  if (!facts_.loaded) return false;
  if (drag != drag_) {
    drag_ = drag;
    dragStart_ = options_.placement;
  }
  const pl::Placement& start = dragStart_;
  pl::Placement moved = start;
  if (start.fit == pl::Fit::TopLeft) {
    // The picture follows the pointer: dragging it right shows more of its left side.
    moved.offsetX = std::max(0, start.offsetX - dx);
    moved.offsetY = std::max(0, start.offsetY - dy);
  } else if (start.fit == pl::Fit::Fill) {
    const int spareX = placed_.layout.scaledWidth - pl::CANVAS_WIDTH;
    const int spareY = placed_.layout.scaledHeight - pl::CANVAS_HEIGHT;
    if (spareX > 0) moved.fillX = std::clamp(start.fillX - double(dx) / spareX, 0.0, 1.0);
    if (spareY > 0) moved.fillY = std::clamp(start.fillY - double(dy) / spareY, 0.0, 1.0);
  } else {
    return false;  // Fit shows the whole picture
  }
  if (moved.fit == pl::Fit::TopLeft) {
    const pl::Layout layout = pl::layOut(placed_.uprightWidth, placed_.uprightHeight, moved);
    moved.offsetX = layout.cropX;
    moved.offsetY = layout.cropY;
  }
  if (moved == options_.placement) return false;
  platform::PictureOptions next = options_;
  next.placement = moved;
  if (whole_ != nullptr) {
    placed_ = platform::placeWithin(*whole_, moved);
  } else if (!decode(facts_.path, next, false)) {
    return false;
  }
  options_ = next;
  lay(adjustments_);
  preDither(preDithered_);
  return true;
}

void PicturePipeline::lay(const placement::Adjustments& adjustments) {
  canvas_ = background_;
  platform::drawPlacedPicture(placed_, adjustments, canvas_);
  predither::readCanvas(canvas_, *source_);
  adjustments_ = adjustments;
  facts_.placed = {options_, adjustments_};
}

void PicturePipeline::preDither(const Settings& settings) {
  // The converter's helper threads share the pre-dither's rows before they convert.
  predither::preDither(*source_, settings, *work_, *diffusion_, converter().executor());
  predither::drawWorkingPreview(work_->pixels, canvas_);
  preDithered_ = settings;
}

convert::Converter& PicturePipeline::converter() {
  // Where the system cannot make all the threads asked for, it works with those it could.
  if (converter_ == nullptr) converter_ = std::make_unique<convert::Converter>(threads_);
  return *converter_;
}

bool PicturePipeline::wouldRepeat(const WindowSettings& settings,
                                  const FinishedResult& result) const {
  return facts_.loaded &&
         sameSource(result.source, facts_.opening, facts_.placed, settings.conversion);
}

bool sameSource(const ResultSource& source, std::uint64_t opening,
                const platform::PictureSettings& placed, const Settings& settings) {
  return source.opening == opening && source.placed == placed &&
         sameConversion(settings, source.settings);
}

bool PicturePipeline::convert(const WindowSettings& settings, const FinishedResult* previous,
                              convert::ConversionObserver* observer, FinishedResult& out) {
  if (!facts_.loaded) return false;
  const ResultGrids& shown = previous != nullptr ? previous->conversion.grids : BLACK_VIEWS;
  if (!converter().convert(*work_, settings.conversion, shown, out.conversion, observer)) {
    return false;
  }
  ResultSource& source = out.source;
  source.picture = facts_.path;
  source.opening = facts_.opening;
  source.placed = facts_.placed;
  source.settings = settings.conversion;
  if (source.settings.manualMode) source.settings.colours = out.conversion.colours;
  const pl::Layout& layout = placed_.layout;
  source.coversCanvas = layout.clearCanvas ||
                        (layout.canvasX == 0 && layout.canvasY == 0 &&
                         layout.width >= pl::CANVAS_WIDTH && layout.height >= pl::CANVAS_HEIGHT);
  return true;
}

SpriteColours resolveColours(const WindowSettings& picked, const FinishedResult* result) {
  SpriteColours colours = picked.conversion.colours;
  if (result == nullptr || result->source.settings.manualMode) return colours;
  const SpriteColours& chosen = result->conversion.colours;
  auto take = [&](int list, std::int32_t& into, std::int32_t value) {
    if (picked.colourPicked[static_cast<std::size_t>(list)] < result->request) into = value;
  };
  take(0, colours.multicolour0, chosen.multicolour0);
  take(1, colours.multicolour1, chosen.multicolour1);
  for (int i = 0; i < 5; ++i) take(2 + i, colours.sprite[i], chosen.sprite[i]);
  return colours;
}

}  // namespace zavru::live

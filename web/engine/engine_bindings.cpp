// The engine's face to JavaScript: a handful of C functions over one conversion session.
//
// A session owns the grids of one conversion and a single-threaded converter, and the picture
// the page opened. The page hands in the picture file's bytes, which the command line's own
// front door reads (its decoders, the EXIF orientation, the colour profile, the placement and
// the scaling); each placement draws the part that lands on the canvas over black, as the
// command line does. A canvas (272 x 160 RGBA) can also be handed in directly. The part
// the picture covers is adjusted, the options set, and the pictures, the memory image, the
// .prg and the BMP read back from buffers the session owns; a .prg becomes a disk image on
// request. Everything stays valid until the next call on the same session.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "c64/prg.h"
#include "convert/convert.h"
#include "core/dither_modes.h"
#include "core/grid.h"
#include "core/palette.h"
#include "core/picture.h"
#include "core/settings.h"
#include "disk/picture_disk.h"
#include "placement/placement.h"
#include "platform/bmp_writer.h"
#include "platform/decode.h"
#include "platform/placed_picture.h"
#include "predither/predither.h"

namespace {

using namespace zavru;

// Hands every step of the search over the shared colours to the page (module.onProgress,
// when it is set).
EM_JS(void, reportProgress, (int done), {
  if (Module["onProgress"]) Module["onProgress"](done);
});

class PageObserver : public convert::ConversionObserver {
 public:
  bool pairsDone(int done) override {
    reportProgress(done);
    return true;  // the page cancels by ending the worker this runs in
  }
};

constexpr int CANVAS_BYTES = GRID_WIDTH * GRID_HEIGHT * 4;

// The placement zf_place and zf_keep_whole are given, in the numbering of zf_layout.
placement::Placement placementOf(int fit, int aspect, int offsetX, int offsetY, double fillX,
                                 double fillY) {
  placement::Placement place;
  place.fit = static_cast<placement::Fit>(std::clamp(fit, 0, 2));
  place.aspect = aspect == 1 ? placement::Aspect::Square : placement::Aspect::Pal;
  place.offsetX = offsetX;
  place.offsetY = offsetY;
  place.fillX = fillX;
  place.fillY = fillY;
  return place;
}

// The pictures the page shows, in the numbering of zf_picture.
enum PictureId : int { WORKING = 0, RESULT = 1, SPRITE_LAYER = 2, BITMAP_LAYER = 3 };

}  // namespace

struct ZfSession {
  std::array<std::uint8_t, CANVAS_BYTES> input{};
  Picture canvas{GRID_WIDTH, GRID_HEIGHT};
  PackedGrid source{};
  Settings settings;
  WorkingPicture work{};
  predither::DiffusionPlanes diffusion{};
  Picture workingPreview{GRID_WIDTH, GRID_HEIGHT};
  convert::Converter converter{1};  // a worker has one thread
  // Every conversion starts from black views, as in a freshly started window: the same
  // settings always give the same bytes, whatever was converted before.
  ResultGrids nothingBefore{};
  convert::ConversionResult result{};
  c64::ViewerBuffer viewer{};
  std::vector<std::uint8_t> prg;
  std::vector<std::uint8_t> bmp;
  std::array<std::int32_t, 9> layout{};
  std::vector<std::uint8_t> adjusting;  // one row of R, G, B for zf_adjust
  std::vector<std::uint8_t> d64;
  std::string d64Error;
  // The picture file the page opens (zf_file), and the one it opened: its bytes, read again by
  // the command line's front door for each placement; and, for moving it about, the whole
  // picture as one placement (its fit and aspect) scales it, once decoded (zf_keep_whole), so
  // that each move only cuts another part out of it. Where keeping it whole would take more
  // memory than the command line allows for opening a picture, each placement decodes its own
  // part.
  std::vector<std::uint8_t> opening;
  std::vector<std::uint8_t> file;
  bool opened = false;
  enum class Whole { NotYet, Kept, TooLarge } wholeState = Whole::NotYet;
  platform::PlacedPicture whole;
  placement::Placement wholePlacement;
  // The latest placement's part, for the same placement again (the first one, above all,
  // decoded when the picture was opened).
  platform::PictureOptions recentOptions;
  platform::PlacedPicture recent;
  std::string openReason;
  std::array<std::int32_t, 2> openedSize{};
};

extern "C" {

EMSCRIPTEN_KEEPALIVE ZfSession* zf_create() { return new ZfSession(); }

EMSCRIPTEN_KEEPALIVE void zf_destroy(ZfSession* session) { delete session; }

// Where the page writes the canvas: 272 x 160 pixels of R, G, B, A; the alpha is not read.
EMSCRIPTEN_KEEPALIVE std::uint8_t* zf_input(ZfSession* session) { return session->input.data(); }

// Where a picture of width x height (upright) pixels goes on the canvas: fit 0 Top-left,
// 1 Fit, 2 Fill; aspect 0 PAL, 1 square; the Top-left offset in source pixels, the Fill
// position as fractions 0-1. Nine numbers: the scaled width and height, the first pixel of the
// scaled picture that is drawn (x, y), the size of the part drawn, where it lands on the
// canvas (x, y), and 1 when the canvas is black around it.
EMSCRIPTEN_KEEPALIVE const std::int32_t* zf_layout(ZfSession* session, int width, int height,
                                                   int fit, int aspect, int offsetX, int offsetY,
                                                   double fillX, double fillY) {
  const placement::Layout l =
      placement::layOut(width, height, placementOf(fit, aspect, offsetX, offsetY, fillX, fillY));
  session->layout = {l.scaledWidth, l.scaledHeight, l.cropX,   l.cropY,         l.width,
                     l.height,      l.canvasX,      l.canvasY, l.clearCanvas ? 1 : 0};
  return session->layout.data();
}

// Where the page puts the bytes of a picture file it opens (size bytes).
EMSCRIPTEN_KEEPALIVE std::uint8_t* zf_file(ZfSession* session, int size) {
  session->opening.assign(static_cast<std::size_t>(std::max(size, 0)), 0);
  return session->opening.data();
}

// Opens the picture file handed in by zf_file, as the command line opens a picture (placed
// Top-left from its corner): 0 when it was read, otherwise the reason's kind (1 unreadable, 2
// not a picture, 3 damaged, 4 too large), and zf_open_reason tells it in the command line's
// words. A file that cannot be read leaves the picture opened before as it was.
EMSCRIPTEN_KEEPALIVE int zf_open(ZfSession* session) {
  std::vector<std::uint8_t> bytes = std::move(session->opening);
  session->opening = {};
  platform::PlacedPicture first;
  const platform::DecodeResult result =
      platform::decodePlacedPicture(bytes, platform::PictureOptions{}, first);
  session->openReason = result.reason;
  if (!result) return static_cast<int>(result.status);
  session->opened = true;
  session->file = std::move(bytes);
  session->wholeState = ZfSession::Whole::NotYet;
  session->whole = {};
  session->openedSize = {first.uprightWidth, first.uprightHeight};
  session->recentOptions = {};
  session->recent = std::move(first);
  return 0;
}

EMSCRIPTEN_KEEPALIVE const char* zf_open_reason(ZfSession* session) {
  return session->openReason.c_str();
}

// The opened picture's width and height, upright.
EMSCRIPTEN_KEEPALIVE const std::int32_t* zf_opened_size(ZfSession* session) {
  return session->openedSize.data();
}

// Decodes the opened picture whole as the placement (its fit and aspect, numbered as in
// zf_layout) scales it, for placing it again without decoding: 1 when it is kept whole, 0 when
// it is too large for that (each placement then decodes its part).
EMSCRIPTEN_KEEPALIVE int zf_keep_whole(ZfSession* session, int fit, int aspect) {
  if (!session->opened) return 0;
  const placement::Placement place = placementOf(fit, aspect, 0, 0, 0.5, 0.5);
  if (session->wholeState == ZfSession::Whole::NotYet || place.fit != session->wholePlacement.fit ||
      place.aspect != session->wholePlacement.aspect) {
    platform::PictureOptions options;
    options.placement = place;
    session->whole = {};
    const platform::DecodeResult result =
        platform::decodeWholePicture(session->file, options, session->whole);
    session->wholeState = result ? ZfSession::Whole::Kept : ZfSession::Whole::TooLarge;
    session->wholePlacement = place;
  }
  return session->wholeState == ZfSession::Whole::Kept ? 1 : 0;
}

// Places the opened picture (the placement numbered as in zf_layout; kept inside the picture
// as the command line keeps --offset) and draws it over a black canvas, into zf_input.
// Returns the layout as zf_layout does, or null when no picture is open.
EMSCRIPTEN_KEEPALIVE const std::int32_t* zf_place(ZfSession* session, int fit, int aspect,
                                                  int offsetX, int offsetY, double fillX,
                                                  double fillY) {
  if (!session->opened) return nullptr;
  platform::PictureOptions options;
  options.placement = placementOf(fit, aspect, std::max(offsetX, 0), std::max(offsetY, 0),
                                  std::clamp(fillX, 0.0, 1.0), std::clamp(fillY, 0.0, 1.0));
  if (options == session->recentOptions) {
    // placed already
  } else if (session->wholeState == ZfSession::Whole::Kept &&
             session->wholePlacement.fit == options.placement.fit &&
             session->wholePlacement.aspect == options.placement.aspect) {
    session->recent = platform::placeWithin(session->whole, options.placement);
    session->recentOptions = options;
  } else {
    platform::PlacedPicture placed;
    if (!platform::decodePlacedPicture(session->file, options, placed)) return nullptr;
    session->recent = std::move(placed);
    session->recentOptions = options;
  }
  const platform::PlacedPicture& placed = session->recent;
  Picture canvas(GRID_WIDTH, GRID_HEIGHT);
  platform::drawPlacedPicture(placed, placement::Adjustments{}, canvas);
  const std::uint8_t* in = canvas.rgbData();
  std::uint8_t* out = session->input.data();
  for (int i = 0; i < GRID_WIDTH * GRID_HEIGHT; ++i) {
    out[4 * i] = in[3 * i];
    out[4 * i + 1] = in[3 * i + 1];
    out[4 * i + 2] = in[3 * i + 2];
    out[4 * i + 3] = 255;
  }
  const placement::Layout& l = placed.layout;
  session->layout = {l.scaledWidth, l.scaledHeight, l.cropX,   l.cropY,         l.width,
                     l.height,      l.canvasX,      l.canvasY, l.clearCanvas ? 1 : 0};
  return session->layout.data();
}

// The width of a hires pixel on a PAL screen, its height being 1.
EMSCRIPTEN_KEEPALIVE double zf_pal_pixel_aspect() { return placement::PAL_PIXEL_ASPECT; }

// The picture adjustments on the part of the canvas the picture covers (x, y, width, height;
// kept inside the canvas), as the desktop converter adjusts the placed picture before it
// lands on the black canvas.
EMSCRIPTEN_KEEPALIVE void zf_adjust(ZfSession* session, int x, int y, int width, int height,
                                    int brightness, int contrast, int saturation, double gamma) {
  const placement::Adjustments adjustments{brightness, contrast, saturation, gamma};
  if (adjustments.neutral()) return;
  const int left = std::clamp(x, 0, GRID_WIDTH);
  const int top = std::clamp(y, 0, GRID_HEIGHT);
  const int right = std::clamp(x + std::max(width, 0), left, GRID_WIDTH);
  const int bottom = std::clamp(y + std::max(height, 0), top, GRID_HEIGHT);
  const int n = right - left;
  session->adjusting.resize(static_cast<std::size_t>(GRID_WIDTH) * 3);
  std::uint8_t* row = session->adjusting.data();
  for (int line = top; line < bottom; ++line) {
    std::uint8_t* rgba = session->input.data() + (line * GRID_WIDTH + left) * 4;
    for (int i = 0; i < n; ++i) {
      for (int c = 0; c < 3; ++c) row[3 * i + c] = rgba[4 * i + c];
    }
    placement::adjust(row, static_cast<std::size_t>(n), adjustments);
    for (int i = 0; i < n; ++i) {
      for (int c = 0; c < 3; ++c) rgba[4 * i + c] = row[3 * i + c];
    }
  }
}

// The page's canvas becomes the source, then the pre-dither with the given settings: the
// mode in the engine's numbering (0 Untouched, 1 No Dither, 2 Ordered, 3 Custom Dispersion,
// 4 Error Diffusion, 5 Balanced Ordered; any other number gives the default, Ordered), the
// strength of Error Diffusion (kept within 0-100), palette 0 Pepto, 1 Colodore.
EMSCRIPTEN_KEEPALIVE void zf_predither(ZfSession* session, int ditherMode,
                                       int perceptualPreDither, int palette, int strength) {
  const std::uint8_t* in = session->input.data();
  std::uint8_t* out = session->canvas.rgbData();
  for (int i = 0; i < GRID_WIDTH * GRID_HEIGHT; ++i) {
    out[3 * i] = in[4 * i];
    out[3 * i + 1] = in[4 * i + 1];
    out[3 * i + 2] = in[4 * i + 2];
  }
  predither::readCanvas(session->canvas, session->source);
  session->settings.ditherMode = ditherModeName(static_cast<DitherMode>(ditherMode)).mode;
  session->settings.diffusionStrength =
      std::clamp(strength, MIN_DIFFUSION_STRENGTH, MAX_DIFFUSION_STRENGTH);
  session->settings.perceptualPreDither = perceptualPreDither != 0;
  session->settings.palette = palette == 1 ? PaletteChoice::Colodore : PaletteChoice::Pepto;
  predither::preDither(session->source, session->settings, session->work, session->diffusion);
  predither::drawWorkingPreview(session->work.pixels, session->workingPreview);
}

// "Process". colours is null for the automatic choice, or the seven palette indices of manual
// mode in the order $D025, $D026, $D027-$D02B.
EMSCRIPTEN_KEEPALIVE void zf_convert(ZfSession* session, int perceptualConversion,
                                     const std::int32_t* colours) {
  Settings& settings = session->settings;
  settings.perceptualConversion = perceptualConversion != 0;
  settings.manualMode = colours != nullptr;
  if (colours != nullptr) {
    auto index = [&](int k) { return std::clamp(colours[k], 0, 15); };
    settings.colours = {index(0), index(1), {index(2), index(3), index(4), index(5), index(6)}};
  }
  PageObserver observer;
  session->converter.convert(session->work, settings, session->nothingBefore, session->result,
                             &observer);
}

// The .prg and the BMP of the latest conversion, for zf_prg and zf_bmp.
EMSCRIPTEN_KEEPALIVE void zf_build_files(ZfSession* session) {
  session->prg =
      c64::buildPrgImage(session->result.memory, session->result.colours, session->viewer);
  session->bmp = platform::encodeBmp24(session->result.previews.result);
}

// The colour of $D025, $D026, $D027-$D02B (k = 0-6) of the latest conversion.
EMSCRIPTEN_KEEPALIVE int zf_colour(ZfSession* session, int k) {
  const SpriteColours& colours = session->result.colours;
  if (k == 0) return colours.multicolour0;
  if (k == 1) return colours.multicolour1;
  return colours.sprite[std::clamp(k - 2, 0, 4)];
}

EMSCRIPTEN_KEEPALIVE int zf_result_error(ZfSession* session) { return session->result.error; }

// 272 x 160 pixels of R, G, B: the working picture, the result or one of its layers.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* zf_picture(ZfSession* session, int id) {
  const convert::Previews& previews = session->result.previews;
  switch (id) {
    case RESULT: return previews.result.rgbData();
    case SPRITE_LAYER: return previews.spriteLayer.rgbData();
    case BITMAP_LAYER: return previews.bitmapLayer.rgbData();
    default: return session->workingPreview.rgbData();
  }
}

// The 65 536 bytes of C64 memory, indexed by address.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* zf_memory(ZfSession* session) {
  return session->result.memory.data();
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* zf_prg(ZfSession* session) {
  return session->prg.data();
}
EMSCRIPTEN_KEEPALIVE int zf_prg_size(ZfSession* session) {
  return static_cast<int>(session->prg.size());
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* zf_bmp(ZfSession* session) {
  return session->bmp.data();
}
EMSCRIPTEN_KEEPALIVE int zf_bmp_size(ZfSession* session) {
  return static_cast<int>(session->bmp.size());
}

// Entry 0-15 of palette 0 (Pepto) or 1 (Colodore) as 0x00RRGGBB.
EMSCRIPTEN_KEEPALIVE int zf_palette(ZfSession*, int palette, int index) {
  return paletteOf(palette == 1 ? PaletteChoice::Colodore : PaletteChoice::Pepto)
      .rgb[static_cast<std::size_t>(std::clamp(index, 0, 15))];
}

// A 1541 disk image holding one picture's .prg (size bytes at prg), the disk and the file
// both named after name (UTF-8, NUL-terminated: the picture's file name without its
// extension), as the command line's --d64 writes it. 1 when it was built (zf_d64), 0 when
// not (zf_d64_error says why).
EMSCRIPTEN_KEEPALIVE int zf_build_d64(ZfSession* session, const char* name,
                                      const std::uint8_t* prg, int size) {
  const std::string listed = name;
  disk::PictureFile file{listed, std::vector<std::uint8_t>(prg, prg + std::max(size, 0))};
  disk::PictureDisk built = disk::buildPictureDisk(listed, {std::move(file)});
  session->d64Error = built.image.error;
  session->d64 = std::move(built.image.bytes);
  if (!built.image.ok()) session->d64.clear();
  return built.image.ok() ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* zf_d64(ZfSession* session) {
  return session->d64.data();
}
EMSCRIPTEN_KEEPALIVE int zf_d64_size(ZfSession* session) {
  return static_cast<int>(session->d64.size());
}
EMSCRIPTEN_KEEPALIVE const char* zf_d64_error(ZfSession* session) {
  return session->d64Error.c_str();
}

}  // extern "C"

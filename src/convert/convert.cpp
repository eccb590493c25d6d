// The conversion engine.
//
// Fitting one cell line means trying all 256 (ink, paper) screen bytes against the colours
// the sprites can put behind each half of the line, and the driver does that for every cell
// line of the picture once per candidate pair of shared sprite colours. Almost all of that
// work does not depend on the pair. For one half line, the error of a (background, ink)
// combination is the sum over its four pixels of the distance to the nearer of the two
// colours; that table of 16 x 16 errors, and what rendering each combination shows, are
// computed once per conversion and line. With them, the best score of an ink over all papers
// follows from per-ink minima that are also independent of the pair (see decideLine), and a
// candidate pair costs a few table look-ups per line. The exact tie-breaks (lowest ink, then
// lowest paper; Paper before the shared colours before the sprite's own colour) fall out of
// keys that carry the index in their low bits.
//
// The search runs line by line over all candidate pairs at once, so that each line's tables
// stay in the first-level cache; every pair's decisions are kept in one word per cell line,
// from which its previews are drawn and the final pass writes the grids and the memory image.
// The search writes nothing into the memory image: the driver clears $0000-$7FFF before the
// final pass, so no byte of the search could reach the result.
#include "convert/convert.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "c64/encoders.h"
#include "c64/memory_layout.h"
#include "colour/colour.h"

namespace zavru::convert {

namespace {

constexpr int FIRST_UNDERLAY_COLUMN = 2;
constexpr int LAST_UNDERLAY_COLUMN = 31;
constexpr int UNDERLAY_COLUMNS = LAST_UNDERLAY_COLUMN - FIRST_UNDERLAY_COLUMN + 1;  // 30
constexpr int UNDERLAY_LINES = GRID_HEIGHT * UNDERLAY_COLUMNS;                         // 4800
constexpr int PAIR_COUNT = 120;
constexpr int UNDERLAY_FIRST_PIXEL = FIRST_UNDERLAY_COLUMN * 8;     // 16
constexpr int UNDERLAY_END_PIXEL = (LAST_UNDERLAY_COLUMN + 1) * 8;  // 256
constexpr std::array<int, 4> EDGE_COLUMNS = {0, 1, 32, 33};

// Distances of the eight pixels of one cell line to the sixteen palette colours.
struct LineDistances {
  // In the conversion's metric: decides every choice of the fitting.
  alignas(64) std::int32_t metric[8][16];
  // Always RGB: what showing a colour at the pixel adds to resultError.
  alignas(64) std::int32_t rgb[8][16];
};

// What the candidate pairs need to know about one cell line. Scores become keys,
// score * 16 + index, so that the smallest key is the best score with the lowest index.
struct LineFit {
  // e[h][a][b]: error of half h (0 = pixels 0-3, 1 = pixels 4-7) when every pixel takes the
  // nearer of colours a and b. Symmetric in a and b.
  alignas(64) std::int32_t e[2][16][16];
  // Per ink, the smallest error of half 0, of half 1 and of the whole line over all papers.
  alignas(64) std::int32_t bestHalf0[16];
  alignas(64) std::int32_t bestHalf1[16];
  alignas(64) std::int32_t bestBoth[16];
  // Per colour c, the smallest key over all inks of a line where one half takes c behind the
  // ink and the other half the best paper.
  alignas(64) std::int32_t oneHalfKey[16];
};

// What rendering a half line with a background and an ink gives: the error of the shown
// colours (bits 4 and up) and the ink pixels (bits 0-3). Only a few combinations occur on a
// line, so they are worked out when first asked for; `line` tells which line an entry is of.
struct RenderMemo {
  std::int32_t rendered[2][16][16];
  std::uint32_t lineOf[2][16][16];
  std::uint32_t line = 0;
};

// What the pairs with one first shared colour have in common on a line: per ink, the better
// of that colour and the sprite's own colour behind each half, and the smallest key over the
// lines that need no second shared colour.
struct FirstColourFit {
  alignas(64) std::int32_t sprite0[16];
  alignas(64) std::int32_t sprite1[16];
  std::int32_t key;
};

constexpr std::int32_t NO_KEY = 0x7FFFFFFF;

inline std::int32_t smallest(const std::int32_t (&v)[16]) {
  std::int32_t m = NO_KEY;
  for (int i = 0; i < 16; ++i) m = std::min(m, v[i]);
  return m;
}

// The decisions of one cell line, packed: ink (bits 0-3), paper (4-7), the underlay choice of
// half 0 (8-9) and half 1 (10-11), and which pixels are ink in half 0 (12-15) and half 1
// (16-19), bit i for pixel i of the half.
using Decision = std::uint32_t;

constexpr int inkOf(Decision d) { return d & 15; }
constexpr int paperOf(Decision d) { return (d >> 4) & 15; }
constexpr int choiceOf(Decision d, int half) { return (d >> (8 + 2 * half)) & 3; }
constexpr int inkMaskOf(Decision d, int half) { return (d >> (12 + 4 * half)) & 15; }
constexpr bool usesChoice(Decision d, int choice) {
  return choiceOf(d, 0) == choice || choiceOf(d, 1) == choice;
}

// Scratch space of the engine, sized once for the life of the program.
struct Workspace {
  std::array<Decision, PAIR_COUNT * UNDERLAY_LINES> decisions;  // [pair][y * 30 + column - 2]
  std::array<std::int32_t, PAIR_COUNT> pairError;
  std::array<std::int32_t, PAIR_COUNT> pairMulticolour0;
  std::array<std::int32_t, PAIR_COUNT> pairMulticolour1;
  std::array<std::int32_t, UNDERLAY_LINES> changedLines;
  RenderMemo renderMemo;
};

Workspace& workspace() {
  static Workspace* const space = new Workspace();  // zero-initialised, never freed
  return *space;
}

// A selection of a colour list outside 0-15 (a list without a selection) counts as colour 0,
// so that no colour index can address outside the palette tables.
std::int32_t paletteIndexOf(int selection) {
  return selection >= 0 && selection < 16 ? selection : 0;
}

std::int32_t pixelDistance(const ConverterState& state, int g, int colour) {
  if (state.perceptualConversion == 0) {
    return colour::rgbDistance(state.workPixels[g], state.paletteRGB[colour]);
  }
  return colour::yuvDistance(state.workY[g], state.workU[g], state.workV[g],
                             state.paletteY[colour], state.paletteU[colour],
                             state.paletteV[colour]);
}

void measureLine(const ConverterState& state, int firstPixel, LineDistances& d) {
  for (int x = 0; x < 8; ++x) {
    const int g = firstPixel + x;
    for (int c = 0; c < 16; ++c) {
      d.rgb[x][c] = colour::rgbDistance(state.workPixels[g], state.paletteRGB[c]);
    }
    if (state.perceptualConversion == 0) {
      std::memcpy(d.metric[x], d.rgb[x], sizeof d.metric[x]);
    } else {
      for (int c = 0; c < 16; ++c) d.metric[x][c] = pixelDistance(state, g, c);
    }
  }
}

void buildHalfTable(const LineDistances& d, int half, std::int32_t (&e)[16][16]) {
  const std::int32_t(&p0)[16] = d.metric[4 * half + 0];
  const std::int32_t(&p1)[16] = d.metric[4 * half + 1];
  const std::int32_t(&p2)[16] = d.metric[4 * half + 2];
  const std::int32_t(&p3)[16] = d.metric[4 * half + 3];
  for (int a = 0; a < 16; ++a) {
    const std::int32_t a0 = p0[a];
    const std::int32_t a1 = p1[a];
    const std::int32_t a2 = p2[a];
    const std::int32_t a3 = p3[a];
    std::int32_t* __restrict row = e[a];
    for (int b = 0; b < 16; ++b) {
      row[b] = std::min(a0, p0[b]) + std::min(a1, p1[b]) + std::min(a2, p2[b]) +
               std::min(a3, p3[b]);
    }
  }
}

void buildLineFit(const LineDistances& d, LineFit& f) {
  buildHalfTable(d, 0, f.e[0]);
  buildHalfTable(d, 1, f.e[1]);
  for (int ink = 0; ink < 16; ++ink) {
    f.bestHalf0[ink] = f.e[0][0][ink];
    f.bestHalf1[ink] = f.e[1][0][ink];
    f.bestBoth[ink] = f.e[0][0][ink] + f.e[1][0][ink];
  }
  for (int paper = 1; paper < 16; ++paper) {
    const std::int32_t(&e0)[16] = f.e[0][paper];
    const std::int32_t(&e1)[16] = f.e[1][paper];
    for (int ink = 0; ink < 16; ++ink) {
      f.bestHalf0[ink] = std::min(f.bestHalf0[ink], e0[ink]);
      f.bestHalf1[ink] = std::min(f.bestHalf1[ink], e1[ink]);
      f.bestBoth[ink] = std::min(f.bestBoth[ink], e0[ink] + e1[ink]);
    }
  }
  for (int c = 0; c < 16; ++c) {
    alignas(64) std::int32_t keys[16];
    const std::int32_t(&e0)[16] = f.e[0][c];
    const std::int32_t(&e1)[16] = f.e[1][c];
    for (int ink = 0; ink < 16; ++ink) {
      keys[ink] = std::min(e0[ink] + f.bestHalf1[ink], e1[ink] + f.bestHalf0[ink]) << 4 | ink;
    }
    f.oneHalfKey[c] = smallest(keys);
  }
}

inline std::int32_t renderHalf(const LineDistances& d, RenderMemo& memo, int half,
                               int background, int ink) {
  if (memo.lineOf[half][background][ink] == memo.line) {
    return memo.rendered[half][background][ink];
  }
  std::int32_t rendered = 0;
  for (int i = 0; i < 4; ++i) {
    const std::int32_t(&metric)[16] = d.metric[4 * half + i];
    const std::int32_t(&rgb)[16] = d.rgb[4 * half + i];
    // A pixel is ink only when strictly nearer to the ink; a tie shows the background.
    rendered += metric[ink] < metric[background] ? (rgb[ink] << 4) | (1 << i)
                                                 : rgb[background] << 4;
  }
  memo.lineOf[half][background][ink] = memo.line;
  memo.rendered[half][background][ink] = rendered;
  return rendered;
}

void buildFirstColourFit(const LineFit& f, int multicolour0, int spriteColour,
                         FirstColourFit& out) {
  alignas(64) std::int32_t keys[16];
  const std::int32_t(&m0)[16] = f.e[0][multicolour0];
  const std::int32_t(&m1)[16] = f.e[1][multicolour0];
  const std::int32_t(&s0)[16] = f.e[0][spriteColour];
  const std::int32_t(&s1)[16] = f.e[1][spriteColour];
  for (int ink = 0; ink < 16; ++ink) {
    const std::int32_t sprite0 = std::min(m0[ink], s0[ink]);
    const std::int32_t sprite1 = std::min(m1[ink], s1[ink]);
    out.sprite0[ink] = sprite0;
    out.sprite1[ink] = sprite1;
    keys[ink] = std::min(f.bestBoth[ink],
                         std::min(sprite0 + f.bestHalf1[ink], sprite1 + f.bestHalf0[ink]))
                    << 4 |
                ink;
  }
  out.key = smallest(keys);
}

// The lowest paper with the best score for the ink, given the best sprite background of
// each half. Neighbouring pairs mostly ask the same question; the last answer is kept.
struct PaperCache {
  std::int32_t ink = -1;
  std::int32_t sprite0 = 0;
  std::int32_t sprite1 = 0;
  int paper = 0;
};

inline int firstBestPaper(const LineFit& f, int ink, std::int32_t sprite0, std::int32_t sprite1,
                          PaperCache& cache) {
  if (cache.ink != ink || cache.sprite0 != sprite0 || cache.sprite1 != sprite1) {
    // e is symmetric: row ink holds the errors of every paper with this ink.
    const std::int32_t(&e0)[16] = f.e[0][ink];
    const std::int32_t(&e1)[16] = f.e[1][ink];
    alignas(64) std::int32_t keys[16];
    for (int paper = 0; paper < 16; ++paper) {
      keys[paper] = (std::min(e0[paper], sprite0) + std::min(e1[paper], sprite1)) << 4 | paper;
    }
    cache = {ink, sprite0, sprite1, smallest(keys) & 15};
  }
  return cache.paper;
}

// The fitting of one cell line for one pair of shared colours.
//
// For an ink, with S0 and S1 the best sprite background of each half (the smallest error
// against the two shared colours and the sprite's own colour), the best score over all
// papers is
//   min over paper of [min(E0[paper], S0) + min(E1[paper], S1)]
//     = min(min (E0 + E1), S0 + min E1, S1 + min E0, S0 + S1),
// and the last term never decides, since a paper can be any colour the sprites offer. The
// remaining terms split into those of the first shared colour and the sprite's own colour
// (FirstColourFit) and those of the second shared colour (oneHalfKey), so the best key over
// all inks is the smaller of two precomputed minima.
inline Decision decideLine(const LineFit& f, const LineDistances& d, RenderMemo& memo,
                           const FirstColourFit& first, int multicolour0, int multicolour1,
                           int spriteColour, PaperCache& cache, std::int32_t& error) {
  const std::int32_t key = std::min(first.key, f.oneHalfKey[multicolour1]);
  const int ink = key & 15;
  const std::int32_t sprite0 = std::min(first.sprite0[ink], f.e[0][multicolour1][ink]);
  const std::int32_t sprite1 = std::min(first.sprite1[ink], f.e[1][multicolour1][ink]);
  const int paper = firstBestPaper(f, ink, sprite0, sprite1, cache);
  Decision decision = static_cast<Decision>(ink) | static_cast<Decision>(paper) << 4;
  const std::array<int, 4> backgrounds = {paper, multicolour0, multicolour1, spriteColour};
  for (int half = 0; half < 2; ++half) {
    const std::int32_t(&e)[16] = f.e[half][ink];
    // Paper, then the first shared colour, the second and the sprite's own colour; only a
    // strictly smaller error replaces the earlier choice.
    int choice = 0;
    std::int32_t choiceError = e[paper];
    if (e[multicolour0] < choiceError) {
      choice = 1;
      choiceError = e[multicolour0];
    }
    if (e[multicolour1] < choiceError) {
      choice = 2;
      choiceError = e[multicolour1];
    }
    if (e[spriteColour] < choiceError) choice = 3;
    const std::int32_t rendered = renderHalf(d, memo, half, backgrounds[choice], ink);
    error += rendered >> 4;
    decision |= static_cast<Decision>(choice) << (8 + 2 * half);
    decision |= static_cast<Decision>(rendered & 15) << (12 + 4 * half);
  }
  return decision;
}

// Forgets the memo's entries, which were of the line before.
void nextLine(RenderMemo& memo) {
  if (++memo.line == 0) {
    std::memset(memo.lineOf, 0, sizeof memo.lineOf);
    memo.line = 1;
  }
}

// Fits every cell line of columns 2-31 for each of the first pairCount pairs of the
// workspace, filling in their decisions and errors.
void fitUnderlay(const ConverterState& state, Workspace& w, int pairCount) {
  std::fill(w.pairError.begin(), w.pairError.begin() + pairCount, 0);
  LineDistances d;
  LineFit f;
  FirstColourFit first;
  RenderMemo& memo = w.renderMemo;
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    for (int column = FIRST_UNDERLAY_COLUMN; column <= LAST_UNDERLAY_COLUMN; ++column) {
      const int lineIndex = y * UNDERLAY_COLUMNS + column - FIRST_UNDERLAY_COLUMN;
      const int spriteColour = state.spriteColours[(column - FIRST_UNDERLAY_COLUMN) / 6];
      measureLine(state, y * GRID_WIDTH + column * 8, d);
      buildLineFit(d, f);
      nextLine(memo);
      PaperCache cache;
      int firstColour = -1;
      for (int pair = 0; pair < pairCount; ++pair) {
        const int m0 = w.pairMulticolour0[pair];
        const int m1 = w.pairMulticolour1[pair];
        if (m0 != firstColour) {
          buildFirstColourFit(f, m0, spriteColour, first);
          firstColour = m0;
        }
        std::int32_t error = 0;
        w.decisions[pair * UNDERLAY_LINES + lineIndex] =
            decideLine(f, d, memo, first, m0, m1, spriteColour, cache, error);
        w.pairError[pair] += error;
      }
    }
  }
}

// The three colours of every pixel of a cell line under a decision.
struct LineColours {
  std::int32_t result[8];
  std::int32_t spriteLayer[8];
  std::int32_t bitmapLayer[8];
};

inline void coloursOf(const ConverterState& state, Decision decision, int column,
                      LineColours& out) {
  const int ink = inkOf(decision);
  const int paper = paperOf(decision);
  const std::array<int, 4> backgrounds = {paper, state.spriteMulticolour0,
                                          state.spriteMulticolour1,
                                          state.spriteColours[(column - 2) / 6]};
  const std::int32_t inkColour = state.paletteRGB[ink];
  const std::int32_t paperColour = state.paletteRGB[paper];
  for (int half = 0; half < 2; ++half) {
    const int choice = choiceOf(decision, half);
    const std::int32_t background = state.paletteRGB[backgrounds[choice]];
    const int mask = inkMaskOf(decision, half);
    for (int i = 0; i < 4; ++i) {
      const int x = 4 * half + i;
      const bool isInk = ((mask >> i) & 1) != 0;
      out.result[x] = isInk ? inkColour : background;
      if (choice == static_cast<int>(UnderlayChoice::Paper)) {
        out.bitmapLayer[x] = out.result[x];
        out.spriteLayer[x] = 0;
      } else {
        out.bitmapLayer[x] = isInk ? inkColour : paperColour;
        out.spriteLayer[x] = background;
      }
    }
  }
}

bool isPreviewPicture(const platform::Picture& picture) {
  return picture.width() == GRID_WIDTH && picture.height() == GRID_HEIGHT;
}

// Writes packed colours into a picture's R, G, B bytes, as plotting them in their drawing
// colour would.
inline void putPixels(std::uint8_t* rgb, const std::int32_t* colours, int count) {
  for (int i = 0; i < count; ++i) {
    const auto v = static_cast<std::uint32_t>(colours[i]);
    rgb[3 * i + 0] = static_cast<std::uint8_t>(v >> 16);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(v);
  }
}

void drawGridColumns(const PackedGrid& grid, platform::Picture& picture, int firstX, int endX) {
  if (!isPreviewPicture(picture)) return;
  std::uint8_t* rgb = picture.rgbData();
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    const int g = y * GRID_WIDTH + firstX;
    putPixels(rgb + 3 * g, &grid[g], endX - firstX);
  }
}

enum class Layer { Result, SpriteLayer, BitmapLayer };
constexpr int LAYERS = 3;
constexpr int TRANSPARENT = 16;  // colour number of a transparent sprite pixel: black

// The colours one layer shows on a cell line: colour numbers (0-15, or TRANSPARENT) of the
// ink pixels and of the other pixels of each half.
struct LayerLine {
  int inkPixels[2];
  int otherPixels[2];
  int inkMask[2];
  bool operator==(const LayerLine&) const = default;
};

inline LayerLine layerLineOf(Decision d, Layer layer, int multicolour0, int multicolour1,
                             int spriteColour) {
  const int ink = inkOf(d);
  const int paper = paperOf(d);
  const std::array<int, 4> backgrounds = {paper, multicolour0, multicolour1, spriteColour};
  LayerLine out{};
  for (int half = 0; half < 2; ++half) {
    const int choice = choiceOf(d, half);
    const int background = backgrounds[choice];
    switch (layer) {
      case Layer::Result:  // the ink over whatever lies behind it
        out.inkPixels[half] = ink;
        out.otherPixels[half] = background;
        out.inkMask[half] = inkMaskOf(d, half);
        break;
      case Layer::SpriteLayer:  // the sprite pixel alone, behind ink and paper alike
        out.inkPixels[half] = out.otherPixels[half] = choice == 0 ? TRANSPARENT : background;
        out.inkMask[half] = 0;
        break;
      case Layer::BitmapLayer:  // the bitmap alone: ink and paper
        out.inkPixels[half] = ink;
        out.otherPixels[half] = paper;
        out.inkMask[half] = inkMaskOf(d, half);
        break;
    }
  }
  return out;
}

// R, G, B bytes of the colour numbers, as a preview picture stores them, in the low three
// bytes of a word.
struct ShownColours {
  std::uint32_t rgb[17];
};

ShownColours shownColoursOf(const ConverterState& state) {
  ShownColours shown{};
  for (int c = 0; c < 16; ++c) {
    const auto v = static_cast<std::uint32_t>(state.paletteRGB[c]);
    shown.rgb[c] = ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
  }
  return shown;  // TRANSPARENT stays 0, 0, 0
}

inline void drawLayerLine(const ShownColours& shown, const LayerLine& line, std::uint8_t* rgb) {
  // Four bytes a pixel, each overlapping the next pixel's first byte, then the 24 bytes at once.
  std::uint8_t bytes[8 * 3 + 1];
  for (int half = 0; half < 2; ++half) {
    for (int i = 0; i < 4; ++i) {
      const int c = ((line.inkMask[half] >> i) & 1) != 0 ? line.inkPixels[half]
                                                         : line.otherPixels[half];
      const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(shown.rgb[c]),
                                     static_cast<std::uint8_t>(shown.rgb[c] >> 8),
                                     static_cast<std::uint8_t>(shown.rgb[c] >> 16), 0};
      std::memcpy(bytes + 3 * (4 * half + i), pixel, 4);
    }
  }
  std::memcpy(rgb, bytes, 8 * 3);
}

// Shows candidate pair number `pair` in the three result views. The views still show the
// candidate before it, so only the cell lines whose colours differ in a view are drawn again.
void showCandidate(ConverterState& state, Workspace& w, int pair) {
  const Decision* decisions = &w.decisions[pair * UNDERLAY_LINES];
  const Decision* before = pair == 0 ? nullptr : &w.decisions[(pair - 1) * UNDERLAY_LINES];
  const int m0 = w.pairMulticolour0[pair];
  const int m1 = w.pairMulticolour1[pair];
  const int m0Before = pair == 0 ? 0 : w.pairMulticolour0[pair - 1];
  const int m1Before = pair == 0 ? 0 : w.pairMulticolour1[pair - 1];
  // The lines that may look different: mostly nothing changed on a line, neither its
  // decisions nor a shared colour it shows.
  int lineCount = 0;
  for (int lineIndex = 0; lineIndex < UNDERLAY_LINES; ++lineIndex) {
    const Decision d = decisions[lineIndex];
    if (before == nullptr || d != before[lineIndex] || (m0 != m0Before && usesChoice(d, 1)) ||
        (m1 != m1Before && usesChoice(d, 2))) {
      w.changedLines[lineCount++] = lineIndex;
    }
  }
  const ShownColours shown = shownColoursOf(state);
  const std::array<platform::Picture*, LAYERS> pictures = {
      &state.resultImage, &state.spriteLayerImage, &state.bitmapLayerImage};
  const std::array<const PackedGrid*, LAYERS> grids = {
      &state.resultPixels, &state.spriteLayerPixels, &state.bitmapLayerPixels};
  const std::array<int, LAYERS> controls = {control::RESULT_VIEW, control::SPRITE_LAYER_VIEW,
                                            control::BITMAP_LAYER_VIEW};
  for (int v = 0; v < LAYERS; ++v) {
    platform::Picture& picture = *pictures[v];
    if (isPreviewPicture(picture)) {
      // The edge columns keep the previous conversion's result throughout the search; they
      // are drawn with the first candidate and stay as drawn.
      if (pair == 0) {
        drawGridColumns(*grids[v], picture, 0, UNDERLAY_FIRST_PIXEL);
        drawGridColumns(*grids[v], picture, UNDERLAY_END_PIXEL, GRID_WIDTH);
      }
      const auto layer = static_cast<Layer>(v);
      std::uint8_t* rgb = picture.rgbData();
      for (int n = 0; n < lineCount; ++n) {
        const int lineIndex = w.changedLines[n];
        const int column = lineIndex % UNDERLAY_COLUMNS + FIRST_UNDERLAY_COLUMN;
        const int spriteColour = state.spriteColours[(column - FIRST_UNDERLAY_COLUMN) / 6];
        const LayerLine line = layerLineOf(decisions[lineIndex], layer, m0, m1, spriteColour);
        if (before != nullptr &&
            line == layerLineOf(before[lineIndex], layer, m0Before, m1Before, spriteColour)) {
          continue;
        }
        const int y = lineIndex / UNDERLAY_COLUMNS;
        drawLayerLine(shown, line, rgb + 3 * (y * GRID_WIDTH + column * 8));
      }
    }
    state.ui->refreshImage(controls[v]);
  }
}

// The final pass: the chosen pair's decisions into the grids and, through the encoders, into
// the memory image, cell by cell.
void writeUnderlay(ConverterState& state, const Decision* decisions) {
  LineColours colours;
  for (int row = 0; row < CELL_ROWS; ++row) {
    for (int column = FIRST_UNDERLAY_COLUMN; column <= LAST_UNDERLAY_COLUMN; ++column) {
      state.currentSpriteColour = state.spriteColours[(column - FIRST_UNDERLAY_COLUMN) / 6];
      for (int line = 0; line < 8; ++line) {
        const int y = row * 8 + line;
        const Decision decision = decisions[y * UNDERLAY_COLUMNS + column - FIRST_UNDERLAY_COLUMN];
        coloursOf(state, decision, column, colours);
        const int g = y * GRID_WIDTH + column * 8;
        std::copy_n(colours.result, 8, &state.resultPixels[g]);
        std::copy_n(colours.spriteLayer, 8, &state.spriteLayerPixels[g]);
        std::copy_n(colours.bitmapLayer, 8, &state.bitmapLayerPixels[g]);
        const int screenByte = inkOf(decision) * 16 + paperOf(decision);
        for (int half = 0; half < 2; ++half) {
          const int mask = inkMaskOf(decision, half);
          for (int i = 0; i < 4; ++i) {
            c64::writeBitmapPixel(state, column, row, screenByte, i, line, (mask >> i) & 1,
                                  4 * half);
          }
          const int choice = choiceOf(decision, half);
          c64::writeSpritePixel(state, column, row, 4 * half, line,
                                choice == static_cast<int>(UnderlayChoice::Paper) ? 0 : 1,
                                choice);
        }
      }
    }
  }
}

// Columns 0, 1, 32 and 33: plain hires FLI, every pixel its line's ink or paper.
void convertEdgeColumns(ConverterState& state, RenderMemo& memo) {
  LineDistances d;
  LineFit f;
  for (int row = 0; row < CELL_ROWS; ++row) {
    for (const int column : EDGE_COLUMNS) {
      for (int line = 0; line < 8; ++line) {
        const int g = (row * 8 + line) * GRID_WIDTH + column * 8;
        measureLine(state, g, d);
        buildHalfTable(d, 0, f.e[0]);
        buildHalfTable(d, 1, f.e[1]);
        nextLine(memo);
        // Every pixel at the nearer of ink and paper; the first best k = ink * 16 + paper.
        std::int32_t bestKey = NO_KEY;
        for (int k = 0; k < 256; ++k) {
          const int ink = k / 16;
          const int paper = k % 16;
          bestKey = std::min(bestKey, (f.e[0][paper][ink] + f.e[1][paper][ink]) << 8 | k);
        }
        const int ink = (bestKey & 255) / 16;
        const int paper = (bestKey & 255) % 16;
        const int screenByte = ink * 16 + paper;
        for (int half = 0; half < 2; ++half) {
          const int mask = renderHalf(d, memo, half, paper, ink) & 15;
          for (int i = 0; i < 4; ++i) {
            const bool isInk = ((mask >> i) & 1) != 0;
            const std::int32_t shown = state.paletteRGB[isInk ? ink : paper];
            state.resultPixels[g + 4 * half + i] = shown;
            state.bitmapLayerPixels[g + 4 * half + i] = shown;
            c64::writeBitmapPixel(state, column, row, screenByte, i, line, isInk ? 1 : 0,
                                  4 * half);
          }
          // No sprite lies behind the edge columns: this leaves the memory image as it is.
          c64::writeSpritePixel(state, column, row, 4 * half, line, 0, 0);
        }
      }
    }
  }
  drawResultPreviews(state);
}

std::int32_t edgeColumnsError(const ConverterState& state) {
  std::int32_t sum = 0;
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    for (int x = 0; x < GRID_WIDTH; ++x) {
      if (x == UNDERLAY_FIRST_PIXEL) x = UNDERLAY_END_PIXEL;
      const int g = y * GRID_WIDTH + x;
      sum += colour::rgbDistance(state.workPixels[g], state.resultPixels[g]);
    }
  }
  return sum;
}

}  // namespace

std::int32_t chooseSpriteColour(const ConverterState& state, int sprite) {
  std::array<std::int32_t, 16> votes{};
  // Neighbouring pixels are mostly alike; the nearest colour of the last pixel is kept.
  bool known = false;
  std::int32_t lastPixel = 0;
  std::int16_t lastY = 0, lastU = 0, lastV = 0;
  int lastNearest = 0;
  const bool perceptual = state.perceptualConversion != 0;
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    for (int x = 16 + 48 * sprite; x <= 63 + 48 * sprite; ++x) {
      const int p = x + y * GRID_WIDTH;
      const bool same = known && (perceptual ? state.workY[p] == lastY &&
                                                   state.workU[p] == lastU &&
                                                   state.workV[p] == lastV
                                             : state.workPixels[p] == lastPixel);
      if (!same) {
        int nearest = 0;
        std::int32_t nearestDistance = pixelDistance(state, p, 0);
        for (int k = 1; k < 16; ++k) {
          const std::int32_t distance = pixelDistance(state, p, k);
          if (distance < nearestDistance) {
            nearest = k;
            nearestDistance = distance;
          }
        }
        known = true;
        lastPixel = state.workPixels[p];
        lastY = state.workY[p];
        lastU = state.workU[p];
        lastV = state.workV[p];
        lastNearest = nearest;
      }
      ++votes[lastNearest];
    }
  }
  int best = 0;
  for (int k = 1; k < 16; ++k) {
    if (votes[k] > votes[best]) best = k;
  }
  return best;
}

void chooseSpriteColours(ConverterState& state) {
  if (state.manualMode != 0) {
    for (int i = 0; i < 5; ++i) {
      state.spriteColours[i] =
          paletteIndexOf(state.ui->colourSelection(control::SPRITE_COLOUR_LIST0 + i));
    }
    return;
  }
  for (int i = 0; i < 5; ++i) state.spriteColours[i] = chooseSpriteColour(state, i);
  for (int i = 0; i < 5; ++i) {
    state.ui->selectColour(control::SPRITE_COLOUR_LIST0 + i, state.spriteColours[i]);
  }
}

void convertPicture(ConverterState& state, std::vector<PairResult>* pairResults) {
  if (state.imageLoaded == 0) return;
  Workspace& w = workspace();
  chooseSpriteColours(state);

  int chosen = 0;
  if (state.manualMode != 0) {
    w.pairMulticolour0[0] = paletteIndexOf(state.ui->colourSelection(control::MULTICOLOUR0_LIST));
    w.pairMulticolour1[0] = paletteIndexOf(state.ui->colourSelection(control::MULTICOLOUR1_LIST));
    fitUnderlay(state, w, 1);
    if (pairResults != nullptr) pairResults->clear();
  } else {
    int pair = 0;
    for (int m0 = 0; m0 <= 14; ++m0) {
      for (int m1 = m0 + 1; m1 <= 15; ++m1, ++pair) {
        w.pairMulticolour0[pair] = m0;
        w.pairMulticolour1[pair] = m1;
      }
    }
    // The edge columns hold the previous conversion's result throughout the search; they add
    // the same amount to every pair's error.
    const std::int32_t edgeError = edgeColumnsError(state);
    fitUnderlay(state, w, PAIR_COUNT);
    if (pairResults != nullptr) pairResults->clear();
    for (int p = 0; p < PAIR_COUNT; ++p) {
      state.spriteMulticolour0 = w.pairMulticolour0[p];
      state.spriteMulticolour1 = w.pairMulticolour1[p];
      showCandidate(state, w, p);
      const std::int32_t error = edgeError + w.pairError[p];
      if (pairResults != nullptr) {
        pairResults->push_back({w.pairMulticolour0[p], w.pairMulticolour1[p], error});
      }
      if (error < edgeError + w.pairError[chosen]) chosen = p;
      state.ui->setProgress(p + 1);
    }
    state.ui->setProgress(0);
  }
  state.spriteMulticolour0 = w.pairMulticolour0[chosen];
  state.spriteMulticolour1 = w.pairMulticolour1[chosen];
  if (state.manualMode == 0) {
    state.ui->selectColour(control::MULTICOLOUR0_LIST, state.spriteMulticolour0);
    state.ui->selectColour(control::MULTICOLOUR1_LIST, state.spriteMulticolour1);
  }

  // Only the lower half of C64 memory holds the picture; the upper half is left alone.
  std::fill(state.memoryImage.begin(), state.memoryImage.begin() + 0x8000, 0);
  writeUnderlay(state, &w.decisions[chosen * UNDERLAY_LINES]);
  convertEdgeColumns(state, w.renderMemo);
  c64::fillFrameColumns(state);
  c64::storeSpritePointers(state);
  state.conversionDone = 1;
}

std::int32_t resultError(const ConverterState& state) {
  std::int32_t sum = 0;
  for (int i = 0; i < GRID_PIXELS; ++i) {
    sum += colour::rgbDistance(state.workPixels[i], state.resultPixels[i]);
  }
  return sum;
}

void drawResultPreviews(ConverterState& state) {
  drawGridColumns(state.resultPixels, state.resultImage, 0, GRID_WIDTH);
  state.ui->refreshImage(control::RESULT_VIEW);
  drawGridColumns(state.spriteLayerPixels, state.spriteLayerImage, 0, GRID_WIDTH);
  state.ui->refreshImage(control::SPRITE_LAYER_VIEW);
  drawGridColumns(state.bitmapLayerPixels, state.bitmapLayerImage, 0, GRID_WIDTH);
  state.ui->refreshImage(control::BITMAP_LAYER_VIEW);
}

}  // namespace zavru::convert

#pragma once
// The fitting of one cell line, shared by the search over the pairs, the final pass and the
// edge columns. Inside the conversion only; not part of its interface.
//
// Fitting one cell line means trying all 256 (ink, paper) screen bytes against the colours
// the sprites can put behind each half of the line, and the search does that for every cell
// line of the picture once per candidate pair of shared sprite colours. Almost all of that
// work does not depend on the pair. For one half line, the error of a (background, ink)
// combination is the sum over its four pixels of the distance to the nearer of the two
// colours; that table of 16 x 16 errors, and what rendering each combination shows, are
// computed once per conversion and line. With them, the best score of an ink over all papers
// follows from per-ink minima that are also independent of the pair (see searchLine), and a
// candidate pair costs a few table look-ups per line. The exact tie-breaks (lowest ink, then
// lowest paper; Paper before the shared colours before the sprite's own colour) fall out of
// keys that carry the index in their low bits.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "colour/colour.h"
#include "convert/convert.h"
#include "core/grid.h"
#include "core/palette.h"

namespace zavru::convert::detail {

constexpr int FIRST_UNDERLAY_COLUMN = 2;
constexpr int LAST_UNDERLAY_COLUMN = 31;
constexpr int UNDERLAY_COLUMNS = LAST_UNDERLAY_COLUMN - FIRST_UNDERLAY_COLUMN + 1;  // 30
constexpr int UNDERLAY_LINES = GRID_HEIGHT * UNDERLAY_COLUMNS;                         // 4800
constexpr int UNDERLAY_FIRST_PIXEL = FIRST_UNDERLAY_COLUMN * 8;     // 16
constexpr int UNDERLAY_END_PIXEL = (LAST_UNDERLAY_COLUMN + 1) * 8;  // 256
constexpr std::array<int, 4> EDGE_COLUMNS = {0, 1, 32, 33};

// Every table comes in two forms, T being the type of the metric's values: with the RGB metric
// every distance and sum fits 16 bits (int16_t), which halves the work of the vector loops;
// the YUV metric's do not (a distance is at most 2 * 3 * 255^2 = 390 150, a sum of eight
// about 3.1 million) and they are 32-bit integers. (Floats would be exact too, below 2^24, and
// the portable x86-64 vector instructions have a minimum of floats but none of 32-bit
// integers; measured, the search is as fast either way natively, and faster in integers in
// WebAssembly, which has that minimum.)

// Distances of the eight pixels of one cell line to the sixteen palette colours.
template <typename T>
struct LineDistances {
  // In the conversion's metric: decides every choice of the fitting.
  alignas(64) T metric[8][16];
  // Always RGB: what showing a colour at the pixel adds to resultError.
  alignas(64) std::int32_t rgb[8][16];
};

// What the candidate pairs need to know about one cell line. Scores become keys,
// score * 16 + index, so that the smallest key is the best score with the lowest index.
template <typename T>
struct LineFit {
  // e[h][a][b]: error of half h (0 = pixels 0-3, 1 = pixels 4-7) when every pixel takes the
  // nearer of colours a and b. Symmetric in a and b.
  alignas(64) T e[2][16][16];
  // Per ink, the smallest error of half 0, of half 1 and of the whole line over all papers.
  alignas(64) T bestHalf0[16];
  alignas(64) T bestHalf1[16];
  alignas(64) T bestBoth[16];
};

// What rendering a half line with a background and an ink gives: the error of the shown
// colours (bits 4 and up) and the ink pixels (bits 0-3). Only a few combinations occur on a
// line, so they are worked out when first asked for; `line` tells which line an entry is of.
struct RenderMemo {
  std::int32_t rendered[2][16][16] = {};
  std::uint32_t lineOf[2][16][16] = {};
  // A line fitted, by ink and the best colour the sprites offer behind each half (see
  // searchLine): its error, its decision without the choices, and which choices stay.
  struct LineFitted {
    std::uint32_t line;
    std::int32_t error;
    std::uint32_t decision;
    std::uint32_t keep;
  };
  LineFitted fitted[16][16][16] = {};
  std::uint32_t line = 0;
};

constexpr std::int32_t NO_KEY = 0x7FFFFFFF;

// The smallest of sixteen keys score * 16 + index.
template <typename T>
inline std::int32_t smallestKey(const T (&scores)[16]) {
  alignas(64) std::int32_t keys[16];
  for (int i = 0; i < 16; ++i) keys[i] = static_cast<std::int32_t>(scores[i]) << 4 | i;
  std::int32_t m = NO_KEY;
  for (int i = 0; i < 16; ++i) m = std::min(m, keys[i]);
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

// The conversion's metric: RGB, or YUV with "Perceptual conversion".
inline std::int32_t pixelDistance(const WorkingPicture& work, bool perceptual, int g,
                                  int colour) {
  const Palette& palette = paletteOf(work.palette);
  if (!perceptual) return colour::rgbDistance(work.pixels[g], palette.rgb[colour]);
  return colour::yuvDistance(work.y[g], work.u[g], work.v[g], palette.y[colour],
                             palette.u[colour], palette.v[colour]);
}

// The RGB metric with 16-bit tables, the YUV metric with 32-bit ones.
template <typename T>
constexpr bool IS_RGB = std::is_same_v<T, std::int16_t>;

template <typename T>
inline void measureLine(const WorkingPicture& work, int firstPixel, LineDistances<T>& d) {
  const Palette& palette = paletteOf(work.palette);
  if constexpr (IS_RGB<T>) {
    for (int x = 0; x < 8; ++x) {
      const int g = firstPixel + x;
      const std::int32_t p = work.pixels[g];
      const std::int32_t r = colour::redOf(p);
      const std::int32_t gr = colour::greenOf(p);
      const std::int32_t b = colour::blueOf(p);
      for (int c = 0; c < 16; ++c) {
        d.rgb[x][c] = colour::absDiff(r, palette.r[c]) + colour::absDiff(gr, palette.g[c]) +
                      colour::absDiff(b, palette.b[c]);
        d.metric[x][c] = static_cast<T>(d.rgb[x][c]);
      }
    }
  } else {
    // Worked out in floats, whose vector instructions multiply and take absolute values, and
    // exactly: every difference, square and sum here is a whole number below 2^24. The YUV
    // distance is colour::yuvDistance's, 2 * (dY^2 + dU^2 + dV^2).
    alignas(64) float pr[16], pg[16], pb[16], py[16], pu[16], pv[16];
    for (int c = 0; c < 16; ++c) {
      pr[c] = static_cast<float>(palette.r[c]);
      pg[c] = static_cast<float>(palette.g[c]);
      pb[c] = static_cast<float>(palette.b[c]);
      py[c] = static_cast<float>(palette.y[c]);
      pu[c] = static_cast<float>(palette.u[c]);
      pv[c] = static_cast<float>(palette.v[c]);
    }
    for (int x = 0; x < 8; ++x) {
      const int g = firstPixel + x;
      const std::int32_t p = work.pixels[g];
      const auto r = static_cast<float>(colour::redOf(p));
      const auto gr = static_cast<float>(colour::greenOf(p));
      const auto b = static_cast<float>(colour::blueOf(p));
      const auto y = static_cast<float>(work.y[g]);
      const auto u = static_cast<float>(work.u[g]);
      const auto v = static_cast<float>(work.v[g]);
      for (int c = 0; c < 16; ++c) {
        d.rgb[x][c] = static_cast<std::int32_t>(std::fabs(r - pr[c]) + std::fabs(gr - pg[c]) +
                                                std::fabs(b - pb[c]));
        const float dy = y - py[c];
        const float du = u - pu[c];
        const float dv = v - pv[c];
        d.metric[x][c] = static_cast<T>(2.0f * (dy * dy + du * du + dv * dv));
      }
    }
  }
}

template <typename T>
inline void buildHalfTable(const LineDistances<T>& d, int half, T (&e)[16][16]) {
  const T(&p0)[16] = d.metric[4 * half + 0];
  const T(&p1)[16] = d.metric[4 * half + 1];
  const T(&p2)[16] = d.metric[4 * half + 2];
  const T(&p3)[16] = d.metric[4 * half + 3];
  for (int a = 0; a < 16; ++a) {
    const T a0 = p0[a];
    const T a1 = p1[a];
    const T a2 = p2[a];
    const T a3 = p3[a];
    T* __restrict row = e[a];
    for (int b = 0; b < 16; ++b) {
      row[b] = static_cast<T>(std::min(a0, p0[b]) + std::min(a1, p1[b]) + std::min(a2, p2[b]) +
                              std::min(a3, p3[b]));
    }
  }
}

// The key of a line's best fit with colour c behind the ink in one half and the best paper in
// the other: the smallest score * 16 + ink over all inks (secondKeys[c] of buildLineKeys).
template <typename T>
inline std::int32_t secondColourKey(const LineFit<T>& f, int c) {
  alignas(64) T scores[16];
  const T(&e0)[16] = f.e[0][c];
  const T(&e1)[16] = f.e[1][c];
  for (int ink = 0; ink < 16; ++ink) {
    scores[ink] = static_cast<T>(std::min(e0[ink] + f.bestHalf1[ink], e1[ink] + f.bestHalf0[ink]));
  }
  return smallestKey(scores);
}

// The tables of a line.
template <typename T>
inline void buildLineFit(const LineDistances<T>& d, LineFit<T>& f) {
  buildHalfTable(d, 0, f.e[0]);
  buildHalfTable(d, 1, f.e[1]);
  for (int ink = 0; ink < 16; ++ink) {
    f.bestHalf0[ink] = f.e[0][0][ink];
    f.bestHalf1[ink] = f.e[1][0][ink];
    f.bestBoth[ink] = static_cast<T>(f.e[0][0][ink] + f.e[1][0][ink]);
  }
  for (int paper = 1; paper < 16; ++paper) {
    const T(&e0)[16] = f.e[0][paper];
    const T(&e1)[16] = f.e[1][paper];
    for (int ink = 0; ink < 16; ++ink) {
      f.bestHalf0[ink] = std::min(f.bestHalf0[ink], e0[ink]);
      f.bestHalf1[ink] = std::min(f.bestHalf1[ink], e1[ink]);
      f.bestBoth[ink] = std::min(f.bestBoth[ink], static_cast<T>(e0[ink] + e1[ink]));
    }
  }
}

template <typename T>
inline std::int32_t renderHalf(const LineDistances<T>& d, RenderMemo& memo, int half,
                               int background, int ink) {
  if (memo.lineOf[half][background][ink] == memo.line) {
    return memo.rendered[half][background][ink];
  }
  std::int32_t rendered = 0;
  for (int i = 0; i < 4; ++i) {
    const T(&metric)[16] = d.metric[4 * half + i];
    const std::int32_t(&rgb)[16] = d.rgb[4 * half + i];
    // A pixel is ink only when strictly nearer to the ink; a tie shows the background.
    rendered += metric[ink] < metric[background] ? (rgb[ink] << 4) | (1 << i)
                                                 : rgb[background] << 4;
  }
  memo.lineOf[half][background][ink] = memo.line;
  memo.rendered[half][background][ink] = rendered;
  return rendered;
}

// For a search that needs only the pairs' errors (the RGB metric): the best score of a line
// whose first shared colour is m0, for every m0 (firstScores), and the best score with one
// half on colour c, for every c (secondScores); no ink is needed, so no keys. e is
// symmetric, so e[h][ink][c] stands for e[h][c][ink] and the sixteen colours are the
// vector's lanes.
template <typename T>
inline void buildLineScores(const LineFit<T>& f, int spriteColour, T (&firstScores)[16],
                            T (&secondScores)[16]) {
  alignas(64) T first[16];
  alignas(64) T second[16];
  for (int c = 0; c < 16; ++c) first[c] = second[c] = std::numeric_limits<T>::max();
  for (int ink = 0; ink < 16; ++ink) {
    const T(&e0)[16] = f.e[0][ink];
    const T(&e1)[16] = f.e[1][ink];
    const T both = f.bestBoth[ink];
    const T best0 = f.bestHalf0[ink];
    const T best1 = f.bestHalf1[ink];
    const T sprite0 = f.e[0][spriteColour][ink];
    const T sprite1 = f.e[1][spriteColour][ink];
    for (int c = 0; c < 16; ++c) {
      const T withSprite = static_cast<T>(
          std::min(std::min(e0[c], sprite0) + best1, std::min(e1[c], sprite1) + best0));
      first[c] = std::min(first[c], std::min(both, withSprite));
      second[c] = std::min(second[c], static_cast<T>(std::min(e0[c] + best1, e1[c] + best0)));
    }
  }
  for (int c = 0; c < 16; ++c) {
    firstScores[c] = first[c];
    secondScores[c] = second[c];
  }
}

// The same with keys, score * 16 + ink, for a search that decides every pair: firstKeys[m0]
// is firstColourKey(f, m0, spriteColour), secondKeys[c] is secondColourKey(f, c). The inks are
// taken in rising order, so the smallest key keeps the lowest ink of a tie.
template <typename T>
inline void buildLineKeys(const LineFit<T>& f, int spriteColour, std::int32_t (&firstKeys)[16],
                          std::int32_t (&secondKeys)[16]) {
  alignas(64) std::int32_t first[16];
  alignas(64) std::int32_t second[16];
  for (int c = 0; c < 16; ++c) first[c] = second[c] = NO_KEY;
  for (int ink = 0; ink < 16; ++ink) {
    const T(&e0)[16] = f.e[0][ink];
    const T(&e1)[16] = f.e[1][ink];
    const auto both = static_cast<std::int32_t>(f.bestBoth[ink]);
    const auto best0 = static_cast<std::int32_t>(f.bestHalf0[ink]);
    const auto best1 = static_cast<std::int32_t>(f.bestHalf1[ink]);
    const auto sprite0 = static_cast<std::int32_t>(f.e[0][spriteColour][ink]);
    const auto sprite1 = static_cast<std::int32_t>(f.e[1][spriteColour][ink]);
    for (int c = 0; c < 16; ++c) {
      const auto a = static_cast<std::int32_t>(e0[c]);
      const auto b = static_cast<std::int32_t>(e1[c]);
      const std::int32_t withSprite =
          std::min(std::min(a, sprite0) + best1, std::min(b, sprite1) + best0);
      first[c] = std::min(first[c], std::min(both, withSprite) << 4 | ink);
      second[c] = std::min(second[c], std::min(a + best1, b + best0) << 4 | ink);
    }
  }
  for (int c = 0; c < 16; ++c) {
    firstKeys[c] = first[c];
    secondKeys[c] = second[c];
  }
}

// The key of a line's best fit whose first shared colour is m0, with no second one (firstKeys[m0]
// of buildLineKeys): per ink, the better of m0 and the sprite's own colour behind each half.
template <typename T>
inline std::int32_t firstColourKey(const LineFit<T>& f, int m0, int spriteColour) {
  alignas(64) T scores[16];
  const T(&c0)[16] = f.e[0][m0];
  const T(&c1)[16] = f.e[1][m0];
  const T(&s0)[16] = f.e[0][spriteColour];
  const T(&s1)[16] = f.e[1][spriteColour];
  for (int ink = 0; ink < 16; ++ink) {
    const T sprite0 = std::min(c0[ink], s0[ink]);
    const T sprite1 = std::min(c1[ink], s1[ink]);
    scores[ink] = std::min(f.bestBoth[ink], static_cast<T>(std::min(sprite0 + f.bestHalf1[ink],
                                                                      sprite1 + f.bestHalf0[ink])));
  }
  return smallestKey(scores);
}

// Forgets the memo's entries, which were of the line before.
inline void nextLine(RenderMemo& memo) {
  if (++memo.line == 0) {
    std::memset(memo.lineOf, 0, sizeof memo.lineOf);
    std::memset(memo.fitted, 0, sizeof memo.fitted);
    memo.line = 1;
  }
}

inline constexpr std::array<std::uint32_t, 16> BIT = {
    1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768};

// The first paper p with min(e0[p], sprite0) + min(e1[p], sprite1) == best, which no score
// is below; 16 if none. Without a branch per paper: the sign of (x - 1) & ~x is set only
// where x = score - best is 0. Kept out of line: GCC makes vector instructions of such loops
// in a small function, not inside the large one of the search.
template <typename T>
[[gnu::noinline]] int firstReaching(const T (&e0)[16], T sprite0, const T (&e1)[16], T sprite1,
                                    T best) {
  std::uint32_t reaching = 1u << 16;
  for (int p = 0; p < 16; ++p) {
    const std::int32_t above = std::min(e0[p], sprite0) + std::min(e1[p], sprite1) - best;
    reaching |= BIT[p] & static_cast<std::uint32_t>(((above - 1) & ~above) >> 31);
  }
  return std::countr_zero(reaching);
}

// The line fitted with the key's ink and colours c0 and c1 as the sprites' best behind each
// half (see searchLine), worked out once per line.
template <typename T>
inline const RenderMemo::LineFitted& fittedLine(const LineFit<T>& f, const LineDistances<T>& d,
                                                RenderMemo& memo, std::int32_t key, int c0,
                                                int c1) {
  const int ink = key & 15;
  RenderMemo::LineFitted& entry = memo.fitted[ink][c0][c1];
  if (entry.line != memo.line) {
    const T(&e0)[16] = f.e[0][ink];
    const T(&e1)[16] = f.e[1][ink];
    const T sprite0 = e0[c0];
    const T sprite1 = e1[c1];
    // The key's score is the ink's best over all papers: the first paper that reaches it.
    const T best = static_cast<T>(key >> 4);
    int paper = firstReaching(e0, sprite0, e1, sprite1, best);
    if (paper == 16) {
      alignas(64) T scores[16];
      for (int p = 0; p < 16; ++p) {
        scores[p] = static_cast<T>(std::min(e0[p], sprite0) + std::min(e1[p], sprite1));
      }
      paper = smallestKey(scores) & 15;
    }
    // Which halves show the paper: their choice bits are cleared.
    Decision keep = 0xFFFFFFFF;
    const bool paper0 = e0[paper] <= sprite0;
    const bool paper1 = e1[paper] <= sprite1;
    if (paper0) keep &= ~(3u << 8);
    if (paper1) keep &= ~(3u << 10);
    const std::int32_t rendered0 = renderHalf(d, memo, 0, paper0 ? paper : c0, ink);
    const std::int32_t rendered1 = renderHalf(d, memo, 1, paper1 ? paper : c1, ink);
    entry.line = memo.line;
    entry.error = (rendered0 >> 4) + (rendered1 >> 4);
    entry.decision = static_cast<Decision>(ink) | static_cast<Decision>(paper) << 4 |
                     static_cast<Decision>(rendered0 & 15) << 12 |
                     static_cast<Decision>(rendered1 & 15) << 16;
    entry.keep = keep;
  }
  return entry;
}

// The fitting of one cell line for one pair of shared colours m0, m1 (in any order, equal
// too), with key = min(firstKeys[m0], secondKeys[m1]) of buildLineKeys (or of firstColourKey
// and secondColourKey for a single pair): its decision, and its error added to `error`.
//
// The key is the line's best score and ink. For an ink, with S0 and S1 the best sprite
// background of each half (the smallest error against the two shared colours and the sprite's
// own colour), the best score over all papers is
//   min over paper of [min(E0[paper], S0) + min(E1[paper], S1)]
//     = min(min (E0 + E1), S0 + min E1, S1 + min E0, S0 + S1),
// and the last term never decides, since a paper can be any colour the sprites offer. The
// remaining terms split into those of the first shared colour and the sprite's own colour
// (firstColourKey) and those of the second shared colour (secondColourKey), so the best key
// over all inks is the smaller of two minima that do not depend on the pair. With the RGB
// metric that key's score is also the line's error (every shown pixel is the nearer colour by
// RGB), so a search that needs only the errors stops there (see fitRows).
//
// Once the ink is known (the key's), all that the pair changes is the colour that the sprites
// put behind each half at their best: c_h, the first of m0, m1 and the sprite's own colour
// with the smallest error of half h (a later one only when strictly smaller, as the choice
// takes them). The paper is the first with the best score for the ink given the two errors
// e[h][ink][c_h], and each half shows the paper where that is no worse than c_h, and c_h
// otherwise. So the line's error, its paper and its ink pixels are a function of
// (ink, c_0, c_1): of the 120 pairs a line mostly sees only a handful of these, and each is
// worked out once per line. Only the choice numbers (which of the three c_h is) belong to the
// pair.
template <typename T>
inline Decision searchLine(const LineFit<T>& f, const LineDistances<T>& d, RenderMemo& memo,
                           std::int32_t key, int m0, int m1, int spriteColour,
                           std::int32_t& error) {
  const int ink = key & 15;
  const T(&e0)[16] = f.e[0][ink];
  const T(&e1)[16] = f.e[1][ink];
  // The choice numbers: 1 for m0, 2 for m1, 3 for the sprite's own colour.
  int c0 = m0;
  Decision choice0 = 1;
  if (e0[m1] < e0[m0]) c0 = m1, choice0 = 2;
  if (e0[spriteColour] < e0[c0]) c0 = spriteColour, choice0 = 3;
  int c1 = m0;
  Decision choice1 = 1;
  if (e1[m1] < e1[m0]) c1 = m1, choice1 = 2;
  if (e1[spriteColour] < e1[c1]) c1 = spriteColour, choice1 = 3;
  const RenderMemo::LineFitted& entry = fittedLine(f, d, memo, key, c0, c1);
  error += entry.error;
  return entry.decision | ((choice0 << 8 | choice1 << 10) & entry.keep);
}

}  // namespace zavru::convert::detail

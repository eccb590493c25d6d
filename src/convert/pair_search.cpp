// The search over the candidate pairs of shared sprite colours.
//
// The search runs line by line over all candidate pairs at once, so that each line's tables
// stay in the first-level cache; every pair's decisions are kept in one word per cell line,
// from which its previews are drawn and the final pass writes the grids and the memory image.
// With several threads each takes bands of picture rows: the lines are independent, and a
// pair's error is the sum of its bands' errors, so the result is the same for any number of
// threads.
#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <functional>
#include <vector>

#include "convert/workspace.h"

namespace zavru::convert::detail {
namespace {

// Bit m1 set where secondKeys[m1] >= key, e0[m1] >= limit0 and e1[m1] >= limit1, from the
// signs of three differences (every value is below 2^30), so that the compiler makes vector
// instructions of it. Kept out of line: GCC makes vector instructions of this loop in a small
// function, not inside the large one of the search (about 1 ms of 10 with the YUV metric).
template <typename T>
[[gnu::noinline]] std::uint32_t unchangedColours(const std::int32_t (&secondKeys)[16],
                                                 std::int32_t key, const T (&e0)[16], T limit0,
                                                 const T (&e1)[16], T limit1) {
  std::uint32_t bits = 0;
  for (int m1 = 0; m1 < 16; ++m1) {
    const std::int32_t below = (secondKeys[m1] - key) | (std::int32_t{e0[m1]} - limit0) |
                               (std::int32_t{e1[m1]} - limit1);
    bits |= BIT[m1] & ~static_cast<std::uint32_t>(below >> 31);
  }
  return bits;
}

// The number of the first pair (m0, m0 + 1) among the 120 in the order of the search.
constexpr std::array<int, 15> FIRST_PAIR_OF = [] {
  std::array<int, 15> first{};
  for (int m0 = 1; m0 < 15; ++m0) first[m0] = first[m0 - 1] + 15 - (m0 - 1);
  return first;
}();

// Rows firstY to endY - 1 of the fitting, adding each pair's error of those rows to errors.
// pairCount is 1 (a conversion with its pair known) or PAIR_COUNT (the search, its pairs in the
// order of the search). With decide, every pair's decision of every line goes into
// w.decisions; without (the RGB metric only), the search computes the errors alone.
template <typename T>
void fitRows(const WorkingPicture& work, const std::array<std::int32_t, 5>& spriteColours,
             int pairCount, bool decide, int firstY, int endY, Workspace& w, RenderMemo& memo,
             std::int32_t* errors) {
  LineDistances<T> d;
  LineFit<T> f;
  alignas(64) T firstScores[16];
  alignas(64) T secondScores[16];
  alignas(64) std::int32_t firstKeys[16];
  alignas(64) std::int32_t secondKeys[16];
  for (int y = firstY; y < endY; ++y) {
    for (int column = FIRST_UNDERLAY_COLUMN; column <= LAST_UNDERLAY_COLUMN; ++column) {
      const int lineIndex = y * UNDERLAY_COLUMNS + column - FIRST_UNDERLAY_COLUMN;
      const int spriteColour = spriteColours[(column - FIRST_UNDERLAY_COLUMN) / 6];
      measureLine(work, y * GRID_WIDTH + column * 8, d);
      buildLineFit(d, f);
      if (!decide) {
        buildLineScores(f, spriteColour, firstScores, secondScores);
        for (int pair = 0; pair < pairCount; ++pair) {
          errors[pair] += std::min(firstScores[w.pairMulticolour0[pair]],
                                   secondScores[w.pairMulticolour1[pair]]);
        }
        continue;
      }
      nextLine(memo);
      Decision* decisions = &w.decisions[lineIndex * pairCount];
      if (pairCount == 1) {
        const int m0 = w.pairMulticolour0[0];
        const int m1 = w.pairMulticolour1[0];
        const std::int32_t key =
            std::min(firstColourKey(f, m0, spriteColour), secondColourKey(f, m1));
        decisions[0] = searchLine(f, d, memo, key, m0, m1, spriteColour, errors[0]);
        continue;
      }
      buildLineKeys(f, spriteColour, firstKeys, secondKeys);
      // All 120 pairs, in the order of the search: (0, 1), (0, 2), ..., (14, 15).
      // Most second colours m1 change nothing for a first colour m0: the key stays m0's (so
      // does the ink), and behind neither half is m1 the first best of m0, m1 and the sprite's
      // own colour s, that is
      //   not (e[m1] < e[m0] and e[m1] <= e[s]), or e[m1] >= min(e[m0], e[s] + 1)
      // (the errors are whole numbers). Those pairs share the decision of m0 alone (bit m1 of
      // same[m0]); the others are fitted one by one. The loops have fixed lengths, so that
      // they need no branches that the processor could mispredict.
      alignas(64) Decision sharedDecision[15];
      alignas(64) std::int32_t sharedError[15];
      std::uint32_t same[15];
      for (int m0 = 0; m0 < 15; ++m0) {
        const std::int32_t key = firstKeys[m0];
        const int ink = key & 15;
        const T(&e0)[16] = f.e[0][ink];
        const T(&e1)[16] = f.e[1][ink];
        const bool sprite0 = e0[spriteColour] < e0[m0];
        const bool sprite1 = e1[spriteColour] < e1[m0];
        const RenderMemo::LineFitted& shared = fittedLine(
            f, d, memo, key, sprite0 ? spriteColour : m0, sprite1 ? spriteColour : m0);
        const Decision choices = (sprite0 ? 3u : 1u) << 8 | (sprite1 ? 3u : 1u) << 10;
        sharedDecision[m0] = shared.decision | (choices & shared.keep);
        sharedError[m0] = shared.error;
        const T limit0 = std::min(e0[m0], static_cast<T>(e0[spriteColour] + 1));
        const T limit1 = std::min(e1[m0], static_cast<T>(e1[spriteColour] + 1));
        same[m0] = unchangedColours(secondKeys, key, e0, limit0, e1, limit1);
      }
      for (int pair = 0; pair < PAIR_COUNT; ++pair) {
        const int m0 = w.pairMulticolour0[pair];
        decisions[pair] = sharedDecision[m0];
        errors[pair] += sharedError[m0];
      }
      // The pairs fitted one by one, bit p for pair p: those of m0 are m0 + 1 to 15, in a row
      // from pair number FIRST_PAIR_OF[m0].
      std::uint64_t others[2] = {0, 0};
      for (int m0 = 0; m0 < 15; ++m0) {
        const std::uint64_t run = (~same[m0] >> (m0 + 1)) & ((1u << (15 - m0)) - 1);
        const int first = FIRST_PAIR_OF[m0];
        others[first >> 6] |= run << (first & 63);
        if ((first & 63) + 15 - m0 > 64) others[1] |= run >> (64 - (first & 63));
      }
      for (int word = 0; word < 2; ++word) {
        while (others[word] != 0) {
          const int pair = word * 64 + std::countr_zero(others[word]);
          others[word] &= others[word] - 1;
          const int m0 = w.pairMulticolour0[pair];
          const int m1 = w.pairMulticolour1[pair];
          errors[pair] -= sharedError[m0];
          decisions[pair] = searchLine(f, d, memo, std::min(firstKeys[m0], secondKeys[m1]), m0,
                                       m1, spriteColour, errors[pair]);
        }
      }
    }
  }
}

void fitRowsIn(const WorkingPicture& work, bool perceptual,
               const std::array<std::int32_t, 5>& spriteColours, int pairCount, bool decide,
               int firstY, int endY, Workspace& w, RenderMemo& memo, std::int32_t* errors) {
  if (perceptual) {
    fitRows<std::int32_t>(work, spriteColours, pairCount, true, firstY, endY, w, memo, errors);
  } else {
    fitRows<std::int16_t>(work, spriteColours, pairCount, decide, firstY, endY, w, memo, errors);
  }
}

}  // namespace

void fitUnderlay(const WorkingPicture& work, bool perceptual,
                 const std::array<std::int32_t, 5>& spriteColours, int pairCount, bool decide,
                 Workspace& w) {
  std::fill(w.pairError.begin(), w.pairError.begin() + pairCount, 0);
  if (w.crew == nullptr) {
    fitRowsIn(work, perceptual, spriteColours, pairCount, decide, 0, GRID_HEIGHT, w,
              w.renderMemo, w.pairError.data());
    return;
  }
  // The rows are handed out a few at a time, each to the next thread that is free: lines
  // differ in how many pairs need a fitting of their own, so equal shares would leave
  // threads waiting for the slowest.
  constexpr int ROWS_A_BAND = 2;
  std::atomic<int> nextRow{0};
  const std::function<void(int)> job = [&](int b) {
    Workspace::Band& band = w.bands[b];
    std::fill(band.errors.begin(), band.errors.begin() + pairCount, 0);
    for (;;) {
      const int firstY = nextRow.fetch_add(ROWS_A_BAND, std::memory_order_relaxed);
      if (firstY >= GRID_HEIGHT) break;
      fitRowsIn(work, perceptual, spriteColours, pairCount, decide, firstY,
                std::min(firstY + ROWS_A_BAND, GRID_HEIGHT), w, band.memo, band.errors.data());
    }
  };
  w.crew->run(job);
  // A pair's error is the sum over its lines, whichever thread fitted them.
  for (const Workspace::Band& band : w.bands) {
    for (int pair = 0; pair < pairCount; ++pair) w.pairError[pair] += band.errors[pair];
  }
}

}  // namespace zavru::convert::detail

#pragma once
// The scratch space of a Converter and the steps of a conversion that use it. Inside the
// conversion only; not part of its interface.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "convert/convert.h"
#include "convert/crew.h"
#include "convert/line_fit.h"

namespace zavru::convert {

// Sized once, when its Converter is made; nothing in it is read before it is written (the
// memo starts empty).
struct Workspace {
  // Every pair's decision of every cell line of columns 2-31: [y * 30 + column - 2][pair], as
  // many pairs a line as were fitted.
  std::array<detail::Decision, detail::UNDERLAY_LINES * PAIR_COUNT> decisions;
  std::array<std::int32_t, PAIR_COUNT> pairError;
  std::array<std::int32_t, PAIR_COUNT> pairMulticolour0;
  std::array<std::int32_t, PAIR_COUNT> pairMulticolour1;
  std::array<std::int32_t, detail::UNDERLAY_LINES> changedLines;
  detail::RenderMemo renderMemo;
  // The candidates' previews, drawn only for an observer that watches them.
  Previews candidates;

  // With several threads: the helpers, and each thread's own memo and error sums.
  struct Band {
    detail::RenderMemo memo{};
    std::array<std::int32_t, PAIR_COUNT> errors{};
  };
  std::unique_ptr<detail::Crew> crew;  // none with one thread
  std::deque<Band> bands;              // one per thread of the crew (or one more)
};

namespace detail {

// Fits every cell line of columns 2-31 for each of the first pairCount pairs of the
// workspace, filling in their errors and, with decide (always with the YUV metric), their
// decisions.
// With w.crew, the picture's rows are shared out among its threads in small bands.
void fitUnderlay(const WorkingPicture& work, bool perceptual,
                 const std::array<std::int32_t, 5>& spriteColours, int pairCount, bool decide,
                 Workspace& w);

// Draws candidate pair number `pair` into w.candidates, after a search that decided all the
// pairs. They must show candidate pair - 1
// already (any picture for pair 0): only the cell lines that look different are drawn again.
// The edge columns come from previous, drawn with the first candidate.
void drawCandidate(const Palette& palette, Workspace& w, const ResultGrids& previous,
                   const std::array<std::int32_t, 5>& spriteColours, int pair);

// The final pass over out, whose memory image is cleared: the chosen pair's decisions
// (decisions[lineIndex * stride]) into the grids and, through the encoders, into the memory
// image, cell by cell; columns 0, 1, 32 and 33 as plain hires FLI, every pixel its line's ink
// or paper; the three previews drawn; and the result's error, which it returns. With w.crew,
// split over its threads by cell rows, which share no byte of the memory image.
std::int32_t finishPicture(const WorkingPicture& work, bool perceptual, const Decision* decisions,
                           int stride, const SpriteColours& colours, Workspace& w,
                           ConversionResult& out);
// Sum of rgbDistance(work, result) over the edge columns.
std::int32_t edgeColumnsError(const WorkingPicture& work, const PackedGrid& result);

// Writes packed colours of grid columns firstX to endX - 1 into a 272 x 160 picture.
void drawGridColumns(const PackedGrid& grid, Picture& picture, int firstX, int endX);
// The same for grid rows firstY to endY - 1, all columns.
void drawGridRows(const PackedGrid& grid, Picture& picture, int firstY, int endY);

}  // namespace detail
}  // namespace zavru::convert

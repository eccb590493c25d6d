#pragma once
// The "Process" command: sprite colours, the search for the two shared sprite colours, the
// final pass, the edge columns and the completed memory image.
#include <cstdint>
#include <vector>

#include "app/converter_state.h"

namespace zavru::convert {

struct PairResult {
  std::int32_t spriteMulticolour0;
  std::int32_t spriteMulticolour1;
  std::int32_t error;
  bool operator==(const PairResult&) const = default;
};

// Converts the working picture. In automatic mode pairResults (when given) receives one record
// per candidate pair in the order tried; in manual mode it is emptied.
void convertPicture(ConverterState& state, std::vector<PairResult>* pairResults = nullptr);

// Sum of rgbDistance(workPixels, resultPixels) over the picture.
std::int32_t resultError(const ConverterState& state);
// Draws resultPixels, spriteLayerPixels and bitmapLayerPixels into their pictures and shows
// them again.
void drawResultPreviews(ConverterState& state);

// The five sprites' own colours: read from lists 14-18 in manual mode, otherwise voted for by
// the pixels in front of each sprite and shown in those lists.
void chooseSpriteColours(ConverterState& state);
// The colour most pixels of sprite i's strip (pixel columns 16 + 48i to 63 + 48i) are
// nearest to, in the conversion's metric; the lowest index wins a tie.
std::int32_t chooseSpriteColour(const ConverterState& state, int sprite);

}  // namespace zavru::convert

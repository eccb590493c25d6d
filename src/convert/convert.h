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
// per candidate pair in the order tried.
void convertPicture(ConverterState& state, std::vector<PairResult>* pairResults = nullptr);

// Sum of rgbDistance(workPixels, resultPixels) over the picture.
std::int32_t resultError(const ConverterState& state);
// Draws resultPixels, spriteLayerPixels and bitmapLayerPixels into their pictures and shows
// them again.
void drawResultPreviews(ConverterState& state);

}  // namespace zavru::convert

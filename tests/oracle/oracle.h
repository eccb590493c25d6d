#pragma once
// The conversion written down step by step, cell by cell and pixel by pixel, exactly as the
// algorithm is described: every candidate screen byte of every cell line scored with
// halfLineError, every candidate pair of shared sprite colours converted in full. It is slow
// on purpose and serves as the reference that the fast engine in src/convert must match
// byte for byte.
#include <cstdint>
#include <vector>

#include "oracle/reference_state.h"
#include "convert/convert.h"

namespace zavru::oracle {

using convert::PairResult;

std::int32_t pixelDistance(const ConverterState& state, int cellIndex, int colour);
std::int32_t halfLineError(const ConverterState& state, int backgroundColour, int inkColour,
                           int line, int halfStart);
void renderHalfLine(ConverterState& state, int backgroundColour, int inkColour, int line,
                    int halfStart, UnderlayChoice choice, int paperColour, int column, int row);
void fitUnderlayCell(ConverterState& state, int column, int row);
void convertUnderlayCell(ConverterState& state, int column, int row);

void fitEdgeCell(ConverterState& state, int column, int row);
void convertEdgeCell(ConverterState& state, int column, int row);
void convertEdgeColumns(ConverterState& state);

std::int32_t chooseSpriteColour(const ConverterState& state, int sprite);
void chooseSpriteColours(ConverterState& state);

void convertPicture(ConverterState& state, std::vector<PairResult>* pairResults = nullptr);
std::int32_t resultError(const ConverterState& state);
void drawResultPreviews(ConverterState& state);

}  // namespace zavru::oracle

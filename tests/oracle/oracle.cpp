#include "oracle/oracle.h"

#include <array>
#include <cstdlib>

#include "c64/encoders.h"
#include "c64/memory_layout.h"
#include "colour/colour.h"

namespace zavru::oracle {

namespace {

// The two colour distances, written out here so that the reference does not share code
// with the colour model it helps to check.
std::int32_t rgbDistanceOf(std::int32_t a, std::int32_t b) {
  const std::int32_t dr = ((a >> 16) & 0xFF) - ((b >> 16) & 0xFF);
  const std::int32_t dg = ((a >> 8) & 0xFF) - ((b >> 8) & 0xFF);
  const std::int32_t db = (a & 0xFF) - (b & 0xFF);
  return std::abs(dr) + std::abs(dg) + std::abs(db);
}

std::int32_t yuvDistanceOf(std::int32_t ya, std::int32_t ua, std::int32_t va, std::int32_t yb,
                           std::int32_t ub, std::int32_t vb) {
  const std::int32_t dy = std::abs(ya - yb);
  const std::int32_t du = std::abs(ua - ub);
  const std::int32_t dv = std::abs(va - vb);
  return (dy * dy + du * du) + (dy * dy + dv * dv) + (du * du + dv * dv);
}

// A selection of a colour list outside 0-15 (a list without a selection) counts as colour 0.
std::int32_t paletteIndexOf(int selection) {
  return selection >= 0 && selection < 16 ? selection : 0;
}

std::int32_t spriteColourOfColumn(const ConverterState& state, int column) {
  return state.spriteColours[(column - 2) / 6];
}

void underlayPass(ConverterState& state) {
  for (int row = 0; row < CELL_ROWS; ++row) {
    for (int column = 2; column <= 31; ++column) {
      state.currentSpriteColour = spriteColourOfColumn(state, column);
      convertUnderlayCell(state, column, row);
    }
  }
}

void copyCellIn(ConverterState& state, int column, int row) {
  for (int line = 0; line < 8; ++line) {
    for (int x = 0; x < 8; ++x) {
      const int g = (row * 8 + line) * GRID_WIDTH + column * 8 + x;
      state.cellPixels[line * 8 + x] = state.workPixels[g];
      state.cellY[line * 8 + x] = state.workY[g];
      state.cellU[line * 8 + x] = state.workU[g];
      state.cellV[line * 8 + x] = state.workV[g];
    }
  }
}

void drawGrid(const PackedGrid& grid, platform::Picture& picture) {
  if (picture.width() != GRID_WIDTH || picture.height() != GRID_HEIGHT) return;
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    for (int x = 0; x < GRID_WIDTH; ++x) {
      picture.plotPixel(x, y, colour::toDrawingColour(grid[x + y * GRID_WIDTH]));
    }
  }
}

}  // namespace

std::int32_t pixelDistance(const ConverterState& state, int cellIndex, int colour) {
  if (state.perceptualConversion == 0) {
    return rgbDistanceOf(state.cellPixels[cellIndex], state.paletteRGB[colour]);
  }
  return yuvDistanceOf(state.cellY[cellIndex], state.cellU[cellIndex], state.cellV[cellIndex],
                       state.paletteY[colour], state.paletteU[colour], state.paletteV[colour]);
}

std::int32_t halfLineError(const ConverterState& state, int backgroundColour, int inkColour,
                           int line, int halfStart) {
  std::int32_t sum = 0;
  for (int i = 0; i < 4; ++i) {
    const int p = line * 8 + halfStart + i;
    const std::int32_t toBackground = pixelDistance(state, p, backgroundColour);
    const std::int32_t toInk = pixelDistance(state, p, inkColour);
    sum += toBackground < toInk ? toBackground : toInk;
  }
  return sum;
}

void renderHalfLine(ConverterState& state, int backgroundColour, int inkColour, int line,
                    int halfStart, UnderlayChoice choice, int paperColour, int column, int row) {
  const std::int32_t ink = state.paletteRGB[inkColour];
  const std::int32_t background = state.paletteRGB[backgroundColour];
  const std::int32_t paper = state.paletteRGB[paperColour];
  const int screenByte = inkColour * 16 + paperColour;
  for (int i = 0; i < 4; ++i) {
    const int p = line * 8 + halfStart + i;
    const std::int32_t errBackground = pixelDistance(state, p, backgroundColour);
    const std::int32_t errInk = pixelDistance(state, p, inkColour);
    const bool isInk = errInk < errBackground;
    state.cellResult[p] = isInk ? ink : background;
    if (choice == UnderlayChoice::Paper) {
      state.cellBitmapLayer[p] = state.cellResult[p];
      state.cellSpriteLayer[p] = 0;
    } else {
      state.cellBitmapLayer[p] = isInk ? ink : paper;
      state.cellSpriteLayer[p] = background;
    }
    c64::writeBitmapPixel(state.memoryImage, column, row, screenByte, i, line, isInk ? 1 : 0, halfStart);
  }
  c64::writeSpritePixel(state.memoryImage, state.spriteAddressTables, column, row, halfStart, line,
                        choice == UnderlayChoice::Paper ? 0 : 1, static_cast<int>(choice));
}

void fitUnderlayCell(ConverterState& state, int column, int row) {
  for (int line = 0; line < 8; ++line) {
    std::array<std::int32_t, 256> pairScores{};
    for (int k = 0; k < 256; ++k) {
      const int ink = k / 16;
      const int paper = k % 16;
      std::int32_t score = 0;
      for (int h = 0; h <= 4; h += 4) {
        std::int32_t half = halfLineError(state, paper, ink, line, h);
        const std::int32_t m0 = halfLineError(state, state.spriteMulticolour0, ink, line, h);
        const std::int32_t m1 = halfLineError(state, state.spriteMulticolour1, ink, line, h);
        const std::int32_t sc = halfLineError(state, state.currentSpriteColour, ink, line, h);
        if (m0 < half) half = m0;
        if (m1 < half) half = m1;
        if (sc < half) half = sc;
        score += half;
      }
      pairScores[k] = score;
    }
    int best = 0;
    for (int k = 1; k < 256; ++k) {
      if (pairScores[k] < pairScores[best]) best = k;
    }
    const int ink = best / 16;
    const int paper = best % 16;
    for (int h = 0; h <= 4; h += 4) {
      const std::array<int, 4> backgrounds = {paper, state.spriteMulticolour0,
                                              state.spriteMulticolour1,
                                              state.currentSpriteColour};
      int choice = 0;
      std::int32_t bestError = halfLineError(state, backgrounds[0], ink, line, h);
      for (int c = 1; c < 4; ++c) {
        const std::int32_t error = halfLineError(state, backgrounds[c], ink, line, h);
        if (error < bestError) {
          bestError = error;
          choice = c;
        }
      }
      renderHalfLine(state, backgrounds[choice], ink, line, h,
                     static_cast<UnderlayChoice>(choice), paper, column, row);
    }
  }
}

void convertUnderlayCell(ConverterState& state, int column, int row) {
  copyCellIn(state, column, row);
  fitUnderlayCell(state, column, row);
  for (int line = 0; line < 8; ++line) {
    for (int x = 0; x < 8; ++x) {
      const int g = (row * 8 + line) * GRID_WIDTH + column * 8 + x;
      state.resultPixels[g] = state.cellResult[line * 8 + x];
      state.bitmapLayerPixels[g] = state.cellBitmapLayer[line * 8 + x];
      state.spriteLayerPixels[g] = state.cellSpriteLayer[line * 8 + x];
    }
  }
}

void fitEdgeCell(ConverterState& state, int column, int row) {
  for (int line = 0; line < 8; ++line) {
    std::array<std::int32_t, 256> pairScores{};
    for (int k = 0; k < 256; ++k) {
      const int ink = k / 16;
      const int paper = k % 16;
      pairScores[k] =
          halfLineError(state, paper, ink, line, 0) + halfLineError(state, paper, ink, line, 4);
    }
    int best = 0;
    for (int k = 1; k < 256; ++k) {
      if (pairScores[k] < pairScores[best]) best = k;
    }
    const int ink = best / 16;
    const int paper = best % 16;
    renderHalfLine(state, paper, ink, line, 0, UnderlayChoice::Paper, paper, column, row);
    renderHalfLine(state, paper, ink, line, 4, UnderlayChoice::Paper, paper, column, row);
  }
}

void convertEdgeCell(ConverterState& state, int column, int row) {
  copyCellIn(state, column, row);
  fitEdgeCell(state, column, row);
  for (int line = 0; line < 8; ++line) {
    for (int x = 0; x < 8; ++x) {
      const int g = (row * 8 + line) * GRID_WIDTH + column * 8 + x;
      state.resultPixels[g] = state.cellResult[line * 8 + x];
      state.bitmapLayerPixels[g] = state.cellResult[line * 8 + x];
    }
  }
}

void convertEdgeColumns(ConverterState& state) {
  for (int row = 0; row < CELL_ROWS; ++row) {
    for (int column : {0, 1, 32, 33}) convertEdgeCell(state, column, row);
  }
  drawResultPreviews(state);
}

std::int32_t chooseSpriteColour(const ConverterState& state, int sprite) {
  std::array<std::int32_t, 16> votes{};
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    for (int x = 16 + 48 * sprite; x <= 63 + 48 * sprite; ++x) {
      const int p = x + y * GRID_WIDTH;
      std::array<std::int32_t, 16> d{};
      for (int k = 0; k < 16; ++k) {
        d[k] = state.perceptualConversion == 0
                   ? rgbDistanceOf(state.workPixels[p], state.paletteRGB[k])
                   : yuvDistanceOf(state.workY[p], state.workU[p], state.workV[p],
                                   state.paletteY[k], state.paletteU[k], state.paletteV[k]);
      }
      int nearest = 0;
      for (int k = 1; k < 16; ++k) {
        if (d[k] < d[nearest]) nearest = k;
      }
      ++votes[nearest];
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
          paletteIndexOf(state.ui->colourSelection(reference::SPRITE_COLOUR_LIST0 + i));
    }
    return;
  }
  for (int i = 0; i < 5; ++i) state.spriteColours[i] = chooseSpriteColour(state, i);
  for (int i = 0; i < 5; ++i) {
    state.ui->selectColour(reference::SPRITE_COLOUR_LIST0 + i, state.spriteColours[i]);
  }
}

void convertPicture(ConverterState& state, std::vector<PairResult>* pairResults) {
  if (state.imageLoaded == 0) return;
  chooseSpriteColours(state);
  if (state.manualMode != 0) {
    state.spriteMulticolour0 = paletteIndexOf(state.ui->colourSelection(reference::MULTICOLOUR0_LIST));
    state.spriteMulticolour1 = paletteIndexOf(state.ui->colourSelection(reference::MULTICOLOUR1_LIST));
    if (pairResults != nullptr) pairResults->clear();
  } else {
    std::vector<PairResult> results;
    int count = 0;
    for (int m0 = 0; m0 <= 14; ++m0) {
      for (int m1 = m0 + 1; m1 <= 15; ++m1) {
        state.spriteMulticolour0 = m0;
        state.spriteMulticolour1 = m1;
        underlayPass(state);
        drawResultPreviews(state);
        results.push_back({m0, m1, resultError(state)});
        ++count;
        state.ui->setProgress(count);
      }
    }
    state.ui->setProgress(0);
    int best = 0;
    for (int j = 1; j < count; ++j) {
      if (results[j].error < results[best].error) best = j;
    }
    state.spriteMulticolour0 = results[best].spriteMulticolour0;
    state.spriteMulticolour1 = results[best].spriteMulticolour1;
    state.ui->selectColour(reference::MULTICOLOUR0_LIST, state.spriteMulticolour0);
    state.ui->selectColour(reference::MULTICOLOUR1_LIST, state.spriteMulticolour1);
    if (pairResults != nullptr) *pairResults = results;
  }
  for (int a = 0x0000; a <= 0x7FFF; ++a) state.memoryImage[a] = 0;
  underlayPass(state);
  convertEdgeColumns(state);
  c64::fillFrameColumns(state.memoryImage);
  c64::storeSpritePointers(state.memoryImage);
  state.conversionDone = 1;
}

std::int32_t resultError(const ConverterState& state) {
  std::int32_t sum = 0;
  for (int i = 0; i < GRID_PIXELS; ++i) sum += rgbDistanceOf(state.workPixels[i], state.resultPixels[i]);
  return sum;
}

void drawResultPreviews(ConverterState& state) {
  drawGrid(state.resultPixels, state.resultImage);
  state.ui->refreshImage(reference::RESULT_VIEW);
  drawGrid(state.spriteLayerPixels, state.spriteLayerImage);
  state.ui->refreshImage(reference::SPRITE_LAYER_VIEW);
  drawGrid(state.bitmapLayerPixels, state.bitmapLayerImage);
  state.ui->refreshImage(reference::BITMAP_LAYER_VIEW);
}

}  // namespace zavru::oracle

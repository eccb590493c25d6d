// The conversion's worked examples, run on the engine and on the step-by-step reference
// alike, and what a conversion shows in the window.
#include "oracle/on_state.h"
#include "convert/convert.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "c64/memory_layout.h"
#include "colour/colour.h"
#include "oracle/conversion_fixture.h"
#include "oracle/oracle.h"
#include "predither/predither.h"

namespace zavru {
namespace {

using testing::ConverterSession;

struct Implementation {
  const char* name;
  std::function<void(ConverterState&, std::vector<convert::PairResult>*)> convertPicture;
  std::function<void(ConverterState&)> chooseSpriteColours;
};

const std::vector<Implementation>& implementations() {
  static const std::vector<Implementation> all = {
      {"Engine", [](ConverterState& s, auto* r) { onstate::convertPicture(s, r); },
       [](ConverterState& s) { onstate::chooseSpriteColours(s); }},
      {"Reference", [](ConverterState& s, auto* r) { oracle::convertPicture(s, r); },
       [](ConverterState& s) { oracle::chooseSpriteColours(s); }},
  };
  return all;
}

void PrintTo(const Implementation& i, std::ostream* os) { *os << i.name; }

class ConversionExamplesTest : public ::testing::TestWithParam<Implementation> {};

std::string implementationName(const ::testing::TestParamInfo<Implementation>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Both, ConversionExamplesTest, ::testing::ValuesIn(implementations()),
                         implementationName);

// A pixel value of a cell line: a palette colour 0-15, or HALFWAY, the grey (88, 88, 88) at
// RGB distance 60 from both dark grey (11) and grey (12).
constexpr int HALFWAY = 16;

void setPixel(ConverterState& state, int g, int value) {
  if (value == HALFWAY) {
    state.workPixels[g] = 0x585858;
    const colour::Yuv yuv = colour::rgbToYuv(88, 88, 88);
    state.workY[g] = yuv.y;
    state.workU[g] = yuv.u;
    state.workV[g] = yuv.v;
    return;
  }
  state.workPixels[g] = state.paletteRGB[value];
  state.workY[g] = state.paletteY[value];
  state.workU[g] = state.paletteU[value];
  state.workV[g] = state.paletteV[value];
}

// The sprite bit pair behind half h of cell (column, row) on line `line`: 0 = 00 (paper),
// 1 = 01, 2 = 10, 3 = 11.
int spritePair(const ConverterState& state, int column, int row, int line, int half) {
  const int s = (column - 2) / 6;
  const int b = (column - 2 - 6 * s) / 2;
  const int a = state.spriteAddressTables[s][row * 24 + line * 3 + b];
  const int shift = 6 - 2 * (2 * ((column - 2) % 2) + half);
  return (state.memoryImage[a] >> shift) & 3;
}

struct CellCase {
  const char* what;
  int column;                     // 2 (in front of sprite 0) or 0 (edge)
  std::vector<int> metrics;       // perceptualConversion settings to run
  int multicolour0, multicolour1, spriteColour;
  std::array<int, 8> pixels;      // one line, repeated over the cell's eight lines
  int screenByte;
  int bitmapByte;
  std::array<int, 2> pairs;       // bit pairs of the two halves (underlay cells only)
  std::array<int, 8> result;      // palette colours shown
  std::array<int, 8> spriteLayer; // palette colours, or -1 for transparent (0 in the grid)
  std::array<int, 8> bitmapLayer;
};

// Cells of a picture that is black elsewhere, converted in manual mode: the cell fitting's and
// the edge fitting's worked examples, ties included.
TEST_P(ConversionExamplesTest, CellsOfTheWorkedExamples) {
  constexpr int T = -1;  // transparent
  const std::vector<CellCase> cases = {
      {"a black cell", 2, {0, 1}, 2, 5, 7, {0, 0, 0, 0, 0, 0, 0, 0}, 0x00, 0x00, {0, 0},
       {0, 0, 0, 0, 0, 0, 0, 0}, {T, T, T, T, T, T, T, T}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"a cell of one colour that no sprite offers", 2, {0, 1}, 2, 5, 7,
       {3, 3, 3, 3, 3, 3, 3, 3}, 0x03, 0x00, {0, 0}, {3, 3, 3, 3, 3, 3, 3, 3},
       {T, T, T, T, T, T, T, T}, {3, 3, 3, 3, 3, 3, 3, 3}},
      {"a cell in the first shared colour", 2, {0, 1}, 2, 5, 7, {2, 2, 2, 2, 2, 2, 2, 2}, 0x00,
       0x00, {1, 1}, {2, 2, 2, 2, 2, 2, 2, 2}, {2, 2, 2, 2, 2, 2, 2, 2},
       {0, 0, 0, 0, 0, 0, 0, 0}},
      {"the sprite's colour left, the second shared colour right", 2, {0, 1}, 2, 5, 7,
       {7, 7, 7, 7, 5, 5, 5, 5}, 0x00, 0x00, {2, 3}, {7, 7, 7, 7, 5, 5, 5, 5},
       {7, 7, 7, 7, 5, 5, 5, 5}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"the second shared colour ties with the sprite's colour", 2, {0, 1}, 2, 5, 5,
       {5, 5, 5, 5, 5, 5, 5, 5}, 0x00, 0x00, {3, 3}, {5, 5, 5, 5, 5, 5, 5, 5},
       {5, 5, 5, 5, 5, 5, 5, 5}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"the paper ties with a shared colour", 2, {0, 1}, 0, 5, 7, {0, 0, 0, 0, 0, 0, 0, 0}, 0x00,
       0x00, {0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {T, T, T, T, T, T, T, T},
       {0, 0, 0, 0, 0, 0, 0, 0}},
      {"ink and paper with the sprites' colours unused", 2, {0, 1}, 1, 7, 13,
       {6, 6, 4, 6, 4, 4, 6, 4}, 0x46, 0x2D, {0, 0}, {6, 6, 4, 6, 4, 4, 6, 4},
       {T, T, T, T, T, T, T, T}, {6, 6, 4, 6, 4, 4, 6, 4}},
      {"a pixel halfway between ink and paper shows the paper", 2, {0}, 1, 7, 13,
       {11, 11, 11, 11, 12, 12, 12, HALFWAY}, 0xBC, 0xF0, {0, 0},
       {11, 11, 11, 11, 12, 12, 12, 12}, {T, T, T, T, T, T, T, T},
       {11, 11, 11, 11, 12, 12, 12, 12}},
      {"an edge line in black", 0, {0, 1}, 2, 5, 7, {0, 0, 0, 0, 0, 0, 0, 0}, 0x00, 0x00, {},
       {0, 0, 0, 0, 0, 0, 0, 0}, {T, T, T, T, T, T, T, T}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"an edge line of one colour", 0, {0, 1}, 2, 5, 7, {9, 9, 9, 9, 9, 9, 9, 9}, 0x09, 0x00,
       {}, {9, 9, 9, 9, 9, 9, 9, 9}, {T, T, T, T, T, T, T, T}, {9, 9, 9, 9, 9, 9, 9, 9}},
      {"an edge line of two colours: the lower is ink", 0, {0, 1}, 2, 5, 7,
       {2, 6, 6, 2, 2, 2, 6, 6}, 0x26, 0x9C, {}, {2, 6, 6, 2, 2, 2, 6, 6},
       {T, T, T, T, T, T, T, T}, {2, 6, 6, 2, 2, 2, 6, 6}},
      {"an edge line of three colours", 0, {0, 1}, 2, 5, 7, {0, 0, 0, 1, 1, 1, 11, 11}, 0x01,
       0xE3, {}, {0, 0, 0, 1, 1, 1, 0, 0}, {T, T, T, T, T, T, T, T}, {0, 0, 0, 1, 1, 1, 0, 0}},
      {"an edge line that every pair with dark grey or grey fits equally", 0, {0}, 2, 5, 7,
       {HALFWAY, HALFWAY, HALFWAY, HALFWAY, HALFWAY, HALFWAY, HALFWAY, HALFWAY}, 0x0B, 0x00, {},
       {11, 11, 11, 11, 11, 11, 11, 11}, {T, T, T, T, T, T, T, T},
       {11, 11, 11, 11, 11, 11, 11, 11}},
  };
  constexpr int ROW = 3;
  for (const CellCase& c : cases) {
    for (const int metric : c.metrics) {
      SCOPED_TRACE(std::string(c.what) + (metric ? ", YUV" : ", RGB"));
      ConverterSession session;
      ConverterState& state = *session.state;
      for (int g = 0; g < GRID_PIXELS; ++g) setPixel(state, g, 0);
      for (int line = 0; line < 8; ++line) {
        for (int x = 0; x < 8; ++x) {
          setPixel(state, (ROW * 8 + line) * GRID_WIDTH + c.column * 8 + x, c.pixels[x]);
        }
      }
      state.imageLoaded = 1;
      state.manualMode = 1;
      state.perceptualConversion = metric;
      session.ui.selections = {c.multicolour0, c.multicolour1, c.spriteColour, 0, 0, 0, 0};
      GetParam().convertPicture(state, nullptr);
      for (int line = 0; line < 8; ++line) {
        EXPECT_EQ(state.memoryImage[c64::screenLineBase(ROW * 8 + line) + c.column + 3],
                  c.screenByte)
            << "line " << line;
        EXPECT_EQ(state.memoryImage[c64::bitmapRowBase(ROW) + 8 * c.column + line], c.bitmapByte)
            << "line " << line;
        if (c.column >= 2) {
          EXPECT_EQ(spritePair(state, c.column, ROW, line, 0), c.pairs[0]) << "line " << line;
          EXPECT_EQ(spritePair(state, c.column, ROW, line, 1), c.pairs[1]) << "line " << line;
        }
        for (int x = 0; x < 8; ++x) {
          const int g = (ROW * 8 + line) * GRID_WIDTH + c.column * 8 + x;
          EXPECT_EQ(state.resultPixels[g], state.paletteRGB[c.result[x]]) << "x " << x;
          EXPECT_EQ(state.spriteLayerPixels[g],
                    c.spriteLayer[x] == T ? 0 : state.paletteRGB[c.spriteLayer[x]])
              << "x " << x;
          EXPECT_EQ(state.bitmapLayerPixels[g], state.paletteRGB[c.bitmapLayer[x]]) << "x " << x;
        }
      }
    }
  }
}

TEST_P(ConversionExamplesTest, FixedBytesAndEmptyPlacesAfterAConversion) {
  ConverterSession session;
  ConverterState& state = *session.state;
  testing::fillRandomPicture(state, testing::RandomPicture::PaletteNoise, 21);
  state.manualMode = 1;
  session.ui.selections = {1, 2, 3, 4, 5, 6, 7};
  testing::fillRandomMemory(state, 22);
  GetParam().convertPicture(state, nullptr);
  const std::vector<std::pair<std::int32_t, int>> fixed = {
      {0x2450, 0xFF}, {0x2451, 0xFF}, {0x2452, 0xFF}, {0x27F8, 0x85}, {0x67FC, 0x8E},
      {0x23FD, 0x00}, {0x6075, 0x00}, {0x6076, 0x00}, {0x6077, 0x00}, {0x0000, 0x00},
      {0x027F, 0x00}, {0x0297, 0x00}, {0x08C0, 0x00}, {0x5B80, 0x00}, {0x7FFF, 0x00},
  };
  for (const auto& [address, value] : fixed) {
    EXPECT_EQ(state.memoryImage[address], value) << "$" << std::hex << address;
  }
  // The sprites lie only behind columns 2-31: the sprite layer is black in the edge columns.
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    for (int x = 0; x < GRID_WIDTH; ++x) {
      if (x < 16 || x >= 256) {
        ASSERT_EQ(state.spriteLayerPixels[x + y * GRID_WIDTH], 0) << x << ", " << y;
      }
    }
  }
  EXPECT_EQ(state.conversionDone, 1);
}

// --- The sprites' own colours ---------------------------------------------------------------

struct VoteCase {
  const char* what;
  int perceptualConversion;
  std::function<void(ConverterState&)> picture;
  std::array<int, 5> expected;
};

void fillStrips(ConverterState& state, const std::function<int(int x, int y)>& colourAt) {
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    for (int x = 0; x < GRID_WIDTH; ++x) setPixel(state, x + y * GRID_WIDTH, colourAt(x, y));
  }
  state.imageLoaded = 1;
}

void fillPureRedUntouched(ConverterState& state) {
  state.sourcePixels.fill(0xFF0000);
  state.ditherMode = DitherMode::Untouched;
  onstate::preDither(state);
  state.imageLoaded = 1;
}

TEST_P(ConversionExamplesTest, SpriteColoursByVote) {
  const auto stripColour = [](int x, int) { return ((x - 16) / 48 * 3 + 1) % 16; };
  const std::vector<VoteCase> cases = {
      {"strips of one colour, RGB", 0, [&](ConverterState& s) { fillStrips(s, stripColour); },
       {1, 4, 7, 10, 13}},
      {"strips of one colour, YUV", 1, [&](ConverterState& s) { fillStrips(s, stripColour); },
       {1, 4, 7, 10, 13}},
      {"half red, half green: the lower index wins the tie", 0,
       [](ConverterState& s) {
         fillStrips(s, [](int x, int) { return (x - 16) % 48 < 24 ? 2 : 5; });
       },
       {2, 2, 2, 2, 2}},
      {"a black picture, RGB", 0, [](ConverterState& s) { fillStrips(s, [](int, int) { return 0; }); },
       {0, 0, 0, 0, 0}},
      {"a black picture, YUV", 1, [](ConverterState& s) { fillStrips(s, [](int, int) { return 0; }); },
       {0, 0, 0, 0, 0}},
      {"pure red untouched votes brown by RGB", 0, fillPureRedUntouched, {9, 9, 9, 9, 9}},
      {"pure red untouched votes red by its planes", 1, fillPureRedUntouched, {2, 2, 2, 2, 2}},
      {"the edge columns have no vote", 0,
       [&](ConverterState& s) {
         fillStrips(s, [&](int x, int y) { return x < 16 || x >= 256 ? 14 : stripColour(x, y); });
       },
       {1, 4, 7, 10, 13}},
  };
  for (const VoteCase& c : cases) {
    SCOPED_TRACE(c.what);
    ConverterSession session;
    ConverterState& state = *session.state;
    state.perceptualConversion = c.perceptualConversion;
    c.picture(state);
    GetParam().chooseSpriteColours(state);
    EXPECT_EQ(state.spriteColours[0], c.expected[0]);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(state.spriteColours[i], c.expected[i]) << "sprite " << i;
      EXPECT_EQ(session.ui.selections[2 + i], c.expected[i]) << "list " << 14 + i;
    }
  }
}

TEST_P(ConversionExamplesTest, ManualModeTakesTheListsAndLeavesThemAlone) {
  ConverterSession session;
  ConverterState& state = *session.state;
  fillStrips(state, [](int, int) { return 6; });
  state.manualMode = 1;
  // A list without a selection counts as colour 0.
  session.ui.selections = {4, 4, 9, -1, 16, 0, 15};
  GetParam().convertPicture(state, nullptr);
  EXPECT_EQ(state.spriteColours, (std::array<std::int32_t, 5>{9, 0, 0, 0, 15}));
  EXPECT_EQ(state.spriteMulticolour0, 4);
  EXPECT_EQ(state.spriteMulticolour1, 4);
  EXPECT_EQ(session.ui.selections, (std::array<int, 7>{4, 4, 9, -1, 16, 0, 15}));
  EXPECT_TRUE(session.ui.progressValues.empty());
  EXPECT_EQ(session.ui.refreshes[reference::RESULT_VIEW], 1);
  EXPECT_EQ(session.ui.refreshes[reference::SPRITE_LAYER_VIEW], 1);
  EXPECT_EQ(session.ui.refreshes[reference::BITMAP_LAYER_VIEW], 1);
}

// --- The search as a window watches it ------------------------------------------------------

TEST(ConvertPictureTest, AutomaticSearchStepsTheBarAndShowsEveryCandidate) {
  ConverterSession session;
  ConverterState& state = *session.state;
  state.ditherMode = DitherMode::Ordered;
  testing::openPhoto(state, testing::loadPhoto("astronaut-272x160.png"));
  std::vector<convert::PairResult> pairs;
  onstate::convertPicture(state, &pairs);

  std::vector<int> expectedProgress;
  for (int count = 1; count <= 120; ++count) expectedProgress.push_back(count);
  expectedProgress.push_back(0);
  EXPECT_EQ(session.ui.progressValues, expectedProgress);
  EXPECT_EQ(session.ui.progress, 0);
  ASSERT_EQ(pairs.size(), 120u);
  int n = 0;
  for (int m0 = 0; m0 <= 14; ++m0) {
    for (int m1 = m0 + 1; m1 <= 15; ++m1, ++n) {
      EXPECT_EQ(pairs[n].spriteMulticolour0, m0);
      EXPECT_EQ(pairs[n].spriteMulticolour1, m1);
    }
  }
  // The first pair with the smallest error wins and is shown in lists 12 and 13.
  std::size_t best = 0;
  for (std::size_t j = 1; j < pairs.size(); ++j) {
    if (pairs[j].error < pairs[best].error) best = j;
  }
  EXPECT_EQ(state.spriteMulticolour0, pairs[best].spriteMulticolour0);
  EXPECT_EQ(state.spriteMulticolour1, pairs[best].spriteMulticolour1);
  EXPECT_LT(state.spriteMulticolour0, state.spriteMulticolour1);
  EXPECT_EQ(session.ui.selections[0], state.spriteMulticolour0);
  EXPECT_EQ(session.ui.selections[1], state.spriteMulticolour1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(session.ui.selections[2 + i], state.spriteColours[i]);
  // 120 candidates and the final result, in each of the three views.
  EXPECT_EQ(session.ui.refreshes[reference::RESULT_VIEW], 121);
  EXPECT_EQ(session.ui.refreshes[reference::SPRITE_LAYER_VIEW], 121);
  EXPECT_EQ(session.ui.refreshes[reference::BITMAP_LAYER_VIEW], 121);
  // The views show the final result, and the error is that of the winning candidate.
  EXPECT_EQ(onstate::resultError(state), oracle::resultError(state));
  ConverterSession redrawn;
  redrawn.state->resultPixels = state.resultPixels;
  redrawn.state->spriteLayerPixels = state.spriteLayerPixels;
  redrawn.state->bitmapLayerPixels = state.bitmapLayerPixels;
  oracle::drawResultPreviews(*redrawn.state);
  EXPECT_TRUE(redrawn.state->resultImage == state.resultImage);
  EXPECT_TRUE(redrawn.state->spriteLayerImage == state.spriteLayerImage);
  EXPECT_TRUE(redrawn.state->bitmapLayerImage == state.bitmapLayerImage);
  EXPECT_EQ(state.conversionDone, 1);
}

TEST(ConvertPictureTest, ABlackPictureKeepsTheFirstPair) {
  for (const int metric : {0, 1}) {
    ConverterSession session;
    ConverterState& state = *session.state;
    fillStrips(state, [](int, int) { return 0; });
    state.perceptualConversion = metric;
    std::vector<convert::PairResult> pairs;
    onstate::convertPicture(state, &pairs);
    EXPECT_EQ(state.spriteMulticolour0, 0);
    EXPECT_EQ(state.spriteMulticolour1, 1);
    ASSERT_EQ(pairs.size(), 120u);
    for (const convert::PairResult& pair : pairs) EXPECT_EQ(pair.error, 0);
  }
}

TEST(ConvertPictureTest, NothingHappensWithoutAPicture) {
  ConverterSession session;
  ConverterState& state = *session.state;
  testing::fillRandomMemory(state, 5);
  const auto memory = state.memoryImage;
  std::vector<convert::PairResult> pairs = {{1, 2, 3}};
  onstate::convertPicture(state, &pairs);
  EXPECT_EQ(state.conversionDone, 0);
  EXPECT_TRUE(state.memoryImage == memory);
  EXPECT_EQ(pairs.size(), 1u);
  EXPECT_TRUE(session.ui.progressValues.empty());
  EXPECT_EQ(session.ui.refreshes, (std::array<int, 23>{}));
  EXPECT_EQ(session.ui.selections, (std::array<int, 7>{}));
}

}  // namespace
}  // namespace zavru

#pragma once
// Helpers for tests that run the engine and the reference conversion side by side: working
// pictures (random or from the shared photos), a window stand-in that records what the
// conversion shows, and the comparison of two converted states.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "oracle/reference_state.h"
#include "oracle/on_state.h"
#include "convert/convert.h"

namespace zavru::testing {

// HeadlessUi that also keeps every progress value and, at every refresh of a result view, a
// digest of the picture shown in it.
class RecordingUi : public HeadlessUi {
 public:
  void setProgress(int value) override;
  void refreshImage(int viewControl) override;

  const ConverterState* state = nullptr;
  std::vector<int> progressValues;
  std::vector<std::uint64_t> shownPictures;  // control number mixed into the digest
};

std::uint64_t digestOf(const platform::Picture& picture);

// A converter state on its own RecordingUi, as start-up leaves it.
struct ConverterSession {
  ConverterSession();
  RecordingUi ui;
  std::unique_ptr<ConverterState> state;
};

// Kinds of random working picture.
enum class RandomPicture {
  PaletteNoise,      // every pixel a random palette colour, planes the palette's Y, U, V
  FewColourBlocks,   // patches of two or three palette colours: many ties
  FreePlanes,        // palette colours in workPixels, unrelated in-range Y, U, V in the planes
  AnyColour,         // arbitrary RGB and arbitrary in-range planes
};

// Fills workPixels, workY, workU, workV (entries 0-43 519) and sets imageLoaded.
void fillRandomPicture(ConverterState& state, RandomPicture kind, std::uint32_t seed);
// Fills every byte of the memory image with random values.
void fillRandomMemory(ConverterState& state, std::uint32_t seed);

// Decodes one of the shared test photos (the top-left 272 x 160 pixels); fails the test when
// it cannot.
platform::Picture loadPhoto(const std::string& fileName);
// Places the photo as "Open Image" does and pre-dithers it with the state's settings.
void openPhoto(ConverterState& state, const platform::Picture& photo);

// Copies the working picture, settings and everything a conversion reads or changes (grids,
// memory image, previews, the window's state) from one session to another.
void copyConversionInputs(const ConverterSession& from, ConverterSession& to);

// Expects two sessions to hold the same conversion, byte for byte.
void expectSameConversion(const ConverterSession& reference, const ConverterSession& engine);

}  // namespace zavru::testing

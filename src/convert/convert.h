#pragma once
// The conversion: the working picture and the settings in, the C64 picture out.
//
//   convert::Converter converter;                 // owns its scratch space; one per thread
//   convert::ConversionResult result;              // about 1 MB: keep it on the heap
//   converter.convert(work, settings, result.grids, result);
//
// In automatic mode the five sprite colours are voted for and the two shared ones found by
// converting the picture once for each of the 120 pairs; in manual mode all seven come from
// the settings. An observer may watch the search, see each candidate and cancel it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/executor.h"
#include "core/grid.h"
#include "core/picture.h"
#include "core/settings.h"

namespace zavru::convert {

// The candidate pairs of shared sprite colours ($D025 < $D026), tried in the order
// (0, 1), (0, 2) ... (0, 15), (1, 2) ... (14, 15).
inline constexpr int PAIR_COUNT = 120;

struct PairResult {
  std::int32_t spriteMulticolour0;
  std::int32_t spriteMulticolour1;
  std::int32_t error;
  bool operator==(const PairResult&) const = default;
};

// The three views of a conversion as 272 x 160 pictures.
struct Previews {
  Picture result{GRID_WIDTH, GRID_HEIGHT};
  Picture spriteLayer{GRID_WIDTH, GRID_HEIGHT};
  Picture bitmapLayer{GRID_WIDTH, GRID_HEIGHT};
};

struct ConversionResult {
  // $0000-$7FFF hold the picture; the conversion leaves $8000-$FFFF zero.
  MemoryImage memory{};
  // Every pixel of the result and bitmap layer; the sprite layer is black in the edge columns
  // (0, 1, 32, 33), where no sprite lies.
  ResultGrids grids;
  Previews previews;  // the grids drawn
  SpriteColours colours;
  // Automatic mode: one record per candidate pair in the order tried; manual mode: empty.
  std::vector<PairResult> pairs;
  // Sum of rgbDistance(working pixel, result pixel) over the picture.
  std::int32_t error = 0;
};

// Watches a conversion from the thread that runs it. Every call is optional.
class ConversionObserver {
 public:
  virtual ~ConversionObserver() = default;
  // Automatic mode: the sprites' own colours, chosen before the search starts.
  virtual void spriteColoursChosen(const std::array<std::int32_t, 5>& /*colours*/) {}
  // Whether showCandidate is wanted; drawing the candidates costs time.
  virtual bool watchesCandidates() const { return false; }
  // Automatic mode: the previews of candidate pair `pair` (0-119), in order. Their edge
  // columns show the previous result throughout the search.
  virtual void showCandidate(int /*pair*/, const Previews& /*previews*/) {}
  // Automatic mode: `done` (1-120) pairs have been tried. Returning false cancels the
  // conversion, which then gives no result.
  virtual bool pairsDone(int /*done*/) { return true; }
};

struct Workspace;

class Converter {
 public:
  // threads: how many threads the search over the pairs may use (1: only the caller's). Where
  // the system cannot make them all, it uses those it could make, and the results are the
  // same. beforeThreadStart, for tests, is called before each thread is started; an exception
  // it throws counts as a thread the system refused.
  explicit Converter(int threads = 1, const std::function<void()>& beforeThreadStart = {});
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts work with settings into out. previous is the result the views showed before (a
  // fresh ResultGrids for none): the search's candidates keep its edge columns, which also
  // count in every pair's error. previous may be out.grids. Returns false, with out
  // untouched, when the observer cancelled.
  bool convert(const WorkingPicture& work, const Settings& settings, const ResultGrids& previous,
               ConversionResult& out, ConversionObserver* observer = nullptr);

  // The threads it works with: those asked for, at most one a picture row, as far as the
  // system could make them.
  int threads() const { return threads_; }
  // Those threads, for other work of the same thread between conversions (the pre-dither of
  // the picture it converts next); none with one thread. Not while convert() runs.
  Executor* executor();

 private:
  int threads_;
  std::unique_ptr<Workspace> workspace_;
};

// The number of threads this process can run at once: the cores it may use (at least 1).
int hardwareThreads();

// The colour most pixels of sprite i's strip (pixel columns 16 + 48i to 63 + 48i) are
// nearest to, in the conversion's metric; the lowest index wins a tie.
std::int32_t chooseSpriteColour(const WorkingPicture& work, bool perceptual, int sprite);

// Sum of rgbDistance(work, result) over the picture.
std::int32_t resultError(const PackedGrid& work, const PackedGrid& result);

// Draws a grid into a 272 x 160 picture (any other size is left alone).
void drawPreview(const PackedGrid& grid, Picture& picture);

}  // namespace zavru::convert

// The conversion driver: sprite colours, the search for the two shared sprite colours, the
// final pass, the edge columns and the completed memory image.
//
// The search writes nothing into the memory image: it is cleared before the final pass, so no
// byte of the search could reach the result.
#include <algorithm>
#include <atomic>
#include <deque>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "c64/memory_layout.h"
#include "convert/workspace.h"

namespace zavru::convert {

namespace {

// A colour index outside 0-15 (a colour list without a selection) counts as colour 0, so that
// no colour index can address outside the palette tables.
std::int32_t paletteIndexOf(std::int32_t index) { return index >= 0 && index < 16 ? index : 0; }

}  // namespace

int hardwareThreads() {
#if defined(__linux__)
  // The cores this process may run on (taskset, a container's cpuset), not all the machine has.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return std::max(1, CPU_COUNT(&allowed));
  }
#endif
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

Converter::Converter(int threads, const std::function<void()>& beforeThreadStart)
    : threads_(std::max(threads, 1)), workspace_(new Workspace) {
  if (threads_ > 1) {
    // The helpers live as long as the converter; more threads than picture rows would idle.
    // Each thread's scratch space is allocated just before it starts: where the system runs
    // out of room, the converter goes on with the threads it has, and no later allocation of
    // its own is left without the room the last thread took.
    std::deque<Workspace::Band>& bands = workspace_->bands;
    bands.emplace_back();  // the caller's
    auto crew = std::make_unique<detail::Crew>(std::min(threads_, GRID_HEIGHT), [&] {
      if (beforeThreadStart) beforeThreadStart();
      bands.emplace_back();
    });
    // With no helper at all it is a single-threaded converter.
    threads_ = crew->size();
    if (threads_ > 1) workspace_->crew = std::move(crew);
  }
}

Converter::~Converter() = default;

Executor* Converter::executor() { return workspace_->crew.get(); }

bool Converter::convert(const WorkingPicture& work, const Settings& settings,
                        const ResultGrids& previous, ConversionResult& out,
                        ConversionObserver* observer) {
  Workspace& w = *workspace_;
  const bool perceptual = settings.perceptualConversion;

  SpriteColours colours;
  if (settings.manualMode) {
    colours.multicolour0 = paletteIndexOf(settings.colours.multicolour0);
    colours.multicolour1 = paletteIndexOf(settings.colours.multicolour1);
    for (int i = 0; i < 5; ++i) colours.sprite[i] = paletteIndexOf(settings.colours.sprite[i]);
  } else {
    if (w.crew == nullptr) {
      for (int i = 0; i < 5; ++i) colours.sprite[i] = chooseSpriteColour(work, perceptual, i);
    } else {
      // The five votes are independent: each to the next thread that is free.
      std::atomic<int> nextSprite{0};
      w.crew->run([&](int) {
        for (int i; (i = nextSprite.fetch_add(1, std::memory_order_relaxed)) < 5;) {
          colours.sprite[i] = chooseSpriteColour(work, perceptual, i);
        }
      });
    }
    if (observer != nullptr) observer->spriteColoursChosen(colours.sprite);
  }

  int chosen = 0;
  int stride = 1;  // pairs a line in w.decisions
  std::vector<PairResult> pairs;
  if (settings.manualMode) {
    w.pairMulticolour0[0] = colours.multicolour0;
    w.pairMulticolour1[0] = colours.multicolour1;
    detail::fitUnderlay(work, perceptual, colours.sprite, 1, true, w);
  } else {
    int pair = 0;
    for (int m0 = 0; m0 <= 14; ++m0) {
      for (int m1 = m0 + 1; m1 <= 15; ++m1, ++pair) {
        w.pairMulticolour0[pair] = m0;
        w.pairMulticolour1[pair] = m1;
      }
    }
    // The edge columns hold the previous result throughout the search; they add the same
    // amount to every pair's error.
    const std::int32_t edgeError = detail::edgeColumnsError(work, previous.result);
    // Only the candidates' previews need every pair's decisions, and the YUV metric, whose
    // errors come from the decided pixels; otherwise the search finds the errors alone and
    // the chosen pair is fitted once more below.
    const bool watching = observer != nullptr && observer->watchesCandidates();
    const bool decideAll = watching || perceptual;
    detail::fitUnderlay(work, perceptual, colours.sprite, PAIR_COUNT, decideAll, w);
    stride = PAIR_COUNT;
    pairs.reserve(PAIR_COUNT);
    for (int p = 0; p < PAIR_COUNT; ++p) {
      if (watching) {
        detail::drawCandidate(paletteOf(work.palette), w, previous, colours.sprite, p);
        observer->showCandidate(p, w.candidates);
      }
      const std::int32_t error = edgeError + w.pairError[p];
      pairs.push_back({w.pairMulticolour0[p], w.pairMulticolour1[p], error});
      if (error < edgeError + w.pairError[chosen]) chosen = p;
      if (observer != nullptr && !observer->pairsDone(p + 1)) return false;
    }
    colours.multicolour0 = w.pairMulticolour0[chosen];
    colours.multicolour1 = w.pairMulticolour1[chosen];
    if (!decideAll) {
      w.pairMulticolour0[0] = colours.multicolour0;
      w.pairMulticolour1[0] = colours.multicolour1;
      detail::fitUnderlay(work, perceptual, colours.sprite, 1, true, w);
      chosen = 0;
      stride = 1;
    }
  }

  // From here on previous (which may be out.grids) is not read any more.
  out.memory.fill(0);
  out.grids.spriteLayer[GRID_PIXELS] = 0;  // the final pass clears the rest
  out.grids.result[GRID_PIXELS] = 0;
  out.grids.bitmapLayer[GRID_PIXELS] = 0;
  out.error =
      detail::finishPicture(work, perceptual, &w.decisions[chosen], stride, colours, w, out);
  c64::fillFrameColumns(out.memory);
  c64::storeSpritePointers(out.memory);
  out.colours = colours;
  out.pairs = std::move(pairs);
  return true;
}

std::int32_t resultError(const PackedGrid& work, const PackedGrid& result) {
  std::int32_t sum = 0;
  for (int i = 0; i < GRID_PIXELS; ++i) sum += colour::rgbDistance(work[i], result[i]);
  return sum;
}

}  // namespace zavru::convert

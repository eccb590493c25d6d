// The conversion engine used as a library: two conversions at once on two threads, the search
// split over threads, and cancelling.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "convert/convert.h"
#include "oracle/conversion_fixture.h"
#include "predither/predither.h"

namespace zavru::convert {
namespace {

struct Job {
  const char* photo;
  Settings settings;
};

// The photo's working picture, pre-dithered with the job's settings.
std::unique_ptr<WorkingPicture> workingPictureOf(const Job& job) {
  const Picture photo = zavru::testing::loadPhoto(job.photo);
  Picture canvas(GRID_WIDTH, GRID_HEIGHT);
  photo.drawOnto(canvas, 0, 0);
  auto source = std::make_unique<PackedGrid>();
  predither::readCanvas(canvas, *source);
  auto work = std::make_unique<WorkingPicture>();
  auto diffusion = std::make_unique<predither::DiffusionPlanes>();
  predither::preDither(*source, job.settings, *work, *diffusion);
  return work;
}

void expectSameResult(const ConversionResult& expected, const ConversionResult& got) {
  EXPECT_TRUE(got.memory == expected.memory);
  EXPECT_TRUE(got.grids.result == expected.grids.result);
  EXPECT_TRUE(got.grids.spriteLayer == expected.grids.spriteLayer);
  EXPECT_TRUE(got.grids.bitmapLayer == expected.grids.bitmapLayer);
  EXPECT_TRUE(got.previews.result == expected.previews.result);
  EXPECT_TRUE(got.previews.spriteLayer == expected.previews.spriteLayer);
  EXPECT_TRUE(got.previews.bitmapLayer == expected.previews.bitmapLayer);
  EXPECT_EQ(got.colours, expected.colours);
  EXPECT_EQ(got.pairs, expected.pairs);
  EXPECT_EQ(got.error, expected.error);
}

Job automatic(const char* photo, DitherMode mode, bool perceptual) {
  Settings settings;
  settings.ditherMode = mode;
  settings.perceptualConversion = perceptual;
  return {photo, settings};
}

// Each engine owns its scratch space: two conversions running at the same time give what each
// gives alone.
TEST(ConverterTest, TwoConversionsOnTwoThreadsAtOnceGiveWhatEachGivesAlone) {
  const Job jobs[2] = {automatic("astronaut-272x160.png", DitherMode::Ordered, false),
                       automatic("chelsea-272x160.png", DitherMode::CustomDispersion, true)};
  std::unique_ptr<WorkingPicture> work[2];
  std::unique_ptr<ConversionResult> alone[2];
  for (int j = 0; j < 2; ++j) {
    work[j] = workingPictureOf(jobs[j]);
    alone[j] = std::make_unique<ConversionResult>();
    Converter converter;
    ASSERT_TRUE(converter.convert(*work[j], jobs[j].settings, alone[j]->grids, *alone[j]));
  }
  for (int round = 0; round < 3; ++round) {
    std::unique_ptr<ConversionResult> together[2] = {std::make_unique<ConversionResult>(),
                                                     std::make_unique<ConversionResult>()};
    {
      std::jthread threads[2];
      for (int j = 0; j < 2; ++j) {
        threads[j] = std::jthread([&, j] {
          Converter converter;
          converter.convert(*work[j], jobs[j].settings, together[j]->grids, *together[j]);
        });
      }
    }
    for (int j = 0; j < 2; ++j) {
      SCOPED_TRACE(::testing::Message() << jobs[j].photo << " round " << round);
      expectSameResult(*alone[j], *together[j]);
    }
  }
}

// Records what the search reports, and cancels after `stopAfter` pairs (0: never).
class Recorder : public ConversionObserver {
 public:
  explicit Recorder(int stopAfter = 0) : stopAfter_(stopAfter) {}
  bool watchesCandidates() const override { return true; }
  void showCandidate(int pair, const Previews&) override { candidates.push_back(pair); }
  bool pairsDone(int done) override {
    progress.push_back(done);
    return stopAfter_ == 0 || done < stopAfter_;
  }
  std::vector<int> candidates;
  std::vector<int> progress;

 private:
  int stopAfter_;
};

// The search split over threads finds the same pairs, errors and bytes as on one thread, and
// still reports every pair in order.
TEST(ConverterTest, TheSearchOnSeveralThreadsGivesTheSameResult) {
  const Job cases[] = {automatic("astronaut-272x160.png", DitherMode::Ordered, false),
                       automatic("chelsea-272x160.png", DitherMode::NoDither, true)};
  for (const Job& job : cases) {
    SCOPED_TRACE(job.photo);
    const auto work = workingPictureOf(job);
    const auto single = std::make_unique<ConversionResult>();
    Converter(1).convert(*work, job.settings, single->grids, *single);
    for (const int threads : {2, 3, 7}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads");
      const auto split = std::make_unique<ConversionResult>();
      Recorder recorder;
      ASSERT_TRUE(Converter(threads).convert(*work, job.settings, split->grids, *split, &recorder));
      expectSameResult(*single, *split);
      ASSERT_EQ(recorder.progress.size(), 120u);
      for (int p = 0; p < 120; ++p) {
        EXPECT_EQ(recorder.progress[p], p + 1);
        EXPECT_EQ(recorder.candidates[p], p);
      }
    }
  }
}

// A converter keeps its helper threads from one conversion to the next: whatever it converted
// before, and whether that was cancelled, each conversion gives what a fresh one-thread
// converter gives, with and without an observer.
TEST(ConverterTest, AThreadedConverterGivesEachConversionOfASequenceAsAFreshOneDoes) {
  Job manual = automatic("chelsea-272x160.png", DitherMode::Ordered, true);
  manual.settings.manualMode = true;
  manual.settings.colours.multicolour0 = 3;
  manual.settings.colours.multicolour1 = 9;
  manual.settings.colours.sprite = {1, 2, 5, 6, 14};
  struct Step {
    Job job;
    bool observed;
    int cancelAfter;  // 0: runs to the end
  };
  const Step steps[] = {
      {automatic("astronaut-272x160.png", DitherMode::Ordered, false), false, 0},
      {automatic("chelsea-272x160.png", DitherMode::NoDither, true), false, 0},
      {automatic("astronaut-272x160.png", DitherMode::Ordered, false), true, 40},
      {automatic("chelsea-272x160.png", DitherMode::NoDither, true), true, 0},
      {manual, false, 0},
      {automatic("astronaut-272x160.png", DitherMode::Ordered, false), false, 0},
  };
  Converter threaded(4);
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << step.job.photo << " observed " << step.observed
                                      << " cancelled after " << step.cancelAfter);
    const auto work = workingPictureOf(step.job);
    const auto expected = std::make_unique<ConversionResult>();
    ASSERT_TRUE(Converter(1).convert(*work, step.job.settings, expected->grids, *expected));
    const auto got = std::make_unique<ConversionResult>();
    Recorder recorder(step.cancelAfter);
    const bool done = threaded.convert(*work, step.job.settings, got->grids, *got,
                                       step.observed ? &recorder : nullptr);
    if (step.cancelAfter != 0) {
      EXPECT_FALSE(done);
      continue;
    }
    ASSERT_TRUE(done);
    expectSameResult(*expected, *got);
  }
}

// A thread the system will not make (std::system_error from std::jthread, as under an
// address-space limit) is done without: the converter keeps the helpers it made before, or
// converts alone, and gives the same result without waiting for the missing one.
TEST(ConverterTest, ThreadsTheSystemRefusesAreDoneWithout) {
  const Job job = automatic("astronaut-272x160.png", DitherMode::Ordered, false);
  const auto work = workingPictureOf(job);
  const auto single = std::make_unique<ConversionResult>();
  Converter(1).convert(*work, job.settings, single->grids, *single);
  struct Case {
    int refused;  // the start (1, 2, ...) that fails
    bool outOfMemory;  // with std::bad_alloc instead
    int threads;  // what the converter is left with
  };
  for (const Case& c : {Case{1, false, 1}, Case{2, false, 2}, Case{5, false, 5},
                        Case{3, true, 3}, Case{99, false, 7}}) {
    SCOPED_TRACE(::testing::Message() << "start " << c.refused << " refused");
    int starts = 0;
    const auto refuse = [&] {
      if (++starts != c.refused) return;
      if (c.outOfMemory) throw std::bad_alloc();
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    Converter converter(7, refuse);
    EXPECT_EQ(converter.threads(), c.threads);
    for (int round = 0; round < 2; ++round) {
      const auto got = std::make_unique<ConversionResult>();
      ASSERT_TRUE(converter.convert(*work, job.settings, got->grids, *got));
      expectSameResult(*single, *got);
    }
  }
}

TEST(ConverterTest, ACancelledConversionGivesNoResult) {
  const Job job = automatic("astronaut-272x160.png", DitherMode::Ordered, false);
  const auto work = workingPictureOf(job);
  const auto out = std::make_unique<ConversionResult>();
  out->memory.fill(0x5A);
  out->error = -7;
  Recorder recorder(5);
  EXPECT_FALSE(Converter().convert(*work, job.settings, out->grids, *out, &recorder));
  EXPECT_EQ(recorder.progress, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(out->memory[0x2000], 0x5A);
  EXPECT_EQ(out->error, -7);
  EXPECT_TRUE(out->pairs.empty());
}

}  // namespace
}  // namespace zavru::convert

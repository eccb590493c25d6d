// The conversion worker: requests carried out in the order posted, as one thread would run the
// commands; without a thread of its own it still converts; a cancelled search leaves the bar
// at 0 and no result; a conversion the window asks for by itself is not repeated; the colour
// lists take an automatic result's colours unless the user picked one since.
#include "app/live/picture_worker.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace zavru::live {
namespace {

using Kind = PictureWorker::Request::Kind;

std::string photo(const char* name) { return std::string(ZAVRU_TESTDATA_DIR) + "/" + name; }

// Everything a worker reports, taken as it comes.
struct Reports {
  std::mutex mutex;
  std::vector<Result> finished;
  std::vector<int> progress;
  std::vector<PictureWorker::OpenFailure> failures;
  void add(PictureWorker::Report report) {
    std::lock_guard lock(mutex);
    if (report.finished) finished.push_back(report.finished);
    if (report.progress >= 0) progress.push_back(report.progress);
    for (auto& failure : report.failures) failures.push_back(failure);
  }
};

PictureWorker::Request request(Kind kind, const WindowSettings& settings, std::string path = {}) {
  PictureWorker::Request r;
  r.kind = kind;
  r.settings = settings;
  r.path = std::move(path);
  return r;
}

// The picture opened and converted on a pipeline of its own.
std::unique_ptr<FinishedResult> convertedAlone(const std::string& path, const WindowSettings& settings) {
  PicturePipeline pipeline(1);
  auto result = std::make_unique<FinishedResult>();
  EXPECT_TRUE(pipeline.open(path, settings));
  EXPECT_TRUE(pipeline.convert(settings, nullptr, nullptr, *result));
  return result;
}

void expectSame(const FinishedResult& expected, const FinishedResult& got) {
  EXPECT_TRUE(got.conversion.memory == expected.conversion.memory);
  EXPECT_EQ(got.conversion.colours, expected.conversion.colours);
  EXPECT_TRUE(got.conversion.previews.result == expected.conversion.previews.result);
  EXPECT_EQ(got.source.picture, expected.source.picture);
}

// "Open Image" of one picture, "Process", another picture and "Process" again, posted at once:
// each "Process" converts the picture opened before it, whatever the worker's pace. Without a
// thread of its own the worker does the same in post().
TEST(PictureWorkerTest, CarriesOutTheRequestsInTheOrderPostedWithOrWithoutAThread) {
  for (const bool thread : {true, false}) {
    SCOPED_TRACE(thread ? "own thread" : "no thread");
    Reports reports;
    PictureWorker* self = nullptr;
    const PictureWorker::ThreadStarter failing = [](std::function<void()>) -> std::thread {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    PictureWorker worker([&] { reports.add(self->take()); }, 2, thread ? PictureWorker::ThreadStarter{} : failing);
    self = &worker;
    EXPECT_EQ(worker.hasThread(), thread);
    WindowSettings settings;
    worker.post(request(Kind::Open, settings, photo("astronaut-272x160.png")));
    worker.post(request(Kind::Process, settings));
    worker.post(request(Kind::Open, settings, photo("missing.png")));
    worker.post(request(Kind::Open, settings, photo("chelsea-272x160.png")));
    worker.post(request(Kind::Process, settings));
    ASSERT_TRUE(worker.waitIdle(std::chrono::seconds(60)));
    reports.add(worker.take());
    ASSERT_EQ(reports.finished.size(), 2u);
    expectSame(*convertedAlone(photo("astronaut-272x160.png"), settings), *reports.finished[0]);
    expectSame(*convertedAlone(photo("chelsea-272x160.png"), settings), *reports.finished[1]);
    ASSERT_EQ(reports.failures.size(), 1u);
    EXPECT_EQ(reports.failures[0].path, photo("missing.png"));
  }
}

TEST(PictureWorkerTest, ACancelledSearchGivesNoResultAndPutsTheBarBackAtZero) {
  Reports reports;
  PictureWorker* self = nullptr;
  bool cancelled = false;
  PictureWorker worker(
      [&] {
        PictureWorker::Report report = self->take();
        // The first step of the bar: the user changes something.
        if (!cancelled && report.progress > 0) {
          cancelled = true;
          self->cancelConversions();
        }
        reports.add(std::move(report));
      },
      1, {}, std::chrono::milliseconds(0));
  self = &worker;
  WindowSettings settings;
  worker.post(request(Kind::Open, settings, photo("astronaut-272x160.png")));
  worker.post(request(Kind::Convert, settings));
  ASSERT_TRUE(worker.waitIdle(std::chrono::seconds(60)));
  reports.add(worker.take());
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(reports.finished.empty());
  ASSERT_FALSE(reports.progress.empty());
  EXPECT_EQ(reports.progress.back(), 0);
  EXPECT_FALSE(worker.converting());
}

// A conversion the window asks for by itself is skipped when it would give the result shown
// again; "Process" always converts.
TEST(PictureWorkerTest, AnAutomaticConversionIsNotRepeated) {
  Reports reports;
  PictureWorker* self = nullptr;
  PictureWorker worker([&] { reports.add(self->take()); }, 1);
  self = &worker;
  WindowSettings settings;
  settings.conversion.manualMode = true;  // one pass, quick
  worker.post(request(Kind::Open, settings, photo("chelsea-272x160.png")));
  worker.post(request(Kind::Process, settings));
  ASSERT_TRUE(worker.waitIdle(std::chrono::seconds(60)));
  worker.post(request(Kind::Convert, settings));
  ASSERT_TRUE(worker.waitIdle(std::chrono::seconds(60)));
  worker.post(request(Kind::Process, settings));
  settings.conversion.ditherMode = DitherMode::NoDither;
  worker.post(request(Kind::Convert, settings));
  ASSERT_TRUE(worker.waitIdle(std::chrono::seconds(60)));
  reports.add(worker.take());
  EXPECT_EQ(reports.finished.size(), 3u);
}

// The lists take an automatic result's colours unless the user picked one after the result was
// asked for; a result of manual mode writes none.
TEST(ResolveColoursTest, AnAutomaticResultOverridesThePicksMadeBeforeIt) {
  FinishedResult automatic;
  automatic.request = 10;
  automatic.conversion.colours = {1, 2, {3, 4, 5, 6, 7}};
  FinishedResult manual = automatic;
  manual.source.settings.manualMode = true;
  WindowSettings picked;
  picked.conversion.colours = {9, 9, {9, 9, 9, 9, 9}};
  picked.colourPicked = {0, 9, 10, 11, 0, 0, 30};
  EXPECT_EQ(resolveColours(picked, &automatic), (SpriteColours{1, 2, {9, 9, 5, 6, 9}}));
  EXPECT_EQ(resolveColours(picked, &manual), picked.conversion.colours);
  EXPECT_EQ(resolveColours(picked, nullptr), picked.conversion.colours);
}

}  // namespace
}  // namespace zavru::live

// "Process" on the astronaut photo, pre-dithered "Ordered", in both metrics: the engine on one
// thread and on every core, the step-by-step reference conversion, the ratios, the window's
// conversion (the engine on the window's conversion worker, up to the finished result in the
// window's hands), and the whole command-line converter as a process writing its five files.
//
//   build/bin/convert_bench
//
// The counters: engine_ms (automatic mode, one thread), engine_all_ms (automatic, every core,
// wall time), engine_4_ms (four threads), cores. The reference takes many seconds for the automatic search, so it runs
// once in manual mode with the colours the search chose (one pass over the picture, the
// search's 120 passes being the same work 120 times): reference_manual_ms against
// engine_manual_ms, their ratio, and same_bytes (1: engine on one thread, on every core and
// reference wrote the same memory image). BM_WindowConversion/threads: window_ms, against
// engine_ms of the engine alone with as many threads on the same picture, and their
// difference. process_ms: the command line as a whole.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <condition_variable>
#include <mutex>

#include "app/live/picture_pipeline.h"
#include "app/live/picture_worker.h"
#include "convert/convert.h"
#include "oracle/on_state.h"
#include "oracle/oracle.h"
#include "predither/predither.h"

extern char** environ;

namespace {

using namespace zavru;

const std::string ASTRONAUT = std::string(ZAVRU_TESTDATA_DIR) + "/astronaut-272x160.png";

struct Session {
  HeadlessUi ui;
  std::unique_ptr<ConverterState> state;
};

std::unique_ptr<Session> openAstronaut(bool perceptualConversion) {
  auto session = std::make_unique<Session>();
  session->state = createConverterState(session->ui);
  ConverterState& state = *session->state;
  if (!onstate::loadSourcePicture(state, ASTRONAUT)) {
    std::fprintf(stderr, "cannot decode %s\n", ASTRONAUT.c_str());
    std::exit(1);
  }
  state.imageLoaded = 1;
  state.ditherMode = DitherMode::Ordered;
  state.perceptualConversion = perceptualConversion ? 1 : 0;
  onstate::preDither(state);
  return session;
}

std::unique_ptr<WorkingPicture> workingPictureOf(const ConverterState& state) {
  auto work = std::make_unique<WorkingPicture>();
  work->pixels = state.workPixels;
  work->y = state.workY;
  work->u = state.workU;
  work->v = state.workV;
  return work;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds per conversion of the engine with `threads` threads, over `runs` conversions.
double engineSeconds(const WorkingPicture& work, const Settings& settings, int threads, int runs,
                     convert::ConversionResult& out) {
  convert::Converter converter(threads);
  converter.convert(work, settings, out.grids, out);  // warm-up
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) {
    converter.convert(work, settings, out.grids, out);
    benchmark::DoNotOptimize(out.memory.data());
  }
  return secondsSince(start) / runs;
}

void BM_AutomaticConversion(benchmark::State& bench) {
  const bool perceptual = bench.range(0) != 0;
  const auto session = openAstronaut(perceptual);
  const auto work = workingPictureOf(*session->state);
  const Settings settings = onstate::settingsOf(*session->state);
  const auto result = std::make_unique<convert::ConversionResult>();
  convert::Converter converter(1);
  for (auto _ : bench) {
    converter.convert(*work, settings, result->grids, *result);
    benchmark::DoNotOptimize(result->memory.data());
  }
  // Every core, then the reference once, on the same picture; the benchmark's timer has
  // stopped with the loop.
  const int cores = convert::hardwareThreads();
  const auto threaded = std::make_unique<convert::ConversionResult>();
  const double allSeconds = engineSeconds(*work, settings, cores, 50, *threaded);
  const double fourSeconds = engineSeconds(*work, settings, 4, 50, *threaded);
  const double oneSeconds = engineSeconds(*work, settings, 1, 20, *result);

  // Manual mode with the chosen colours: the engine, then the reference once.
  Settings manual = settings;
  manual.manualMode = true;
  manual.colours = result->colours;
  const auto manualResult = std::make_unique<convert::ConversionResult>();
  const double manualSeconds = engineSeconds(*work, manual, 1, 20, *manualResult);
  const auto reference = openAstronaut(perceptual);
  const std::array<int, 7> lists = {manual.colours.multicolour0, manual.colours.multicolour1,
                                    manual.colours.sprite[0],    manual.colours.sprite[1],
                                    manual.colours.sprite[2],    manual.colours.sprite[3],
                                    manual.colours.sprite[4]};
  reference->ui.selections = lists;
  reference->state->manualMode = 1;
  const auto start = std::chrono::steady_clock::now();
  oracle::convertPicture(*reference->state);
  const double referenceSeconds = secondsSince(start);
  const bool same =
      std::equal(result->memory.begin(), result->memory.begin() + 0x8000,
                 reference->state->memoryImage.begin()) &&
      threaded->memory == result->memory && manualResult->memory == result->memory;

  bench.counters["engine_ms"] = oneSeconds * 1000.0;
  bench.counters["engine_all_ms"] = allSeconds * 1000.0;
  bench.counters["engine_4_ms"] = fourSeconds * 1000.0;
  bench.counters["cores"] = cores;
  bench.counters["engine_manual_ms"] = manualSeconds * 1000.0;
  bench.counters["reference_manual_ms"] = referenceSeconds * 1000.0;
  bench.counters["ratio"] = referenceSeconds / manualSeconds;
  bench.counters["same_bytes"] = same ? 1 : 0;
  bench.SetLabel(perceptual ? "YUV metric" : "RGB metric");
}

BENCHMARK(BM_AutomaticConversion)
    ->ArgName("perceptual")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

// "Process" in the window: the conversion worker converts the picture open in it, makes the
// finished result and hands it over; the window's thread waits from posting the request
// until it holds the result. Beside it the engine alone, with as many threads, on the same
// working picture.
void BM_WindowConversion(benchmark::State& bench) {
  const int threads = static_cast<int>(bench.range(0));
  std::mutex mutex;
  std::condition_variable told;
  bool news = false;
  live::PictureWorker worker(
      [&] {
        std::lock_guard lock(mutex);
        news = true;
        told.notify_one();
      },
      threads);
  live::WindowSettings settings;
  live::PictureWorker::Request open;
  open.kind = live::PictureWorker::Request::Kind::Open;
  open.settings = settings;
  open.path = ASTRONAUT;
  worker.post(open);
  worker.waitIdle(std::chrono::seconds(60));
  worker.take();
  live::PictureWorker::Request process;
  process.kind = live::PictureWorker::Request::Kind::Process;
  process.settings = settings;
  double seconds = 0;
  for (auto _ : bench) {
    const auto start = std::chrono::steady_clock::now();
    worker.post(process);
    live::Result result;
    while (!result) {
      std::unique_lock lock(mutex);
      told.wait(lock, [&] { return news; });
      news = false;
      lock.unlock();
      result = worker.take().finished;
    }
    seconds += secondsSince(start);
    benchmark::DoNotOptimize(result->conversion.memory.data());
  }
  live::PicturePipeline pipeline(1);
  pipeline.open(ASTRONAUT, settings);
  const auto out = std::make_unique<convert::ConversionResult>();
  const double engine = engineSeconds(pipeline.working(), settings.conversion, threads, 50, *out);
  const double window = seconds / static_cast<double>(bench.iterations());
  bench.counters["window_ms"] = window * 1000.0;
  bench.counters["engine_ms"] = engine * 1000.0;
  bench.counters["extra_ms"] = (window - engine) * 1000.0;
}
BENCHMARK(BM_WindowConversion)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(50)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The whole command-line converter on one picture, automatic mode, writing the five files.
void BM_CommandLineProcess(benchmark::State& bench) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zavru-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string output = (dir / "astronaut").string();
  std::string program = ZAVRU_CLI_PATH;
  std::string args[] = {program, "-q", "-f", "-o", output, ASTRONAUT};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                  args[4].data(), args[5].data(), nullptr};
  double seconds = 0;
  for (auto _ : bench) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
      bench.SkipWithError("cannot start the command-line converter");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    seconds += secondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      bench.SkipWithError("the command-line converter failed");
      break;
    }
  }
  std::filesystem::remove_all(dir);
  bench.counters["process_ms"] = seconds * 1000.0 / static_cast<double>(bench.iterations());
}
BENCHMARK(BM_CommandLineProcess)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

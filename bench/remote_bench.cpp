// Showing a picture in VICE: the client's whole exchange with a stand-in binary monitor on the
// loopback (the program written, BASIC's state set, the machine started), and the whole
// command line from its start to the picture started in that monitor.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "c64/prg.h"
#include "remote/send.h"
#include "support/remote/fake_monitor.h"

extern char** environ;

namespace {

std::vector<std::uint8_t> savedPrg() {
  auto memory = std::make_unique<zavru::MemoryImage>();
  for (std::size_t i = 0; i < memory->size(); ++i) (*memory)[i] = static_cast<std::uint8_t>(i * 5);
  zavru::c64::ViewerBuffer viewer{};
  return zavru::c64::buildPrgImage(*memory, zavru::SpriteColours{9, 10, {0, 0, 8, 7, 15}}, viewer);
}

void BM_ShowInRunningEmulator(benchmark::State& bench) {
  const std::vector<std::uint8_t> prg = savedPrg();
  zavru::remote::testing::FakeMonitor monitor;
  const zavru::remote::Emulator emulator{{"127.0.0.1", monitor.port()}, "x64sc"};
  for (auto _ : bench) {
    const zavru::remote::Outcome outcome = zavru::remote::send(prg, emulator);
    if (!outcome) {
      bench.SkipWithError(outcome.message.c_str());
      break;
    }
  }
}
BENCHMARK(BM_ShowInRunningEmulator)->Unit(benchmark::kMillisecond)->UseRealTime();

// zavru-fli-convert --run on one 272 x 160 picture: conversion, the five files and the picture
// into the monitor, from the process's start to its end.
void BM_CommandLineRun(benchmark::State& bench) {
  zavru::remote::testing::FakeMonitor monitor;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zavru-bench-run-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string program = ZAVRU_CLI_PATH;
  std::string args[] = {program, "-q", "-f", "-o", (dir / "cat").string(), "--run",
                        "--monitor", "127.0.0.1:" + std::to_string(monitor.port()),
                        ZAVRU_TESTDATA_DIR "/chelsea-272x160.png"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  double seconds = 0;
  for (auto _ : bench) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      bench.SkipWithError("cannot start the command-line converter");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      bench.SkipWithError("the command-line converter failed");
      break;
    }
  }
  std::filesystem::remove_all(dir);
  bench.counters["process_ms"] = seconds * 1000.0 / static_cast<double>(bench.iterations());
}
BENCHMARK(BM_CommandLineRun)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

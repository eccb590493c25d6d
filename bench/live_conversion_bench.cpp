// The window on Qt's offscreen platform, with "Convert Automatically" on:
//
//   BM_ChangeToResultShown/change  from a change in the window to its result painted in the
//                                  result view, for a 12-megapixel photo placed with Fit (Fill
//                                  for the drag): the pre-dither mode (Ordered and Custom
//                                  Dispersion in turn), the brightness slider (1 and 0 in turn),
//                                  a drag of the picture by one line (down and up in turn), the
//                                  palette (Colodore and Pepto in turn). Each change comes once
//                                  the previous result is shown, so it converts at once.
//                                  median_ms is the median change.
//   BM_OpenStall/picture           the longest the window's event loop does not run (a timer
//                                  of 2 ms measures the gaps between its turns) from "Open
//                                  Image" until the picture is on the canvas: an 8192 x 6144
//                                  PNG, a 24-megapixel (6000 x 4000) progressive JPEG and a
//                                  4000 x 3000 baseline JPEG. open_ms is the time until the
//                                  canvas shows it.
// The conversion uses the cores the process may run on: `taskset -c 0-3` gives four.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QMouseEvent>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/converter_shell.h"
#include "app/window/adjust_dialog.h"
#include "app/window/picture_menu.h"
#include "app/window/window_extras.h"
#include "platform/decode.h"
#include "tiled_jpeg.h"
#include "support/scripted_dialogs.h"

namespace {

using namespace zavru;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path folder() {
  static const fs::path path = [] {
    const fs::path p = fs::temp_directory_path() / ("zavru-live-bench-" + std::to_string(::getpid()));
    fs::create_directories(p / "config");
    return p;
  }();
  return path;
}

const Picture& tile() {
  static const Picture p = [] {
    Picture picture;
    if (!platform::decodePictureFile(std::string(ZAVRU_TESTDATA_DIR) + "/astronaut.png", picture)) {
      std::abort();
    }
    return picture;
  }();
  return p;
}

std::string jpeg(int width, int height, bool progressive) {
  const fs::path path = folder() / ("tiled-" + std::to_string(width) + "x" + std::to_string(height) +
                                    (progressive ? "-progressive.jpg" : ".jpg"));
  if (!fs::exists(path)) writeTiledJpeg(path.string(), tile(), width, height, progressive, 0);
  return path.string();
}

// An RGB PNG of the photo tiled, written row by row.
std::string png(int width, int height) {
  const fs::path path = folder() / ("tiled-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
  if (fs::exists(path)) return path.string();
  FILE* f = std::fopen(path.c_str(), "wb");
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(writer);
  png_init_io(writer, f);
  png_set_compression_level(writer, 1);
  png_set_IHDR(writer, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(writer, info);
  const Picture& t = tile();
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = t.rgbData() + ((y % t.height()) * t.width() + x % t.width()) * 3;
      std::copy_n(p, 3, &row[static_cast<std::size_t>(x) * 3]);
    }
    png_write_row(writer, row.data());
  }
  png_write_end(writer, info);
  png_destroy_write_struct(&writer, &info);
  std::fclose(f);
  return path.string();
}

QApplication& application() {
  static int argc = 1;
  static char name[] = "live_conversion_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // The real window on Qt's offscreen platform; its settings stay out of the user's.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", (folder() / "config").c_str(), 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Runs the window's event loop (waiting for its events, not spinning) until done() holds.
void runUntil(const std::function<bool()>& done) {
  const Clock::time_point start = Clock::now();
  QTimer guard;  // wakes the loop now and then to look at the clock
  guard.start(50);
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (Clock::now() - start > std::chrono::seconds(60)) {
      std::fprintf(stderr, "the window did not get there in a minute\n");
      std::abort();
    }
  }
}

// Counts the paintings of a widget.
struct PaintCounter : QObject {
  int painted = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++painted;
    return false;
  }
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_ChangeToResultShown(benchmark::State& bench) {
  application();
  const int kind = static_cast<int>(bench.range(0));
  ScriptedDialogs dialogs;
  ConverterShell shell(dialogs);
  MainWindow& window = shell.window();
  live::LiveConversion& live = shell.live();
  PictureMenu& picture = *window.pictureMenu();
  picture.placementItem(kind == 2 ? placement::Fit::Fill : placement::Fit::Fit)->trigger();
  window.extras().convertAutomaticallyItem()->setChecked(true);
  window.openPicture(jpeg(4000, 3000, false));
  shell.settle();
  picture.adjustItem()->trigger();
  QSlider* brightness = picture.adjustDialog()->slider(AdjustDialog::BRIGHTNESS);
  auto* dither = window.control<QComboBox>(control::DITHER_LIST);
  QWidget* canvasView = window.control(control::CANVAS_VIEW);
  PaintCounter painted;
  window.control(control::RESULT_VIEW)->installEventFilter(&painted);
  runUntil([&] { return !live.busy(); });

  std::vector<double> changes;
  int step = 0;
  for (auto _ : bench) {
    const std::uint64_t results = live.resultsTaken();
    const int paints = painted.painted;
    const Clock::time_point start = Clock::now();
    ++step;
    if (kind == 0) {
      dither->setCurrentIndex(step % 2 == 0 ? 2 : 3);
    } else if (kind == 1) {
      brightness->setValue(step % 2 == 0 ? 0 : 1);
    } else if (kind == 3) {
      picture.paletteItem(step % 2 == 0 ? PaletteChoice::Pepto : PaletteChoice::Colodore)
          ->trigger();
    } else {
      const QPoint from(100, 80);
      const QPoint to(100, step % 2 == 0 ? 81 : 79);
      QMouseEvent press(QEvent::MouseButtonPress, from, canvasView->mapToGlobal(from),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(canvasView, &press);
      QMouseEvent move(QEvent::MouseMove, to, canvasView->mapToGlobal(to), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(canvasView, &move);
      QMouseEvent release(QEvent::MouseButtonRelease, to, canvasView->mapToGlobal(to),
                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(canvasView, &release);
    }
    runUntil([&] { return live.resultsTaken() > results && !live.busy() && painted.painted > paints; });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    bench.SetIterationTime(seconds);
    changes.push_back(seconds * 1000.0);
  }
  bench.counters["median_ms"] = median(changes);
  bench.counters["threads"] = convert::hardwareThreads();
  static const char* const NAMES[] = {"pre-dither mode", "brightness", "drag (Fill)",
                                      "palette"};
  bench.SetLabel(NAMES[kind]);
}
BENCHMARK(BM_ChangeToResultShown)
    ->ArgName("change")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_OpenStall(benchmark::State& bench) {
  application();
  const int which = static_cast<int>(bench.range(0));
  const std::string path = which == 0   ? png(8192, 6144)
                           : which == 1 ? jpeg(6000, 4000, true)
                                        : jpeg(4000, 3000, false);
  ScriptedDialogs dialogs;
  ConverterShell shell(dialogs);
  MainWindow& window = shell.window();
  live::LiveConversion& live = shell.live();
  double longest = 0;
  double opened = 0;
  for (auto _ : bench) {
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(2);
    Clock::time_point last = Clock::now();
    double gap = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
      const Clock::time_point now = Clock::now();
      gap = std::max(gap, std::chrono::duration<double>(now - last).count());
      last = now;
    });
    probe.start();
    const std::uint64_t opening = live.picture().opening;
    const Clock::time_point start = Clock::now();
    last = start;
    window.openPicture(path);
    runUntil([&] { return live.picture().opening > opening && !live.busy(); });
    const Clock::time_point end = Clock::now();
    // The gap up to the end, too.
    gap = std::max(gap, std::chrono::duration<double>(end - last).count());
    probe.stop();
    longest = std::max(longest, gap);
    opened += std::chrono::duration<double>(end - start).count();
    bench.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  bench.counters["longest_stall_ms"] = longest * 1000.0;
  bench.counters["open_ms"] = opened * 1000.0 / static_cast<double>(bench.iterations());
  static const char* const NAMES[] = {"8192 x 6144 PNG", "24 MP progressive JPEG",
                                      "4000 x 3000 baseline JPEG"};
  bench.SetLabel(NAMES[which]);
}
BENCHMARK(BM_OpenStall)
    ->ArgName("picture")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The temporary pictures and settings go with the process.
struct Cleanup {
  const fs::path path = folder();  // made first, so it is still there when this goes
  ~Cleanup() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
} cleanup;

}  // namespace

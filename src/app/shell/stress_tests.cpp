// The window driven through a few hundred random changes of setting (the pre-dither modes of
// the dither list and of the Picture menu and the diffusion strength among them), picture and
// placement, with "Convert Automatically" on and off and with the picture work running on
// beside it, saving and exporting at random moments: every set of files saved or exported
// equals, byte for byte, what the command line writes for the picture and settings of the
// result the window showed at that moment.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <charconv>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/converter_shell.h"
#include "app/window/adjust_dialog.h"
#include "app/window/export_menu.h"
#include "app/window/picture_menu.h"
#include "app/window/strength_dialog.h"
#include "app/window/window_extras.h"
#include "platform/bmp_writer.h"
#include "platform/decode.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "support/scripted_dialogs.h"
#include "support/test_files.h"
#include "support/window_events.h"

namespace zavru {
namespace {

namespace fs = std::filesystem;
namespace pl = placement;
using Strings = std::vector<std::string>;

std::string number(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end);
}

// The command line's options for the picture and settings a result was made from.
Strings optionsFor(const live::ResultSource& source) {
  const Settings& s = source.settings;
  const platform::PictureOptions& options = source.placed.options;
  const pl::Adjustments& adjust = source.placed.adjustments;
  Strings arguments = {"-d", std::string(ditherModeName(s.ditherMode).option), "--strength",
                       std::to_string(s.diffusionStrength)};
  if (!s.perceptualPreDither) arguments.push_back("--no-perceptual-predither");
  if (s.perceptualConversion) arguments.push_back("-p");
  if (s.manualMode) {
    std::string digits;
    for (int c : {s.colours.multicolour0, s.colours.multicolour1, s.colours.sprite[0],
                  s.colours.sprite[1], s.colours.sprite[2], s.colours.sprite[3], s.colours.sprite[4]}) {
      digits += "0123456789ABCDEF"[c & 15];
    }
    arguments.insert(arguments.end(), {"-c", digits});
  }
  if (s.palette == PaletteChoice::Colodore) arguments.insert(arguments.end(), {"--palette", "colodore"});
  arguments.insert(arguments.end(), {"--fit", pl::fitName(options.placement.fit), "--aspect",
                                     pl::aspectName(options.placement.aspect)});
  if (options.placement.fit == pl::Fit::TopLeft) {
    arguments.insert(arguments.end(), {"--offset", std::to_string(options.placement.offsetX) + "," +
                                                       std::to_string(options.placement.offsetY)});
  } else if (options.placement.fit == pl::Fit::Fill) {
    arguments.insert(arguments.end(), {"--offset", number(options.placement.fillX) + "," +
                                                       number(options.placement.fillY)});
  }
  if (!options.colourManagement) arguments.push_back("--no-colour-management");
  arguments.insert(arguments.end(), {"--brightness", std::to_string(adjust.brightness), "--contrast",
                                     std::to_string(adjust.contrast), "--saturation",
                                     std::to_string(adjust.saturation), "--gamma", number(adjust.gamma)});
  return arguments;
}

// What one save moment wrote: the files (by suffix) and the result shown then.
struct Saved {
  std::string base;
  std::vector<std::string> suffixes;
  live::Result result;
};

class WindowStressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.made());
    fs::create_directories(dir / "window");
    fs::create_directories(dir / "cli");
    fs::remove(SettingsFile::userPath().toStdString());
    Picture chelsea;
    ASSERT_TRUE(platform::decodePictureFile(photo("chelsea.png"), chelsea));
    zavru::testing::writePlain(dir / "cat.bmp", platform::encodeBmp24(chelsea));
    fs::copy_file(photo("astronaut-272x160.png"), dir / "small.png");
    fs::copy_file(photo("astronaut.png"), dir / "square.png");
    pictures = {(dir / "cat.bmp").string(), (dir / "small.png").string(),
                (dir / "square.png").string()};
  }
  static std::string photo(const char* name) {
    return std::string(ZAVRU_TESTDATA_DIR) + "/" + name;
  }
  QAction* exportItem(const char* text) {
    for (QAction* title : window.menuBar()->actions()) {
      if (title->text() != "Export") continue;
      for (QAction* item : title->menu()->actions()) {
        if (item->text() == QString::fromUtf8(text)) return item;
      }
    }
    return nullptr;
  }
  void drag(int dx, int dy) {
    QWidget* view = window.control(control::CANVAS_VIEW);
    zavru::testing::dragWithMouse(view, QPoint(130, 80), QPoint(130 + dx, 80 + dy));
  }
  // Lets the window's event loop run for a while, the worker's reports coming in.
  void runFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    do {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    } while (timer.elapsed() < milliseconds);
  }

  zavru::testing::ScratchFolder folder{"zavru-stress"};
  const fs::path dir = folder.path();
  std::vector<std::string> pictures;
  ScriptedDialogs dialogs;
  ConverterShell shell{dialogs};
  MainWindow& window = shell.window();
};

TEST_F(WindowStressTest, EverySaveIsWhatTheCommandLineWritesForTheResultShown) {
  std::mt19937 random(20261230);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  PictureMenu& picture = *window.pictureMenu();
  picture.adjustItem()->trigger();
  AdjustDialog& adjust = *picture.adjustDialog();
  picture.strengthItem()->trigger();
  StrengthDialog& strength = *picture.strengthDialog();
  // Fit shows the whole picture and cannot be dragged: the others come up more often.
  constexpr pl::Fit FITS[] = {pl::Fit::TopLeft, pl::Fit::Fill, pl::Fit::Fit, pl::Fit::TopLeft,
                              pl::Fit::Fill};
  std::vector<Saved> saved;

  const std::vector<std::function<void()>> changes = {
      [&] {  // another picture, now and then one that cannot be read
        dialogs.answers = {below(8) == 0 ? (dir / "missing.png").string() : pictures[below(3)]};
        window.triggerMenu(menu::OPEN_IMAGE);
      },
      [&] {  // the dither list: another item, or the one it shows picked again
        auto* list = window.control<QComboBox>(control::DITHER_LIST);
        if (below(3) != 0) {
          list->setCurrentIndex(below(4));
        } else {
          emit list->activated(list->currentIndex());
        }
      },
      [&] {  // Error Diffusion or Balanced Ordered, chosen or unchecked
        picture.ditherItem(below(2) == 0 ? DitherMode::ErrorDiffusion : DitherMode::BalancedOrdered)
            ->trigger();
      },
      [&] { strength.slider()->setValue(below(4) == 0 ? DEFAULT_DIFFUSION_STRENGTH : below(101)); },
      [&] { window.control<QCheckBox>(control::PERCEPTUAL_PREDITHER_CHECK)->click(); },
      [&] { window.control<QCheckBox>(control::PERCEPTUAL_CONVERSION_CHECK)->click(); },
      [&] { window.control<QCheckBox>(control::MANUAL_MODE_CHECK)->click(); },
      [&] {  // a colour list, which counts in manual mode only
        window.control<QComboBox>(control::MULTICOLOUR0_LIST + below(7))->setCurrentIndex(below(16));
      },
      [&] { picture.placementItem(FITS[below(5)])->trigger(); },
      [&] { picture.palAspectItem()->trigger(); },
      [&] { picture.paletteItem(below(2) == 0 ? PaletteChoice::Pepto : PaletteChoice::Colodore)->trigger(); },
      [&] {
        const auto which = static_cast<AdjustDialog::Slider>(below(4));
        adjust.slider(which)->setValue(below(5) == 0 ? 0 : below(201) - 100);
      },
      [&] { drag(below(81) - 40, below(61) - 30); },
      [&] { drag(below(201) - 100, below(101) - 50); },
      [&] { window.extras().convertAutomaticallyItem()->toggle(); },
      [&] { window.control<QPushButton>(control::PROCESS_BUTTON)->click(); },
      [&] { runFor(below(30)); },
  };

  constexpr int STEPS = 300;
  for (int step = 0; step < STEPS; ++step) {
    changes[static_cast<std::size_t>(below(static_cast<int>(changes.size())))]();
    if (below(10) != 0) continue;
    // A save moment: some of the four commands, in a random order, each onto new names.
    const std::string base = "save" + std::to_string(saved.size());
    const std::string path = (dir / "window" / base).string();
    Saved moment{base, {}, nullptr};
    std::vector<int> commands = {0, 1, 2, 3};
    std::shuffle(commands.begin(), commands.end(), random);
    commands.resize(static_cast<std::size_t>(1 + below(4)));
    for (int command : commands) {
      dialogs.answers = {path};
      switch (command) {
        case 0:
          window.triggerMenu(menu::SAVE_DATA);
          break;
        case 1:
          window.triggerMenu(menu::SAVE_BITMAP);
          break;
        case 2:
          exportItem(EXPORT_PNG_TEXT)->trigger();
          break;
        case 3:
          exportItem(SAVE_DISK_IMAGE_TEXT)->trigger();
          break;
      }
      // The result the window shows now: what the command waited for and wrote.
      const live::Result& shown = shell.state().result;
      if (!shown) continue;  // nothing converted yet: nothing written
      ASSERT_TRUE(moment.result == nullptr || moment.result == shown);
      moment.result = shown;
      static const std::vector<std::vector<std::string>> SUFFIXES = {
          {".prg", ".colspr6000", ".colspr2000", ".bottom48c0", ".top0280"}, {".bmp"}, {".png"}, {".d64"}};
      for (const std::string& suffix : SUFFIXES[static_cast<std::size_t>(command)]) {
        moment.suffixes.push_back(suffix);
      }
    }
    // Only the pictures that could not be read are named in messages.
    for (const ScriptedDialogs::Call& message : dialogs.messages()) {
      ASSERT_EQ(message.title, "Open Image") << message.text;
    }
    if (moment.result && moment.result->source.coversCanvas) saved.push_back(moment);
    dialogs.calls.clear();
  }
  ASSERT_GE(saved.size(), 10u);

  int compared = 0;
  std::set<DitherMode> modes;
  for (const Saved& moment : saved) {
    modes.insert(moment.result->source.settings.ditherMode);
    SCOPED_TRACE(moment.base);
    Strings arguments = {"-q", "-o", (dir / "cli" / moment.base).string(), "--bmp", "--png", "--d64"};
    for (const std::string& option : optionsFor(moment.result->source)) arguments.push_back(option);
    arguments.push_back(moment.result->source.picture);
    const zavru::testing::ProgramRun cli = zavru::testing::runProgram(ZAVRU_CLI_PATH, arguments, dir);
    ASSERT_EQ(cli.status, 0) << cli.err;
    for (const std::string& suffix : moment.suffixes) {
      SCOPED_TRACE(suffix);
      const zavru::testing::Bytes fromWindow = zavru::testing::readFile(dir / "window" / (moment.base + suffix));
      ASSERT_FALSE(fromWindow.empty());
      EXPECT_EQ(fromWindow, zavru::testing::readFile(dir / "cli" / (moment.base + suffix)));
      ++compared;
    }
  }
  EXPECT_GE(compared, 40);
  // Among them results of the Picture menu's two modes.
  EXPECT_EQ(modes.count(DitherMode::ErrorDiffusion) + modes.count(DitherMode::BalancedOrdered), 2u);
}

}  // namespace
}  // namespace zavru

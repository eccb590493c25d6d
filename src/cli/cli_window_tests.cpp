// The command-line converter against the window: the same picture and settings give the same
// files, byte for byte, the previews show what the window's views show, and the window sends a
// C64 the .prg the command line writes.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QSlider>

#include "app/shell/converter_shell.h"
#include "app/window/adjust_dialog.h"
#include "app/window/export_menu.h"
#include "app/window/picture_menu.h"
#include "app/window/preview_window.h"
#include "app/window/show_on_c64.h"
#include "app/window/window_extras.h"
#include "app/window/strength_dialog.h"
#include "support/scripted_dialogs.h"
#include "platform/decode.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "support/remote/fake_http.h"
#include "support/remote/fake_monitor.h"
#include "support/test_files.h"

namespace zavru {
namespace {

namespace fs = std::filesystem;
using zavru::testing::Bytes;
using zavru::testing::readFile;
using Strings = std::vector<std::string>;

struct Settings {
  const char* name;
  const char* picture;
  // The dither list's item, or a mode of the Picture menu = the -d mode.
  DitherMode dither;
  bool perceptualPreDither;
  bool perceptualConversion;
  std::optional<std::string> colours;  // manual mode
  placement::Fit fit = placement::Fit::TopLeft;  // the Picture menu's placement = --fit
  int brightness = 0;                            // the Adjust dialog's slider = --brightness
  bool colodore = false;                         // the Picture menu's palette = --palette
  int strength = DEFAULT_DIFFUSION_STRENGTH;  // "Diffusion Strength…" = --strength
};

// Names the case in test listings.
void PrintTo(const Settings& c, std::ostream* os) { *os << c.name; }

class SameFilesAsTheWindow : public ::testing::TestWithParam<Settings> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.made());
    // Each case starts from the defaults: the window remembers the Picture menu's settings.
    fs::remove(SettingsFile::userPath().toStdString());
  }
  zavru::testing::ScratchFolder scratch_{"zavru-cli-window"};
  const fs::path dir_ = scratch_.path();
};

TEST_P(SameFilesAsTheWindow, ForTheSamePictureAndSettings) {
  const Settings& s = GetParam();
  const std::string picture = std::string(ZAVRU_TESTDATA_DIR) + "/" + s.picture;

  // The window, freshly started, used as a user would.
  ScriptedDialogs dialogs;
  dialogs.answers = {picture, (dir_ / "window").string(), (dir_ / "window").string()};
  ConverterShell shell(dialogs);
  MainWindow& window = shell.window();
  if (QAction* item = window.pictureMenu()->ditherItem(s.dither)) {
    item->trigger();
  } else {
    window.control<QComboBox>(control::DITHER_LIST)->setCurrentIndex(static_cast<int>(s.dither));
  }
  if (s.strength != DEFAULT_DIFFUSION_STRENGTH) {
    window.pictureMenu()->strengthItem()->trigger();
    window.pictureMenu()->strengthDialog()->slider()->setValue(s.strength);
  }
  if (!s.perceptualPreDither) window.control<QCheckBox>(control::PERCEPTUAL_PREDITHER_CHECK)->click();
  if (s.perceptualConversion) window.control<QCheckBox>(control::PERCEPTUAL_CONVERSION_CHECK)->click();
  // Chosen before the picture is opened: they apply to the next picture.
  window.pictureMenu()->placementItem(s.fit)->trigger();
  if (s.brightness != 0) {
    window.pictureMenu()->adjustItem()->trigger();
    window.pictureMenu()->adjustDialog()->slider(AdjustDialog::BRIGHTNESS)->setValue(s.brightness);
  }
  if (s.colodore) window.pictureMenu()->paletteItem(PaletteChoice::Colodore)->trigger();
  window.triggerMenu(menu::OPEN_IMAGE);
  if (s.colours) {
    window.control<QCheckBox>(control::MANUAL_MODE_CHECK)->click();
    for (int k = 0; k < 7; ++k) {
      const int digit = std::stoi(std::string(1, (*s.colours)[k]), nullptr, 16);
      window.control<QComboBox>(control::MULTICOLOUR0_LIST + k)->setCurrentIndex(digit);
    }
  }
  window.control<QPushButton>(control::PROCESS_BUTTON)->click();
  window.triggerMenu(menu::SAVE_DATA);
  window.triggerMenu(menu::SAVE_BITMAP);
  ASSERT_TRUE(dialogs.messages().empty()) << dialogs.messages()[0].start;

  // The command line with the same settings.
  Strings arguments = {"-o", (dir_ / "cli").string(), "--bmp", "--previews",
                       "-d", std::string(ditherModeName(s.dither).option)};
  if (s.strength != DEFAULT_DIFFUSION_STRENGTH) {
    arguments.insert(arguments.end(), {"--strength", std::to_string(s.strength)});
  }
  if (!s.perceptualPreDither) arguments.push_back("--no-perceptual-predither");
  if (s.perceptualConversion) arguments.push_back("-p");
  if (s.colours) arguments.insert(arguments.end(), {"-c", *s.colours});
  arguments.insert(arguments.end(), {"--fit", placement::fitName(s.fit)});
  if (s.brightness != 0) arguments.insert(arguments.end(), {"--brightness", std::to_string(s.brightness)});
  if (s.colodore) arguments.insert(arguments.end(), {"--palette", "colodore"});
  arguments.push_back(picture);
  const zavru::testing::ProgramRun cli = zavru::testing::runProgram(ZAVRU_CLI_PATH, arguments, dir_);
  ASSERT_EQ(cli.status, 0) << cli.err;

  for (const char* suffix : {".prg", ".colspr6000", ".colspr2000", ".bottom48c0", ".top0280", ".bmp"}) {
    const Bytes fromWindow = readFile(dir_ / (std::string("window") + suffix));
    ASSERT_FALSE(fromWindow.empty()) << suffix;
    EXPECT_EQ(readFile(dir_ / (std::string("cli") + suffix)), fromWindow) << suffix;
  }
  const std::pair<const char*, const platform::Picture*> views[] = {
      {".work.png", &shell.state().canvasImage()},
      {".sprites.png", &shell.state().spriteLayerImage()},
      {".bitmap.png", &shell.state().bitmapLayerImage()}};
  for (const auto& [suffix, shown] : views) {
    platform::Picture preview;
    ASSERT_TRUE(platform::decodePictureFile((dir_ / (std::string("cli") + suffix)).string(), preview))
        << suffix;
    EXPECT_TRUE(preview == *shown) << suffix;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SameFilesAsTheWindow,
    ::testing::Values(
        Settings{"defaults", "chelsea-272x160.png", DitherMode::Ordered, true, false, std::nullopt},
        Settings{"untouched_perceptual", "astronaut.png", DitherMode::Untouched, true, true,
                 std::nullopt},
        Settings{"none_plain_predither", "chelsea.png", DitherMode::NoDither, false, false,
                 std::nullopt},
        Settings{"dispersion_manual", "astronaut-272x160.png", DitherMode::CustomDispersion, true,
                 true, std::string("9A0087F")},
        Settings{"fill_brighter", "chelsea.png", DitherMode::Ordered, true, false,
                 std::string("9A0087F"), placement::Fit::Fill, 25},
        Settings{"fit_colodore_automatic", "astronaut.png", DitherMode::CustomDispersion, true, true,
                 std::nullopt, placement::Fit::Fit, 0, true},
        Settings{"diffusion_at_40_fill_automatic", "chelsea.png", DitherMode::ErrorDiffusion, true,
                 false, std::nullopt, placement::Fit::Fill, 0, false, 40},
        Settings{"balanced_ordered_colodore_manual", "astronaut-272x160.png",
                 DitherMode::BalancedOrdered, true, true, std::string("9A0087F"),
                 placement::Fit::TopLeft, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// What "Show in Emulator" and "Send to C64" send is the command line's .prg for the same
// picture and settings, byte for byte (the result of the conversion asked for last, which they
// wait for): into the monitor's memory from its load address, and as the body the Ultimate
// receives.
TEST(SentLikeTheCommandLine, TheEmulatorAndTheUltimateGetTheCommandLinesPrg) {
  zavru::testing::ScratchFolder scratch("zavru-cli-window-sent");
  ASSERT_TRUE(scratch.made());
  fs::remove(SettingsFile::userPath().toStdString());
  remote::testing::FakeMonitor monitor;
  remote::testing::FakeHttp ultimate;
  ASSERT_TRUE(monitor.listening() && ultimate.listening());
  const std::string picture = std::string(ZAVRU_TESTDATA_DIR) + "/astronaut.png";

  ScriptedDialogs dialogs;
  dialogs.answers = {picture};
  auto shell = std::make_unique<ConverterShell>(dialogs);
  MainWindow& window = shell->window();
  PictureMenu& menu = *window.pictureMenu();
  menu.placementItem(placement::Fit::Fill)->trigger();
  window.triggerMenu(menu::OPEN_IMAGE);
  window.control<QPushButton>(control::PROCESS_BUTTON)->click();
  // The two items are enabled once a result is shown.
  shell->settle();
  ShowOnC64& c64 = window.exportMenu()->showOnC64();
  c64.connectionItem()->trigger();
  ConnectionDialog& connection = *c64.connectionDialog();
  connection.monitorField()->setText(QString::fromStdString("127.0.0.1:" + std::to_string(monitor.port())));
  connection.ultimateField()->setText(QString::fromStdString("127.0.0.1:" + std::to_string(ultimate.port())));
  connection.okButton()->click();
  window.extras().previewItem()->trigger();
  const QLabel* status = window.extras().previewWindow()->statusLabel();
  // Sent while the conversion of these settings still runs: its result is what goes.
  menu.ditherItem(DitherMode::ErrorDiffusion)->trigger();
  menu.strengthItem()->trigger();
  menu.strengthDialog()->slider()->setValue(40);
  window.control<QPushButton>(control::PROCESS_BUTTON)->click();
  c64.showInEmulatorItem()->trigger();
  c64.sendToC64Item()->trigger();
  // Both have arrived once the window says so. The limit only ends a hang.
  QElapsedTimer guard;
  guard.start();
  while (!(status->text().contains("shown in the emulator") &&
           status->text().contains("sent to the Ultimate")) &&
         dialogs.messages().empty() && guard.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_TRUE(dialogs.messages().empty()) << dialogs.messages()[0].text;
  ASSERT_TRUE(status->text().contains("sent to the Ultimate") &&
              status->text().contains("shown in the emulator"))
      << status->text().toStdString();
  shell.reset();

  const Strings arguments = {"-o", (scratch.path() / "cli").string(), "-d", "diffusion",
                             "--strength", "40", "--fit", "fill", picture};
  const zavru::testing::ProgramRun cli =
      zavru::testing::runProgram(ZAVRU_CLI_PATH, arguments, scratch.path());
  ASSERT_EQ(cli.status, 0) << cli.err;
  const Bytes prg = readFile(scratch.path() / "cli.prg");
  ASSERT_EQ(prg.size(), 32322u);
  const auto ram = monitor.ram();
  const int load = prg[0] | prg[1] << 8;
  EXPECT_TRUE(std::equal(prg.begin() + 2, prg.end(), ram.begin() + load));
  ASSERT_EQ(ultimate.requests().size(), 1u);
  EXPECT_EQ(ultimate.requests()[0].body, prg);
}

}  // namespace
}  // namespace zavru

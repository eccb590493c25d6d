// The command table: which commands act in which state, what the dialogs are asked and what
// the user is told, the settings, and the end of the program.
#include <QCheckBox>
#include <QComboBox>
#include <QMetaObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/converter_shell.h"
#include "app/window/export_menu.h"
#include "platform/bmp_writer.h"
#include "platform/png_writer.h"
#include "support/scratch_folder.h"
#include "support/scripted_dialogs.h"
#include "platform/decode.h"
#include "support/test_files.h"

namespace zavru {
namespace {

namespace fs = std::filesystem;

constexpr int FIRST_COLOUR_LIST = control::MULTICOLOUR0_LIST;
constexpr int LAST_COLOUR_LIST = control::LAST_COLOUR_LIST;
using zavru::testing::readFile;

// What a command may change that the user or the saved files would notice.
struct Snapshot {
  std::int32_t imageLoaded, conversionDone;
  bool manualMode, perceptualPreDither, perceptualConversion;
  DitherMode ditherMode;
  std::string fileName;
  Picture canvas, resultImage, spriteLayerImage, bitmapLayerImage;
  const live::FinishedResult* result;
  int progress;
  std::vector<int> selections;

  bool operator==(const Snapshot&) const = default;
};

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch = fs::temp_directory_path() /
              ("zavru-app-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(scratch);
    fs::create_directories(scratch);
  }
  void TearDown() override { fs::remove_all(scratch); }

  Snapshot snapshot() const {
    const Settings& settings = state.settings.conversion;
    Snapshot s{state.imageLoaded,
               state.conversionDone,
               settings.manualMode,
               settings.perceptualPreDither,
               settings.perceptualConversion,
               settings.ditherMode,
               state.fileName,
               state.canvasImage(),
               state.resultImage(),
               state.spriteLayerImage(),
               state.bitmapLayerImage(),
               state.result.get(),
               window.control<QProgressBar>(control::PROGRESS_BAR)->value(),
               {}};
    for (int id = FIRST_COLOUR_LIST; id <= LAST_COLOUR_LIST; ++id) {
      s.selections.push_back(window.control<QComboBox>(id)->currentIndex());
    }
    return s;
  }

  QCheckBox* check(int id) { return window.control<QCheckBox>(id); }
  void open(const std::string& path) {
    dialogs.answers.push_back(path);
    window.triggerMenu(menu::OPEN_IMAGE);
    shell.settle();
  }

  ScriptedDialogs dialogs;
  ConverterShell shell{dialogs};
  MainWindow& window = shell.window();
  WindowState& state = shell.state();
  fs::path scratch;
};

// Before a picture is opened nothing can be processed, and before a conversion nothing can
// be saved: the commands do nothing at all, not even ask for a file name.
TEST_F(CommandTest, GatedCommandsBeforeTheirConditionChangeNothingAndShowNothing) {
  struct Case {
    const char* name;
    std::function<void(MainWindow&)> use;
  };
  const Case cases[] = {
      {"Process", [](MainWindow& w) { w.control<QPushButton>(control::PROCESS_BUTTON)->click(); }},
      {"Save Data", [](MainWindow& w) { w.menuItem(menu::SAVE_DATA)->trigger(); }},
      {"Save Bitmap", [](MainWindow& w) { w.menuItem(menu::SAVE_BITMAP)->trigger(); }},
  };
  dialogs.answers = {(scratch / "out").string(), (scratch / "out").string()};
  const Snapshot before = snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.use(window);
    EXPECT_TRUE(snapshot() == before);
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_TRUE(fs::is_empty(scratch));
  }
  // With a picture but no conversion the saves still do nothing.
  state.imageLoaded = 1;
  const Snapshot loaded = snapshot();
  for (int id : {menu::SAVE_DATA, menu::SAVE_BITMAP}) {
    window.triggerMenu(id);
    EXPECT_TRUE(snapshot() == loaded);
    EXPECT_TRUE(dialogs.calls.empty());
  }
}

TEST_F(CommandTest, OpenImageAsksForAPictureAndACancelLeavesEverythingAsItWas) {
  const Snapshot before = snapshot();
  window.menuItem(menu::OPEN_IMAGE)->trigger();  // no answer queued: the user cancels

  ASSERT_EQ(dialogs.calls.size(), 1u);
  const ScriptedDialogs::Call& call = dialogs.calls[0];
  EXPECT_EQ(call.kind, ScriptedDialogs::Kind::Open);
  EXPECT_EQ(call.title, "Choose an image");
  EXPECT_EQ(call.start, "");
  const std::vector<FileType> types = {
      {"BMP (*.bmp)", "*.bmp"}, {"JPEG (*.jpg)", "*.jpg"}, {"All files (*.*)", "*.*"}};
  EXPECT_EQ(call.types, types);
  EXPECT_TRUE(snapshot() == before);
  EXPECT_EQ(state.imageLoaded, 0);
}

// A file that is not a picture is named to the user with the reason, and changes nothing:
// no picture counts as loaded, the canvas stays as it was.
TEST_F(CommandTest, OpenImageOfAnUnreadableFileSaysWhyAndChangesNothing) {
  const fs::path text = scratch / "notes.jpg";
  std::ofstream(text) << "these are not the pixels you are looking for\n";
  const fs::path missing = scratch / "missing.png";
  for (const fs::path& path : {text, missing}) {
    SCOPED_TRACE(path.string());
    dialogs.calls.clear();
    Snapshot before = snapshot();
    open(path.string());

    const auto messages = dialogs.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("Could not open " + path.string()), std::string::npos)
        << messages[0].text;
    before.fileName = path.string();  // the dialog's answer is kept, nothing else changes
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(state.imageLoaded, 0);
  }
}

// An opened picture counts as loaded and is pre-dithered; from then on the dither settings
// pre-dither it again, and a file that cannot be opened leaves the picture as it was.
TEST_F(CommandTest, OpenedPictureIsPreDitheredAgainOnEveryDitherChange) {
  const std::string photo = std::string(ZAVRU_TESTDATA_DIR) + "/astronaut-272x160.png";
  open(photo);
  ASSERT_TRUE(dialogs.messages().empty()) << dialogs.messages()[0].text;
  EXPECT_EQ(state.imageLoaded, 1);
  EXPECT_EQ(state.fileName, photo);
  EXPECT_FALSE(state.canvasImage() == Picture(GRID_WIDTH, GRID_HEIGHT));
  const Picture ordered = state.canvasImage();

  window.control<QComboBox>(control::DITHER_LIST)->setCurrentIndex(0);  // "Untouched"
  shell.settle();
  EXPECT_FALSE(state.canvasImage() == ordered);
  window.control<QComboBox>(control::DITHER_LIST)->setCurrentIndex(2);  // "Ordered" again
  shell.settle();
  EXPECT_TRUE(state.canvasImage() == ordered);  // from the source each time, nothing accumulates

  open((scratch / "missing.bmp").string());
  EXPECT_EQ(dialogs.messages().size(), 1u);
  EXPECT_EQ(state.imageLoaded, 1);
  EXPECT_TRUE(state.canvasImage() == ordered);
}

TEST_F(CommandTest, ManualModeEnablesTheColourListsAndKeepsTheirSelections) {
  auto enabledLists = [&] {
    int n = 0;
    for (int id = FIRST_COLOUR_LIST; id <= LAST_COLOUR_LIST; ++id) {
      n += window.control(id)->isEnabled() ? 1 : 0;
    }
    return n;
  };
  check(control::MANUAL_MODE_CHECK)->click();
  EXPECT_TRUE(state.settings.conversion.manualMode);
  EXPECT_EQ(enabledLists(), 7);
  for (int id = FIRST_COLOUR_LIST; id <= LAST_COLOUR_LIST; ++id) {
    window.control<QComboBox>(id)->setCurrentIndex(id - 3);  // 9 ... 15
  }
  check(control::MANUAL_MODE_CHECK)->click();
  EXPECT_FALSE(state.settings.conversion.manualMode);
  EXPECT_EQ(enabledLists(), 0);
  for (int id = FIRST_COLOUR_LIST; id <= LAST_COLOUR_LIST; ++id) {
    EXPECT_EQ(window.control<QComboBox>(id)->currentIndex(), id - 3);
  }
  EXPECT_EQ(state.settings.conversion.colours, (SpriteColours{9, 10, {11, 12, 13, 14, 15}}));
  check(control::MANUAL_MODE_CHECK)->click();
  EXPECT_EQ(enabledLists(), 7);
  EXPECT_TRUE(dialogs.calls.empty());
}

// The settings follow their controls in any state; without a picture nothing is redrawn.
TEST_F(CommandTest, SettingsControlsSetTheirFields) {
  struct Case {
    const char* name;
    std::function<void(MainWindow&)> use;
    std::function<bool(const Settings&)> holds;
  };
  auto selectDither = [](int index) {
    return [index](MainWindow& w) { w.control<QComboBox>(control::DITHER_LIST)->setCurrentIndex(index); };
  };
  auto clickCheck = [](int id) {
    return [id](MainWindow& w) { w.control<QCheckBox>(id)->click(); };
  };
  const Case cases[] = {
      {"Untouched", selectDither(0), [](auto& s) { return s.ditherMode == DitherMode::Untouched; }},
      {"No Dither", selectDither(1), [](auto& s) { return s.ditherMode == DitherMode::NoDither; }},
      {"Custom Dispersion", selectDither(3),
       [](auto& s) { return s.ditherMode == DitherMode::CustomDispersion; }},
      {"Ordered", selectDither(2), [](auto& s) { return s.ditherMode == DitherMode::Ordered; }},
      {"pre-dither off", clickCheck(control::PERCEPTUAL_PREDITHER_CHECK),
       [](auto& s) { return !s.perceptualPreDither; }},
      {"pre-dither on", clickCheck(control::PERCEPTUAL_PREDITHER_CHECK),
       [](auto& s) { return s.perceptualPreDither; }},
      {"conversion on", clickCheck(control::PERCEPTUAL_CONVERSION_CHECK),
       [](auto& s) { return s.perceptualConversion; }},
      {"conversion off", clickCheck(control::PERCEPTUAL_CONVERSION_CHECK),
       [](auto& s) { return !s.perceptualConversion; }},
  };
  const Picture canvasBefore = state.canvasImage();
  const Settings& settings = state.settings.conversion;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.use(window);
    shell.settle();
    EXPECT_TRUE(c.holds(settings));
    EXPECT_EQ(settings.ditherMode,
              static_cast<DitherMode>(window.control<QComboBox>(control::DITHER_LIST)->currentIndex()));
    EXPECT_EQ(settings.perceptualPreDither, check(control::PERCEPTUAL_PREDITHER_CHECK)->isChecked());
    EXPECT_EQ(settings.perceptualConversion,
              check(control::PERCEPTUAL_CONVERSION_CHECK)->isChecked());
    EXPECT_TRUE(state.canvasImage() == canvasBefore);
    EXPECT_EQ(state.imageLoaded, 0);
  }
  EXPECT_TRUE(dialogs.calls.empty());
}

// After a conversion the saves ask for a base name in the working directory; a cancel writes
// nothing, and a file that cannot be written is named to the user with the reason.
TEST_F(CommandTest, SavesAskForANameAndReportEveryFileThatCouldNotBeWritten) {
  struct Case {
    int menuId;
    const char* message;
    FileType type;
    std::vector<std::string> suffixes;
  };
  const Case cases[] = {
      {menu::SAVE_DATA, "Save Data", {"PRG (*.prg)", "*.prg"},
       {".colspr6000", ".colspr2000", ".bottom48c0", ".top0280", ".prg"}},
      {menu::SAVE_BITMAP, "Save Bitmap", {"BMP (*.BMP)", "*.BMP"}, {".bmp"}},
  };
  open(std::string(ZAVRU_TESTDATA_DIR) + "/chelsea-272x160.png");
  check(control::MANUAL_MODE_CHECK)->click();
  window.control<QPushButton>(control::PROCESS_BUTTON)->click();
  shell.settle();
  ASSERT_EQ(state.conversionDone, 1);
  dialogs.calls.clear();
  const fs::path unwritable = scratch / "no-such-folder" / "pic";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    dialogs.calls.clear();
    dialogs.answers = {"", (scratch / "pic").string(), unwritable.string()};

    window.menuItem(c.menuId)->trigger();  // cancelled
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, ScriptedDialogs::Kind::Save);
    EXPECT_EQ(dialogs.calls[0].title, "Select file to save");
    EXPECT_EQ(dialogs.calls[0].start, fs::current_path().string());
    EXPECT_EQ(dialogs.calls[0].types, std::vector<FileType>{c.type});
    EXPECT_TRUE(fs::is_empty(scratch));
    EXPECT_EQ(state.fileName, "");

    window.menuItem(c.menuId)->trigger();  // written
    EXPECT_TRUE(dialogs.messages().empty());
    for (const std::string& suffix : c.suffixes) {
      EXPECT_TRUE(fs::exists(scratch / ("pic" + suffix))) << suffix;
    }

    window.menuItem(c.menuId)->trigger();  // into a folder that does not exist
    const auto messages = dialogs.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, c.message);
    for (const std::string& suffix : c.suffixes) {
      EXPECT_NE(messages[0].text.find(unwritable.string() + suffix + ": "), std::string::npos)
          << messages[0].text;
    }
    EXPECT_EQ(state.conversionDone, 1);
    fs::remove_all(scratch);
    fs::create_directories(scratch);
  }
}

// No save or export replaces a picture the window read in this session: the open one (whatever
// its name says it is), one opened before it, or either under another name. Each is refused
// with a message naming the file, nothing is written and the picture stays as it was. Files
// that are no picture of the session are replaced as before, by the saves without a question.
TEST_F(CommandTest, SavesAndExportsNeverReplaceAPictureOfThisSession) {
  const Picture photo = [] {
    Picture p;
    EXPECT_TRUE(platform::decodePictureFile(std::string(ZAVRU_TESTDATA_DIR) + "/chelsea-272x160.png", p));
    return p;
  }();
  auto picture = [&](const std::string& name) {
    const fs::path path = scratch / name;
    zavru::testing::writePlain(path, name.ends_with(".bmp") ? platform::encodeBmp24(photo)
                                                            : platform::encodePng24(photo));
    return path;
  };
  auto exportItem = [&](const char* text) {
    return [text](MainWindow& w) {
      for (QAction* title : w.menuBar()->actions()) {
        if (title->text() != "Export") continue;
        for (QAction* item : title->menu()->actions()) {
          if (item->text() == QString::fromUtf8(text)) item->trigger();
        }
      }
    };
  };
  auto menuItem = [](int id) { return [id](MainWindow& w) { w.menuItem(id)->trigger(); }; };
  const fs::path earlier = picture("earlier.png");
  open(earlier.string());
  struct Case {
    const char* name;
    std::function<void(MainWindow&)> command;
    const char* title;
    fs::path opened;       // opened (last) before the command
    std::string answer;    // typed into the save dialog
    fs::path refused;      // the picture the output would have replaced
  };
  const fs::path bmp = picture("photo.bmp");
  fs::create_symlink(bmp, scratch / "link.bmp");
  fs::create_hard_link(bmp, scratch / "hard.bmp");
  const Case cases[] = {
      {"Save Bitmap onto the open BMP", menuItem(menu::SAVE_BITMAP), "Save Bitmap", bmp,
       (scratch / "photo").string(), bmp},
      {"Save Bitmap onto a link to it", menuItem(menu::SAVE_BITMAP), "Save Bitmap", bmp,
       (scratch / "link").string(), scratch / "link.bmp"},
      {"Save Bitmap onto another name of it", menuItem(menu::SAVE_BITMAP), "Save Bitmap", bmp,
       (scratch / "hard").string(), scratch / "hard.bmp"},
      {"Save Data onto a PNG named .prg", menuItem(menu::SAVE_DATA), "Save Data",
       picture("pic.prg"), (scratch / "pic").string(), scratch / "pic.prg"},
      {"Export PNG onto the open PNG", exportItem(EXPORT_PNG_TEXT), "Export PNG",
       picture("logo.png"), (scratch / "logo.png").string(), scratch / "logo.png"},
      {"Export PNG onto the picture before", exportItem(EXPORT_PNG_TEXT), "Export PNG",
       scratch / "logo.png", (scratch / "earlier").string(), earlier},
      {"Save Disk Image onto a PNG named .d64", exportItem(SAVE_DISK_IMAGE_TEXT),
       "Save Disk Image", picture("disk.d64"), (scratch / "disk").string(), scratch / "disk.d64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.opened.string());
    window.control<QPushButton>(control::PROCESS_BUTTON)->click();
    const auto before = zavru::testing::readFolder(scratch);
    dialogs.calls.clear();
    dialogs.answers = {c.answer};
    dialogs.replaceAnswers = {true};  // were it asked, the user would say yes
    c.command(window);
    ASSERT_EQ(state.conversionDone, 1);
    const auto messages = dialogs.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, c.title);
    EXPECT_NE(messages[0].text.find(c.refused.string() + " is a picture opened in this window"),
              std::string::npos)
        << messages[0].text;
    EXPECT_EQ(zavru::testing::readFolder(scratch), before);
    for (const auto& call : dialogs.calls) EXPECT_NE(call.kind, ScriptedDialogs::Kind::Replace);
  }

  // Any other file is written as before: the saves replace it without asking.
  zavru::testing::writePlain(scratch / "other.bmp", "not a picture of this session");
  dialogs.calls.clear();
  dialogs.answers = {(scratch / "other").string()};
  window.triggerMenu(menu::SAVE_BITMAP);
  EXPECT_TRUE(dialogs.messages().empty());
  EXPECT_EQ(readFile(scratch / "other.bmp"), platform::encodeBmp24(state.resultImage()));
}

// Where no thread can be made for the picture's work, the window does it on its own thread:
// it opens, converts and saves the same files.
TEST(NoWorkerThreadTest, TheWindowStillConvertsAndSavesTheSameFiles) {
  zavru::testing::ScratchFolder folder("zavru-no-thread");
  ASSERT_TRUE(folder.made());
  const live::PictureWorker::ThreadStarter failing = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  for (const bool thread : {true, false}) {
    SCOPED_TRACE(thread ? "with its thread" : "without");
    ScriptedDialogs dialogs;
    ConverterShell shell(dialogs, thread ? live::PictureWorker::ThreadStarter{} : failing);
    EXPECT_EQ(shell.live().hasThread(), thread);
    const std::string base = (folder.path() / (thread ? "thread" : "none")).string();
    dialogs.answers = {std::string(ZAVRU_TESTDATA_DIR) + "/chelsea-272x160.png", base};
    shell.window().triggerMenu(menu::OPEN_IMAGE);
    shell.window().control<QPushButton>(control::PROCESS_BUTTON)->click();
    shell.window().triggerMenu(menu::SAVE_DATA);
    ASSERT_TRUE(dialogs.messages().empty()) << dialogs.messages()[0].text;
  }
  for (const char* suffix : {".prg", ".colspr6000", ".colspr2000", ".bottom48c0", ".top0280"}) {
    const auto saved = readFile(folder.path() / (std::string("thread") + suffix));
    EXPECT_FALSE(saved.empty()) << suffix;
    EXPECT_EQ(readFile(folder.path() / (std::string("none") + suffix)), saved) << suffix;
  }
}

TEST_F(CommandTest, CreditsShowsACreditLineTitledAbout) {
  window.menuItem(menu::CREDITS)->trigger();
  const auto messages = dialogs.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "About");
  EXPECT_NE(messages[0].text.find("ZAVRU-FLI Converter"), std::string::npos);
}

// "Quit" and the close box both leave the event loop; the program then ends with code 0.
TEST(ShutdownTest, QuitAndTheCloseBoxEndTheLoopWithExitCodeZero) {
  struct Case {
    const char* name;
    std::function<void(MainWindow&)> end;
  };
  const Case cases[] = {
      {"Quit", [](MainWindow& w) { w.menuItem(menu::QUIT)->trigger(); }},
      {"close box", [](MainWindow& w) { w.close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDialogs dialogs;
    ConverterShell shell(dialogs);
    MainWindow* window = &shell.window();
    // Queued, so it arrives as an event once the loop runs.
    QMetaObject::invokeMethod(window, [window, &c] { c.end(*window); }, Qt::QueuedConnection);
    EXPECT_EQ(shell.run(), 0);
    EXPECT_TRUE(dialogs.calls.empty());
  }
}

TEST(StartTest, WithoutADisplayTheProgramSaysSoAndFails) {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");
  program.setProcessEnvironment(environment);
  program.start(ZAVRU_FLI_PROGRAM, {});
  ASSERT_TRUE(program.waitForStarted());
  if (!program.waitForFinished(120000)) {  // a guard against a window that did open
    program.kill();
    program.waitForFinished();
    FAIL() << "the program opened a window without a display";
  }
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_NE(program.exitCode(), 0);
  const std::string errors = program.readAllStandardError().toStdString();
  EXPECT_NE(errors.find("zavru-fli: cannot open a display"), std::string::npos) << errors;
}

}  // namespace
}  // namespace zavru

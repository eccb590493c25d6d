// The "Export" menu: after the window's own menus, gated like the saves, writing the result
// shown as a disk image and a PNG, and asking before it replaces a file.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <string>

#include "app/shell/converter_shell.h"
#include "app/window/export_menu.h"
#include "app/window/main_window.h"
#include "app/window/preview_window.h"
#include "app/window/show_on_c64.h"
#include "app/window/window_extras.h"
#include "support/scripted_dialogs.h"
#include "platform/decode.h"
#include "support/d64_reader.h"
#include "support/scratch_folder.h"
#include "support/test_files.h"

namespace zavru {
namespace {

namespace fs = std::filesystem;

class ExportMenuTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.made()); }

  QAction* item(const char* text) {
    for (QAction* title : window.menuBar()->actions()) {
      if (title->text() != "Export") continue;
      for (QAction* action : title->menu()->actions()) {
        if (action->text() == QString::fromUtf8(text)) return action;
      }
    }
    return nullptr;
  }

  // Opens the cat and converts it with the colour lists as they stand: one pass.
  void convert() {
    dialogs.answers.push_back(std::string(ZAVRU_TESTDATA_DIR) + "/chelsea-272x160.png");
    window.triggerMenu(menu::OPEN_IMAGE);
    window.control<QCheckBox>(control::MANUAL_MODE_CHECK)->click();
    window.control<QPushButton>(control::PROCESS_BUTTON)->click();
    shell.settle();
    ASSERT_EQ(state.conversionDone, 1);
    dialogs.calls.clear();
  }

  ScriptedDialogs dialogs;
  ConverterShell shell{dialogs};
  MainWindow& window = shell.window();
  WindowState& state = shell.state();
  zavru::testing::ScratchFolder folder_{"zavru-export"};
  const fs::path scratch = folder_.path();
};

TEST_F(ExportMenuTest, ComesAfterTheWindowsMenusAndDoesNothingBeforeAConversion) {
  // After the window's own two menus, among the other new ones.
  const QList<QAction*> menus = window.menuBar()->actions();
  ASSERT_GE(menus.size(), 3);
  const auto exportMenu = std::find_if(menus.begin() + 2, menus.end(),
                                       [](QAction* title) { return title->text() == "Export"; });
  ASSERT_NE(exportMenu, menus.end());
  QStringList texts;
  for (QAction* action : (*exportMenu)->menu()->actions()) {
    if (!action->isSeparator()) texts << action->text();
  }
  EXPECT_EQ(texts, (QStringList{QString::fromUtf8(SAVE_DISK_IMAGE_TEXT),
                                QString::fromUtf8(EXPORT_PNG_TEXT), SHOW_IN_EMULATOR_TEXT,
                                SEND_TO_C64_TEXT, QString::fromUtf8(C64_CONNECTION_TEXT)}));

  dialogs.answers = {(scratch / "a").string(), (scratch / "b").string()};
  item(SAVE_DISK_IMAGE_TEXT)->trigger();
  item(EXPORT_PNG_TEXT)->trigger();
  EXPECT_TRUE(dialogs.calls.empty());
  EXPECT_TRUE(fs::is_empty(scratch));
}

TEST_F(ExportMenuTest, WritesTheSavedPrgOnADiskAndTheSavedBitmapAsAPng) {
  convert();
  window.extras().previewItem()->trigger();
  dialogs.answers = {(scratch / "cat").string(), (scratch / "cat").string(),
                     (scratch / "Cat.D64").string(), (scratch / "cat").string()};
  window.triggerMenu(menu::SAVE_DATA);
  window.triggerMenu(menu::SAVE_BITMAP);
  item(SAVE_DISK_IMAGE_TEXT)->trigger();
  item(EXPORT_PNG_TEXT)->trigger();
  ASSERT_TRUE(dialogs.messages().empty()) << dialogs.messages()[0].text;
  ASSERT_EQ(dialogs.calls.size(), 4u);
  EXPECT_EQ(dialogs.calls[2].title, "Select file to save");
  EXPECT_EQ(dialogs.calls[2].types, (std::vector<FileType>{{"D64 (*.d64)", "*.d64"}}));
  EXPECT_EQ(dialogs.calls[3].types, (std::vector<FileType>{{"PNG (*.png)", "*.png"}}));

  // The name typed with its suffix keeps it.
  const auto disk = zavru::testing::readD64(zavru::testing::readFile(scratch / "Cat.D64"));
  ASSERT_EQ(disk.fault, "");
  ASSERT_EQ(disk.files.size(), 1u);
  EXPECT_EQ(disk.files[0].name, "CAT");
  EXPECT_EQ(disk.diskName, "CAT");
  EXPECT_EQ(disk.files[0].bytes, zavru::testing::readFile(scratch / "cat.prg"));

  // The preview window's status says what the last export wrote.
  EXPECT_TRUE(window.extras().previewWindow()->statusLabel()->text().endsWith(
      QString::fromStdString("Exported " + (scratch / "cat.png").string())))
      << window.extras().previewWindow()->statusLabel()->text().toStdString();

  platform::Picture bmp, png;
  ASSERT_TRUE(platform::decodePictureFile((scratch / "cat.bmp").string(), bmp));
  ASSERT_TRUE(platform::decodePictureFile((scratch / "cat.png").string(), png));
  EXPECT_TRUE(png == bmp);
}

TEST_F(ExportMenuTest, AFileThatCannotBeWrittenIsNamedAsTheSavesNameIt) {
  convert();
  const std::string nowhere = (scratch / "missing" / "pic").string();
  dialogs.answers = {nowhere, nowhere};
  item(SAVE_DISK_IMAGE_TEXT)->trigger();
  item(EXPORT_PNG_TEXT)->trigger();
  const auto messages = dialogs.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].title, "Save Disk Image");
  EXPECT_EQ(messages[0].text,
            "This file could not be written:\n" + nowhere + ".d64: the folder does not exist");
  EXPECT_EQ(messages[1].title, "Export PNG");
  EXPECT_EQ(messages[1].text,
            "This file could not be written:\n" + nowhere + ".png: the folder does not exist");
}

// An existing file is replaced only when the user says "Yes" to the question; "No" leaves it
// as it was and writes nothing. A new name asks nothing.
TEST_F(ExportMenuTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysYes) {
  convert();
  struct Case {
    const char* item;
    const char* title;
    const char* file;
  };
  for (const Case& c : {Case{SAVE_DISK_IMAGE_TEXT, "Save Disk Image", "cat.d64"},
                        Case{EXPORT_PNG_TEXT, "Export PNG", "cat.png"}}) {
    for (const bool yes : {false, true}) {
      SCOPED_TRACE(std::string(c.title) + (yes ? ", Yes" : ", No"));
      const fs::path path = scratch / c.file;
      const zavru::testing::Bytes old(1000, 0x5A);
      zavru::testing::writePlain(path, old);
      dialogs.calls.clear();
      dialogs.answers = {(scratch / "cat").string()};
      dialogs.replaceAnswers = {yes};
      item(c.item)->trigger();
      ASSERT_EQ(dialogs.calls.size(), 2u);
      EXPECT_EQ(dialogs.calls[1].kind, ScriptedDialogs::Kind::Replace);
      EXPECT_EQ(dialogs.calls[1].title, c.title);
      EXPECT_EQ(dialogs.calls[1].start, path.string());
      EXPECT_TRUE(dialogs.messages().empty());
      EXPECT_EQ(zavru::testing::readFile(path) == old, !yes);
      EXPECT_EQ(std::distance(fs::directory_iterator(scratch), fs::directory_iterator()), 1);
      fs::remove(path);
    }
  }
  dialogs.calls.clear();
  dialogs.answers = {(scratch / "new").string()};
  item(EXPORT_PNG_TEXT)->trigger();
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_TRUE(fs::exists(scratch / "new.png"));
}

}  // namespace
}  // namespace zavru

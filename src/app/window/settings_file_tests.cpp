// The window's remembered settings: read only from a regular file of at most 64 KiB, so that
// anything else in its place (a pipe, a device, a folder, a huge file) is left alone and the
// window starts at once with the defaults; written in the background and never onto such a
// thing; read back by the next start.
#include "app/window/settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QStringList>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app/shell/converter_shell.h"
#include "app/window/window_extras.h"
#include "support/scratch_folder.h"
#include "support/scripted_dialogs.h"
#include "support/test_files.h"

namespace zavru {
namespace {

namespace fs = std::filesystem;

const char* const AUTOMATIC_ON = "[General]\nconvertAutomatically=true\n";

struct Kind {
  bool fifo, link, folder, regular;
  std::uintmax_t size;  // of a regular file
};

Kind kindOf(const fs::path& path) {
  struct stat info {};
  Kind kind{};
  if (::lstat(path.c_str(), &info) != 0) return kind;
  kind.fifo = S_ISFIFO(info.st_mode);
  kind.link = S_ISLNK(info.st_mode);
  kind.folder = S_ISDIR(info.st_mode);
  kind.regular = S_ISREG(info.st_mode);
  kind.size = kind.regular ? static_cast<std::uintmax_t>(info.st_size) : 0;
  return kind;
}

TEST(SettingsFileTest, OnlyARegularFileOfAtMost64KiBIsReadAndNothingElseIsWrittenOver) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool read;
    bool readBack = false;  // what was written is read by the next start
  };
  const Case cases[] = {
      {"a regular file", [](const fs::path& p) { zavru::testing::writePlain(p, AUTOMATIC_ON); }, true,
       true},
      {"a file of exactly 64 KiB",
       [](const fs::path& p) {
         std::string text = AUTOMATIC_ON;
         text += "padding=" + std::string(SettingsFile::MAX_BYTES - text.size() - 9, 'x') + "\n";
         zavru::testing::writePlain(p, text);
       },
       true},
      {"a file of a megabyte",
       [](const fs::path& p) {
         std::string text = AUTOMATIC_ON;
         for (int k = 0; text.size() < 1'000'000; ++k) text += "key" + std::to_string(k) + "=value\n";
         zavru::testing::writePlain(p, text);
       },
       false},
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
      {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, false},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zavru::testing::ScratchFolder folder("zavru-settings");
    ASSERT_TRUE(folder.made());
    const fs::path path = folder.path() / "zavru-fli.conf";
    c.make(path);
    const Kind before = kindOf(path);
    {
      SettingsFile settings(QString::fromStdString(path.string()));
      EXPECT_EQ(settings.wasRead(), c.read);
      EXPECT_EQ(settings.value("convertAutomatically", false).toBool(), c.read);
      settings.setValue("convertAutomatically", false);
      settings.setValue("picture/fit", "fill");
      settings.flush();
      EXPECT_EQ(settings.value("picture/fit").toString(), "fill");  // kept for the session
    }
    const Kind after = kindOf(path);
    if (c.readBack) {
      SettingsFile again(QString::fromStdString(path.string()));
      EXPECT_FALSE(again.value("convertAutomatically", true).toBool());
      EXPECT_EQ(again.value("picture/fit").toString(), "fill");
    } else if (!c.read) {
      EXPECT_EQ(after.fifo, before.fifo);
      EXPECT_EQ(after.link, before.link);
      EXPECT_EQ(after.folder, before.folder);
      EXPECT_EQ(after.size, before.size);
    }
  }
}

TEST(SettingsFileTest, EveryKindOfValueComesBackInTheNextStart) {
  zavru::testing::ScratchFolder folder("zavru-settings");
  ASSERT_TRUE(folder.made());
  const QString path = QString::fromStdString((folder.path() / "sub" / "zavru-fli.conf").string());
  const QStringList recent = {"/tmp/a & b.png", "/tmp/c,d.jpg"};
  {
    SettingsFile settings(path);
    EXPECT_FALSE(settings.wasRead());
    settings.setValue("recentPictures", recent);
    settings.setValue("picture/gamma", 1.37);
    settings.setValue("picture/brightness", -12);
    settings.setValue("convertAutomatically", true);
  }
  SettingsFile settings(path);
  EXPECT_TRUE(settings.wasRead());
  EXPECT_EQ(settings.value("recentPictures").toStringList(), recent);
  EXPECT_EQ(settings.value("picture/gamma").toDouble(), 1.37);
  EXPECT_EQ(settings.value("picture/brightness").toInt(), -12);
  EXPECT_TRUE(settings.value("convertAutomatically").toBool());
}

// A pipe where the settings file should be would block a plain reader for ever: the window
// starts, takes its defaults and leaves the pipe as it is.
TEST(SettingsFileTest, TheWindowStartsAtOnceWithAPipeInPlaceOfItsSettings) {
  const fs::path path = SettingsFile::userPath().toStdString();
  fs::create_directories(path.parent_path());
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  ::alarm(60);  // a window blocked on the pipe ends the test instead of hanging it
  {
    ScriptedDialogs dialogs;
    ConverterShell shell(dialogs);
    EXPECT_FALSE(shell.window().extras().convertAutomaticallyItem()->isChecked());
    shell.window().extras().convertAutomaticallyItem()->setChecked(true);
    shell.settings().flush();
  }
  ::alarm(0);
  EXPECT_TRUE(kindOf(path).fifo);
  fs::remove(path);
}

}  // namespace
}  // namespace zavru

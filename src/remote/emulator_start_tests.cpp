// Starting an emulator where none listens, with a stand-in emulator (a shell script that
// records its arguments and the program it was given) and a stand-in monitor; and the
// program files it leaves in the temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "c64/prg.h"
#include "remote/emulator_start.h"
#include "support/remote/fake_monitor.h"
#include "support/scratch_folder.h"
#include "support/test_files.h"

namespace zavru::remote {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::FakeMonitor;
using zavru::testing::readFile;
using zavru::testing::readText;
using zavru::testing::writePlain;

Bytes savedPrg() {
  auto memory = std::make_unique<MemoryImage>();
  for (std::size_t i = 0; i < memory->size(); ++i) (*memory)[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
  c64::ViewerBuffer viewer{};
  return c64::buildPrgImage(*memory, SpriteColours{1, 2, {3, 4, 5, 6, 7}}, viewer);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    result.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return result;
}

// The temporary folder of these tests' runs is a scratch folder of their own.
class EmulatorStart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.made());
    if (const char* old = ::getenv("TMPDIR")) oldTmp_ = old;
    ::setenv("TMPDIR", scratch_.path().c_str(), 1);
  }
  void TearDown() override {
    // Programs left behind go, so that a stand-in still waiting for its one ends.
    std::error_code ignored;
    fs::remove_all(folder(), ignored);
    if (oldTmp_) ::setenv("TMPDIR", oldTmp_->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }

  fs::path folder() const { return scratch_.path() / ("zavru-fli-" + std::to_string(::geteuid())); }

  std::vector<fs::path> programFiles() const {
    std::vector<fs::path> files;
    if (!fs::exists(folder())) return files;
    for (const auto& entry : fs::directory_iterator(folder())) files.push_back(entry.path());
    return files;
  }

  // A shell script as the emulator.
  fs::path standIn(const std::string& name, const std::string& body) const {
    const fs::path path = scratch_.path() / name;
    writePlain(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  // Records its arguments and a copy of the program (the last argument), then stays up like
  // an emulator until the file is gone, 10 s at most.
  fs::path recordingEmulator() const {
    return standIn("x64sc",
                   "printf '%s\\n' \"$@\" > \"$0.args.part\" && mv \"$0.args.part\" \"$0.args\"\n"
                   "for last in \"$@\"; do :; done\n"
                   "cp \"$last\" \"$0.copy.part\" && mv \"$0.copy.part\" \"$0.copy\"\n"
                   "i=0\n"
                   "while [ -e \"$last\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done\n");
  }

  zavru::testing::ScratchFolder scratch_{"zavru-remote"};
  std::optional<std::string> oldTmp_;
};

Limits quick() {
  Limits limits;
  limits.answer = std::chrono::milliseconds(300);
  limits.emulatorStart = std::chrono::seconds(10);
  limits.poll = std::chrono::milliseconds(20);
  return limits;
}

TEST_F(EmulatorStart, HandsTheProgramToTheEmulatorAndRemovesItOnceLoaded) {
  const Bytes prg = savedPrg();
  FakeMonitor monitor;  // the started emulator's monitor: nothing loaded yet
  ASSERT_TRUE(monitor.listening());
  const fs::path program = recordingEmulator();
  const Emulator emulator{{"127.0.0.1", monitor.port()}, program.string()};

  // The stand-in "loads" the program: its monitor's memory gets the file's bytes.
  std::jthread loader([&] {
    const fs::path copy = program.string() + ".copy";
    for (int i = 0; i < 500 && !fs::exists(copy); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const Bytes file = readFile(copy);
    if (file.size() > 2) monitor.preload(static_cast<std::uint16_t>(file[0] | file[1] << 8), Bytes(file.begin() + 2, file.end()));
  });
  const Outcome outcome = emulator::start(prg, emulator, quick(), {});
  loader.join();
  ASSERT_TRUE(outcome.ok) << outcome.message;
  EXPECT_NE(outcome.message.find("newly started emulator (" + program.string() + ")"),
            std::string::npos) << outcome.message;

  const std::vector<std::string> arguments = lines(readText(program.string() + ".args"));
  ASSERT_EQ(arguments.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(arguments.begin(), arguments.end() - 1),
            (std::vector<std::string>{"-binarymonitor", "-binarymonitoraddress",
                                      "ip4://127.0.0.1:" + std::to_string(monitor.port()),
                                      "-autostartprgmode", "1", "-autostart"}));
  const fs::path file = arguments.back();
  EXPECT_EQ(file.parent_path(), folder());
  EXPECT_EQ(file.extension(), ".prg");
  EXPECT_FALSE(fs::exists(file)) << "removed once loaded";
  EXPECT_EQ(readFile(program.string() + ".copy"), prg) << "the emulator was given the .prg";
  EXPECT_TRUE(monitor.running());
  struct stat info {};
  ASSERT_EQ(::stat(folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(EmulatorStart, NamesTheEmulatorAndWhyWhenItDoesNotShowTheProgram) {
  struct Case {
    const char* name;
    fs::path program;
    bool monitorListens;
    const char* reason;
    std::size_t filesLeft;
  };
  const Case cases[] = {
      {"missing", scratch_.path() / "no-such-x64sc", true, "No such file or directory", 0},
      {"ends at once", standIn("ends", "exit 3\n"), true,
       "ended (exit status 3) before it had loaded the program", 0},
      // Kept for a later run: the emulator may still be about to load it.
      {"never loads", recordingEmulator(), false, "did not show the program loaded within 0.3 s", 1},
  };
  for (const Case& c : cases) {
    FakeMonitor monitor;
    const Endpoint address{"127.0.0.1", c.monitorListens ? monitor.port() : testing::closedPort()};
    Limits limits = quick();
    limits.emulatorStart = std::chrono::milliseconds(300);
    const Outcome outcome = emulator::start(savedPrg(), {address, c.program.string()}, limits, {});
    EXPECT_FALSE(outcome.ok) << c.name;
    EXPECT_NE(outcome.message.find("'" + c.program.string() + "'"), std::string::npos)
        << c.name << ": " << outcome.message;
    EXPECT_NE(outcome.message.find(c.reason), std::string::npos) << c.name << ": " << outcome.message;
    EXPECT_EQ(programFiles().size(), c.filesLeft) << c.name;
    std::error_code ignored;
    for (const fs::path& file : programFiles()) fs::remove(file, ignored);
  }
}

TEST_F(EmulatorStart, LeftoversGoOnlyOnceOldAndOnlyTheConvertersOwn) {
  std::string error;
  ASSERT_TRUE(emulator::programFolder(error)) << error;
  const auto aged = [](const fs::path& path, std::chrono::minutes age) {
    const timespec when[2] = {{::time(nullptr) - age.count() * 60, 0}, {::time(nullptr) - age.count() * 60, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), when, AT_SYMLINK_NOFOLLOW);
  };
  const fs::path old = folder() / "run-aaaaaa.prg";
  const fs::path young = folder() / "run-bbbbbb.prg";
  const fs::path other = folder() / "notes.prg";
  const fs::path outside = scratch_.path() / "outside.prg";
  const fs::path link = folder() / "run-cccccc.prg";
  for (const fs::path& path : {old, young, other, outside}) writePlain(path, "x");
  fs::create_symlink(outside, link);
  aged(old, emulator::LEFTOVER_AGE + std::chrono::minutes(1));
  aged(other, std::chrono::minutes(60));
  aged(outside, std::chrono::minutes(60));
  aged(link, std::chrono::minutes(60));
  aged(young, emulator::LEFTOVER_AGE - std::chrono::minutes(1));

  emulator::removeLeftovers(folder());
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(young));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(outside));
}

TEST_F(EmulatorStart, UsesOnlyAFolderOfTheUsersOwn) {
  std::string error;
  // One that is the user's but open to others is closed.
  fs::create_directory(folder());
  fs::permissions(folder(), fs::perms::all);
  ASSERT_TRUE(emulator::programFolder(error)) << error;
  struct stat info {};
  ASSERT_EQ(::stat(folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  fs::remove(folder());

  // A link there, perhaps to someone else's folder, is refused.
  fs::create_directory(scratch_.path() / "elsewhere");
  fs::create_directory_symlink(scratch_.path() / "elsewhere", folder());
  EXPECT_FALSE(emulator::programFolder(error));
  EXPECT_NE(error.find("is in the way: it is not a folder"), std::string::npos) << error;
  fs::remove(folder());

  // Another user's folder is refused (only root can make one here).
  if (::geteuid() == 0) {
    fs::create_directory(folder());
    ASSERT_EQ(::chown(folder().c_str(), 65534, 65534), 0);
    EXPECT_FALSE(emulator::programFolder(error));
    EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace zavru::remote

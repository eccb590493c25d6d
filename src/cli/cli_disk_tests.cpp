// The command line's disk images and PNGs, run as the built executable.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/decode.h"
#include "support/d64_reader.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "support/test_files.h"

namespace zavru::cli {
namespace {

namespace fs = std::filesystem;
using zavru::testing::Bytes;
using zavru::testing::readD64;
using zavru::testing::readFile;
using zavru::testing::writePlain;
using Strings = std::vector<std::string>;

const std::string MANUAL = "9A0087F";  // fixed colours: one conversion pass a picture

class CliDisk : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.made()); }

  void photo(const std::string& as, const char* source = "chelsea-272x160.png") {
    fs::create_directories((dir_ / as).parent_path());
    fs::copy_file(fs::path(ZAVRU_TESTDATA_DIR) / source, dir_ / as);
  }
  zavru::testing::ProgramRun run(const Strings& arguments) {
    return zavru::testing::runProgram(ZAVRU_CLI_PATH, arguments, dir_);
  }
  std::map<std::string, Bytes> snapshot() const { return zavru::testing::readFolder(dir_); }

  zavru::testing::ScratchFolder scratch_{"zavru-cli-disk"};
  const fs::path dir_ = scratch_.path();
};

TEST_F(CliDisk, D64HoldsThePrgAndThePngIsTheBmpEnlarged) {
  photo("my cat.png");
  const auto r =
      run({"-c", MANUAL, "--bmp", "--d64", "--png-scale", "3", "-o", "out", "my cat.png"});
  ASSERT_EQ(r.status, 0) << r.err;

  const auto disk = readD64(readFile(dir_ / "out.d64"));
  ASSERT_EQ(disk.fault, "");
  EXPECT_EQ(disk.diskName, "OUT");
  EXPECT_EQ(disk.diskId, "ZF");
  ASSERT_EQ(disk.files.size(), 1u);
  EXPECT_EQ(disk.files[0].name, "OUT");
  EXPECT_EQ(disk.files[0].bytes, readFile(dir_ / "out.prg"));
  EXPECT_EQ(disk.freeBlocks, 664 - 128);

  platform::Picture bmp, png;
  ASSERT_TRUE(platform::decodePictureFile((dir_ / "out.bmp").string(), bmp));
  ASSERT_TRUE(platform::decodePictureFile((dir_ / "out.png").string(), png));
  ASSERT_EQ(png.width(), 3 * 272);
  ASSERT_EQ(png.height(), 3 * 160);
  int wrong = 0;
  for (int y = 0; y < png.height(); ++y) {
    for (int x = 0; x < png.width(); ++x)
      wrong += png.readPixel(x, y) != bmp.readPixel(x / 3, y / 3);
  }
  EXPECT_EQ(wrong, 0);

  ASSERT_EQ(run({"-c", MANUAL, "--png", "-o", "plain", "my cat.png"}).status, 0);
  platform::Picture plain;
  ASSERT_TRUE(platform::decodePictureFile((dir_ / "plain.png").string(), plain));
  EXPECT_EQ(plain, bmp);
}

TEST_F(CliDisk, SevenPicturesGoOnTwoDisksWithAMenuEachAndDistinctNames) {
  const Strings pictures = {"a/cat.png", "b/cat.png", "dog.png", "menu.png",
                            "e.png",     "f.png",     "g.png"};
  for (const std::string& p : pictures)
    photo(p, p == "g.png" ? "astronaut-272x160.png" : "chelsea-272x160.png");
  Strings arguments = {"-c", MANUAL, "--disk", "set.d64"};
  arguments.insert(arguments.end(), pictures.begin(), pictures.end());
  const auto r = run(arguments);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("7 pictures take 2 disks of 5: set.d64, set-2.d64"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("set.d64: MENU, CAT, CAT-2, DOG, MENU-2, E\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("set-2.d64: MENU, F, G\n"), std::string::npos) << r.out;

  const std::vector<std::pair<const char*, Strings>> disks = {
      {"set.d64", {"a/cat", "b/cat", "dog", "menu", "e"}}, {"set-2.d64", {"f", "g"}}};
  for (const auto& [name, onDisk] : disks) {
    const auto disk = readD64(readFile(dir_ / name));
    ASSERT_EQ(disk.fault, "") << name;
    ASSERT_EQ(disk.files.size(), onDisk.size() + 1) << name;
    EXPECT_EQ(disk.files[0].name, "MENU");
    for (std::size_t i = 0; i < onDisk.size(); ++i) {
      EXPECT_EQ(disk.files[i + 1].bytes, readFile(dir_ / (onDisk[i] + ".prg")))
          << name << " " << onDisk[i];
    }
  }
  EXPECT_EQ(readD64(readFile(dir_ / "set.d64")).diskName, "SET");
  EXPECT_EQ(readD64(readFile(dir_ / "set-2.d64")).diskName, "SET-2");
}

struct ErrorCase {
  const char* name;
  Strings arguments;
  std::function<void(const fs::path&)> setUp;
  int status;
  const char* message;
  Strings written;  // files the run writes all the same
  bool oneLine = false;  // the message is all the run says
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class CliDiskErrors : public CliDisk, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CliDiskErrors, ExitStatusMessageAndNothingReplaced) {
  const ErrorCase& c = GetParam();
  photo("cat.png");
  photo("dog.png", "astronaut-272x160.png");
  if (c.setUp) c.setUp(dir_);
  auto before = snapshot();
  const auto r = run(c.arguments);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  if (c.oneLine) {
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  auto after = snapshot();
  for (const std::string& file : c.written) EXPECT_EQ(after.erase(file), 1u) << file;
  EXPECT_EQ(after, before);
}

const Strings CAT_FILES = {"cat.prg", "cat.colspr6000", "cat.colspr2000", "cat.bottom48c0",
                           "cat.top0280"};
Strings with(Strings files, const Strings& more) {
  files.insert(files.end(), more.begin(), more.end());
  return files;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliDiskErrors,
    ::testing::Values(ErrorCase{"disk_exists",
                                {"-c", MANUAL, "--disk", "set.d64", "cat.png"},
                                [](const fs::path& d) { writePlain(d / "set.d64", "keep me"); },
                                3,
                                "refusing --disk: 'set.d64' exists; use --force",
                                CAT_FILES},
                      ErrorCase{"disk_is_a_picture",
                                {"-f", "-c", MANUAL, "--disk", "dog.png", "cat.png", "dog.png"},
                                {},
                                3,
                                "'dog.png' is the picture 'dog.png'",
                                with(CAT_FILES, {"dog.prg", "dog.colspr6000", "dog.colspr2000",
                                                 "dog.bottom48c0", "dog.top0280"})},
                      ErrorCase{"disk_is_an_output",
                                {"-c", MANUAL, "--d64", "--disk", "cat.d64", "cat.png"},
                                {},
                                1,
                                "'cat.png' and --disk would both write 'cat.d64'",
                                {}},
                      ErrorCase{"bad_png_scale",
                                {"--png-scale", "5", "cat.png"},
                                {},
                                1,
                                "bad value '5' for --png-scale",
                                {}},
                      ErrorCase{"png_is_the_picture",
                                {"-c", MANUAL, "--png", "--bmp", "cat.png"},
                                {},
                                3,
                                "not writing 'cat.png': it would replace the picture 'cat.png'; "
                                "its other files are written",
                                with(CAT_FILES, {"cat.bmp"})},
                      ErrorCase{"disk_names_a_folder",
                                {"-c", MANUAL, "--disk", "sub/", "cat.png"},
                                [](const fs::path& d) { fs::create_directory(d / "sub"); },
                                1,
                                "zavru-fli-convert: 'sub/' names a folder; --disk takes the name "
                                "of a disk image, such as 'sub/pictures.d64'\n",
                                {},
                                true},
                      ErrorCase{"disk_is_a_folder",
                                {"-f", "-c", MANUAL, "--disk", "sub", "cat.png"},
                                [](const fs::path& d) { fs::create_directory(d / "sub"); },
                                1,
                                "'sub' names a folder",
                                {},
                                true},
                      ErrorCase{"d64_exists",
                                {"-c", MANUAL, "--d64", "cat.png"},
                                [](const fs::path& d) { writePlain(d / "cat.d64", "keep me"); },
                                3,
                                "'cat.d64' exists; use --force",
                                {}},
                      ErrorCase{"disk_folder_missing",
                                {"-c", MANUAL, "--disk", "nowhere/set.d64", "cat.png"},
                                {},
                                3,
                                "cannot write 'nowhere/set.d64': the folder does not exist",
                                CAT_FILES}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zavru::cli

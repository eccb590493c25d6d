// The command-line converter, run as the built executable; its option parsing in-process.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <system_error>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli/converter_cli.h"
#include "cli/options.h"
#include "core/dither_modes.h"
#include "core/palette.h"
#include "platform/decode.h"
#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "support/test_files.h"

namespace zavru::cli {
namespace {

namespace fs = std::filesystem;
using zavru::testing::Bytes;
using zavru::testing::readFile;
using zavru::testing::readText;
using zavru::testing::writePlain;
using Strings = std::vector<std::string>;

const Strings DATA_SUFFIXES = {".prg", ".colspr6000", ".colspr2000", ".bottom48c0", ".top0280"};

// ---- Option parsing ----------------------------------------------------------------------

struct ParseCase {
  const char* name;
  Strings arguments;
  std::function<void(const Options&)> check;
};

// Names the case in test listings.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseGood : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseGood, SetsWhatTheOptionSays) {
  const ParseResult result = parseArguments(GetParam().arguments);
  ASSERT_TRUE(result.ok()) << result.error;
  GetParam().check(result.options);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseGood,
    ::testing::Values(
        ParseCase{"defaults", {"a.png"},
                  [](const Options& o) {
                    EXPECT_EQ(o.pictures, Strings{"a.png"});
                    EXPECT_EQ(o.output, "");
                    EXPECT_EQ(o.ditherMode, DitherMode::Ordered);
                    EXPECT_TRUE(o.perceptualPreDither);
                    EXPECT_FALSE(o.perceptualConversion);
                    EXPECT_FALSE(o.colours.has_value());
                    EXPECT_FALSE(o.bitmap || o.previews || o.force || o.quiet);
                    EXPECT_EQ(o.threads, 0);
                    EXPECT_EQ(o.jobs, 0);
                  }},
        ParseCase{"threads_and_jobs", {"--threads", "3", "-j2", "a.png", "b.png"},
                  [](const Options& o) {
                    EXPECT_EQ(o.threads, 3);
                    EXPECT_EQ(o.jobs, 2);
                  }},
        ParseCase{"jobs_long_equals", {"--jobs=16", "--threads=1", "a.png"},
                  [](const Options& o) {
                    EXPECT_EQ(o.jobs, 16);
                    EXPECT_EQ(o.threads, 1);
                  }},
        ParseCase{"output_short", {"-o", "out", "a.png"}, [](const Options& o) { EXPECT_EQ(o.output, "out"); }},
        ParseCase{"output_long_equals", {"--output=dir/out", "a.png"},
                  [](const Options& o) { EXPECT_EQ(o.output, "dir/out"); }},
        ParseCase{"output_attached", {"-oout", "a.png"}, [](const Options& o) { EXPECT_EQ(o.output, "out"); }},
        ParseCase{"output_dir", {"-O", "out", "a.png", "b.png"},
                  [](const Options& o) {
                    EXPECT_EQ(o.outputDir, "out");
                    EXPECT_EQ(o.output, "");
                  }},
        ParseCase{"output_dir_long_equals", {"--output-dir=a/b/", "a.png"},
                  [](const Options& o) { EXPECT_EQ(o.outputDir, "a/b/"); }},
        ParseCase{"dither_modes", {"-d", "untouched", "a.png"},
                  [](const Options& o) { EXPECT_EQ(o.ditherMode, DitherMode::Untouched); }},
        ParseCase{"dither_none", {"--dither", "none", "a.png"},
                  [](const Options& o) { EXPECT_EQ(o.ditherMode, DitherMode::NoDither); }},
        ParseCase{"dither_dispersion", {"--dither=dispersion", "a.png"},
                  [](const Options& o) { EXPECT_EQ(o.ditherMode, DitherMode::CustomDispersion); }},
        ParseCase{"dither_diffusion_with_strength", {"-d", "diffusion", "--strength=40", "a.png"},
                  [](const Options& o) {
                    EXPECT_EQ(o.ditherMode, DitherMode::ErrorDiffusion);
                    EXPECT_EQ(o.diffusionStrength, 40);
                    EXPECT_EQ(ditherOptionsText(o.ditherMode, o.diffusionStrength),
                              " --dither diffusion --strength 40");
                  }},
        ParseCase{"dither_ordered_balanced", {"-dordered-balanced", "--strength", "0", "a.png"},
                  [](const Options& o) {
                    EXPECT_EQ(o.ditherMode, DitherMode::BalancedOrdered);
                    EXPECT_EQ(o.diffusionStrength, 0);
                    // The strength is Error Diffusion's alone.
                    EXPECT_EQ(ditherOptionsText(o.ditherMode, o.diffusionStrength),
                              " --dither ordered-balanced");
                  }},
        ParseCase{"flags", {"--no-perceptual-predither", "-p", "--bmp", "--previews", "-f", "-q", "a.png"},
                  [](const Options& o) {
                    EXPECT_FALSE(o.perceptualPreDither);
                    EXPECT_TRUE(o.perceptualConversion && o.bitmap && o.previews && o.force && o.quiet);
                  }},
        ParseCase{"bundled_flags_and_value", {"-pqfc9a0087F", "a.png"},
                  [](const Options& o) {
                    EXPECT_TRUE(o.perceptualConversion && o.quiet && o.force);
                    ASSERT_TRUE(o.colours.has_value());
                    EXPECT_EQ(*o.colours, (std::array<int, 7>{9, 10, 0, 0, 8, 7, 15}));
                  }},
        ParseCase{"double_dash_ends_options", {"--", "-q.png", "b.png"},
                  [](const Options& o) {
                    EXPECT_EQ(o.pictures, (Strings{"-q.png", "b.png"}));
                    EXPECT_FALSE(o.quiet);
                  }},
        ParseCase{"picture_settings",
                  {"--fit", "fill", "--offset=0.25,1", "--aspect", "square", "--brightness", "-20",
                   "--contrast=15", "--saturation", "100", "--gamma", "0.8", "--no-colour-management",
                   "a.png"},
                  [](const Options& o) {
                    const auto& place = o.picture.options.placement;
                    EXPECT_EQ(place.fit, placement::Fit::Fill);
                    EXPECT_EQ(place.fillX, 0.25);
                    EXPECT_EQ(place.fillY, 1.0);
                    EXPECT_EQ(place.aspect, placement::Aspect::Square);
                    EXPECT_EQ(o.picture.adjustments, (placement::Adjustments{-20, 15, 100, 0.8}));
                    EXPECT_FALSE(o.picture.options.colourManagement);
                    EXPECT_EQ(pictureOptionsText(o.picture),
                              " --fit fill --offset 0.25,1 --aspect square --brightness -20 "
                              "--contrast 15 --saturation 100 --gamma 0.8 --no-colour-management");
                  }},
        ParseCase{"offset_before_fit_in_pixels", {"--offset", "100,40", "a.png"},
                  [](const Options& o) {
                    EXPECT_EQ(o.picture.options.placement.offsetX, 100);
                    EXPECT_EQ(o.picture.options.placement.offsetY, 40);
                  }},
        ParseCase{"picture_defaults_print_nothing", {"--fit", "top-left", "--gamma", "1", "a.png"},
                  [](const Options& o) { EXPECT_EQ(pictureOptionsText(o.picture), ""); }},
        ParseCase{"help_without_pictures", {"--help"}, [](const Options& o) { EXPECT_TRUE(o.help); }},
        ParseCase{"version_without_pictures", {"--version"}, [](const Options& o) { EXPECT_TRUE(o.version); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Every mode by the name the shared table gives it; the four of the dither combo box are left
// out of the printed line as they always were, the newer ones are named there.
TEST(ParseGood, EveryDitherModeByItsName) {
  for (const DitherModeName& name : DITHER_MODE_NAMES) {
    const ParseResult result = parseArguments({"--dither", std::string(name.option), "a.png"});
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.options.ditherMode, name.mode) << name.option;
    const bool newer = static_cast<int>(name.mode) > static_cast<int>(DitherMode::CustomDispersion);
    EXPECT_EQ(ditherOptionsText(name.mode, DEFAULT_DIFFUSION_STRENGTH),
              newer ? " --dither " + std::string(name.option) : std::string())
        << name.option;
  }
}

TEST(ParseBad, NamesTheOptionOrValue) {
  struct Case {
    Strings arguments;
    const char* error;
  };
  const Case cases[] = {
      {{"--frobnicate", "a.png"}, "unknown option --frobnicate"},
      {{"-x", "a.png"}, "unknown option -x"},
      {{"--bmp=yes", "a.png"}, "option --bmp takes no value"},
      {{"-d", "floyd", "a.png"}, "bad value 'floyd' for -d"},
      {{"--colours", "9A0087", "a.png"}, "bad value '9A0087' for --colours"},
      {{"-c", "9A0087G", "a.png"}, "bad value '9A0087G' for -c"},
      {{"a.png", "-o"}, "option -o needs a value"},
      {{"--output=", "a.png"}, "option --output needs a non-empty name"},
      {{"-o", "out", "a.png", "b.png"}, "option -o/--output needs exactly one PICTURE"},
      {{"-q"}, "no PICTURE given"},
      {{"--fit", "stretch", "a.png"}, "bad value 'stretch' for --fit: expected top-left, fit or fill"},
      {{"--aspect", "ntsc", "a.png"}, "bad value 'ntsc' for --aspect: expected pal or square"},
      {{"--brightness", "101", "a.png"}, "bad value '101' for --brightness: expected a whole number"},
      {{"--contrast", "1.5", "a.png"}, "bad value '1.5' for --contrast"},
      {{"--saturation=", "a.png"}, "bad value '' for --saturation"},
      {{"--gamma", "nan", "a.png"}, "bad value 'nan' for --gamma: expected a number from 0.2 to 5"},
      {{"--gamma", "6", "a.png"}, "bad value '6' for --gamma"},
      {{"--offset", "-1,0", "a.png"}, "bad value '-1,0' for --offset: with --fit top-left"},
      {{"--offset", "10", "a.png"}, "bad value '10' for --offset"},
      {{"--fit", "fill", "--offset", "0.5,1.5", "a.png"}, "bad value '0.5,1.5' for --offset: with --fit fill"},
      {{"--offset", "1,1", "--fit", "fit", "a.png"}, "option --offset needs --fit top-left or --fit fill"},
      {{"--no-colour-management=1", "a.png"}, "option --no-colour-management takes no value"},
      {{"--palette", "vice", "a.png"}, "bad value 'vice' for --palette: expected pepto or colodore"},
      {{"-d", "Diffusion", "a.png"}, "bad value 'Diffusion' for -d: expected untouched, none, "
                                     "ordered, dispersion, diffusion or ordered-balanced"},
      {{"--strength", "101", "a.png"}, "bad value '101' for --strength: expected a whole number from 0 to 100"},
      {{"--strength", "-1", "a.png"}, "bad value '-1' for --strength"},
      {{"--strength", "7.5", "a.png"}, "bad value '7.5' for --strength"},
      {{"--strength=", "a.png"}, "bad value '' for --strength"},
      {{"a.png", "--strength"}, "option --strength needs a value"},
      {{"--threads", "0", "a.png"}, "bad value '0' for --threads"},
      {{"-j", "four", "a.png"}, "bad value 'four' for -j"},
      {{"--jobs=2000", "a.png"}, "bad value '2000' for --jobs"},
      {{"a.png", "-j"}, "option -j needs a value"},
      {{"--output-dir=", "a.png"}, "option --output-dir needs a non-empty folder name"},
      {{"-O", "x", "-O", "y", "a.png"}, "option -O/--output-dir given twice"},
      {{"-O", "x", "-o", "y", "a.png"}, "options -o and -O do not go together"},
      {{"--disk", "a.d64", "--disk=b.d64", "a.png"}, "option --disk given twice"},
  };
  for (const Case& c : cases) {
    const ParseResult result = parseArguments(c.arguments);
    EXPECT_EQ(result.error.substr(0, std::string(c.error).size()), c.error) << result.error;
  }
}

// The printed settings, given again as options, are the same settings, down to the last bit
// of every number.
TEST(PictureOptionsText, ReadsBackAsTheSameSettings) {
  struct Case {
    Strings options;
    const char* printed;
  };
  const Case cases[] = {
      {{"--fit", "fill", "--offset", "0.3333333,0"}, " --fit fill --offset 0.3333333,0"},
      {{"--fit", "fill", "--offset", "0.1,0.30000000000000004"},
       " --fit fill --offset 0.1,0.30000000000000004"},
      {{"--fit", "fill", "--offset", "1e-7,0.99999999999999989"},
       " --fit fill --offset 1e-07,0.9999999999999999"},
      {{"--gamma", "0.3456789012"}, " --gamma 0.3456789012"},
      {{"--gamma", "2.0000001", "--brightness", "-3"}, " --brightness -3 --gamma 2.0000001"},
  };
  for (const Case& c : cases) {
    Strings arguments = c.options;
    arguments.push_back("a.png");
    const ParseResult first = parseArguments(arguments);
    ASSERT_TRUE(first.ok()) << first.error;
    const std::string printed = pictureOptionsText(first.options.picture);
    EXPECT_EQ(printed, c.printed);
    Strings again;
    for (std::size_t at = 1, end; at < printed.size(); at = end + 1) {
      end = std::min(printed.find(' ', at), printed.size());
      again.push_back(printed.substr(at, end - at));
    }
    again.push_back("a.png");
    const ParseResult second = parseArguments(again);
    ASSERT_TRUE(second.ok()) << second.error;
    const auto& want = first.options.picture;
    const auto& got = second.options.picture;
    EXPECT_EQ(got.options.placement, want.options.placement) << printed;
    EXPECT_EQ(got.adjustments, want.adjustments) << printed;
  }
}

TEST(DefaultOutputName, DropsOnlyTheLastPartsExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"photo.png", "photo"},      {"dir/photo.jpeg", "dir/photo"}, {"a.b/photo", "a.b/photo"},
      {"photo.tar.png", "photo.tar"}, {".hidden", ".hidden"},        {"/abs/p.bmp", "/abs/p"}};
  for (const auto& [picture, name] : cases) EXPECT_EQ(defaultOutputName(picture), name) << picture;
}

// ---- The executable ------------------------------------------------------------------------

using RunResult = zavru::testing::ProgramRun;

class CliRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.made()); }

  // Copies a test photo into the folder, where its outputs will land by default.
  fs::path photo(const char* source, const char* as) {
    fs::copy_file(fs::path(ZAVRU_TESTDATA_DIR) / source, dir_ / as);
    return dir_ / as;
  }

  RunResult run(const Strings& arguments) { return runWith({}, arguments); }

  // Where a run starts and what its standard output is.
  struct Setting {
    fs::path workDir;          // empty: the test's folder
    bool removeWorkDir = false;  // the working folder is removed before the program starts
    const char* stdoutFile = nullptr;  // e.g. /dev/full; otherwise a file that is read back
    const char* name = "run";   // tells the output files of runs at the same time apart
    fs::path program;           // empty: the program of the build tree
    std::uint64_t addressSpace = 0;  // bytes the program may map (RLIMIT_AS); 0: no limit
  };

  // Starts the program without waiting; finish() collects its result.
  pid_t start(const Setting& setting, const Strings& arguments) {
    const fs::path outPath = dir_ / (std::string(".stdout-") + setting.name);
    const fs::path errPath = dir_ / (std::string(".stderr-") + setting.name);
    const fs::path workDir = setting.workDir.empty() ? dir_ : setting.workDir;
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int out = ::open(setting.stdoutFile != nullptr ? setting.stdoutFile : outPath.c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      ::dup2(err, 2);
      if (::chdir(workDir.c_str()) != 0) ::_exit(126);
      if (setting.removeWorkDir && ::rmdir(workDir.c_str()) != 0) ::_exit(125);
      if (setting.addressSpace != 0) {
        // Each thread's stack then takes 8 MiB of the address space, as on most systems.
        const rlimit stack{8u << 20, 8u << 20};
        const rlimit space{setting.addressSpace, setting.addressSpace};
        if (::setrlimit(RLIMIT_STACK, &stack) != 0 || ::setrlimit(RLIMIT_AS, &space) != 0) ::_exit(124);
      }
      std::vector<char*> argv;
      std::string program = setting.program.empty() ? ZAVRU_CLI_PATH : setting.program.string();
      argv.push_back(program.data());
      Strings copies = arguments;
      for (std::string& a : copies) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    return pid;
  }

  RunResult finish(const Setting& setting, pid_t pid) {
    RunResult result;
    const fs::path outPath = dir_ / (std::string(".stdout-") + setting.name);
    const fs::path errPath = dir_ / (std::string(".stderr-") + setting.name);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    if (setting.stdoutFile == nullptr) result.out = readText(outPath);
    result.err = readText(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return result;
  }

  RunResult runWith(const Setting& setting, const Strings& arguments) {
    return finish(setting, start(setting, arguments));
  }

  // Every file of the folder with its bytes.
  std::map<std::string, Bytes> snapshot() const { return zavru::testing::readFolder(dir_); }

  zavru::testing::ScratchFolder scratch_{"zavru-cli"};
  const fs::path dir_ = scratch_.path();
};

// A fixed set of sprite colours keeps these runs to one conversion pass each.
const std::string MANUAL = "9A0087F";

TEST_F(CliRun, WritesTheFiveFilesBesideThePictureAndPrintsOneLine) {
  photo("chelsea-272x160.png", "cat.png");
  const RunResult r = run({"-c", MANUAL, "cat.png"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::map<std::string, std::size_t> sizes = {
      {"cat.prg", 32322}, {"cat.colspr6000", 8192}, {"cat.colspr2000", 8192},
      {"cat.bottom48c0", 4800}, {"cat.top0280", 1600}};
  const auto files = snapshot();
  EXPECT_EQ(files.size(), sizes.size() + 1);  // and the picture
  for (const auto& [name, size] : sizes) {
    ASSERT_TRUE(files.count(name)) << name;
    EXPECT_EQ(files.at(name).size(), size) << name;
  }
  EXPECT_EQ(r.out.substr(0, r.out.find(',')), "cat.png: -c " + MANUAL);
  EXPECT_NE(r.out.find(", error "), std::string::npos) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

TEST_F(CliRun, EachOptionChangesWhatItShould) {
  photo("chelsea-272x160.png", "cat.png");
  ASSERT_EQ(run({"-c", MANUAL, "-o", "base", "cat.png"}).status, 0);
  const Bytes basePrg = readFile(dir_ / "base.prg");

  struct Case {
    const char* name;
    Strings options;
    bool prgDiffers;
    Strings extraFiles;
  };
  const Case cases[] = {
      {"dither", {"-d", "dispersion"}, true, {}},
      {"untouched", {"-d", "untouched"}, true, {}},
      {"predither", {"--no-perceptual-predither"}, true, {}},
      {"perceptual", {"-p"}, true, {}},
      {"colours", {"-c", "0123456"}, true, {}},
      {"bmp", {"--bmp"}, false, {".bmp"}},
      {"previews", {"--previews"}, false, {".work.png", ".sprites.png", ".bitmap.png"}},
      {"fit", {"--fit", "fit"}, true, {}},
      {"fill_square", {"--fit", "fill", "--aspect", "square"}, false, {}},  // already 272 x 160
      {"fill_pal", {"--fit", "fill"}, true, {}},
      {"offset_kept_inside", {"--offset", "0,1"}, false, {}},  // the picture is 272 x 160
      {"brightness", {"--brightness", "10"}, true, {}},
      {"gamma", {"--gamma", "1.2"}, true, {}},
      {"unmanaged", {"--no-colour-management"}, false, {}},  // the photo has no profile
      {"colodore", {"--palette", "colodore"}, true, {}},
      {"pepto", {"--palette", "pepto"}, false, {}},
      {"diffusion", {"-d", "diffusion"}, true, {}},
      {"diffusion_40", {"-d", "diffusion", "--strength", "40"}, true, {}},
      {"balanced", {"-d", "ordered-balanced"}, true, {}},
      {"strength_alone", {"--strength", "40"}, false, {}},  // only Error Diffusion has one
  };
  for (const Case& c : cases) {
    Strings arguments = {"-c", MANUAL, "-o", c.name};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("cat.png");
    const RunResult r = run(arguments);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(readFile(dir_ / (std::string(c.name) + ".prg")) != basePrg, c.prgDiffers) << c.name;
    for (const std::string& suffix : c.extraFiles) {
      EXPECT_TRUE(fs::exists(dir_ / (c.name + suffix))) << c.name << suffix;
    }
    std::size_t written = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      written += entry.path().filename().string().starts_with(std::string(c.name) + ".");
    }
    EXPECT_EQ(written, 5 + c.extraFiles.size()) << c.name;
  }

  EXPECT_NE(readFile(dir_ / "diffusion_40.prg"), readFile(dir_ / "diffusion.prg"));

  const RunResult quiet = run({"-q", "-c", MANUAL, "-o", "quiet", "cat.png"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out + quiet.err, "");
  EXPECT_EQ(readFile(dir_ / "quiet.prg"), basePrg);
}

TEST_F(CliRun, ThePrintedLineNamesThePictureSettingsThatWereUsed) {
  photo("chelsea.png", "cat.png");  // 451 x 300
  const std::pair<Strings, std::string> cases[] = {
      {{}, ""},
      {{"--offset", "100,40"}, ", with --offset 100,40"},
      {{"--offset", "900,900"}, ", with --offset 179,140"},  // as far as the picture goes
      {{"--fit", "fill", "--offset", "0,0.5", "--saturation", "-30"},
       ", with --fit fill --offset 0,0.5 --saturation -30"},
      {{"-d", "none"}, ""},
      {{"-d", "diffusion", "--strength", "75"}, ", with --dither diffusion"},
      {{"--strength", "40", "-d", "diffusion", "--palette", "colodore"},
       ", with --dither diffusion --strength 40 --palette colodore"},
      {{"-d", "ordered-balanced", "--strength", "40"}, ", with --dither ordered-balanced"},
  };
  int n = 0;
  for (const auto& [options, printed] : cases) {
    Strings arguments = {"-c", MANUAL, "-o", "out" + std::to_string(n++)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("cat.png");
    const RunResult r = run(arguments);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string line = r.out.substr(0, r.out.find('\n'));
    const auto errorAt = line.find(", error ");
    ASSERT_NE(errorAt, std::string::npos) << line;
    const auto end = line.find(',', errorAt + 1);
    EXPECT_EQ(end == std::string::npos ? "" : line.substr(end), printed) << line;
  }
}

TEST_F(CliRun, WithColodoreTheBitmapAndPreviewsShowOnlyColodoresColours) {
  photo("chelsea-272x160.png", "cat.png");
  const RunResult r = run({"--palette", "colodore", "--bmp", "--previews", "-c", MANUAL, "cat.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(", with --palette colodore"), std::string::npos) << r.out;
  const std::set<std::uint32_t> colodore(COLODORE_PALETTE.rgb.begin(), COLODORE_PALETTE.rgb.end());
  for (const char* file : {"cat.bmp", "cat.work.png", "cat.bitmap.png"}) {
    Picture picture;
    ASSERT_TRUE(platform::decodePictureFile((dir_ / file).string(), picture)) << file;
    int outside = 0;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const std::uint32_t c = picture.readPixel(x, y);  // 0x00BBGGRR
        outside += colodore.count(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF)) == 0;
      }
    }
    EXPECT_EQ(outside, 0) << file;
  }
}

TEST_F(CliRun, ThePrintedColoursFedBackWithCGiveTheSameFiles) {
  photo("chelsea-272x160.png", "cat.png");
  const RunResult automatic = run({"-o", "auto", "cat.png"});
  ASSERT_EQ(automatic.status, 0) << automatic.err;
  const auto at = automatic.out.find("-c ");
  ASSERT_NE(at, std::string::npos) << automatic.out;
  const std::string digits = automatic.out.substr(at + 3, 7);

  const RunResult manual = run({"-o", "manual", "-c", digits, "cat.png"});

  ASSERT_EQ(manual.status, 0) << manual.err;
  EXPECT_EQ(manual.out.substr(manual.out.find("-c ")), automatic.out.substr(at));
  for (const std::string& suffix : DATA_SUFFIXES) {
    EXPECT_EQ(readFile(dir_ / ("manual" + suffix)), readFile(dir_ / ("auto" + suffix))) << suffix;
  }
}

// Runs the converter with a terminal for its output and returns all it showed there.
std::string runOnTerminal(const fs::path& dir, const Strings& arguments) {
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::string program = ZAVRU_CLI_PATH;
    std::vector<char*> argv = {program.data()};
    Strings copies = arguments;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  // Read until the program closes the terminal; one that hangs is killed after a minute, so the
  // test fails instead of waiting for ever.
  std::string shown;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      ::kill(pid, SIGKILL);
      ADD_FAILURE() << "the program did not finish on its terminal";
      break;
    }
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(master);
  ::waitpid(pid, nullptr, 0);
  return shown;
}

TEST_F(CliRun, OnATerminalAProgressBarFollowsTheSearchAndIsClearedAfterwards) {
  photo("chelsea-272x160.png", "cat.png");
  struct Case {
    Strings arguments;
    bool bar;
  };
  for (const Case& c : {Case{{"-o", "a", "cat.png"}, true}, Case{{"-q", "-o", "b", "cat.png"}, false},
                        Case{{"-c", MANUAL, "-o", "c", "cat.png"}, false}}) {
    const std::string shown = runOnTerminal(dir_, c.arguments);
    const auto last = shown.rfind("120/120 pairs");
    EXPECT_EQ(shown.find("1/120 pairs") != std::string::npos, c.bar) << shown;
    EXPECT_EQ(last != std::string::npos, c.bar) << shown;
    if (c.bar) {
      EXPECT_NE(shown.find("\r\033[K", last), std::string::npos) << "bar not cleared";
    }
  }
}

TEST_F(CliRun, HelpAndVersionPrintAndWriteNothing) {
  for (const char* option : {"--help", "-h", "--version"}) {
    const RunResult r = run({option});
    EXPECT_EQ(r.status, 0) << option;
    EXPECT_NE(r.out.find("zavru-fli-convert"), std::string::npos) << option;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(snapshot().empty());
}

struct ErrorCase {
  const char* name;
  Strings arguments;
  std::function<void(const fs::path& dir)> setUp;
  int status;
  const char* message;  // part of the error output
  Strings converted;    // pictures whose outputs are written all the same
  bool showsUsage = false;
  Strings written = {};  // other files written all the same
};

// Names the case in test listings.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class CliErrors : public CliRun, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CliErrors, ExitStatusMessageAndNoFileChangedWhereItRefused) {
  const ErrorCase& c = GetParam();
  photo("chelsea-272x160.png", "cat.png");
  photo("astronaut-272x160.png", "cat.jpg");  // same name once the extension is gone
  photo("astronaut-272x160.png", "bmp.bmp");  // its default outputs include the picture itself
  photo("astronaut-272x160.png", "astro.png");
  writePlain(dir_ / "broken.png", "this is not a picture");
  if (c.setUp) c.setUp(dir_);
  auto before = snapshot();

  const RunResult r = run(c.arguments);

  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Usage:") != std::string::npos, c.showsUsage) << r.err;
  auto after = snapshot();
  for (const std::string& picture : c.converted) {
    const std::string name = defaultOutputName(picture);
    for (const std::string& suffix : DATA_SUFFIXES) {
      EXPECT_EQ(after.erase(name + suffix), 1u) << name + suffix;
      before.erase(name + suffix);
    }
  }
  for (const std::string& file : c.written) {
    EXPECT_EQ(after.erase(file), 1u) << file;
    before.erase(file);
  }
  EXPECT_EQ(after, before) << "a file was written or changed where the command refused";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliErrors,
    ::testing::Values(
        ErrorCase{"unknown_option", {"--colors", MANUAL, "cat.png"}, {}, 1, "unknown option --colors", {}, true},
        ErrorCase{"bad_dither", {"-d", "fs", "cat.png"}, {}, 1, "bad value 'fs' for -d", {}, true},
        ErrorCase{"bad_strength", {"-d", "diffusion", "--strength", "101", "cat.png"}, {}, 1,
                  "bad value '101' for --strength", {}, true},
        ErrorCase{"bad_colours", {"-c", "12345678", "cat.png"}, {}, 1, "bad value '12345678' for -c", {}, true},
        ErrorCase{"bad_fit", {"--fit", "centre", "cat.png"}, {}, 1, "bad value 'centre' for --fit", {}, true},
        ErrorCase{"bad_gamma", {"--gamma", "-1", "cat.png"}, {}, 1, "bad value '-1' for --gamma", {}, true},
        ErrorCase{"not_a_picture_with_fit", {"--fit", "fill", "-c", MANUAL, "broken.png", "cat.png"}, {}, 2,
                  "cannot open 'broken.png': The file is not a PNG, JPEG or BMP picture.", {"cat.png"}},
        ErrorCase{"output_with_two_pictures", {"-o", "x", "cat.png", "bmp.bmp"}, {}, 1, "exactly one PICTURE", {}, true},
        ErrorCase{"same_name_twice", {"-c", MANUAL, "cat.png", "cat.jpg"}, {}, 1, "would both write", {}},
        ErrorCase{"same_picture_twice", {"-c", MANUAL, "cat.png", "./cat.png"}, {}, 1, "would both write", {}},
        ErrorCase{"missing_picture", {"-c", MANUAL, "gone.png", "cat.png"}, {}, 2, "cannot open 'gone.png'", {"cat.png"}},
        ErrorCase{"missing_picture_one_at_a_time", {"-j", "1", "-c", MANUAL, "gone.png", "cat.png"}, {}, 2,
                  "cannot open 'gone.png'", {"cat.png"}},
        ErrorCase{"not_a_picture", {"-c", MANUAL, "broken.png", "cat.png"}, {}, 2, "cannot open 'broken.png'", {"cat.png"}},
        ErrorCase{"existing_output_without_force",
                  {"-c", MANUAL, "cat.png"},
                  [](const fs::path& d) { writePlain(d / "cat.top0280", "keep me"); },
                  3, "'cat.top0280' exists; use --force", {}},
        ErrorCase{"existing_output_of_one_of_two_pictures",
                  {"-c", MANUAL, "cat.png", "astro.png"},
                  [](const fs::path& d) { writePlain(d / "cat.prg", "keep me"); },
                  3, "refusing 'cat.png': 'cat.prg' exists", {"astro.png"}},
        ErrorCase{"existing_outputs_in_one_line",
                  {"-c", MANUAL, "cat.png"},
                  [](const fs::path& d) {
                    writePlain(d / "cat.prg", "keep me");
                    writePlain(d / "cat.top0280", "keep me");
                  },
                  3, "refusing 'cat.png': 'cat.top0280' and 'cat.prg' exist; use --force to replace them\n", {}},
        ErrorCase{"folder_at_an_output_even_with_force",
                  {"-f", "-c", MANUAL, "cat.png"},
                  [](const fs::path& d) { fs::create_directory(d / "cat.prg"); },
                  3, "refusing 'cat.png': 'cat.prg' is a folder", {}},
        ErrorCase{"output_dir_is_a_file", {"-c", MANUAL, "-O", "astro.png", "cat.png"}, {}, 1,
                  "'astro.png' is not a folder; -O takes the folder the output files go into", {}},
        ErrorCase{"output_dir_same_picture_twice", {"-c", MANUAL, "-O", "out", "cat.png", "./cat.png"},
                  {}, 1, "would both write", {}},
        ErrorCase{"output_dir_same_base_name",
                  {"-c", MANUAL, "-O", "out", "cat.png", "cat.jpg", "astro.png"}, {}, 3,
                  "refusing 'cat.png': it and 'cat.jpg' would both write 'out/cat.colspr6000'; "
                  "convert one of them with -o\n"
                  "zavru-fli-convert: refusing 'cat.jpg': it and 'cat.png' would both write "
                  "'out/cat.colspr6000'",
                  {}, false,
                  {"out/astro.prg", "out/astro.colspr6000", "out/astro.colspr2000",
                   "out/astro.bottom48c0", "out/astro.top0280"}},
        ErrorCase{"existing_bmp_when_asked_for",
                  {"-c", MANUAL, "--bmp", "cat.png"},
                  [](const fs::path& d) { writePlain(d / "cat.bmp", "keep me"); },
                  3, "'cat.bmp' exists", {}},
        ErrorCase{"output_is_the_picture_even_with_force",
                  {"-f", "-c", MANUAL, "--bmp", "bmp.bmp"}, {}, 3, "is the picture 'bmp.bmp'", {}},
        ErrorCase{"output_ends_in_a_slash", {"-c", MANUAL, "-o", "outdir/", "cat.png"},
                  [](const fs::path& d) { fs::create_directory(d / "outdir"); }, 1,
                  "'outdir/' is a folder; -o takes the start of the output files' names, such as "
                  "'outdir/picture'", {}},
        ErrorCase{"output_is_a_folder", {"-c", MANUAL, "-o", "outdir", "cat.png"},
                  [](const fs::path& d) { fs::create_directory(d / "outdir"); }, 1,
                  "'outdir' is a folder", {}},
        ErrorCase{"output_slash_without_folder", {"-c", MANUAL, "-o", "nodir/", "cat.png"}, {}, 1,
                  "'nodir/' is a folder", {}},
        ErrorCase{"output_folder_missing",
                  {"-c", MANUAL, "-o", "nowhere/out", "cat.png"}, {}, 3,
                  "cannot write 'nowhere/out.colspr6000': the folder does not exist", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Several pictures at once, or one picture's search on several threads: the same files and the
// same lines, in the order of the arguments, as one picture at a time on one thread.
TEST_F(CliRun, PicturesAtOnceAndSearchThreadsWriteWhatOneAtATimeWrites) {
  const Strings pictures = {"a.png", "b.png", "c.png", "d.png", "e.png"};
  const char* sources[] = {"chelsea-272x160.png", "astronaut-272x160.png"};
  for (std::size_t i = 0; i < pictures.size(); ++i) photo(sources[i % 2], pictures[i].c_str());
  const auto outputs = [&] {
    auto files = snapshot();
    for (const std::string& picture : pictures) files.erase(picture);
    return files;
  };
  const auto withPictures = [&](Strings arguments) {
    arguments.insert(arguments.end(), pictures.begin(), pictures.end());
    return arguments;
  };

  // The lines of the pictures, without the summary at the end, whose time differs.
  const auto pictureLines = [](const std::string& out) {
    return out.substr(0, out.rfind('\n', out.size() - 2) + 1);
  };
  const RunResult single = run(withPictures({"-j", "1", "--threads", "1", "-p", "--bmp"}));
  ASSERT_EQ(single.status, 0) << single.err;
  ASSERT_EQ(std::count(single.out.begin(), single.out.end(), '\n'), 6) << single.out;
  EXPECT_TRUE(std::regex_search(single.out, std::regex("\n5 pictures: 5 converted \\([0-9]+\\.[0-9] s\\)\n$")))
      << single.out;
  for (const std::string& picture : pictures) {
    EXPECT_EQ(single.out.find(picture + ":"), single.out.find(picture)) << single.out;
  }
  const auto expected = outputs();
  ASSERT_EQ(expected.size(), 5u * 6u);

  for (const Strings& how : {Strings{"-j", "3"}, Strings{"-j", "5", "--threads", "2"},
                             Strings{"-j", "1", "--threads", "4"}}) {
    SCOPED_TRACE(how[0] + " " + how[1] + (how.size() > 2 ? " --threads " + how[3] : ""));
    Strings arguments = how;
    arguments.insert(arguments.end(), {"-f", "-p", "--bmp"});
    const RunResult r = run(withPictures(arguments));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pictureLines(r.out), pictureLines(single.out));
    EXPECT_EQ(outputs(), expected);
  }
}

// Started in a folder that has since been removed: a relative picture cannot be found there, an
// absolute one converts as anywhere else.
TEST_F(CliRun, AWorkingFolderThatIsGoneIsNoCrash) {
  photo("chelsea-272x160.png", "cat.png");
  fs::create_directories(dir_ / "d" / "gone");
  Setting gone;
  gone.workDir = dir_ / "d" / "gone";
  gone.removeWorkDir = true;

  const RunResult relative = runWith(gone, {"-c", MANUAL, "../cat.png"});
  EXPECT_EQ(relative.status, 2) << relative.err;
  EXPECT_NE(relative.err.find("cannot open '../cat.png'"), std::string::npos) << relative.err;

  fs::create_directories(dir_ / "d" / "gone");
  const RunResult absolute =
      runWith(gone, {"-c", MANUAL, "-o", (dir_ / "abs").string(), (dir_ / "cat.png").string()});
  EXPECT_EQ(absolute.status, 0) << absolute.err;
  EXPECT_TRUE(fs::exists(dir_ / "abs.prg"));
}

// The program needs nothing beside itself: a copy alone converts with every placement.
TEST_F(CliRun, AProgramCopiedAloneConvertsWithEveryPlacement) {
  photo("chelsea-272x160.png", "cat.png");
  fs::create_directories(dir_ / "alone" / "bin");
  Setting alone;
  alone.program = dir_ / "alone" / "bin" / "zavru-fli-convert";
  fs::copy_file(ZAVRU_CLI_PATH, alone.program);
  for (const char* fit : {"top-left", "fit", "fill"}) {
    const RunResult r = runWith(alone, {"-c", MANUAL, "--fit", fit, "-o", fit, "cat.png"});
    EXPECT_EQ(r.status, 0) << fit << ": " << r.err;
    EXPECT_TRUE(fs::exists(dir_ / (std::string(fit) + ".prg"))) << fit;
  }
}

// The printed line is the result; a full standard output is a failure like a full disk.
TEST_F(CliRun, AResultThatCannotBePrintedIsAFailure) {
  photo("chelsea-272x160.png", "cat.png");
  Setting full;
  full.stdoutFile = "/dev/full";
  struct Case {
    Strings arguments;
    int status;
    const char* message;
  };
  for (const Case& c : {Case{{"-c", MANUAL, "-o", "a", "cat.png"}, 3,
                             "cannot write the result of 'cat.png' to standard output: the disk is full"},
                        Case{{"-q", "-c", MANUAL, "-o", "b", "cat.png"}, 0, ""},
                        Case{{"--help"}, 3, "cannot write to standard output"},
                        Case{{"--version"}, 3, "cannot write to standard output"}}) {
    const RunResult r = runWith(full, c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments[0] << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_TRUE(fs::exists(dir_ / "a.prg"));  // the files themselves were written
}

// Two runs without --force on the same outputs at the same moment: both find the names free at
// the start, but exactly one writes its files; the other writes none and names the files.
TEST_F(CliRun, OfTwoRacingRunsWithoutForceExactlyOneWrites) {
  photo("chelsea-272x160.png", "cat.png");
  const std::string colours[2] = {MANUAL, "0123456"};
  fs::create_directory(dir_ / "ref0");
  fs::create_directory(dir_ / "ref1");
  // The same without and with the disk image and the PNG, which must not be replaced either.
  for (int round = 0; round < 8; ++round) {
    const bool exports = round >= 4;
    const std::string name = "race" + std::to_string(round);
    Strings suffixes = DATA_SUFFIXES;
    Strings extra;
    if (exports) {
      suffixes.insert(suffixes.end(), {".d64", ".png"});
      extra = {"--d64", "--png"};
    }
    const auto arguments = [&](int k, const std::string& output) {
      Strings a = {"-c", colours[k], "-o", output, "cat.png"};
      a.insert(a.begin(), extra.begin(), extra.end());
      return a;
    };
    // What each would write alone, under the same name (the disk image lists it).
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(run(arguments(k, "ref" + std::to_string(k) + "/" + name)).status, 0);
    }
    Setting settings[2];
    settings[0].name = "first";
    settings[1].name = "second";
    pid_t pids[2];
    for (int k = 0; k < 2; ++k) pids[k] = start(settings[k], arguments(k, name));
    RunResult results[2];
    for (int k = 0; k < 2; ++k) results[k] = finish(settings[k], pids[k]);

    const int winner = results[0].status == 0 ? 0 : 1;
    ASSERT_EQ(results[winner].status, 0) << results[winner].err;
    const RunResult& loser = results[1 - winner];
    ASSERT_EQ(loser.status, 3) << loser.err;
    EXPECT_NE(loser.err.find("'" + name + ".colspr6000'"), std::string::npos) << loser.err;
    for (const std::string& suffix : suffixes) {
      EXPECT_EQ(readFile(dir_ / (name + suffix)),
                readFile(dir_ / ("ref" + std::to_string(winner)) / (name + suffix)))
          << name + suffix;
    }
  }
}

TEST_F(CliRun, ForceReplacesExistingOutputs) {
  photo("chelsea-272x160.png", "cat.png");
  ASSERT_EQ(run({"-c", MANUAL, "-o", "fresh", "cat.png"}).status, 0);
  writePlain(dir_ / "cat.prg", "old");
  writePlain(dir_ / "cat.top0280", std::string(9000, 'x'));

  const RunResult r = run({"--force", "-c", MANUAL, "cat.png"});

  EXPECT_EQ(r.status, 0) << r.err;
  for (const std::string& suffix : DATA_SUFFIXES) {
    EXPECT_EQ(readFile(dir_ / ("cat" + suffix)), readFile(dir_ / ("fresh" + suffix))) << suffix;
  }
}

// ---- Batches ------------------------------------------------------------------------------

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

// A batch as users run it, PNG pictures among others with --png and --disk: a PNG picture's
// own name is not written, its other files are; then the same again without --force says one
// line a picture. Each run ends with a line that counts the pictures.
TEST_F(CliRun, ABatchKeepsWhatItCanAndSaysOneLineAPicture) {
  photo("chelsea-272x160.png", "a.png");
  photo("astronaut-272x160.png", "b.png");
  photo("chelsea-272x160.png", "c.jpg");  // a PNG by its content: its own name is free
  writePlain(dir_ / "broken.png", "not a picture");
  const auto pictures = snapshot();
  const Strings arguments = {"-c", MANUAL, "--png", "--disk", "party.d64",
                             "a.png", "b.png", "c.jpg", "broken.png"};
  const std::string summary = "\\([0-9]+\\.[0-9] s\\)\n$";

  const RunResult first = run(arguments);
  EXPECT_EQ(first.status, 3) << first.err;
  const Strings firstErr = linesOf(first.err);
  ASSERT_EQ(firstErr.size(), 3u) << first.err;
  for (const char* picture : {"a.png", "b.png"}) {
    EXPECT_EQ(std::count(firstErr.begin(), firstErr.end(),
                         "zavru-fli-convert: not writing '" + std::string(picture) +
                             "': it would replace the picture '" + picture +
                             "'; its other files are written (-O DIR puts the PNG into another folder)"),
              1)
        << first.err;
  }
  EXPECT_NE(first.err.find("cannot open 'broken.png'"), std::string::npos) << first.err;
  EXPECT_TRUE(std::regex_search(
      first.out, std::regex("\n4 pictures: 1 converted, 2 converted but for their PNG, 1 could "
                            "not be opened " + summary)))
      << first.out;
  auto files = snapshot();
  for (const auto& [name, bytes] : pictures) EXPECT_EQ(files.at(name), bytes) << name;
  for (const char* name : {"a", "b", "c"}) {
    for (const std::string& suffix : DATA_SUFFIXES) EXPECT_EQ(files.count(name + suffix), 1u) << name << suffix;
  }
  EXPECT_EQ(files.count("c.png"), 1u);
  EXPECT_EQ(files.count("party.d64"), 1u);
  EXPECT_EQ(files.size(), pictures.size() + 3 * 5 + 2);

  const RunResult second = run(arguments);
  EXPECT_EQ(second.status, 3);
  EXPECT_EQ(snapshot(), files);
  const Strings secondErr = linesOf(second.err);
  ASSERT_EQ(secondErr.size(), 5u) << second.err;  // three pictures, the disk, the broken one
  EXPECT_EQ(secondErr[0], "zavru-fli-convert: refusing 'a.png': 'a.colspr6000', 'a.colspr2000', "
                          "'a.bottom48c0', 'a.top0280' and 'a.prg' exist; use --force to replace them");
  EXPECT_NE(second.err.find("refusing 'c.jpg': 'c.colspr6000', 'c.colspr2000', 'c.bottom48c0', "
                            "'c.top0280', 'c.prg' and 'c.png' exist"),
            std::string::npos)
      << second.err;
  EXPECT_TRUE(std::regex_search(
      second.out, std::regex("^4 pictures: 0 converted, 3 refused, 1 could not be opened " + summary)))
      << second.out;

  const RunResult quiet = run({"-q", "-f", "-c", MANUAL, "--png", "a.png", "c.jpg"});
  EXPECT_EQ(quiet.status, 3);
  EXPECT_EQ(quiet.out, "");
}

// -O: every output in one folder (made with its parents) under the picture's name; --disk too,
// unless its name has a folder of its own.
TEST_F(CliRun, AnOutputFolderTakesEveryOutputUnderThePicturesName) {
  fs::create_directories(dir_ / "a");
  fs::create_directories(dir_ / "b.d");
  fs::create_directories(dir_ / "own");
  photo("chelsea-272x160.png", "a/cat.png");
  photo("astronaut-272x160.png", "b.d/dog.x.bmp");
  const auto pictures = snapshot();
  struct Case {
    Strings arguments;
    Strings written;
  };
  const Case cases[] = {
      {{"-O", "out", "--png", "--disk", "set.d64", "a/cat.png", "b.d/dog.x.bmp"},
       {"out/cat.png", "out/dog.x.png", "out/set.d64"}},
      {{"--output-dir=deep/er/", "--d64", "--disk", "own/set.d64", "a/cat.png"},
       {"deep/er/cat.d64", "own/set.d64"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    Strings arguments = {"-c", MANUAL};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult r = run(arguments);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto files = snapshot();
    for (const auto& [name, bytes] : pictures) EXPECT_EQ(files.erase(name), 1u) << name;
    const std::string folder = c.written[0].substr(0, c.written[0].rfind('/') + 1);
    std::set<std::string> expected(c.written.begin(), c.written.end());
    for (const std::string base : {"cat", "dog.x"}) {
      if (!files.count(folder + base + ".prg")) continue;
      for (const std::string& suffix : DATA_SUFFIXES) expected.insert(folder + base + suffix);
    }
    EXPECT_TRUE(files.count(folder + "cat.prg")) << folder;
    std::set<std::string> got;
    for (const auto& [name, bytes] : files) got.insert(name);
    EXPECT_EQ(got, expected);
    for (const auto& [name, bytes] : files) fs::remove(dir_ / name);
  }
}

// ---- Threads the system will not make ------------------------------------------------------

// Every thread a run starts (the workers of -j, the helpers of each picture's search, the
// writers of each picture's files) can be refused, as the system refuses one under an
// address-space or thread limit: the run goes on with the threads it has, down to its own, and
// writes the same files.
TEST_F(CliRun, ThreadsThatCannotBeMadeAreDoneWithoutAndTheFilesAreTheSame) {
  const Strings names = {"a.png", "b.png", "c.png"};
  Strings pictures;
  for (std::size_t i = 0; i < names.size(); ++i) {
    pictures.push_back(photo(i == 1 ? "astronaut-272x160.png" : "chelsea-272x160.png",
                             names[i].c_str()).string());
  }
  const auto convert = [&](const Strings& how, const std::string& folder,
                           const std::function<void()>& beforeThreadStart) {
    Strings arguments = how;
    arguments.insert(arguments.end(), {"-q", "-O", (dir_ / folder).string()});
    arguments.insert(arguments.end(), pictures.begin(), pictures.end());
    std::ostringstream out, err;
    EXPECT_EQ(cli::run(arguments, out, err, false, beforeThreadStart), EXIT_OK) << err.str();
    EXPECT_EQ(out.str() + err.str(), "");
    return zavru::testing::readFolder(dir_ / folder);
  };
  const auto expected = convert({"-j", "1", "--threads", "1"}, "reference", {});
  ASSERT_EQ(expected.size(), 3u * 5u);

  struct Refusal {
    int first;  // the first start refused (1, 2, ...)
    bool all;   // and every one after it
  };
  int folder = 0;
  for (const Strings& how : {Strings{"-j", "1", "--threads", "1"}, Strings{"-j", "1", "--threads", "4"},
                             Strings{"-j", "3", "--threads", "3"}}) {
    for (const Refusal refusal : {Refusal{1, true}, Refusal{1, false}, Refusal{2, false},
                                  Refusal{3, true}, Refusal{6, false}}) {
      SCOPED_TRACE(how[0] + " " + how[1] + " --threads " + how[3] + ": start " +
                   std::to_string(refusal.first) + (refusal.all ? " on" : " alone") + " refused");
      std::atomic<int> starts{0};
      const auto refuse = [&] {
        const int start = ++starts;
        if (start == refusal.first || (refusal.all && start > refusal.first)) {
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
      };
      EXPECT_EQ(convert(how, "run" + std::to_string(folder++), refuse), expected);
    }
  }
}

// The same for real: under an address-space limit the system gives far fewer than 160 threads
// (each takes 8 MiB of the 384 MiB for its stack), and the run converts with those it can have.
TEST_F(CliRun, UnderAnAddressSpaceLimitManyThreadsGiveTheFilesOfOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers need far more address space than the limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "the sanitizers need far more address space than the limit";
#endif
#endif
  Strings pictures;
  for (int i = 0; i < 8; ++i) {
    const std::string name = "p" + std::to_string(i) + ".png";
    photo(i % 2 == 0 ? "chelsea-272x160.png" : "astronaut-272x160.png", name.c_str());
    pictures.push_back(name);
  }
  const auto convert = [&](Strings arguments, const std::string& folder, std::uint64_t limit) {
    arguments.insert(arguments.end(), {"-q", "-O", folder});
    Setting setting;
    setting.addressSpace = limit;
    const RunResult r = runWith(setting, arguments);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return zavru::testing::readFolder(dir_ / folder);
  };
  Strings one = {"-j", "1", "--threads", "1"};
  one.insert(one.end(), pictures.begin(), pictures.end());
  const auto expected = convert(one, "reference", 0);
  ASSERT_EQ(expected.size(), 8u * 5u);

  constexpr std::uint64_t LIMIT = 384ull << 20;
  auto single = convert({"--threads", "160", "p0.png"}, "single", LIMIT);
  EXPECT_EQ(single.size(), 5u);
  for (const auto& [name, bytes] : single) EXPECT_EQ(bytes, expected.at(name)) << name;
  Strings many = {"-j", "8", "--threads", "1000"};
  many.insert(many.end(), pictures.begin(), pictures.end());
  EXPECT_EQ(convert(many, "many", LIMIT), expected);
  Strings defaults = pictures;
  EXPECT_EQ(convert(defaults, "defaults", 100ull << 20), expected);
}

}  // namespace
}  // namespace zavru::cli

// The engine as another program sees it: through <zavru/engine.h> alone. What it gives must be
// what the command line writes for the same picture and settings, pixels must convert as their
// file does, and every failure must come back as a status and a message with no result.
#include <zavru/engine.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string DATA = ZAVRU_TESTDATA_DIR;

struct EngineDeleter {
  void operator()(zavru_engine* engine) const { zavru_engine_destroy(engine); }
};
struct ResultDeleter {
  void operator()(zavru_result* result) const { zavru_result_destroy(result); }
};
using Engine = std::unique_ptr<zavru_engine, EngineDeleter>;
using Result = std::unique_ptr<zavru_result, ResultDeleter>;

Engine makeEngine(int threads = 1) {
  zavru_engine* engine = nullptr;
  EXPECT_EQ(zavru_engine_create(threads, &engine), ZAVRU_OK);
  return Engine(engine);
}

zavru_settings defaults() {
  zavru_settings settings;
  zavru_settings_init(&settings);
  return settings;
}

Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes prgOf(const zavru_result* result) {
  std::size_t size = 0;
  const std::uint8_t* prg = zavru_result_prg(result, &size);
  return Bytes(prg, prg + size);
}

// A folder of the test's own, removed afterwards.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = fs::temp_directory_path() /
           ("zavru-engine-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// ---------------------------------------------------------------------------------------------
// The same files as the command line.

// A 24-bit BMP of the pixels (R, G, B rows, top first).
Bytes bmpOf(const Bytes& rgb, int width, int height) {
  const int padded = (width * 3 + 3) / 4 * 4;
  Bytes bmp(54 + std::size_t(padded) * height, 0);
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) bmp[at + k] = std::uint8_t(v >> (8 * k));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, std::uint32_t(bmp.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, std::uint32_t(width));
  put32(22, std::uint32_t(height));
  bmp[26] = 1;
  bmp[28] = 24;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
      std::uint8_t* q = &bmp[54 + std::size_t(height - 1 - y) * padded + x * 3];
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
    }
  }
  return bmp;
}


struct CliCase {
  const char* name;
  const char* picture;
  std::function<void(zavru_settings&)> set;
  const char* options;
};

void PrintTo(const CliCase& c, std::ostream* out) { *out << c.name; }

// One engine for all the cases, so that each converts after the others: nothing of an earlier
// conversion may stay behind in its scratch.
class SameAsTheCommandLine : public EngineTest, public ::testing::WithParamInterface<CliCase> {
 protected:
  static void SetUpTestSuite() { engine_ = makeEngine(2).release(); }
  static void TearDownTestSuite() { zavru_engine_destroy(engine_); }
  static zavru_engine* engine_;
};
zavru_engine* SameAsTheCommandLine::engine_ = nullptr;

TEST_P(SameAsTheCommandLine, PrgSegmentsAndResultPicture) {
  const CliCase& c = GetParam();
  std::string picture = DATA + "/" + c.picture;
  if (std::string(c.picture).empty()) {
    // A picture smaller than the canvas: the rest of it must be black, whatever came before.
    const int width = 100;
    const int height = 60;
    Bytes rgb(std::size_t(width) * height * 3);
    for (std::size_t k = 0; k < rgb.size(); ++k) rgb[k] = std::uint8_t(k * 7 % 251);
    picture = (dir_ / "small.bmp").string();
    writeFile(picture, bmpOf(rgb, width, height));
  }
  const fs::path base = dir_ / "out";
  const std::string command = std::string(ZAVRU_CLI_PATH) + " -q --bmp -o '" + base.string() +
                              "' " + c.options + " '" + picture + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  zavru_settings settings = defaults();
  c.set(settings);
  zavru_result* raw = nullptr;
  ASSERT_EQ(zavru_convert_file(engine_, picture.c_str(), &settings, &raw), ZAVRU_OK)
      << zavru_engine_error(engine_);
  const Result result(raw);

  EXPECT_EQ(prgOf(result.get()), readFile(base.string() + ".prg"));
  for (int k = 0; k < ZAVRU_SEGMENT_COUNT; ++k) {
    zavru_segment segment{};
    ASSERT_EQ(zavru_result_segment(result.get(), k, &segment), ZAVRU_OK);
    EXPECT_EQ(Bytes(segment.bytes, segment.bytes + segment.size),
              readFile(base.string() + segment.suffix))
        << segment.suffix;
  }
  // The command line's BMP: 24-bit, rows bottom-up in B, G, R (816 bytes, no padding).
  const Bytes bmp = readFile(base.string() + ".bmp");
  const int rowBytes = ZAVRU_PICTURE_WIDTH * 3;
  ASSERT_EQ(bmp.size(), 54u + std::size_t{rowBytes} * ZAVRU_PICTURE_HEIGHT);
  const std::uint8_t* shown = zavru_result_picture(result.get(), ZAVRU_PICTURE_RESULT);
  Bytes flipped(std::size_t{rowBytes} * ZAVRU_PICTURE_HEIGHT);
  for (int y = 0; y < ZAVRU_PICTURE_HEIGHT; ++y) {
    const std::uint8_t* row = &bmp[54 + std::size_t(ZAVRU_PICTURE_HEIGHT - 1 - y) * rowBytes];
    for (int x = 0; x < ZAVRU_PICTURE_WIDTH; ++x) {
      for (int k = 0; k < 3; ++k) flipped[std::size_t(y) * rowBytes + x * 3 + k] = row[x * 3 + 2 - k];
    }
  }
  EXPECT_EQ(Bytes(shown, shown + flipped.size()), flipped);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SameAsTheCommandLine,
    ::testing::Values(
        CliCase{"Defaults", "astronaut-272x160.png", [](zavru_settings&) {}, ""},
        CliCase{"ManualColours", "chelsea-272x160.png",
                [](zavru_settings& s) {
                  s.manual_colours = 1;
                  const std::int32_t colours[7] = {9, 10, 0, 0, 8, 7, 15};
                  std::copy(colours, colours + 7, s.colours);
                },
                "-c 9A0087F"},
        CliCase{"NoDitherPerceptualColodore", "chelsea-272x160.png",
                [](zavru_settings& s) {
                  s.predither = ZAVRU_PREDITHER_NO_DITHER;
                  s.perceptual_conversion = 1;
                  s.palette = ZAVRU_PALETTE_COLODORE;
                },
                "-d none -p --palette colodore"},
        CliCase{"DispersionAdjusted", "astronaut-272x160.png",
                [](zavru_settings& s) {
                  s.predither = ZAVRU_PREDITHER_CUSTOM_DISPERSION;
                  s.perceptual_predither = 0;
                  s.brightness = 20;
                  s.saturation = -30;
                  s.gamma = 1.4;
                },
                "-d dispersion --no-perceptual-predither --brightness 20 --saturation -30 "
                "--gamma 1.4"},
        CliCase{"ErrorDiffusionAtAStrength", "chelsea-272x160.png",
                [](zavru_settings& s) {
                  s.predither = ZAVRU_PREDITHER_ERROR_DIFFUSION;
                  s.diffusion_strength = 40;
                },
                "-d diffusion --strength 40"},
        CliCase{"BalancedOrdered", "astronaut-272x160.png",
                [](zavru_settings& s) { s.predither = ZAVRU_PREDITHER_BALANCED_ORDERED; },
                "-d ordered-balanced"},
        CliCase{"TopLeftOffset", "astronaut.png",
                [](zavru_settings& s) {
                  s.predither = ZAVRU_PREDITHER_UNTOUCHED;
                  s.offset_x = 100;
                  s.offset_y = 40;
                },
                "-d untouched --offset 100,40"},
        CliCase{"Fill", "astronaut.png",
                [](zavru_settings& s) {
                  s.fit = ZAVRU_FIT_FILL;
                  s.fill_x = 0.25;
                },
                "--fit fill --offset 0.25,0.5"},
        CliCase{"FitSquare", "chelsea.png",
                [](zavru_settings& s) {
                  s.fit = ZAVRU_FIT_FIT;
                  s.aspect = ZAVRU_ASPECT_SQUARE;
                },
                "--fit fit --aspect square"},
        CliCase{"SmallerThanTheCanvas", "", [](zavru_settings&) {}, ""}),
    [](const ::testing::TestParamInfo<CliCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Pixels in memory convert as the same pixels in a file.

struct PixelCase {
  const char* name;
  std::function<void(zavru_settings&)> set;
};

void PrintTo(const PixelCase& c, std::ostream* out) { *out << c.name; }

class PixelsAsTheirFile : public EngineTest, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(PixelsAsTheirFile, GiveTheSamePrg) {
  const int width = 301;
  const int height = 203;
  Bytes rgb(std::size_t(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
      p[0] = std::uint8_t(x * 255 / (width - 1));
      p[1] = std::uint8_t((x * y) % 256);
      p[2] = std::uint8_t(y * 255 / (height - 1));
    }
  }
  writeFile(dir_ / "picture.bmp", bmpOf(rgb, width, height));
  // Rows with a gap after each, as a picture inside a larger buffer has.
  const std::size_t stride = std::size_t(width) * 3 + 7;
  Bytes rows(stride * height, 0xEE);
  for (int y = 0; y < height; ++y) {
    std::copy_n(&rgb[std::size_t(y) * width * 3], width * 3, &rows[y * stride]);
  }

  zavru_settings settings = defaults();
  GetParam().set(settings);
  const Engine engine = makeEngine();
  zavru_result* fromFile = nullptr;
  zavru_result* fromPixels = nullptr;
  ASSERT_EQ(zavru_convert_file(engine.get(), (dir_ / "picture.bmp").c_str(), &settings, &fromFile),
            ZAVRU_OK)
      << zavru_engine_error(engine.get());
  const Result file(fromFile);
  ASSERT_EQ(zavru_convert_rgb(engine.get(), rows.data(), width, height, stride, &settings,
                              &fromPixels),
            ZAVRU_OK)
      << zavru_engine_error(engine.get());
  const Result pixels(fromPixels);
  EXPECT_EQ(prgOf(pixels.get()), prgOf(file.get()));
  const std::size_t size = std::size_t(ZAVRU_PICTURE_WIDTH) * ZAVRU_PICTURE_HEIGHT * 3;
  const std::uint8_t* a = zavru_result_picture(pixels.get(), ZAVRU_PICTURE_SOURCE);
  const std::uint8_t* b = zavru_result_picture(file.get(), ZAVRU_PICTURE_SOURCE);
  EXPECT_EQ(Bytes(a, a + size), Bytes(b, b + size));
}

INSTANTIATE_TEST_SUITE_P(
    Placements, PixelsAsTheirFile,
    ::testing::Values(PixelCase{"TopLeftOffset",
                                [](zavru_settings& s) {
                                  s.offset_x = 13;
                                  s.offset_y = 21;
                                }},
                      PixelCase{"Fit", [](zavru_settings& s) { s.fit = ZAVRU_FIT_FIT; }},
                      PixelCase{"Fill", [](zavru_settings& s) {
                                  s.fit = ZAVRU_FIT_FILL;
                                  s.fill_y = 1;
                                }}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Failures: a status, a message that says why, no result; the engine goes on working.

struct FailureCase {
  const char* name;
  // Makes what the call needs in the folder and calls the engine.
  std::function<zavru_status(zavru_engine*, const fs::path& dir, zavru_result**)> call;
  zavru_status status;
  const char* message;  // a part of the message
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class Failures : public EngineTest, public ::testing::WithParamInterface<FailureCase> {};

zavru_status convertWith(zavru_engine* engine, zavru_result** result,
                         const std::function<void(zavru_settings&)>& set) {
  zavru_settings settings = defaults();
  set(settings);
  const std::string picture = DATA + "/astronaut-272x160.png";
  return zavru_convert_file(engine, picture.c_str(), &settings, result);
}

TEST_P(Failures, GiveAStatusAMessageAndNoResult) {
  const FailureCase& c = GetParam();
  const Engine engine = makeEngine();
  zavru_result* result = reinterpret_cast<zavru_result*>(&result);  // must become NULL
  EXPECT_EQ(c.call(engine.get(), dir_, &result), c.status) << zavru_status_name(c.status);
  EXPECT_EQ(result, nullptr);
  EXPECT_NE(std::string(zavru_engine_error(engine.get())).find(c.message), std::string::npos)
      << zavru_engine_error(engine.get());

  // The next conversion is not disturbed, and clears the message.
  zavru_result* good = nullptr;
  ASSERT_EQ(convertWith(engine.get(), &good, [](zavru_settings&) {}), ZAVRU_OK);
  zavru_result_destroy(good);
  EXPECT_STREQ(zavru_engine_error(engine.get()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Failures,
    ::testing::Values(
        FailureCase{"MissingFile",
                    [](zavru_engine* e, const fs::path& dir, zavru_result** r) {
                      return zavru_convert_file(e, (dir / "missing.png").c_str(), nullptr, r);
                    },
                    ZAVRU_UNREADABLE, "missing.png"},
        FailureCase{"Folder",
                    [](zavru_engine* e, const fs::path& dir, zavru_result** r) {
                      return zavru_convert_file(e, dir.c_str(), nullptr, r);
                    },
                    ZAVRU_UNREADABLE, "cannot open"},
        FailureCase{"TextNamedPng",
                    [](zavru_engine* e, const fs::path& dir, zavru_result** r) {
                      writeFile(dir / "text.png", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
                      return zavru_convert_file(e, (dir / "text.png").c_str(), nullptr, r);
                    },
                    ZAVRU_NOT_A_PICTURE, "text.png"},
        FailureCase{"PngCutShort",
                    [](zavru_engine* e, const fs::path& dir, zavru_result** r) {
                      Bytes png = readFile(DATA + "/astronaut-272x160.png");
                      png.resize(png.size() / 2);
                      writeFile(dir / "half.png", png);
                      return zavru_convert_file(e, (dir / "half.png").c_str(), nullptr, r);
                    },
                    ZAVRU_DAMAGED, "half.png"},
        FailureCase{"PreditherModeUnknown",
                    [](zavru_engine* e, const fs::path&, zavru_result** r) {
                      return convertWith(e, r, [](zavru_settings& s) { s.predither = 6; });
                    },
                    ZAVRU_BAD_SETTINGS, "predither is 6"},
        FailureCase{"StrengthAboveAHundred",
                    [](zavru_engine* e, const fs::path&, zavru_result** r) {
                      return convertWith(e, r, [](zavru_settings& s) {
                        s.predither = ZAVRU_PREDITHER_ERROR_DIFFUSION;
                        s.diffusion_strength = 101;
                      });
                    },
                    ZAVRU_BAD_SETTINGS, "diffusion_strength is 101"},
        FailureCase{"ManualColourOutOfRange",
                    [](zavru_engine* e, const fs::path&, zavru_result** r) {
                      return convertWith(e, r, [](zavru_settings& s) {
                        s.manual_colours = 1;
                        s.colours[3] = 16;
                      });
                    },
                    ZAVRU_BAD_SETTINGS, "colours[3] is 16"},
        FailureCase{"FillBeyondTheEdge",
                    [](zavru_engine* e, const fs::path&, zavru_result** r) {
                      return convertWith(e, r, [](zavru_settings& s) { s.fill_x = 1.5; });
                    },
                    ZAVRU_BAD_SETTINGS, "fill_x is 1.5"},
        FailureCase{"GammaNotANumber",
                    [](zavru_engine* e, const fs::path&, zavru_result** r) {
                      return convertWith(e, r, [](zavru_settings& s) { s.gamma = std::nan(""); });
                    },
                    ZAVRU_BAD_SETTINGS, "gamma"},
        FailureCase{"SettingsNotInitialised",
                    [](zavru_engine* e, const fs::path&, zavru_result** r) {
                      return convertWith(e, r, [](zavru_settings& s) { s.size = 0; });
                    },
                    ZAVRU_BAD_SETTINGS, "zavru_settings_init"},
        FailureCase{"SettingsOfANewerVersion",
                    [](zavru_engine* e, const fs::path&, zavru_result** r) {
                      return convertWith(e, r, [](zavru_settings& s) { s.size += 8; });
                    },
                    ZAVRU_BAD_SETTINGS, "newer version"},
        FailureCase{"RowsShorterThanTheWidth",
                    [](zavru_engine* e, const fs::path&, zavru_result** r) {
                      const Bytes rgb(30 * 10 * 3);
                      return zavru_convert_rgb(e, rgb.data(), 30, 10, 89, nullptr, r);
                    },
                    ZAVRU_BAD_ARGUMENT, "90 bytes"},
        FailureCase{"NoPixels",
                    [](zavru_engine* e, const fs::path&, zavru_result** r) {
                      return zavru_convert_rgb(e, nullptr, 30, 10, 90, nullptr, r);
                    },
                    ZAVRU_BAD_ARGUMENT, "missing"},
        FailureCase{"MorePixelsThanTheLimit",
                    [](zavru_engine* e, const fs::path&, zavru_result** r) {
                      // Refused from the size alone: not a byte of the pixels is read.
                      const std::uint8_t pixel[3] = {};
                      return zavru_convert_rgb(e, pixel, 8193, 8192, 8193 * 3, nullptr, r);
                    },
                    ZAVRU_TOO_LARGE, "too large"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Progress and cancelling.

struct Progress {
  int cancelAt = -1;  // the `done` at which the callback answers 0
  std::vector<std::pair<int, int>> calls;
  static int callback(int done, int total, void* user) {
    auto* self = static_cast<Progress*>(user);
    self->calls.emplace_back(done, total);
    return done == self->cancelAt ? 0 : 1;
  }
};

struct CancelCase {
  const char* name;
  bool manual;
  int cancelAt;
};

void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.name; }

class Cancelling : public EngineTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(Cancelling, StopsWithoutAResultAndTheEngineGoesOnAsBefore) {
  const CancelCase& c = GetParam();
  zavru_settings settings = defaults();
  settings.manual_colours = c.manual ? 1 : 0;
  const std::string picture = DATA + "/chelsea-272x160.png";
  const int total = c.manual ? 1 : 120;

  // Without cancelling: every step once, in order, from 0 to the total.
  const Engine fresh = makeEngine(3);
  Progress seen;
  zavru_engine_set_progress(fresh.get(), Progress::callback, &seen);
  zavru_result* raw = nullptr;
  ASSERT_EQ(zavru_convert_file(fresh.get(), picture.c_str(), &settings, &raw), ZAVRU_OK);
  const Result expected(raw);
  std::vector<std::pair<int, int>> steps;
  for (int done = 0; done <= total; ++done) steps.emplace_back(done, total);
  EXPECT_EQ(seen.calls, steps);

  const Engine engine = makeEngine(3);
  Progress cancelling;
  cancelling.cancelAt = c.cancelAt;
  zavru_engine_set_progress(engine.get(), Progress::callback, &cancelling);
  zavru_result* cancelled = reinterpret_cast<zavru_result*>(&raw);
  EXPECT_EQ(zavru_convert_file(engine.get(), picture.c_str(), &settings, &cancelled),
            ZAVRU_CANCELLED);
  EXPECT_EQ(cancelled, nullptr);
  EXPECT_STRNE(zavru_engine_error(engine.get()), "");
  ASSERT_FALSE(cancelling.calls.empty());
  EXPECT_EQ(cancelling.calls.back(), std::make_pair(c.cancelAt, total));  // no call after it

  zavru_engine_set_progress(engine.get(), nullptr, nullptr);
  ASSERT_EQ(zavru_convert_file(engine.get(), picture.c_str(), &settings, &raw), ZAVRU_OK);
  const Result after(raw);
  EXPECT_EQ(prgOf(after.get()), prgOf(expected.get()));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Cancelling,
    ::testing::Values(CancelCase{"SearchBeforeItStarts", false, 0},
                      CancelCase{"SearchHalfWay", false, 57},
                      CancelCase{"SearchAtItsLastPair", false, 120},
                      CancelCase{"ManualBeforeItStarts", true, 0},
                      CancelCase{"ManualAtTheEnd", true, 1}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

}  // namespace

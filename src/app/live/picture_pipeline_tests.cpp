// The window's picture on the conversion worker's thread: how a picture goes onto the canvas
// (never clearing it, cropped), that a file which cannot be read changes nothing, that a drag,
// an adjustment or the palette never read the file again, and that "Process" needs a picture.
#include "app/live/picture_pipeline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "colour/colour.h"
#include "platform/decode.h"
#include "platform/png_writer.h"
#include "support/scratch_folder.h"
#include "support/test_files.h"

namespace zavru::live {
namespace {

namespace fs = std::filesystem;
namespace pl = placement;

// A distinct colour for every pixel of a picture up to 512 x 512.
std::int32_t patternColour(int x, int y, int seed) {
  return colour::pack((x * 7 + seed) & 0xFF, (y * 5 + x / 64 + seed) & 0xFF,
                      (x + y * 3 + seed * 11) & 0xFF);
}

Picture patternPicture(int width, int height, int seed) {
  Picture p(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) p.plotPixel(x, y, colour::toDrawingColour(patternColour(x, y, seed)));
  }
  return p;
}

std::string photo(const char* name) { return std::string(ZAVRU_TESTDATA_DIR) + "/" + name; }

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.made()); }

  std::string writePng(const std::string& name, const Picture& picture) {
    const fs::path path = folder.path() / name;
    zavru::testing::writePlain(path, platform::encodePng24(picture));
    return path.string();
  }
  std::string copyOf(const std::string& from, const std::string& name) {
    const fs::path path = folder.path() / name;
    fs::copy_file(from, path, fs::copy_options::overwrite_existing);
    return path.string();
  }
  static std::int32_t at(const PackedGrid& grid, int x, int y) { return grid[x + y * GRID_WIDTH]; }

  zavru::testing::ScratchFolder folder{"zavru-pipeline"};
  WindowSettings settings;
};

// A picture of each size, opened first or over a previewed one: inside its area the source is
// the picture, outside it the canvas as it was (black, or the previous working preview); a
// larger picture is cropped to its top-left corner.
TEST_F(PipelineTest, TopLeftLaysThePictureOverTheCanvasAsItWas) {
  struct Case {
    int width, height;
    bool afterPreview;
  };
  const Case cases[] = {
      {GRID_WIDTH, GRID_HEIGHT, false}, {GRID_WIDTH, GRID_HEIGHT, true}, {100, 50, false},
      {100, 50, true},                  {512, 300, false},               {300, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " after preview "
                                      << c.afterPreview);
    PicturePipeline pipeline(1);
    if (c.afterPreview) {
      ASSERT_TRUE(pipeline.open(writePng("first.png", patternPicture(272, 160, 3)), settings));
    }
    const PackedGrid preview = pipeline.working().pixels;
    ASSERT_TRUE(pipeline.open(writePng("picture.png", patternPicture(c.width, c.height, 1)), settings));
    for (int y = 0; y < GRID_HEIGHT; ++y) {
      for (int x = 0; x < GRID_WIDTH; ++x) {
        const bool inside = x < c.width && y < c.height;
        const std::int32_t expected = inside           ? patternColour(x, y, 1)
                                      : c.afterPreview ? at(preview, x, y)
                                                       : 0;
        ASSERT_EQ(at(pipeline.source(), x, y), expected) << x << "," << y;
      }
    }
    EXPECT_EQ(pipeline.facts().opening, c.afterPreview ? 2u : 1u);
    // The canvas shows the working preview.
    for (int y = 0; y < GRID_HEIGHT; y += 7) {
      for (int x = 0; x < GRID_WIDTH; x += 5) {
        ASSERT_EQ(colour::fromDrawingColour(pipeline.canvas().readPixel(x, y)),
                  at(pipeline.working().pixels, x, y));
      }
    }
  }
}

// A file that cannot be opened or decoded changes nothing at all, on a fresh start and over an
// open picture, and says why.
TEST_F(PipelineTest, AFileThatCannotBeOpenedChangesNothing) {
  zavru::testing::Bytes truncated = platform::encodePng24(patternPicture(200, 120, 8));
  truncated.resize(truncated.size() / 2);
  zavru::testing::writePlain(folder.path() / "truncated.png", truncated);
  zavru::testing::writePlain(folder.path() / "text.png", "this is not a picture\n");
  zavru::testing::writePlain(folder.path() / "empty.png", "");
  const std::string bad[] = {
      (folder.path() / "missing.png").string(), (folder.path() / "empty.png").string(),
      (folder.path() / "text.png").string(),    (folder.path() / "truncated.png").string(),
      folder.path().string(),  // a folder
  };
  for (const bool afterPicture : {false, true}) {
    for (const std::string& path : bad) {
      SCOPED_TRACE(::testing::Message() << path << " after a picture " << afterPicture);
      PicturePipeline pipeline(1);
      WindowSettings dispersion = settings;
      dispersion.conversion.ditherMode = DitherMode::CustomDispersion;
      if (afterPicture) {
        ASSERT_TRUE(pipeline.open(photo("chelsea.png"), dispersion));
      }
      const Picture canvas = pipeline.canvas();
      const auto source = std::make_unique<PackedGrid>(pipeline.source());
      const auto work = std::make_unique<WorkingPicture>(pipeline.working());
      const PictureFacts facts = pipeline.facts();

      const platform::DecodeResult result = pipeline.open(path, dispersion);
      EXPECT_FALSE(result);
      EXPECT_FALSE(result.reason.empty());
      EXPECT_TRUE(pipeline.canvas() == canvas);
      EXPECT_TRUE(pipeline.source() == *source);
      EXPECT_TRUE(pipeline.working().pixels == work->pixels);
      EXPECT_TRUE(pipeline.working().u == work->u);
      EXPECT_EQ(pipeline.facts().loaded, facts.loaded);
      EXPECT_EQ(pipeline.facts().opening, facts.opening);
      EXPECT_EQ(pipeline.facts().path, facts.path);
    }
  }
}

// With the defaults a picture opens as the plain decoder reads its top-left corner; Fit puts
// the whole picture in the middle, with black beside it.
TEST_F(PipelineTest, PlacementsLayThePictureAndTheNextOne) {
  PicturePipeline pipeline(1);
  ASSERT_TRUE(pipeline.open(photo("chelsea.png"), settings));  // 451 x 300
  Picture plain;
  ASSERT_TRUE(platform::decodePictureFile(photo("chelsea.png"), plain, 272, 160));
  for (int y = 0; y < GRID_HEIGHT; ++y)
    for (int x = 0; x < GRID_WIDTH; ++x)
      ASSERT_EQ(at(pipeline.source(), x, y), colour::fromDrawingColour(plain.readPixel(x, y)));

  // Fit: 160 lines of 451 / 300 * 160 / 0.9357 = 257 pixels, centred.
  settings.picture.options.placement.fit = pl::Fit::Fit;
  EXPECT_TRUE(pipeline.update(settings));
  EXPECT_EQ(at(pipeline.source(), 6, 80), 0);
  EXPECT_NE(at(pipeline.source(), 136, 80), 0);
  const PackedGrid fitted = pipeline.source();
  settings.picture.options.placement.aspect = pl::Aspect::Square;  // 240.5 wide, from x = 15
  EXPECT_TRUE(pipeline.update(settings));
  EXPECT_EQ(at(pipeline.source(), 14, 80), 0);
  EXPECT_NE(pipeline.source(), fitted);
  EXPECT_FALSE(pipeline.update(settings));  // nothing changed

  ASSERT_TRUE(pipeline.open(photo("astronaut.png"), settings));  // 512 x 512, fitted as well
  EXPECT_EQ(at(pipeline.source(), 40, 80), 0);
  EXPECT_NE(at(pipeline.source(), 136, 80), 0);
}

// Dragging moves the picture from where the drag began and stops at its edges; Fit does not
// move.
TEST_F(PipelineTest, ADragMovesThePictureWithinItsEdges) {
  PicturePipeline pipeline(1);
  ASSERT_TRUE(pipeline.open(photo("chelsea.png"), settings));
  Picture plain;
  ASSERT_TRUE(platform::decodePictureFile(photo("chelsea.png"), plain));
  const pl::Placement& placement = pipeline.facts().placed.options.placement;
  // Dragging the picture 50 left and 20 up brings source pixel (50, 20) into the corner.
  EXPECT_TRUE(pipeline.pan(1, -50, -20));
  EXPECT_EQ(placement.offsetX, 50);
  EXPECT_EQ(placement.offsetY, 20);
  EXPECT_EQ(at(pipeline.source(), 0, 0), colour::fromDrawingColour(plain.readPixel(50, 20)));
  // The same drag further: it counts from where the drag began.
  EXPECT_TRUE(pipeline.pan(1, -60, -20));
  EXPECT_EQ(placement.offsetX, 60);
  // Too far: it stops where the picture ends, and moving on changes nothing.
  EXPECT_TRUE(pipeline.pan(2, -1000, -1000));
  EXPECT_EQ(placement.offsetX, 451 - 272);
  EXPECT_EQ(placement.offsetY, 300 - 160);
  EXPECT_FALSE(pipeline.pan(2, -1100, -1100));

  // Fill of the cat covers 272 x 169: 9 lines to pan through, starting in the middle.
  settings.picture.options.placement.fit = pl::Fit::Fill;
  ASSERT_TRUE(pipeline.open(photo("chelsea.png"), settings));
  EXPECT_EQ(placement.fillY, 0.5);
  EXPECT_TRUE(pipeline.pan(3, 0, -100));
  EXPECT_EQ(placement.fillY, 1.0);

  settings.picture.options.placement.fit = pl::Fit::Fit;
  ASSERT_TRUE(pipeline.update(settings));
  EXPECT_FALSE(pipeline.pan(4, 30, 30));
}

// Once open, the picture is kept: with its file gone, a drag, an adjustment and the palette
// give what a fresh opening of the same picture with the same settings gives.
TEST_F(PipelineTest, DragsAdjustmentsAndThePaletteNeverReadTheFileAgain) {
  struct Case {
    const char* name;
    pl::Fit fit;
    std::function<void(WindowSettings&)> change;
    int dx, dy;  // a drag after the change
  };
  const Case cases[] = {
      {"Top-left, brighter and dragged", pl::Fit::TopLeft,
       [](WindowSettings& s) { s.picture.adjustments.brightness = 30; }, -40, -25},
      {"Fill, Colodore and dragged", pl::Fit::Fill,
       [](WindowSettings& s) { s.conversion.palette = PaletteChoice::Colodore; }, 0, 4},
      {"Fit, more contrast", pl::Fit::Fit,
       [](WindowSettings& s) { s.picture.adjustments.contrast = -40; }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.picture.options.placement.fit = c.fit;
    const std::string gone = copyOf(photo("chelsea.png"), "gone.png");
    PicturePipeline pipeline(1);
    ASSERT_TRUE(pipeline.open(gone, settings));
    fs::remove(gone);
    WindowSettings changed = settings;
    c.change(changed);
    EXPECT_TRUE(pipeline.update(changed));
    if (c.dx != 0 || c.dy != 0) {
      EXPECT_TRUE(pipeline.pan(1, c.dx, c.dy));
    }

    PicturePipeline fresh(1);
    ASSERT_TRUE(fresh.open(copyOf(photo("chelsea.png"), "fresh.png"), changed));
    if (c.dx != 0 || c.dy != 0) {
      ASSERT_TRUE(fresh.pan(1, c.dx, c.dy));
    }
    EXPECT_TRUE(pipeline.canvas() == fresh.canvas());
    EXPECT_TRUE(pipeline.working().pixels == fresh.working().pixels);
    EXPECT_TRUE(pipeline.facts().placed == fresh.facts().placed);

    // Another placement needs the file: without it nothing changes.
    WindowSettings square = changed;
    square.picture.options.placement.aspect = pl::Aspect::Square;
    EXPECT_FALSE(pipeline.update(square));
    EXPECT_TRUE(pipeline.canvas() == fresh.canvas());
  }
}

TEST_F(PipelineTest, ProcessWithoutAPictureGivesNoResult) {
  PicturePipeline pipeline(1);
  auto result = std::make_unique<FinishedResult>();
  EXPECT_FALSE(pipeline.convert(settings, nullptr, nullptr, *result));
  ASSERT_TRUE(pipeline.open(photo("astronaut-272x160.png"), settings));
  EXPECT_TRUE(pipeline.convert(settings, nullptr, nullptr, *result));
  EXPECT_EQ(result->source.picture, photo("astronaut-272x160.png"));
  EXPECT_TRUE(result->source.coversCanvas);
}

}  // namespace
}  // namespace zavru::live

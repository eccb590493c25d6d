#include "c64/output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <memory>
#include <string>
#include <vector>

#include "platform/bmp_writer.h"
#include "platform/file_output.h"
#include "platform/file_output_testing.h"
#include "viewer/viewer.h"
#include "support/scratch_folder.h"
#include "support/test_files.h"

namespace zavru::c64 {
namespace {

namespace fs = std::filesystem;
using zavru::testing::Bytes;
using zavru::testing::readFile;
using zavru::testing::writePlain;

// What a conversion leaves, without running one: every memory byte set (also where the files
// must hold zeros), seven distinct colours and a patterned result picture.
class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.made());
    for (std::size_t address = 0; address < memory_->size(); ++address) {
      (*memory_)[address] = static_cast<std::uint8_t>((address * 7 + (address >> 8)) | 1);
    }
    colours_ = {3, 14, {1, 5, 6, 0x10B, 15}};  // only the low byte of a colour is stored
    resultImage_ = platform::Picture(GRID_WIDTH, GRID_HEIGHT);
    for (int y = 0; y < GRID_HEIGHT; ++y)
      for (int x = 0; x < GRID_WIDTH; ++x) resultImage_.plotPixel(x, y, x * 65599u + y);
    fileName_ = (dir_ / "out").string();
  }
  Bytes memory(std::size_t address, std::size_t length) const {
    return Bytes(memory_->begin() + address, memory_->begin() + address + length);
  }
  std::vector<SaveFailure> saveData(const FileWriter& write = platform::writeFileSafely) {
    return c64::saveData(fileName_, *memory_, colours_, viewerBuffer_, write);
  }
  std::vector<SaveFailure> saveBitmap(const FileWriter& write = platform::writeFileSafely) {
    return c64::saveBitmap(fileName_, resultImage_, write);
  }

  zavru::testing::ScratchFolder scratch_{"zavru-output"};
  const fs::path dir_ = scratch_.path();
  std::unique_ptr<MemoryImage> memory_ = std::make_unique<MemoryImage>();
  SpriteColours colours_;
  platform::Picture resultImage_;
  ViewerBuffer viewerBuffer_{};
  std::string fileName_;
};

TEST_F(OutputTest, SegmentFilesAreTheirMemoryRanges) {
  struct Case {
    const char* suffix;
    std::size_t address;
    std::size_t length;
  };
  ASSERT_TRUE(saveData().empty());
  for (const Case& c : {Case{".colspr6000", 0x6000, 8192}, Case{".colspr2000", 0x2000, 8192},
                        Case{".bottom48c0", 0x48C0, 4800}, Case{".top0280", 0x0280, 1600}}) {
    EXPECT_EQ(readFile(dir_ / (std::string("out") + c.suffix)), memory(c.address, c.length))
        << c.suffix;
  }
  EXPECT_EQ(readFile(dir_ / "out.prg").size(), PRG_SIZE);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 5);
}

TEST_F(OutputTest, PrgHoldsLoadAddressViewerAndThePictureAtItsAddresses) {
  viewerBuffer_.fill(0xAA);  // an earlier save's leftovers must not survive
  ASSERT_TRUE(saveData().empty());
  const Bytes prg = readFile(dir_ / "out.prg");
  ASSERT_EQ(prg.size(), 32322u);

  EXPECT_EQ(prg[0], 0x00);
  EXPECT_EQ(prg[1], 0x08);

  // The viewer: the template byte for byte, except the seven colour operands.
  const auto viewerImage = viewer::viewerTemplate();
  ASSERT_EQ(viewerImage.size(), 6144u);
  const std::size_t patches[7] = {5123, 5128, 5133, 5138, 5143, 5148, 5153};
  const std::uint8_t colours[7] = {3, 14, 1, 5, 6, 0x0B, 15};
  for (std::size_t offset = 2; offset < 6146; ++offset) {
    const auto patch = std::find(std::begin(patches), std::end(patches), offset);
    const std::uint8_t expected =
        patch == std::end(patches) ? viewerImage[offset - 2] : colours[patch - patches];
    ASSERT_EQ(prg[offset], expected) << "file offset " << offset;
    ASSERT_EQ(viewerBuffer_[offset - 2], expected) << "viewerBuffer " << offset - 2;
  }

  // Behind it, without a gap, C64 $2000-$863F; the segment files are slices of it.
  struct Slice {
    std::size_t offset;
    std::size_t length;
    const char* file;  // nullptr: zero bytes
  };
  for (const Slice& s : {Slice{6146, 8192, "out.colspr2000"}, Slice{14338, 2240, nullptr},
                         Slice{16578, 4800, "out.bottom48c0"}, Slice{21378, 1152, nullptr},
                         Slice{22530, 8192, "out.colspr6000"}, Slice{30722, 1600, "out.top0280"}}) {
    const Bytes slice(prg.begin() + s.offset, prg.begin() + s.offset + s.length);
    const Bytes expected = s.file ? readFile(dir_ / s.file) : Bytes(s.length, 0);
    EXPECT_EQ(slice, expected) << "file offset " << s.offset;
  }
  EXPECT_EQ(Bytes(prg.begin() + 6146, prg.begin() + 14338), memory(0x2000, 8192));
}

TEST_F(OutputTest, BuildPrgImageIsWhatSaveDataWrites) {
  const Bytes image = buildPrgImage(*memory_, colours_, viewerBuffer_);
  ASSERT_TRUE(saveData().empty());
  EXPECT_EQ(readFile(dir_ / "out.prg"), image);
}

TEST_F(OutputTest, SuffixesAreAppendedWhateverTheNameEndsIn) {
  fileName_ = (dir_ / "pic.prg").string();
  ASSERT_TRUE(saveData().empty());
  fileName_ = (dir_ / "pic.bmp").string();
  ASSERT_TRUE(saveBitmap().empty());

  EXPECT_EQ(readFile(dir_ / "pic.prg.prg").size(), 32322u);
  EXPECT_EQ(readFile(dir_ / "pic.prg.top0280").size(), 1600u);
  EXPECT_EQ(readFile(dir_ / "pic.bmp.bmp").size(), 130614u);
  EXPECT_FALSE(fs::exists(dir_ / "pic.prg"));
  EXPECT_FALSE(fs::exists(dir_ / "pic.bmp"));
}

TEST_F(OutputTest, SaveBitmapWritesTheResultPicture) {
  ASSERT_TRUE(saveBitmap().empty());
  const Bytes bmp = readFile(dir_ / "out.bmp");
  EXPECT_EQ(bmp.size(), 130614u);
  EXPECT_EQ(bmp, platform::encodeBmp24(resultImage_));
}

TEST_F(OutputTest, ExistingFilesAreReplaced) {
  for (const char* name : {"out.prg", "out.colspr6000", "out.top0280", "out.bmp"}) {
    writePlain(dir_ / name, Bytes(200000, 0x55));
  }
  ASSERT_TRUE(saveData().empty());
  ASSERT_TRUE(saveBitmap().empty());
  EXPECT_EQ(readFile(dir_ / "out.prg"), buildPrgImage(*memory_, colours_, viewerBuffer_));
  EXPECT_EQ(readFile(dir_ / "out.colspr6000"), memory(0x6000, 8192));
  EXPECT_EQ(readFile(dir_ / "out.top0280"), memory(0x0280, 1600));
  EXPECT_EQ(readFile(dir_ / "out.bmp"), platform::encodeBmp24(resultImage_));
}

TEST_F(OutputTest, AnEmptyNameWritesNothing) {
  fileName_.clear();
  EXPECT_TRUE(saveData().empty());
  EXPECT_TRUE(saveBitmap().empty());
  EXPECT_EQ(fs::directory_iterator(dir_), fs::directory_iterator());
}

TEST_F(OutputTest, AFileThatCannotBeWrittenIsNamedAndTheOthersAreStillWritten) {
  fs::create_directory(dir_ / "out.colspr2000");  // in the way of the second file
  const std::vector<SaveFailure> failures = saveData();

  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].path, (dir_ / "out.colspr2000").string());
  EXPECT_EQ(failures[0].reason, "a folder of that name is in the way");
  EXPECT_EQ(readFile(dir_ / "out.colspr6000"), memory(0x6000, 8192));
  EXPECT_EQ(readFile(dir_ / "out.bottom48c0"), memory(0x48C0, 4800));
  EXPECT_EQ(readFile(dir_ / "out.top0280"), memory(0x0280, 1600));
  EXPECT_EQ(readFile(dir_ / "out.prg").size(), 32322u);
}

TEST_F(OutputTest, EveryFailureIsReportedInWritingOrder) {
  fileName_ = (dir_ / "missing" / "out").string();
  const std::vector<SaveFailure> data = saveData();
  const std::vector<SaveFailure> bitmap = saveBitmap();

  const std::string base = fileName_;
  const std::vector<std::string> expected = {base + ".colspr6000", base + ".colspr2000",
                                             base + ".bottom48c0", base + ".top0280",
                                             base + ".prg"};
  ASSERT_EQ(data.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(data[i].path, expected[i]);
    EXPECT_EQ(data[i].reason, "the folder does not exist");
  }
  ASSERT_EQ(bitmap.size(), 1u);
  EXPECT_EQ(bitmap[0].path, base + ".bmp");
  EXPECT_EQ(bitmap[0].reason, "the folder does not exist");
}

TEST_F(OutputTest, AFailedWriteLeavesTheOldFilesWhole) {
  const char* names[] = {"out.colspr6000", "out.colspr2000", "out.bottom48c0", "out.top0280",
                         "out.prg", "out.bmp"};
  for (std::size_t i = 0; i < std::size(names); ++i) writePlain(dir_ / names[i], Bytes(1000, i));
  const auto diskFull = [](const std::string& path, std::span<const std::uint8_t> bytes) {
    return platform::testing::writeFileSafelyWithFault(
        path, bytes, {platform::testing::WriteStep::Write, ENOSPC});
  };

  const std::vector<SaveFailure> data = saveData(diskFull);
  const std::vector<SaveFailure> bitmap = saveBitmap(diskFull);

  EXPECT_EQ(data.size(), 5u);
  ASSERT_EQ(bitmap.size(), 1u);
  EXPECT_EQ(bitmap[0].reason, "the disk is full");
  for (std::size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(readFile(dir_ / names[i]), Bytes(1000, i)) << names[i];
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 6);
}

}  // namespace
}  // namespace zavru::c64

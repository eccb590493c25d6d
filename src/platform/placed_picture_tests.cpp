// Pictures made ready for the canvas: the default Top-left gives the plain decoder's pixels,
// orientation and profiles are honoured as libvips (here an independent reference, started by
// the tests alone) honours them, scaling comes close to libvips's and shows no aliasing, and a
// file that cannot be read gives the plain decoder's reason.
#include "platform/placed_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <lcms2.h>
#include <vips/vips8>

#include "platform/testing/picture_fixtures.h"
#include "platform/testing/placed_fixtures.h"
#include "support/test_files.h"

namespace zavru::platform {
namespace {

namespace fs = std::filesystem;
namespace pl = placement;
using testing::Bytes;
using testing::Metadata;
using testing::ProfileKind;

const Picture& photo() {  // 451 x 300: not square, so a turn shows in the size
  static const Picture p = [] {
    Picture pic;
    EXPECT_TRUE(decodePictureFile(std::string(ZAVRU_TESTDATA_DIR) + "/chelsea.png", pic));
    return pic;
  }();
  return p;
}

class Folder {
 public:
  Folder() {
    char name[] = "/tmp/zavru-placed-XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~Folder() { fs::remove_all(path_); }
  std::string write(const std::string& name, const Bytes& bytes) const {
    const std::string path = (path_ / name).string();
    zavru::testing::writePlain(path, bytes);
    return path;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

PictureOptions options(pl::Fit fit, bool colourManagement = true,
                       pl::Aspect aspect = pl::Aspect::Pal) {
  PictureOptions o;
  o.placement.fit = fit;
  o.placement.aspect = aspect;
  o.colourManagement = colourManagement;
  return o;
}

// The largest difference of one component, and the mean difference, of two same-sized pictures.
struct Difference {
  int largest = 0;
  double mean = 0;
};
Difference difference(const Picture& a, const Picture& b) {
  Difference d;
  if (a.width() != b.width() || a.height() != b.height()) return {999, 999};
  double sum = 0;
  for (std::size_t i = 0; i < a.rgbSize(); ++i) {
    const int e = std::abs(int(a.rgbData()[i]) - int(b.rgbData()[i]));
    d.largest = std::max(d.largest, e);
    sum += e;
  }
  d.mean = a.rgbSize() ? sum / double(a.rgbSize()) : 0;
  return d;
}

// libvips is the reference here, started by the tests themselves: the converter never uses it.
class VipsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(VIPS_INIT("placed_picture_tests"), 0); }
};
const ::testing::Environment* const vipsEnvironment =
    ::testing::AddGlobalTestEnvironment(new VipsEnvironment);

Picture fromVips(vips::VImage image) {
  if (image.bands() > 3) image = image.extract_band(0, vips::VImage::option()->set("n", 3));
  image = image.cast(VIPS_FORMAT_UCHAR);
  Picture p(image.width(), image.height());
  std::size_t size = 0;
  void* data = vips_image_write_to_memory(image.get_image(), &size);
  std::memcpy(p.rgbData(), data, std::min(size, p.rgbSize()));
  g_free(data);
  return p;
}

vips::VImage topLeftCorner(vips::VImage image) {
  return image.extract_area(0, 0, std::min(image.width(), 272), std::min(image.height(), 160));
}

struct PlainCase {
  const char* name;
  bool jpeg;
  bool srgbProfile;
  int orientation;
};

void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

class PlainTopLeft : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainTopLeft, GivesThePlainDecodersPixels) {
  const PlainCase& c = GetParam();
  Folder folder;
  Metadata meta;
  meta.orientation = c.orientation;
  if (c.srgbProfile) meta.icc = testing::makeProfile(ProfileKind::Srgb);
  const std::string path =
      folder.write("p", c.jpeg ? testing::encodeRgbJpeg(photo(), meta) : testing::encodeRgbPng(photo(), meta));
  Picture plain;
  ASSERT_TRUE(decodePictureFile(path, plain, 272, 160));
  PlacedPicture placed;
  ASSERT_TRUE(decodePlacedPicture(path, options(pl::Fit::TopLeft), placed));
  EXPECT_TRUE(placed.pixels == plain);
  EXPECT_EQ(placed.layout.canvasX, 0);
  EXPECT_EQ(placed.layout.canvasY, 0);
  EXPECT_FALSE(placed.layout.clearCanvas);
}

INSTANTIATE_TEST_SUITE_P(Files, PlainTopLeft,
                         ::testing::Values(PlainCase{"Png", false, false, 0},
                                           PlainCase{"PngSrgbProfile", false, true, 0},
                                           PlainCase{"PngOrientationOne", false, false, 1},
                                           PlainCase{"Jpeg", true, false, 0},
                                           PlainCase{"JpegSrgbProfile", true, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TurnCase {
  const char* name;
  bool jpeg;
  int orientation;
};

void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class Turned : public ::testing::TestWithParam<TurnCase> {};

TEST_P(Turned, IsShownUprightAsLibvipsShowsIt) {
  const TurnCase& c = GetParam();
  Folder folder;
  const Metadata meta{c.orientation, {}};
  const std::string path =
      folder.write("t", c.jpeg ? testing::encodeRgbJpeg(photo(), meta) : testing::encodeRgbPng(photo(), meta));
  const bool swapped = c.orientation >= 5 && c.orientation <= 8;

  PlacedPicture placed;
  ASSERT_TRUE(decodePlacedPicture(path, options(pl::Fit::TopLeft), placed));
  EXPECT_EQ(placed.uprightWidth, swapped ? 300 : 451);
  EXPECT_EQ(placed.uprightHeight, swapped ? 451 : 300);
  const Picture reference = fromVips(topLeftCorner(vips::VImage::new_from_file(path.c_str()).autorot()));
  // libvips decodes the JPEG with the same libjpeg, so even a JPEG gives the same pixels.
  EXPECT_EQ(difference(placed.pixels, reference).largest, 0);

  // Fit scales the upright picture: a portrait photo fills the canvas's height.
  PlacedPicture fitted;
  ASSERT_TRUE(decodePlacedPicture(path, options(pl::Fit::Fit), fitted));
  EXPECT_EQ(fitted.layout, pl::layOut(placed.uprightWidth, placed.uprightHeight,
                                       options(pl::Fit::Fit).placement));

  // Without colour management the picture stays as stored.
  PlacedPicture stored;
  ASSERT_TRUE(decodePlacedPicture(path, options(pl::Fit::TopLeft, false), stored));
  Picture plain;
  ASSERT_TRUE(decodePictureFile(path, plain, 272, 160));
  EXPECT_TRUE(stored.pixels == plain);
  EXPECT_EQ(stored.uprightWidth, 451);
}

INSTANTIATE_TEST_SUITE_P(Orientations, Turned,
                         ::testing::Values(TurnCase{"PngUpsideDown", false, 3},
                                           TurnCase{"PngTurnRight", false, 6},
                                           TurnCase{"PngTurnLeft", false, 8},
                                           TurnCase{"PngMirrored", false, 2},
                                           TurnCase{"PngTransposed", false, 5},
                                           TurnCase{"PngTransverse", false, 7},
                                           TurnCase{"JpegTurnRight", true, 6},
                                           TurnCase{"JpegTurnLeft", true, 8},
                                           TurnCase{"JpegTransverse", true, 7},
                                           // Beyond the eight that EXIF defines: as stored.
                                           TurnCase{"PngOrientationNine", false, 9},
                                           TurnCase{"JpegOrientationNine", true, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Turned, OrientationSixTurnsTheStoredPictureClockwise) {
  // What a camera means by 6: the stored picture's top-left corner belongs at the top right.
  Picture stored(3, 2);
  stored.plotPixel(0, 0, 0x0000FF);
  const Picture upright = orientUpright(stored, 6);
  ASSERT_EQ(upright.width(), 2);
  ASSERT_EQ(upright.height(), 3);
  EXPECT_EQ(upright.readPixel(1, 0), 0x0000FFu);
  EXPECT_EQ(orientUpright(stored, 8).readPixel(0, 2), 0x0000FFu);
}

// A strongly coloured picture, where wide-gamut profiles make a clear difference.
Picture colourful() {
  Picture p(272, 160);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 272; ++x)
      p.plotPixel(x, y, (x * 255 / 271) | ((y * 255 / 159) << 8) | (((x + y) & 0xFF) << 16));
  return p;
}

struct ProfileCase {
  const char* name;
  ProfileKind kind;
  bool jpeg;
  pl::Fit fit;
  bool large = false;  // grown past one JPEG segment (64 KiB), so a JPEG holds it in several
};

// The profile with a private tag of 150 000 bytes added.
Bytes grown(const Bytes& icc) {
  cmsHPROFILE profile = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
  const std::vector<std::uint8_t> filler(150000, 0x5A);
  cmsWriteRawTag(profile, static_cast<cmsTagSignature>(0x7A767275), filler.data(),
                 static_cast<cmsUInt32Number>(filler.size()));
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes out(size);
  cmsSaveProfileToMem(profile, out.data(), &size);
  cmsCloseProfile(profile);
  return out;
}

void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

class Profiled : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(Profiled, IsConvertedToSrgbAsLibvipsConvertsIt) {
  const ProfileCase& c = GetParam();
  Folder folder;
  const Metadata meta{0, c.large ? grown(testing::makeProfile(c.kind)) : testing::makeProfile(c.kind)};
  EXPECT_FALSE(isSrgbProfile(meta.icc));
  if (c.large) {
    ASSERT_GT(meta.icc.size(), 2u * 65519);
  }
  const std::string path = folder.write(
      "c", c.jpeg ? testing::encodeRgbJpeg(colourful(), meta) : testing::encodeRgbPng(colourful(), meta));

  PlacedPicture managed;
  ASSERT_TRUE(decodePlacedPicture(path, options(c.fit, true, pl::Aspect::Square), managed));
  PlacedPicture unmanaged;
  ASSERT_TRUE(decodePlacedPicture(path, options(c.fit, false, pl::Aspect::Square), unmanaged));

  vips::VImage reference = vips::VImage::new_from_file(path.c_str());
  if (c.fit != pl::Fit::TopLeft) {
    reference = reference.thumbnail_image(managed.layout.scaledWidth,
                                          vips::VImage::option()
                                              ->set("height", managed.layout.scaledHeight)
                                              ->set("size", VIPS_SIZE_FORCE));
  }
  reference = reference.icc_transform("srgb", vips::VImage::option()->set("embedded", true));
  const Difference toReference = difference(managed.pixels, fromVips(topLeftCorner(reference)));
  EXPECT_LE(toReference.largest, 3);
  EXPECT_LT(toReference.mean, 0.5);
  // The profile matters: the unconverted picture is visibly different.
  EXPECT_GT(difference(managed.pixels, unmanaged.pixels).mean, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Profiles, Profiled,
                         ::testing::Values(ProfileCase{"AdobeRgbPng", ProfileKind::AdobeRgb, false, pl::Fit::TopLeft},
                                           ProfileCase{"AdobeRgbJpeg", ProfileKind::AdobeRgb, true, pl::Fit::TopLeft},
                                           ProfileCase{"DisplayP3Png", ProfileKind::DisplayP3, false, pl::Fit::TopLeft},
                                           ProfileCase{"LargeAdobeRgbJpeg", ProfileKind::AdobeRgb, true, pl::Fit::TopLeft, true},
                                           ProfileCase{"LargeDisplayP3Png", ProfileKind::DisplayP3, false, pl::Fit::TopLeft, true},
                                           ProfileCase{"AdobeRgbPngFit", ProfileKind::AdobeRgb, false, pl::Fit::Fit},
                                           ProfileCase{"DisplayP3JpegFill", ProfileKind::DisplayP3, true, pl::Fit::Fill}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Profiled, SrgbProfilesAreRecognised) {
  EXPECT_TRUE(isSrgbProfile(testing::makeProfile(ProfileKind::Srgb)));
  EXPECT_FALSE(isSrgbProfile(testing::makeProfile(ProfileKind::DisplayP3)));
  EXPECT_FALSE(isSrgbProfile({1, 2, 3}));
}

// A zone plate: rings whose frequency rises towards the edges up to one cycle per two pixels.
// Shrunk without filtering it turns into false rings (moiré) all over.
Picture zonePlate(int size) {
  Picture p(size, size);
  const double k = M_PI / size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = x - size / 2.0;
      const double dy = y - size / 2.0;
      const auto v = static_cast<std::uint32_t>(std::lround(127.5 + 127.5 * std::cos(k * (dx * dx + dy * dy) / 2)));
      p.plotPixel(x, y, v | (v << 8) | (v << 16));
    }
  }
  return p;
}

TEST(Scaled, ZonePlateShowsNoMoire) {
  Folder folder;
  const Picture plate = zonePlate(1024);
  const std::string path = folder.write("zone.png", testing::encodeRgbPng(plate));
  PlacedPicture placed;
  ASSERT_TRUE(decodePlacedPicture(path, options(pl::Fit::Fit, true, pl::Aspect::Square), placed));
  ASSERT_EQ(placed.pixels.width(), 160);
  ASSERT_EQ(placed.pixels.height(), 160);

  // The library's own reference resize of the same picture.
  const Picture reference = fromVips(vips::VImage::new_from_file(path.c_str()).resize(160.0 / 1024.0));
  const Difference toReference = difference(placed.pixels, reference);
  EXPECT_LT(toReference.mean, 2.0);

  // Taking every 6.4th pixel instead, as a scaler without a filter does, is far off: the test
  // would see aliasing if there were any.
  Picture sampled(160, 160);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 160; ++x) sampled.plotPixel(x, y, plate.readPixel(x * 1024 / 160, y * 1024 / 160));
  EXPECT_GT(difference(sampled, reference).mean, 10 * toReference.mean + 10.0);
}

// A photo far larger than the canvas: Fit and Fill come close to libvips's own thumbnail of it.
// A JPEG is shrunk while it is decoded, by libvips further than by the converter (which keeps
// twice the result's size for its filter), so the two differ a little more.
TEST(Scaled, LargePhotosComeCloseToLibvipsThumbnails) {
  Picture large(1804, 1200);
  for (int ty = 0; ty < 4; ++ty)
    for (int tx = 0; tx < 4; ++tx) photo().drawOnto(large, tx * 451, ty * 300);
  Folder folder;
  const std::string jpeg = folder.write("large.jpg", testing::encodeRgbJpeg(large));
  const std::string png = folder.write("large.png", testing::encodeRgbPng(large));
  for (const std::string& path : {jpeg, png}) {
    for (pl::Fit fit : {pl::Fit::Fit, pl::Fit::Fill}) {
      PlacedPicture placed;
      ASSERT_TRUE(decodePlacedPicture(path, options(fit), placed));
      const pl::Layout& l = placed.layout;
      vips::VImage thumbnail = vips::VImage::thumbnail(
          path.c_str(), l.scaledWidth,
          vips::VImage::option()->set("height", l.scaledHeight)->set("size", VIPS_SIZE_FORCE));
      thumbnail = thumbnail.extract_area(l.cropX, l.cropY, l.width, l.height);
      const Difference d = difference(placed.pixels, fromVips(thumbnail));
      EXPECT_LT(d.mean, path == jpeg ? 3.0 : 1.0) << path << " " << pl::fitName(fit);
    }
  }
}

TEST(Scaled, FitLeavesBlackBordersAndFillCovers) {
  Folder folder;
  const std::string path = folder.write("c.jpg", testing::encodeRgbJpeg(photo()));
  PlacedPicture fitted;
  ASSERT_TRUE(decodePlacedPicture(path, options(pl::Fit::Fit), fitted));
  EXPECT_TRUE(fitted.layout.clearCanvas);
  EXPECT_EQ(fitted.pixels.width(), fitted.layout.width);
  EXPECT_EQ(fitted.pixels.height(), 160);
  PlacedPicture filled;
  ASSERT_TRUE(decodePlacedPicture(path, options(pl::Fit::Fill), filled));
  EXPECT_EQ(filled.pixels.width(), 272);
  EXPECT_EQ(filled.pixels.height(), 160);
}

TEST(Scaled, BmpAndSixteenBitPicturesAreScaledToo) {
  // A BMP with transparency-free 24-bit pixels, and a grey PNG with alpha at 16 bits.
  Folder folder;
  testing::BmpImage bmp;
  bmp.width = 300;
  bmp.height = 200;
  for (int i = 0; i < 300 * 200; ++i) bmp.pixels.push_back(static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF);
  testing::PngImage grey;
  grey.width = 300;
  grey.height = 200;
  grey.colourType = 4;  // grey with alpha
  grey.bitDepth = 16;
  for (int i = 0; i < 300 * 200; ++i) {
    grey.samples.push_back(static_cast<std::uint16_t>(i * 7));
    grey.samples.push_back(65535);
  }
  for (const std::string& path : {folder.write("b.bmp", testing::encodeBmp(bmp)),
                                  folder.write("g.png", testing::encodePng(grey))}) {
    for (pl::Fit fit : {pl::Fit::Fit, pl::Fit::Fill}) {
      PlacedPicture placed;
      ASSERT_TRUE(decodePlacedPicture(path, options(fit), placed)) << path;
      EXPECT_EQ(placed.pixels.width(), placed.layout.width);
      EXPECT_EQ(placed.pixels.height(), placed.layout.height);
    }
  }
}

TEST(Whole, PlacesEveryOffsetAsDecodingItAgainWould) {
  // What a drag in the window does: decode once, then cut the part for each offset out.
  Folder folder;
  const std::string turned = folder.write("t.png", testing::encodeRgbPng(photo(), {6, testing::makeProfile(ProfileKind::AdobeRgb)}));
  const std::string jpeg = folder.write("p.jpg", testing::encodeRgbJpeg(photo()));
  struct Case {
    std::string path;
    pl::Fit fit;
  };
  for (const Case& c : {Case{turned, pl::Fit::TopLeft}, Case{jpeg, pl::Fit::TopLeft},
                        Case{jpeg, pl::Fit::Fill}, Case{turned, pl::Fit::Fill}}) {
    PlacedPicture whole;
    ASSERT_TRUE(decodeWholePicture(c.path, options(c.fit), whole));
    EXPECT_TRUE(whole.whole);
    for (const auto& [ox, oy, fx, fy] : {std::tuple{0, 0, 0.0, 0.0}, std::tuple{17, 90, 0.3, 1.0},
                                         std::tuple{999, 999, 1.0, 0.5}}) {
      PictureOptions o = options(c.fit);
      o.placement.offsetX = ox;
      o.placement.offsetY = oy;
      o.placement.fillX = fx;
      o.placement.fillY = fy;
      PlacedPicture again;
      ASSERT_TRUE(decodePlacedPicture(c.path, o, again));
      const PlacedPicture cut = placeWithin(whole, o.placement);
      EXPECT_EQ(cut.layout, again.layout) << c.path << " " << ox;
      EXPECT_TRUE(cut.pixels == again.pixels) << c.path << " " << pl::fitName(c.fit) << " " << ox;
    }
  }
}

TEST(Broken, FilesGiveThePlainDecodersReasonAndChangeNothing) {
  Folder folder;
  const Bytes png = testing::encodeRgbPng(photo());
  const Bytes jpeg = testing::encodeRgbJpeg(photo());
  // An interlaced PNG announcing 16000 x 16000 pixels: it could only be read whole.
  Bytes huge = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                0, 0, 0x3E, 0x80, 0, 0, 0x3E, 0x80, 8, 2, 0, 0, 1, 0, 0, 0, 0,
                0, 0, 0, 8, 'I', 'D', 'A', 'T', 0x78, 0x9C, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0,
                0, 0, 0, 0, 'I', 'E', 'N', 'D', 0, 0, 0, 0};
  testing::fixPngCrcs(huge);
  const std::string paths[] = {
      (folder.path() / "missing.png").string(),
      folder.path().string(),
      folder.write("empty.png", {}),
      folder.write("text.png", {'h', 'e', 'l', 'l', 'o'}),
      folder.write("cut.png", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2))),
      folder.write("cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2))),
      // A few bytes whose text or profile chunk claims gigabytes: no memory set aside for it.
      std::string(ZAVRU_SOURCE_DIR) + "/src/platform/fuzz/corpus/huge-tEXt.png",
      std::string(ZAVRU_SOURCE_DIR) + "/src/platform/fuzz/corpus/huge-iCCP.png",
      std::string(ZAVRU_SOURCE_DIR) + "/src/platform/fuzz/corpus/huge-zTXt.png",
  };
  for (const std::string& path : paths) {
    Picture ignored;
    const DecodeResult plain = decodePictureFile(path, ignored);
    ASSERT_FALSE(plain) << path;
    for (pl::Fit fit : {pl::Fit::TopLeft, pl::Fit::Fit, pl::Fit::Fill}) {
      PlacedPicture placed;
      placed.uprightWidth = 77;
      const DecodeResult result = decodePlacedPicture(path, options(fit), placed);
      EXPECT_EQ(result.status, plain.status) << path << " " << pl::fitName(fit);
      EXPECT_EQ(result.reason, plain.reason) << path << " " << pl::fitName(fit);
      EXPECT_EQ(placed.uprightWidth, 77);
    }
  }
  PlacedPicture placed;
  const DecodeResult refused =
      decodePlacedPicture(folder.write("huge.png", huge), options(pl::Fit::Fit), placed);
  EXPECT_EQ(refused.status, DecodeStatus::TooLarge);
  EXPECT_NE(refused.reason.find("16000 x 16000"), std::string::npos) << refused.reason;
}

// Fit and Fill refuse a picture of more pixels than the converter accepts from its header, as
// the plain decoders do, before any of it is decoded: a plain PNG of that size could be
// streamed, but would take minutes.
TEST(Broken, PicturesOverThePixelLimitAreRefusedBeforeScaling) {
  Folder folder;
  struct Size {
    std::uint32_t width;
    std::uint32_t height;
  };
  for (const Size size : {Size{8193, 8192}, Size{1, 8192u * 8192u + 1}, Size{16000, 16000}}) {
    Bytes png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                 0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 0, 0, 0, 0, 0, 0, 0,
                 0, 0, 0, 8, 'I', 'D', 'A', 'T', 0x78, 0x9C, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0,
                 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      png[16 + i] = static_cast<std::uint8_t>(size.width >> (24 - 8 * i));
      png[20 + i] = static_cast<std::uint8_t>(size.height >> (24 - 8 * i));
    }
    testing::fixPngCrcs(png);
    const std::string path = folder.write("big.png", png);
    Picture ignored;
    const DecodeResult plain = decodePictureFile(path, ignored);
    ASSERT_EQ(plain.status, DecodeStatus::TooLarge) << size.width << " x " << size.height;
    for (pl::Fit fit : {pl::Fit::Fit, pl::Fit::Fill}) {
      PlacedPicture placed;
      const DecodeResult result = decodePlacedPicture(path, options(fit), placed);
      EXPECT_EQ(result.status, DecodeStatus::TooLarge) << size.width << " " << pl::fitName(fit);
      EXPECT_EQ(result.reason, plain.reason) << size.width << " " << pl::fitName(fit);
      EXPECT_NE(result.reason.find("8192 x 8192"), std::string::npos) << result.reason;
    }
  }
}

}  // namespace
}  // namespace zavru::platform

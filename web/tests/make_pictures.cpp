// Writes the pictures the page's tests open, made from the test photos as a phone or a camera
// would store them: a JPEG, a JPEG and a PNG turned by their EXIF orientation (6 and 8), a JPEG
// and a PNG with an Adobe RGB and a Display P3 profile, and a 3-megapixel JPEG (2000 x 1500,
// the photo enlarged with some grain, as a camera's), which Fit and Fill shrink while it is
// decoded. With --large also a 12-megapixel one (4000 x 3000), for timing the page.
//
//   make_pictures TESTDATA_DIR OUTPUT_DIR [--large]
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "platform/decode.h"
#include "platform/testing/placed_fixtures.h"

namespace {

using namespace zavru;
using namespace zavru::platform::testing;

bool write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::cerr << "make_pictures: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

// The photo enlarged to width x height by bilinear interpolation, with a little noise.
Picture enlarged(const Picture& photo, int width, int height) {
  Picture out(width, height);
  std::mt19937 random(12);
  std::uniform_int_distribution<int> grain(-16, 16);
  const double kx = double(photo.width() - 1) / (width - 1);
  const double ky = double(photo.height() - 1) / (height - 1);
  for (int y = 0; y < height; ++y) {
    const double sy = y * ky;
    const int y0 = static_cast<int>(sy);
    const int y1 = std::min(y0 + 1, photo.height() - 1);
    const double fy = sy - y0;
    for (int x = 0; x < width; ++x) {
      const double sx = x * kx;
      const int x0 = static_cast<int>(sx);
      const int x1 = std::min(x0 + 1, photo.width() - 1);
      const double fx = sx - x0;
      std::uint8_t* to = out.rgbData() + (static_cast<std::size_t>(y) * width + x) * 3;
      for (int c = 0; c < 3; ++c) {
        auto at = [&](int px, int py) {
          return photo.rgbData()[(static_cast<std::size_t>(py) * photo.width() + px) * 3 + c];
        };
        const double v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
                         (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
        to[c] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(v + 0.5) + grain(random), 0, 255));
      }
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: make_pictures TESTDATA_DIR OUTPUT_DIR [--large]\n";
    return 2;
  }
  const std::string testdata = argv[1];
  const std::string out = std::string(argv[2]) + "/";
  const bool large = argc > 3 && std::strcmp(argv[3], "--large") == 0;
  Picture astronaut;
  Picture chelsea;
  if (!platform::decodePictureFile(testdata + "/astronaut.png", astronaut) ||
      !platform::decodePictureFile(testdata + "/chelsea.png", chelsea)) {
    std::cerr << "make_pictures: cannot read the test photos in " << testdata << "\n";
    return 1;
  }
  bool ok = write(out + "astronaut.jpg", encodeRgbJpeg(astronaut, {}, 90)) &&
            write(out + "chelsea-exif6.jpg", encodeRgbJpeg(chelsea, {6, {}}, 90)) &&
            write(out + "astronaut-exif8.png", encodeRgbPng(astronaut, {8, {}})) &&
            write(out + "chelsea-adobe-rgb.jpg",
                  encodeRgbJpeg(chelsea, {0, makeProfile(ProfileKind::AdobeRgb)}, 90)) &&
            write(out + "astronaut-display-p3.png",
                  encodeRgbPng(astronaut, {0, makeProfile(ProfileKind::DisplayP3)})) &&
            write(out + "chelsea-3mp.jpg", encodeRgbJpeg(enlarged(chelsea, 2000, 1500), {}, 90));
  if (ok && large) ok = write(out + "photo-12mp.jpg", encodeRgbJpeg(enlarged(chelsea, 4000, 3000), {}, 90));
  return ok ? 0 : 1;
}

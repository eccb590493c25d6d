// Decoding a picture for its place on the canvas. Top-left goes through the converter's own
// decoders, which also read the file's EXIF block and ICC profile from its header; the orientation is read
// from the EXIF block with libexif, the colours converted with lcms2. Fit and Fill go through
// libvips, in a module of their own (libzavru_vips) that is loaded on the first picture scaled,
// so that a conversion at the picture's own size starts without loading libvips at all.
#include "platform/placed_picture.h"

#include <dlfcn.h>
#include <libexif/exif-data.h>
#include <lcms2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "platform/decode_internal.h"
#include "platform/vips/vips_module.h"

namespace zavru::platform {
namespace {

namespace pl = placement;
namespace vm = vips_module;

using Header = vm::Header;

// Whether every chunk of a PNG lies inside the file. libvips's PNG reader takes a chunk's
// length at its word and sets aside that much memory for a text or profile chunk before it
// finds the file too short, so a few bytes claiming gigabytes would cost gigabytes and
// seconds; such a file is left to our own decoder, which skips those chunks unread and names
// the fault. Other formats (and a file that is no PNG) pass.
bool pngChunksInsideFile(const std::string& path) {
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  const std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) return true;  // the reason comes from the decoders
  static constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  std::uint8_t head[8] = {};
  if (std::fread(head, 1, 8, file.get()) != 8 || std::memcmp(head, SIGNATURE, 8) != 0) return true;
  struct stat info {};
  if (::fstat(::fileno(file.get()), &info) != 0) return false;
  const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  std::uint64_t at = 8;
  while (true) {
    std::uint8_t chunk[8] = {};
    if (std::fseek(file.get(), static_cast<long>(at), SEEK_SET) != 0 ||
        std::fread(chunk, 1, 8, file.get()) != 8) {
      return false;  // cut short before its end
    }
    const std::uint64_t length = (std::uint64_t{chunk[0]} << 24) | (std::uint64_t{chunk[1]} << 16) |
                                 (std::uint64_t{chunk[2]} << 8) | chunk[3];
    // Length, type, data and check sum.
    if (length > 0x7FFFFFFF || at + 12 + length > size) return false;
    if (std::memcmp(chunk + 4, "IEND", 4) == 0) return true;
    at += 12 + length;
  }
}

// The module, opened once for the process on the first picture scaled (a function-local static
// is initialised exactly once, whichever thread comes first). It lies beside the programs:
// <bin>/../lib/zavru-fli/ both in the build tree and where `cmake --install` puts them, found
// from the running program's own file, never from the working folder.
struct VipsModule {
  const vm::Api* api = nullptr;
  std::string error;  // why it could not be loaded
};

std::string moduleFile() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string path(self, static_cast<std::size_t>(n));
  path.erase(path.find_last_of('/') + 1);
  return path + "../lib/zavru-fli/libzavru_vips.so";
}

const VipsModule& vipsModule() {
  static const VipsModule module = [] {
    VipsModule loaded;
    const std::string file = moduleFile();
    if (file.empty()) {
      loaded.error = "the place of the program itself is unknown";
      return loaded;
    }
    // Kept open until the process ends: libvips cannot be shut down and started again.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      loaded.error = "its module " + file + " is missing or cannot be loaded" +
                     (why != nullptr ? std::string(" (") + why + ")" : std::string());
      return loaded;
    }
    const auto entry = reinterpret_cast<const vm::Api* (*)()>(::dlsym(handle, ZAVRU_VIPS_ENTRY));
    const vm::Api* api = entry != nullptr ? entry() : nullptr;
    if (api == nullptr || api->version != vm::API_VERSION) {
      loaded.error = "its module " + file + " belongs to another version of the converter";
      return loaded;
    }
    loaded.api = api;
    return loaded;
  }();
  return module;
}

// The EXIF orientation read as libvips reads it: the Orientation tag of the first directory,
// through libexif without its corrections, an EXIF block without its "Exif" header given one.
// A value outside the eight that EXIF defines, or anything unreadable, is 1: as stored.
int exifOrientation(const std::vector<std::uint8_t>& exif) {
  if (exif.empty()) return 1;
  static constexpr std::uint8_t EXIF_HEADER[6] = {'E', 'x', 'i', 'f', 0, 0};
  std::vector<std::uint8_t> block;
  if (exif.size() < 4 || std::memcmp(exif.data(), "Exif", 4) != 0) {
    block.assign(EXIF_HEADER, EXIF_HEADER + 6);
  }
  block.insert(block.end(), exif.begin(), exif.end());
  if (block.size() > std::numeric_limits<unsigned int>::max()) return 1;
  struct Unref {
    void operator()(ExifData* data) const { exif_data_unref(data); }
  };
  const std::unique_ptr<ExifData, Unref> data(exif_data_new());
  if (!data) return 1;
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(data.get(), block.data(), static_cast<unsigned int>(block.size()));
  ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (entry == nullptr || entry->data == nullptr || entry->components < 1) return 1;
  const ExifByteOrder order = exif_data_get_byte_order(data.get());
  long value = 0;
  switch (entry->format) {
    case EXIF_FORMAT_SHORT:
      if (entry->size < 2) return 1;
      value = exif_get_short(entry->data, order);
      break;
    case EXIF_FORMAT_SSHORT:
      if (entry->size < 2) return 1;
      value = exif_get_sshort(entry->data, order);
      break;
    case EXIF_FORMAT_LONG:
      if (entry->size < 4) return 1;
      value = static_cast<long>(exif_get_long(entry->data, order));
      break;
    case EXIF_FORMAT_SLONG:
      if (entry->size < 4) return 1;
      value = exif_get_slong(entry->data, order);
      break;
    default:
      return 1;
  }
  return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
}

bool swapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

int saturatedSum(int a, int b) {
  const long long sum = static_cast<long long>(std::max(a, 0)) + b;
  return static_cast<int>(std::min<long long>(sum, NO_LIMIT));
}

Picture cropped(Picture&& whole, const pl::Layout& layout) {
  if (layout.cropX == 0 && layout.cropY == 0 && whole.width() == layout.width &&
      whole.height() == layout.height) {
    return std::move(whole);
  }
  Picture part(layout.width, layout.height);
  for (int y = 0; y < layout.height; ++y) {
    const std::uint8_t* from =
        whole.rgbData() +
        (static_cast<std::size_t>(y + layout.cropY) * whole.width() + layout.cropX) * 3;
    std::memcpy(part.rgbData() + static_cast<std::size_t>(y) * layout.width * 3, from,
                static_cast<std::size_t>(layout.width) * 3);
  }
  return part;
}

void manageColour(Picture& picture, const Header& header, const PictureOptions& options) {
  if (options.colourManagement && !header.icc.empty() && !isSrgbProfile(header.icc)) {
    convertToSrgb(picture, header.icc);
  }
}

DecodeResult placeTopLeft(const std::string& path, const PictureOptions& options, bool whole,
                          PlacedPicture& out) {
  Header header;
  PictureMetadata metadata;
  // A PNG whose chunks run past its end is one libvips never read the metadata of.
  if (options.colourManagement && readPictureMetadata(path, metadata) &&
      (!metadata.exif.empty() || !metadata.icc.empty()) && pngChunksInsideFile(path)) {
    header.orientation = exifOrientation(metadata.exif);
    header.icc = std::move(metadata.icc);
  }
  const bool turned = header.orientation >= 2 && header.orientation <= 8;
  const bool full = turned || whole;
  const pl::Placement& placement = options.placement;
  // Unturned, only the part up to the far corner of the canvas is decoded, as always; a turned
  // picture must be decoded whole before its top-left corner is known.
  Picture decoded;
  DecodeResult result = decodePictureFile(
      path, decoded, full ? NO_LIMIT : saturatedSum(placement.offsetX, pl::CANVAS_WIDTH),
      full ? NO_LIMIT : saturatedSum(placement.offsetY, pl::CANVAS_HEIGHT));
  if (!result) return result;
  int width = result.fullWidth;
  int height = result.fullHeight;
  if (turned) {
    decoded = orientUpright(decoded, header.orientation);
    width = decoded.width();
    height = decoded.height();
  }
  PlacedPicture placed;
  placed.layout = pl::layOut(width, height, placement);
  placed.pixels = whole ? std::move(decoded) : cropped(std::move(decoded), placed.layout);
  placed.whole = whole;
  placed.uprightWidth = width;
  placed.uprightHeight = height;
  manageColour(placed.pixels, header, options);
  out = std::move(placed);
  return result;
}

// The reason for a file libvips could not read, in the words of the converter's own decoders
// where they see the fault too.
DecodeResult vipsFailure(const std::string& path, const std::string& vipsMessage) {
  Picture ignored;
  DecodeResult own = decodePictureFile(path, ignored, 1, 1);
  if (!own) return own;
  std::string detail = vipsMessage.substr(0, vipsMessage.find('\n'));
  return detail::failure(DecodeStatus::Damaged,
                         "The picture could not be scaled" +
                             (detail.empty() ? std::string() : " (" + detail + ")") + ".",
                         own.fullWidth, own.fullHeight);
}

DecodeResult placeScaled(const std::string& path, const PictureOptions& options, bool whole,
                         PlacedPicture& out) {
  const VipsModule& module = vipsModule();
  if (module.api == nullptr) {
    Picture ignored;
    DecodeResult own = decodePictureFile(path, ignored, 1, 1);
    if (!own) return own;
    return detail::failure(DecodeStatus::Unreadable,
                           "The picture could not be scaled: " + module.error + ".",
                           std::uint64_t(own.fullWidth), std::uint64_t(own.fullHeight));
  }
  const vm::Api& vips = *module.api;
  const Header header = pngChunksInsideFile(path) ? vips.readHeader(path) : Header{};
  const bool upright = options.colourManagement;
  PlacedPicture placed;
  Picture decoded;  // a picture libvips cannot read itself (BMP) is decoded by our own
  if (header.readable) {
    // The pixel limit of the converter's own decoders holds here too, from the header alone,
    // before a single pixel is decoded.
    if (DecodeResult limit = detail::checkPixelCount(std::uint64_t(header.width),
                                                     std::uint64_t(header.height));
        !limit) {
      return limit;
    }
    // An interlaced PNG cannot be read as a stream: libvips would hold it whole; a progressive
    // JPEG needs all its DCT coefficients (16 bits each) at once, even when shrunk on load.
    const std::uint64_t held = std::uint64_t(header.width) * std::uint64_t(header.height) *
                               std::uint64_t(header.bands) *
                               std::uint64_t(header.jpeg ? 2 : header.bytesPerSample);
    if (header.interlaced && held > DECODE_MEMORY_LIMIT) {
      return detail::tooLarge(std::uint64_t(header.width), std::uint64_t(header.height));
    }
    // libvips may finish a JPEG whose file ends early or is damaged: its loader and the
    // scaling run on several threads, and the loader's complaint does not always arrive in
    // time. The converter's own decoder reads the whole file and tells damage every time.
    if (header.jpeg) {
      Picture ignored;
      if (DecodeResult own = decodePictureFile(path, ignored, 1, 1); !own) return own;
    }
    const bool swap = upright && swapsSides(header.orientation);
    placed.uprightWidth = swap ? header.height : header.width;
    placed.uprightHeight = swap ? header.width : header.height;
  } else {
    const DecodeResult own = decodePictureFile(path, decoded);
    if (!own) return own;
    if (!vips.ready()) {
      return detail::failure(DecodeStatus::Damaged, "The picture could not be scaled.",
                             std::uint64_t(own.fullWidth), std::uint64_t(own.fullHeight));
    }
    placed.uprightWidth = decoded.width();
    placed.uprightHeight = decoded.height();
  }
  placed.layout = pl::layOut(placed.uprightWidth, placed.uprightHeight, options.placement);
  const pl::Layout& layout = placed.layout;
  vm::Scaling scaling;
  scaling.scaledWidth = layout.scaledWidth;
  scaling.scaledHeight = layout.scaledHeight;
  scaling.rotate = upright;
  scaling.cropX = whole ? 0 : layout.cropX;
  scaling.cropY = whole ? 0 : layout.cropY;
  scaling.width = whole ? layout.scaledWidth : layout.width;
  scaling.height = whole ? layout.scaledHeight : layout.height;
  if (whole && std::uint64_t(scaling.width) * std::uint64_t(scaling.height) * 3 >
                   DECODE_MEMORY_LIMIT) {
    return detail::tooLarge(std::uint64_t(scaling.width), std::uint64_t(scaling.height));
  }
  std::vector<std::uint8_t> rgb;
  std::string error;
  const bool scaled =
      header.readable
          ? vips.scaleFile(path, scaling, rgb, error)
          : vips.scaleMemory(decoded.rgbData(), decoded.width(), decoded.height(), scaling, rgb,
                             error);
  if (!scaled) return vipsFailure(path, error);
  Picture picture(scaling.width, scaling.height);
  std::memcpy(picture.rgbData(), rgb.data(), std::min(rgb.size(), picture.rgbSize()));
  placed.pixels = std::move(picture);
  placed.whole = whole;
  manageColour(placed.pixels, header, options);
  out = std::move(placed);
  return detail::decoded(std::uint64_t(out.uprightWidth), std::uint64_t(out.uprightHeight));
}

// Anything but an ordinary file (a pipe would block libvips) gets the decoders' own answer.
DecodeResult place(const std::string& path, const PictureOptions& options, bool whole,
                   PlacedPicture& out) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    Picture ignored;
    DecodeResult own = decodePictureFile(path, ignored, 1, 1);
    if (!own) return own;
  }
  if (options.placement.fit == pl::Fit::TopLeft) return placeTopLeft(path, options, whole, out);
  return placeScaled(path, options, whole, out);
}

}  // namespace

DecodeResult decodePlacedPicture(const std::string& path, const PictureOptions& options,
                                 PlacedPicture& out) {
  return place(path, options, false, out);
}

DecodeResult decodeWholePicture(const std::string& path, const PictureOptions& options,
                                PlacedPicture& out) {
  return place(path, options, true, out);
}

PlacedPicture placeWithin(const PlacedPicture& whole, const pl::Placement& placement) {
  PlacedPicture placed;
  placed.layout = pl::layOut(whole.uprightWidth, whole.uprightHeight, placement);
  placed.uprightWidth = whole.uprightWidth;
  placed.uprightHeight = whole.uprightHeight;
  const pl::Layout& layout = placed.layout;
  // A whole picture of another scale than the placement's would be cut wrongly: keep inside.
  if (layout.scaledWidth != whole.pixels.width() || layout.scaledHeight != whole.pixels.height()) {
    placed.pixels = Picture(layout.width, layout.height);
    return placed;
  }
  placed.pixels = Picture(layout.width, layout.height);
  for (int y = 0; y < layout.height; ++y) {
    std::memcpy(placed.pixels.rgbData() + static_cast<std::size_t>(y) * layout.width * 3,
                whole.pixels.rgbData() +
                    (static_cast<std::size_t>(y + layout.cropY) * whole.pixels.width() +
                     layout.cropX) * 3,
                static_cast<std::size_t>(layout.width) * 3);
  }
  return placed;
}

DecodeResult placePixels(const std::uint8_t* rgb, int width, int height, std::size_t stride,
                         const pl::Placement& placement, PlacedPicture& out) {
  if (DecodeResult limit = detail::checkPixelCount(std::uint64_t(width), std::uint64_t(height));
      !limit) {
    return limit;
  }
  PlacedPicture placed;
  placed.uprightWidth = width;
  placed.uprightHeight = height;
  placed.layout = pl::layOut(width, height, placement);
  const pl::Layout& layout = placed.layout;
  const auto row = [&](int y) { return rgb + static_cast<std::size_t>(y) * stride; };
  if (placement.fit == pl::Fit::TopLeft) {
    placed.pixels = Picture(layout.width, layout.height);
    for (int y = 0; y < layout.height; ++y) {
      std::memcpy(placed.pixels.rgbData() + static_cast<std::size_t>(y) * layout.width * 3,
                  row(y + layout.cropY) + static_cast<std::size_t>(layout.cropX) * 3,
                  static_cast<std::size_t>(layout.width) * 3);
    }
  } else {
    const VipsModule& module = vipsModule();
    if (module.api == nullptr) {
      return detail::failure(DecodeStatus::Unreadable,
                             "The picture could not be scaled: " + module.error + ".",
                             std::uint64_t(width), std::uint64_t(height));
    }
    // The module reads rows without gaps between them.
    std::vector<std::uint8_t> packed;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    if (stride != rowBytes) {
      packed.resize(rowBytes * static_cast<std::size_t>(height));
      for (int y = 0; y < height; ++y) {
        std::memcpy(packed.data() + static_cast<std::size_t>(y) * rowBytes, row(y), rowBytes);
      }
    }
    vm::Scaling scaling;
    scaling.scaledWidth = layout.scaledWidth;
    scaling.scaledHeight = layout.scaledHeight;
    scaling.rotate = false;
    scaling.cropX = layout.cropX;
    scaling.cropY = layout.cropY;
    scaling.width = layout.width;
    scaling.height = layout.height;
    std::vector<std::uint8_t> scaled;
    std::string error;
    if (!module.api->scaleMemory(packed.empty() ? rgb : packed.data(), width, height, scaling,
                                 scaled, error)) {
      return detail::failure(DecodeStatus::Damaged,
                             "The picture could not be scaled (" +
                                 error.substr(0, error.find('\n')) + ").",
                             std::uint64_t(width), std::uint64_t(height));
    }
    placed.pixels = Picture(layout.width, layout.height);
    std::memcpy(placed.pixels.rgbData(), scaled.data(),
                std::min(scaled.size(), placed.pixels.rgbSize()));
  }
  out = std::move(placed);
  return detail::decoded(std::uint64_t(width), std::uint64_t(height));
}

Picture drawPlacedPicture(const PlacedPicture& placed, const placement::Adjustments& adjustments,
                          Picture& canvas) {
  Picture picture = placed.pixels;
  pl::adjust(picture.rgbData(), picture.rgbSize() / 3, adjustments);
  if (placed.layout.clearCanvas) canvas = Picture(canvas.width(), canvas.height());
  picture.drawOnto(canvas, placed.layout.canvasX, placed.layout.canvasY);
  return picture;
}

Picture orientUpright(const Picture& stored, int orientation) {
  if (orientation < 2 || orientation > 8) return stored;
  const int w = stored.width();
  const int h = stored.height();
  const bool swap = swapsSides(orientation);
  Picture upright(swap ? h : w, swap ? w : h);
  for (int y = 0; y < upright.height(); ++y) {
    for (int x = 0; x < upright.width(); ++x) {
      int sx = x;
      int sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;                      // mirrored left to right
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;      // upside down
        case 4: sy = h - 1 - y; break;                      // mirrored top to bottom
        case 5: sx = y; sy = x; break;                      // mirrored along the diagonal
        case 6: sx = y; sy = h - 1 - x; break;              // stored turned left: turn right
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;      // the other diagonal
        case 8: sx = w - 1 - y; sy = x; break;              // stored turned right: turn left
        default: break;
      }
      upright.plotPixel(x, y, stored.readPixel(sx, sy));
    }
  }
  return upright;
}

namespace {

struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

Profile openProfile(const std::vector<std::uint8_t>& icc) {
  if (icc.empty() || icc.size() > std::numeric_limits<cmsUInt32Number>::max()) return nullptr;
  return Profile(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
}

bool sameXyz(cmsHPROFILE a, cmsHPROFILE b, cmsTagSignature tag) {
  const auto* x = static_cast<const cmsCIEXYZ*>(cmsReadTag(a, tag));
  const auto* y = static_cast<const cmsCIEXYZ*>(cmsReadTag(b, tag));
  constexpr double TOLERANCE = 0.002;
  return x != nullptr && y != nullptr && std::abs(x->X - y->X) < TOLERANCE &&
         std::abs(x->Y - y->Y) < TOLERANCE && std::abs(x->Z - y->Z) < TOLERANCE;
}

bool sameCurve(cmsHPROFILE a, cmsHPROFILE b, cmsTagSignature tag) {
  const auto* x = static_cast<const cmsToneCurve*>(cmsReadTag(a, tag));
  const auto* y = static_cast<const cmsToneCurve*>(cmsReadTag(b, tag));
  if (x == nullptr || y == nullptr) return false;
  for (int i = 0; i <= 32; ++i) {
    const float v = static_cast<float>(i) / 32.0f;
    // Half a level of an 8-bit component.
    if (std::abs(cmsEvalToneCurveFloat(x, v) - cmsEvalToneCurveFloat(y, v)) > 0.5f / 255.0f) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool isSrgbProfile(const std::vector<std::uint8_t>& icc) {
  const Profile profile = openProfile(icc);
  if (!profile || cmsGetColorSpace(profile.get()) != cmsSigRgbData ||
      !cmsIsMatrixShaper(profile.get())) {
    return false;
  }
  const Profile srgb(cmsCreate_sRGBProfile());
  if (!srgb) return false;
  for (cmsTagSignature tag : {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                              cmsSigBlueColorantTag, cmsSigMediaWhitePointTag}) {
    if (!sameXyz(profile.get(), srgb.get(), tag)) return false;
  }
  for (cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
    if (!sameCurve(profile.get(), srgb.get(), tag)) return false;
  }
  return true;
}

bool convertToSrgb(Picture& picture, const std::vector<std::uint8_t>& icc) {
  const Profile profile = openProfile(icc);
  if (!profile || cmsGetColorSpace(profile.get()) != cmsSigRgbData) return false;
  const Profile srgb(cmsCreate_sRGBProfile());
  if (!srgb) return false;
  cmsHTRANSFORM transform = cmsCreateTransform(profile.get(), TYPE_RGB_8, srgb.get(), TYPE_RGB_8,
                                               INTENT_RELATIVE_COLORIMETRIC, 0);
  if (transform == nullptr) return false;
  const std::size_t pixels = static_cast<std::size_t>(picture.width()) * picture.height();
  // Row by row keeps the count inside lcms2's 32-bit pixel count for any picture.
  for (int y = 0; y < picture.height() && pixels > 0; ++y) {
    std::uint8_t* row = picture.rgbData() + static_cast<std::size_t>(y) * picture.width() * 3;
    cmsDoTransform(transform, row, row, static_cast<cmsUInt32Number>(picture.width()));
  }
  cmsDeleteTransform(transform);
  return true;
}

}  // namespace zavru::platform

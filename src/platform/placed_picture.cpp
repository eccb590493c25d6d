// The front door: a picture file decoded once by the converter's own decoders and made ready
// for the canvas. The decoder hands the door the stored size and metadata first; the door
// works out the layout of the upright picture, maps the part that lands on the canvas back
// into the stored picture, and asks the decoder for that part only. Top-left keeps those
// pixels; Fit and Fill give them to the scaler, which keeps the sums of its boxes. The small
// result is turned upright and converted to sRGB at the end. The orientation is read from the
// EXIF block with libexif, the colours converted with lcms2.
#include "platform/placed_picture.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "placement/resample.h"
#include "platform/decode_internal.h"

namespace zavru::platform {
namespace {

namespace pl = placement;
using detail::DecodeTarget;
using detail::Range;
using detail::StoredHeader;
using pl::Rect;

bool swapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// The stored pixel that upright pixel (x, y) shows, for a stored picture of w x h: the mapping
// of orientUpright.
void storedPixel(int orientation, std::uint64_t w, std::uint64_t h, std::uint64_t x,
                 std::uint64_t y, std::uint64_t& sx, std::uint64_t& sy) {
  sx = x;
  sy = y;
  switch (orientation) {
    case 2: sx = w - 1 - x; break;
    case 3: sx = w - 1 - x; sy = h - 1 - y; break;
    case 4: sy = h - 1 - y; break;
    case 5: sx = y; sy = x; break;
    case 6: sx = y; sy = h - 1 - x; break;
    case 7: sx = w - 1 - y; sy = h - 1 - x; break;
    case 8: sx = w - 1 - y; sy = x; break;
    default: break;
  }
}

// The stored rectangle that an upright one shows.
Rect storedRect(int orientation, std::uint64_t w, std::uint64_t h, const Rect& upright) {
  if (upright.width == 0 || upright.height == 0) return {};
  std::uint64_t ax = 0, ay = 0, bx = 0, by = 0;
  storedPixel(orientation, w, h, upright.x, upright.y, ax, ay);
  storedPixel(orientation, w, h, upright.x + upright.width - 1, upright.y + upright.height - 1,
              bx, by);
  return {std::min(ax, bx), std::min(ay, by), (ax > bx ? ax - bx : bx - ax) + 1,
          (ay > by ? ay - by : by - ay) + 1};
}

void manageColour(Picture& picture, const std::vector<std::uint8_t>& icc) {
  if (!icc.empty() && !isSrgbProfile(icc)) convertToSrgb(picture, icc);
}

// The decoding target of every placement.
class FrontDoor : public DecodeTarget {
 public:
  FrontDoor(const PictureOptions& options, bool whole) : options_(options), whole_(whole) {
    wantsMetadata = options.colourManagement;
  }

  DecodeResult header(const StoredHeader& header, int& shrinkEighths) override {
    storedWidth_ = header.width;
    storedHeight_ = header.height;
    if (options_.colourManagement && header.metadata != nullptr) {
      orientation_ = exifOrientation(header.metadata->exif);
      icc_ = header.metadata->icc;
    }
    const bool swap = swapsSides(orientation_);
    placed_.uprightWidth = int(swap ? storedHeight_ : storedWidth_);
    placed_.uprightHeight = int(swap ? storedWidth_ : storedHeight_);
    placed_.layout = pl::layOut(placed_.uprightWidth, placed_.uprightHeight, options_.placement);
    placed_.whole = whole_;
    const pl::Layout& layout = placed_.layout;
    // The part of the upright (scaled) picture that is kept.
    window_ = whole_ ? Rect{0, 0, std::uint64_t(layout.scaledWidth), std::uint64_t(layout.scaledHeight)}
                     : Rect{std::uint64_t(layout.cropX), std::uint64_t(layout.cropY),
                            std::uint64_t(layout.width), std::uint64_t(layout.height)};
    scaled_ = options_.placement.fit != pl::Fit::TopLeft;
    if (!scaled_) return detail::decoded(storedWidth_, storedHeight_);
    // The scaled picture as stored, before it is turned.
    scaledWidth_ = std::uint64_t(swap ? layout.scaledHeight : layout.scaledWidth);
    scaledHeight_ = std::uint64_t(swap ? layout.scaledWidth : layout.scaledHeight);
    if (whole_ && scaledWidth_ * scaledHeight_ * 3 * 2 > DECODE_MEMORY_LIMIT) {
      return detail::tooLarge(scaledWidth_, scaledHeight_);
    }
    // A JPEG shrunk while it is decoded, to no less than twice the scaled size.
    if (header.shrinkable) {
      for (int e = 1; e <= 8; ++e) {
        if ((storedWidth_ * e + 7) / 8 >= 2 * scaledWidth_ &&
            (storedHeight_ * e + 7) / 8 >= 2 * scaledHeight_) {
          shrinkEighths = e;
          break;
        }
      }
    }
    return detail::decoded(storedWidth_, storedHeight_);
  }

  DecodeResult start(std::uint64_t width, std::uint64_t height,
                     std::uint64_t decoderMemory) override {
    std::uint64_t need = decoderMemory;
    const bool turned = orientation_ >= 2 && orientation_ <= 8;
    if (!scaled_) {
      if (whole_) {
        // Every pixel is written straight to its upright place.
        need += width * height * 3;
        keep_ = {0, 0, width, height};
      } else {
        keep_ = storedRect(orientation_, width, height, window_);
        need += keep_.width * keep_.height * 3 * (turned ? 2 : 1);
      }
      if (need > DECODE_MEMORY_LIMIT) return detail::tooLarge(storedWidth_, storedHeight_);
      columns = {keep_.x, keep_.x + keep_.width};
      rows = {keep_.y, keep_.y + keep_.height};
      kept_ = whole_ ? Picture(placed_.uprightWidth, placed_.uprightHeight)
                     : Picture(int(keep_.width), int(keep_.height));
      return detail::decoded(width, height);
    }
    const Rect storedWindow = storedRect(orientation_, scaledWidth_, scaledHeight_, window_);
    if (!resampler_.plan(width, height, scaledWidth_, scaledHeight_, storedWindow)) {
      return detail::tooLarge(storedWidth_, storedHeight_);
    }
    keep_ = storedWindow;
    need += resampler_.memoryNeeded() + keep_.width * keep_.height * 3 * (turned ? 2 : 1);
    if (need > DECODE_MEMORY_LIMIT) return detail::tooLarge(storedWidth_, storedHeight_);
    const Rect source = resampler_.sourceNeeded();
    columns = {source.x, source.x + source.width};
    rows = {source.y, source.y + source.height};
    resampler_.start();
    return detail::decoded(width, height);
  }

  void put(std::uint64_t y, std::uint64_t x, std::uint64_t step, std::size_t count,
           const std::uint8_t* rgb) override {
    if (scaled_) {
      resampler_.put(y, x, step, count, rgb);
      return;
    }
    if (!rows.contains(y)) return;
    if (whole_) {
      putUpright(y, x, step, count, rgb);
      return;
    }
    std::uint8_t* row = kept_.rgbData() + (y - keep_.y) * keep_.width * 3;
    for (std::size_t i = 0; i < count; ++i, x += step, rgb += 3) {
      if (x < columns.begin) continue;
      if (x >= columns.end) break;
      std::memcpy(row + (x - keep_.x) * 3, rgb, 3);
    }
  }

  void putRows(std::uint64_t y, std::uint64_t yStep, std::size_t rows, std::uint64_t x,
               std::uint64_t step, std::size_t count, const std::uint8_t* rgb) override {
    if (scaled_) {
      resampler_.putRows(y, yStep, rows, x, step, count, rgb);
      return;
    }
    DecodeTarget::putRows(y, yStep, rows, x, step, count, rgb);
  }

  // The picture made ready, once every pixel is in.
  PlacedPicture finish() {
    Picture part;
    if (scaled_) {
      part = Picture(int(keep_.width), int(keep_.height));
      resampler_.finish(part.rgbData());
    } else {
      part = std::move(kept_);
    }
    if (!(whole_ && !scaled_) && orientation_ >= 2 && orientation_ <= 8) {
      part = orientUpright(part, orientation_);
    }
    manageColour(part, icc_);
    placed_.pixels = std::move(part);
    return std::move(placed_);
  }

 private:
  void putUpright(std::uint64_t y, std::uint64_t x, std::uint64_t step, std::size_t count,
                  const std::uint8_t* rgb) {
    const std::uint64_t w = storedWidth_;
    const std::uint64_t h = storedHeight_;
    const std::uint64_t width = std::uint64_t(kept_.width());
    std::uint8_t* out = kept_.rgbData();
    if (orientation_ < 2 || orientation_ > 8) {
      for (std::size_t i = 0; i < count; ++i, x += step, rgb += 3) {
        std::memcpy(out + (y * width + x) * 3, rgb, 3);
      }
      return;
    }
    for (std::size_t i = 0; i < count; ++i, x += step, rgb += 3) {
      std::uint64_t ux = x;
      std::uint64_t uy = y;
      switch (orientation_) {
        case 2: ux = w - 1 - x; break;
        case 3: ux = w - 1 - x; uy = h - 1 - y; break;
        case 4: uy = h - 1 - y; break;
        case 5: ux = y; uy = x; break;
        case 6: ux = h - 1 - y; uy = x; break;
        case 7: ux = h - 1 - y; uy = w - 1 - x; break;
        case 8: ux = y; uy = w - 1 - x; break;
        default: break;
      }
      std::memcpy(out + (uy * width + ux) * 3, rgb, 3);
    }
  }

  const PictureOptions& options_;
  const bool whole_;
  bool scaled_ = false;
  std::uint64_t storedWidth_ = 0;
  std::uint64_t storedHeight_ = 0;
  int orientation_ = 1;
  std::vector<std::uint8_t> icc_;
  PlacedPicture placed_;
  Rect window_;   // of the upright (scaled) picture
  std::uint64_t scaledWidth_ = 0;  // the scaled picture as stored
  std::uint64_t scaledHeight_ = 0;
  Rect keep_;     // of the stored picture (Top-left) or of the stored scaled picture
  Picture kept_;
  pl::Resampler resampler_;
};

}  // namespace

namespace detail {

DecodeResult placeSource(ByteSource& src, const PictureOptions& options, bool whole,
                         PlacedPicture& out) {
  try {
    FrontDoor door(options, whole);
    const DecodeResult result = decodeSource(src, door);
    if (!result) return result;
    out = door.finish();
    return decoded(std::uint64_t(out.uprightWidth), std::uint64_t(out.uprightHeight));
  } catch (const std::bad_alloc&) {
    return outOfMemory();
  }
}

}  // namespace detail

DecodeResult decodePlacedPicture(std::span<const std::uint8_t> bytes, const PictureOptions& options,
                                 PlacedPicture& out) {
  detail::ByteSource src = detail::memorySource(bytes.data(), bytes.size());
  return detail::placeSource(src, options, false, out);
}

DecodeResult decodeWholePicture(std::span<const std::uint8_t> bytes, const PictureOptions& options,
                                PlacedPicture& out) {
  detail::ByteSource src = detail::memorySource(bytes.data(), bytes.size());
  return detail::placeSource(src, options, true, out);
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
    // The scaler of a decoded file, fed the rows it needs.
    pl::Resampler resampler;
    const Rect window{std::uint64_t(layout.cropX), std::uint64_t(layout.cropY),
                      std::uint64_t(layout.width), std::uint64_t(layout.height)};
    if (!resampler.plan(std::uint64_t(width), std::uint64_t(height),
                        std::uint64_t(layout.scaledWidth), std::uint64_t(layout.scaledHeight),
                        window) ||
        resampler.memoryNeeded() + window.width * window.height * 3 > DECODE_MEMORY_LIMIT) {
      return detail::tooLarge(std::uint64_t(width), std::uint64_t(height));
    }
    resampler.start();
    const Rect source = resampler.sourceNeeded();
    for (std::uint64_t y = source.y; y < source.y + source.height; ++y) {
      resampler.put(y, source.x, 1, std::size_t(source.width), row(int(y)) + source.x * 3);
    }
    placed.pixels = Picture(layout.width, layout.height);
    resampler.finish(placed.pixels.rgbData());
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

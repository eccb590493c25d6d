// The rules by which the converter reads a picture's orientation and colour profile (see
// PictureMetadata in decode.h): the same for every placement, the window and the web page.
#include <libexif/exif-data.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/decode.h"
#include "platform/decode_internal.h"

namespace zavru::platform {

int exifOrientation(const std::vector<std::uint8_t>& exif) {
  if (exif.empty()) return 1;
  // libexif reads a block that starts with the "Exif\0\0" of a JPEG segment; a PNG's eXIf
  // chunk is the TIFF structure alone.
  static constexpr std::uint8_t EXIF_HEADER[6] = {'E', 'x', 'i', 'f', 0, 0};
  std::vector<std::uint8_t> block;
  if (exif.size() < 6 || std::memcmp(exif.data(), EXIF_HEADER, 6) != 0) {
    block.assign(EXIF_HEADER, EXIF_HEADER + 6);
  }
  block.insert(block.end(), exif.begin(), exif.end());
  if (block.size() > std::numeric_limits<unsigned int>::max()) return 1;
  struct Unref {
    void operator()(ExifData* data) const { exif_data_unref(data); }
  };
  const std::unique_ptr<ExifData, Unref> data(exif_data_new());
  if (!data) return 1;
  // As stored: libexif must not "correct" an entry into another type.
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(data.get(), block.data(), static_cast<unsigned int>(block.size()));
  const ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (entry == nullptr || entry->data == nullptr || entry->format != EXIF_FORMAT_SHORT ||
      entry->components != 1 || entry->size < 2) {
    return 1;
  }
  const int value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
  return value >= 1 && value <= 8 ? value : 1;
}

namespace detail {

void IccSegments::add(const std::uint8_t* data, std::size_t size) {
  // 255 segments are the most a profile can have; more means some are doubled.
  if (broken_ || size < 2 || segments_.size() >= 255) {
    broken_ = true;
    segments_.clear();
    return;
  }
  Segment s;
  s.number = data[0];
  s.count = data[1];
  s.bytes.assign(data + 2, data + size);
  segments_.push_back(std::move(s));
}

std::vector<std::uint8_t> IccSegments::joined() const {
  if (broken_ || segments_.empty()) return {};
  const unsigned count = segments_.front().count;
  if (count == 0 || segments_.size() != count) return {};
  std::vector<const Segment*> inOrder(count, nullptr);
  for (const Segment& s : segments_) {
    if (s.count != count || s.number == 0 || s.number > count || inOrder[s.number - 1] != nullptr) {
      return {};
    }
    inOrder[s.number - 1] = &s;
  }
  std::vector<std::uint8_t> profile;
  for (const Segment* s : inOrder) profile.insert(profile.end(), s->bytes.begin(), s->bytes.end());
  return profile;
}

std::vector<std::uint8_t> inflateProfile(const std::uint8_t* data, std::size_t size,
                                         std::size_t limit) {
  // A name of 1-79 bytes, its end, compression method 0.
  const std::uint8_t* end = data + size;
  const std::uint8_t* nul = std::find(data, std::min(end, data + 80), std::uint8_t{0});
  if (nul == data || nul >= end - 1 || nul[1] != 0) return {};
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  z.next_in = const_cast<Bytef*>(nul + 2);
  z.avail_in = static_cast<uInt>(end - (nul + 2));
  std::vector<std::uint8_t> profile;
  std::uint8_t buffer[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    const std::size_t got = sizeof buffer - z.avail_out;
    if (profile.size() + got > limit) {
      status = Z_BUF_ERROR;
      break;
    }
    profile.insert(profile.end(), buffer, buffer + got);
    if (status == Z_OK && got == 0 && z.avail_in == 0) status = Z_BUF_ERROR;
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END) return {};
  return profile;
}

}  // namespace detail
}  // namespace zavru::platform

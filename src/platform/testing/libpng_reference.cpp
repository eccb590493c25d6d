#include "platform/testing/libpng_reference.h"

#include <png.h>

#include <cstring>

namespace zavru::platform::testing {
namespace {

struct Reader {
  const std::vector<std::uint8_t>* bytes = nullptr;
  std::size_t at = 0;
  std::string message;
};

void fail(png_structp png, png_const_charp message) {
  static_cast<Reader*>(png_get_error_ptr(png))->message = message != nullptr ? message : "";
  png_longjmp(png, 1);
}
void warn(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep dst, size_t n) {
  Reader* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (r->at + n > r->bytes->size()) png_error(png, "the file ends too early");
  std::memcpy(dst, r->bytes->data() + r->at, n);
  r->at += n;
}

// Every row, as libpng decodes it: the picture is small in the tests.
bool decode(png_structp png, png_infop info, std::vector<std::uint8_t>& rgba, png_uint_32& w,
            png_uint_32& h) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png, info);
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
  const bool grey = (colour & PNG_COLOR_MASK_COLOR) == 0;
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (grey && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (trns) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_scale_16(png);
  if (grey) png_set_gray_to_rgb(png);
  if ((colour & PNG_COLOR_MASK_ALPHA) == 0 && !trns) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  rgba.assign(std::size_t(w) * h * 4, 0);
  std::vector<png_bytep> rows(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = rgba.data() + std::size_t(y) * w * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool decodeWithLibpng(const std::vector<std::uint8_t>& bytes, Picture& out, std::string& message) {
  Reader reader;
  reader.bytes = &bytes;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, fail, warn);
  png_infop info = png_create_info_struct(png);
  png_set_read_fn(png, &reader, readBytes);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  std::vector<std::uint8_t> rgba;
  png_uint_32 w = 0, h = 0;
  const bool ok = decode(png, info, rgba, w, h);
  png_destroy_read_struct(&png, &info, nullptr);
  message = reader.message;
  if (!ok) return false;
  out = Picture(int(w), int(h));
  for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
    const unsigned a = rgba[i * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      out.rgbData()[i * 3 + c] = std::uint8_t((rgba[i * 4 + c] * a + 127) / 255);
    }
  }
  return true;
}

}  // namespace zavru::platform::testing

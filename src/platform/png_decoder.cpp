// PNG through libpng, a row at a time.
//
// libpng reports errors by longjmp. Every setjmp below sits in a small function whose locals
// are all trivially destructible, and whatever owns memory (the row buffers, libpng's own
// structures) lives in decodePng, outside the frames that a longjmp leaves; so an error skips
// no destructor and leaks nothing. The target's calls are made between libpng's, never from
// inside one of them.
//
// - The size in the header is checked against the converter's limits before libpng reads
//   anything else, so a picture too large is refused at once in our own words.
// - The EXIF block and the colour profile are read by the converter's own rules from the chunks
//   before the picture data (readMetadataChunks below); libpng never reads them.
// - Every critical chunk's CRC is checked (a wrong one is an error) and an unknown critical
//   chunk is an error; every ancillary chunk but tRNS is discarded unread: libpng is told to
//   ignore them and their data is passed over without being read or summed. A tRNS whose CRC
//   is wrong is ignored. A chunk that does not fit in the file is an error as soon as its header
//   is read, so a chunk claiming gigabytes costs nothing.
// - The picture data is inflated to its end and its Adler-32 checked as far as libpng reads it:
//   once it has the last row, libpng inflates one more piece of the data, and only warns about
//   what goes wrong there; that counts as damage here (see readRow). Where the data's last
//   bytes are spread over two or more further IDAT chunks, libpng stops before them, and a
//   wrong Adler-32 there goes unnoticed (their CRCs are still checked): the one known gap.
//   Data beyond the last row, in the stream or in further IDAT chunks, is ignored.
// - Every colour type and depth becomes 8-bit RGB by libpng's transformations: palettes and
//   small grey depths expanded, tRNS turned into alpha, grey copied to R, G and B, 16-bit
//   samples rounded to 8 bits (libpng's accurate scaling); the alpha is then laid over black.
//   Palette indices past the palette are black, and transparent where tRNS covers them.
// - An interlaced picture is read pass by pass: libpng gives each pass's rows as they are
//   stored (x0, x0 + dx, ...), and the target takes them in that order.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/decode_internal.h"

namespace zavru::platform::detail {
namespace {

constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
// No metadata chunk larger than this is read, and no profile inflated beyond it. libpng keeps
// no chunk larger than this either, and at most CHUNK_COUNT_LIMIT of the chunks that may repeat.
constexpr std::uint32_t CHUNK_MEMORY_LIMIT = 8u << 20;
constexpr png_uint_32 CHUNK_COUNT_LIMIT = 64;
// Narrow rows are handed over in blocks of about this many bytes of RGB, wide ones in pieces.
constexpr std::size_t BLOCK_BYTES = 64 * 1024;
// libpng's structures, its zlib stream and its read buffer.
constexpr std::uint64_t LIBPNG_MEMORY = 64 * 1024;

constexpr std::uint32_t chunkType(const char (&name)[5]) {
  return (std::uint32_t(std::uint8_t(name[0])) << 24) | (std::uint32_t(std::uint8_t(name[1])) << 16) |
         (std::uint32_t(std::uint8_t(name[2])) << 8) | std::uint32_t(std::uint8_t(name[3]));
}
constexpr std::uint32_t IHDR = chunkType("IHDR");
constexpr std::uint32_t IDAT = chunkType("IDAT");
constexpr std::uint32_t IEND = chunkType("IEND");
constexpr std::uint32_t TRNS = chunkType("tRNS");
constexpr std::uint32_t ICCP = chunkType("iCCP");
constexpr std::uint32_t EXIF = chunkType("eXIf");

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

bool ancillary(std::uint32_t type) { return (type & 0x20000000u) != 0; }

// ---- The chunks before the picture data, read by the converter itself.

struct Chunk {
  std::uint32_t length = 0;
  std::uint32_t type = 0;
  std::uint64_t data = 0;  // where its data starts in the file
  std::uint64_t end() const { return data + length + 4; }
};

// The chunk whose header lies at offset; false unless it lies whole inside the file.
bool chunkAt(ByteSource& src, std::uint64_t offset, Chunk& chunk) {
  std::uint8_t head[8];
  if (!sourceReadAt(src, offset, head, 8)) return false;
  chunk.length = be32(head);
  chunk.type = be32(head + 4);
  chunk.data = offset + 8;
  return chunk.length <= 0x7FFFFFFFu && chunk.end() <= src.size;
}

// The chunk's data, where its CRC is right.
bool chunkData(ByteSource& src, const Chunk& chunk, std::vector<std::uint8_t>& data) {
  data.resize(std::size_t{chunk.length} + 4);
  if (!sourceReadAt(src, chunk.data, data.data(), data.size())) return false;
  std::uint8_t type[4];
  for (int i = 0; i < 4; ++i) type[i] = std::uint8_t(chunk.type >> (24 - 8 * i));
  uLong crc = crc32(0L, type, 4);
  crc = crc32_z(crc, data.data(), chunk.length);
  const bool good = crc == be32(data.data() + chunk.length);
  data.resize(chunk.length);
  return good;
}

// The stored size of a picture whose signature and IHDR are sound (its CRC right, its colour
// type and depth valid); false for anything else, which libpng then reports.
bool storedSize(ByteSource& src, std::uint32_t& width, std::uint32_t& height) {
  std::uint8_t signature[8];
  if (!sourceReadAt(src, 0, signature, 8) || std::memcmp(signature, SIGNATURE, 8) != 0) return false;
  Chunk chunk;
  std::vector<std::uint8_t> d;
  if (!chunkAt(src, 8, chunk) || chunk.type != IHDR || chunk.length != 13 || !chunkData(src, chunk, d)) {
    return false;
  }
  const std::uint32_t w = be32(d.data());
  const std::uint32_t h = be32(d.data() + 4);
  const int depth = d[8];
  bool valid = false;
  switch (d[9]) {
    case 0: valid = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16; break;
    case 3: valid = depth == 1 || depth == 2 || depth == 4 || depth == 8; break;
    case 2:
    case 4:
    case 6: valid = depth == 8 || depth == 16; break;
    default: break;
  }
  if (!valid || d[10] != 0 || d[11] != 0 || d[12] > 1 || w == 0 || h == 0 || w > 0x7FFFFFFFu ||
      h > 0x7FFFFFFFu) {
    return false;
  }
  width = w;
  height = h;
  return true;
}

// The EXIF block and the profile by the rules of PictureMetadata: the first eXIf chunk and the
// only iCCP chunk before the picture data, each only where its CRC is right. The walk stops
// quietly at anything out of order; libpng reports what is wrong.
void readMetadataChunks(ByteSource& src, PictureMetadata& metadata) {
  int profiles = 0;
  bool sawExif = false;
  std::vector<std::uint8_t> data;
  Chunk chunk;
  for (std::uint64_t at = 8; chunkAt(src, at, chunk) && chunk.type != IDAT && chunk.type != IEND;
       at = chunk.end()) {
    if (chunk.type == ICCP) {
      if (++profiles > 1 || chunk.length > CHUNK_MEMORY_LIMIT || !chunkData(src, chunk, data)) continue;
      metadata.icc = inflateProfile(data.data(), data.size(), CHUNK_MEMORY_LIMIT);
    } else if (chunk.type == EXIF) {
      if (sawExif) continue;
      sawExif = true;
      if (chunk.length > CHUNK_MEMORY_LIMIT || !chunkData(src, chunk, data)) continue;
      metadata.exif = data;
    }
  }
  if (profiles > 1) metadata.icc.clear();
}

// ---- The pixels, through libpng.

struct PngJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ByteSource* src = nullptr;
  char message[200] = {};
  bool outOfMemory = false;
  // The chunk structure as libpng reads it: where the next chunk header starts, and the data
  // of an ancillary chunk that libpng discards, which is passed over unread.
  std::uint64_t nextChunk = 8;
  std::uint64_t discardFrom = 0;
  std::uint64_t discardTo = 0;
  // While the final row is read, libpng inflates the rest of the picture data; what it only
  // warns about then (a stream that fails its check) is damage.
  bool finalRow = false;
  char damage[200] = {};
  // Set up before the rows.
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colourType = 0;
  int interlace = 0;
  std::size_t channels = 0;  // of libpng's rows: 3 (RGB) or 4 (RGBA)
};

void pngError(png_structp png, png_const_charp message) {
  PngJob* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", message != nullptr ? message : "");
  png_longjmp(png, 1);
}

void pngWarning(png_structp png, png_const_charp message) {
  PngJob* job = static_cast<PngJob*>(png_get_error_ptr(png));
  if (!job->finalRow || job->damage[0] != 0 || message == nullptr) return;
  // Data beyond the rows is ignored, as it always was; anything else libpng says then is about
  // the stream failing (a wrong Adler-32, a broken block).
  if (std::strstr(message, "Extra compressed data") != nullptr ||
      std::strstr(message, "Too much image data") != nullptr) {
    return;
  }
  std::snprintf(job->damage, sizeof job->damage, "%s", message);
}

png_voidp pngMalloc(png_structp png, png_alloc_size_t size) {
  void* p = std::malloc(size);
  if (p == nullptr) static_cast<PngJob*>(png_get_mem_ptr(png))->outOfMemory = true;
  return p;
}
void pngFree(png_structp, png_voidp p) { std::free(p); }

// libpng reads every chunk in three parts: its 8-byte header, its data (in pieces) and its CRC.
void pngRead(png_structp png, png_bytep dst, size_t n) {
  PngJob* job = static_cast<PngJob*>(png_get_io_ptr(png));
  ByteSource& src = *job->src;
  const std::uint64_t at = src.pos;
  if (at >= job->discardFrom && at + n <= job->discardTo) {
    // Data libpng throws away without looking at it (nor at its CRC, below).
    src.pos += n;
    return;
  }
  if (sourceRead(src, dst, n) != n) png_error(png, "the file ends too early");
  if (at != job->nextChunk || n != 8) return;
  const std::uint32_t length = be32(dst);
  const std::uint32_t type = be32(dst + 4);
  if (length > 0x7FFFFFFFu) return;  // libpng refuses it
  const std::uint64_t end = at + 12 + length;
  if (end > src.size) png_error(png, "the file ends too early");
  job->nextChunk = end;
  const bool discarded = ancillary(type) && type != TRNS;
  job->discardFrom = discarded ? at + 8 : 0;
  job->discardTo = discarded ? at + 8 + length : 0;
  // Quiet use: no CRC computed or compared; the chunk is ignored all the same.
  png_set_crc_action(png, PNG_CRC_NO_CHANGE, discarded ? PNG_CRC_QUIET_USE : PNG_CRC_WARN_DISCARD);
}

bool readInfo(PngJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  png_read_info(job->png, job->info);
  png_get_IHDR(job->png, job->info, &job->width, &job->height, &job->bitDepth, &job->colourType,
               &job->interlace, nullptr, nullptr);
  return true;
}

bool setUpTransforms(PngJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  png_structp png = job->png;
  const bool grey = (job->colourType & PNG_COLOR_MASK_COLOR) == 0;
  const bool hasTrns = png_get_valid(png, job->info, PNG_INFO_tRNS) != 0;
  if (job->colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (grey && job->bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (hasTrns) png_set_tRNS_to_alpha(png);
  if (job->bitDepth == 16) png_set_scale_16(png);
  if (grey) png_set_gray_to_rgb(png);
  // No png_set_interlace_handling: the passes come as they are stored.
  png_read_update_info(png, job->info);
  job->channels = png_get_channels(png, job->info);
  if (png_get_bit_depth(png, job->info) != 8 || (job->channels != 3 && job->channels != 4) ||
      png_get_rowbytes(png, job->info) != std::size_t{job->width} * job->channels) {
    png_error(png, "unexpected row layout");
  }
  return true;
}

// The seven passes of Adam7; a picture that is not interlaced has the one pass of step 1.
struct Pass {
  std::uint64_t x0, y0, dx, dy;
};
constexpr Pass ADAM7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

std::uint64_t passLength(std::uint64_t full, std::uint64_t start, std::uint64_t step) {
  return full > start ? (full - start + step - 1) / step : 0;
}
// The first index of a pass (start, start + step, ...) at or after v.
std::uint64_t passIndex(std::uint64_t v, std::uint64_t start, std::uint64_t step, std::uint64_t length) {
  return v <= start ? 0 : std::min(length, (v - start + step - 1) / step);
}

// The buffers and the plan of the rows, owned by decodePng.
struct Rows {
  DecodeTarget* target = nullptr;
  png_bytep row = nullptr;     // one row as libpng gives it, the picture's full width
  std::uint8_t* rgb = nullptr;  // a block of rows, or a piece of one, in RGB
  std::size_t rgbPixels = 0;
  std::uint64_t rowsLeft = 0;  // png_read_row calls still to make
};

// The pixels [from, from + count) of libpng's row, as RGB over black.
void toRgb(const PngJob& job, const png_byte* row, std::uint64_t from, std::size_t count,
           std::uint8_t* rgb) {
  if (job.channels == 3) {
    std::memcpy(rgb, row + from * 3, count * 3);
    return;
  }
  const png_byte* p = row + from * 4;
  for (std::size_t i = 0; i < count; ++i, p += 4, rgb += 3) {
    rgb[0] = overBlack(p[0], p[3]);
    rgb[1] = overBlack(p[1], p[3]);
    rgb[2] = overBlack(p[2], p[3]);
  }
}

// Reads one row of the picture data: into the row buffer when it is wanted, else only decoded.
void readRow(PngJob* job, Rows* rows, bool wanted) {
  if (--rows->rowsLeft == 0) job->finalRow = true;
  png_read_row(job->png, wanted ? rows->row : nullptr, nullptr);
  job->finalRow = false;
}

// Every row of one pass; the wanted ones go to the target.
bool readPass(PngJob* job, Rows* rows, const Pass* pass) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  DecodeTarget& target = *rows->target;
  const std::uint64_t columns = passLength(job->width, pass->x0, pass->dx);
  const std::uint64_t count = passLength(job->height, pass->y0, pass->dy);
  const std::uint64_t from = passIndex(target.columns.begin, pass->x0, pass->dx, columns);
  const std::uint64_t to = std::max(from, passIndex(target.columns.end, pass->x0, pass->dx, columns));
  const std::uint64_t first = passIndex(target.rows.begin, pass->y0, pass->dy, count);
  const std::uint64_t last = std::max(first, passIndex(target.rows.end, pass->y0, pass->dy, count));
  const std::size_t perRow = std::size_t(to - from);
  const std::uint64_t x = pass->x0 + from * pass->dx;
  if (perRow == 0) {
    for (std::uint64_t r = 0; r < count; ++r) readRow(job, rows, false);
    return true;
  }
  std::uint64_t r = 0;
  for (; r < first; ++r) readRow(job, rows, false);
  if (rows->rgbPixels >= 2 * perRow) {
    // Narrow rows: a block of them at a time.
    const std::uint64_t blockRows = rows->rgbPixels / perRow;
    while (r < last) {
      const std::uint64_t n = std::min(blockRows, last - r);
      for (std::uint64_t k = 0; k < n; ++k) {
        readRow(job, rows, true);
        toRgb(*job, rows->row, from, perRow, rows->rgb + k * perRow * 3);
      }
      target.putRows(pass->y0 + r * pass->dy, pass->dy, std::size_t(n), x, pass->dx, perRow, rows->rgb);
      r += n;
    }
  } else {
    for (; r < last; ++r) {
      readRow(job, rows, true);
      const std::uint64_t y = pass->y0 + r * pass->dy;
      if (job->channels == 3) {
        target.put(y, x, pass->dx, perRow, rows->row + from * 3);
        continue;
      }
      for (std::uint64_t i = 0; i < perRow; i += rows->rgbPixels) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(perRow - i, rows->rgbPixels));
        toRgb(*job, rows->row, from + i, n, rows->rgb);
        target.put(y, x + i * pass->dx, pass->dx, n, rows->rgb);
      }
    }
  }
  for (; r < count; ++r) readRow(job, rows, false);
  return true;
}

bool readEnd(PngJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  png_read_end(job->png, job->info);
  return true;
}

struct PngGuard {
  PngJob& job;
  ~PngGuard() {
    png_destroy_read_struct(&job.png, job.info != nullptr ? &job.info : nullptr, nullptr);
  }
};

}  // namespace

DecodeResult decodePng(ByteSource& src, DecodeTarget& target) {
  std::uint32_t storedWidth = 0;
  std::uint32_t storedHeight = 0;
  if (storedSize(src, storedWidth, storedHeight)) {
    if (DecodeResult size = checkPixelCount(storedWidth, storedHeight); !size) return size;
  }
  PictureMetadata metadata;
  if (target.wantsMetadata) readMetadataChunks(src, metadata);
  if (!sourceSeek(src, 0)) return damaged("PNG", "the file ends too early");

  PngJob job;
  job.src = &src;
  job.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &job, pngError, pngWarning, &job,
                                     pngMalloc, pngFree);
  if (job.png == nullptr) return outOfMemory();
  PngGuard guard{job};
  job.info = png_create_info_struct(job.png);
  if (job.info == nullptr) return outOfMemory();
  png_set_read_fn(job.png, &job, pngRead);
  png_set_user_limits(job.png, png_uint_32(PICTURE_SIDE_LIMIT), png_uint_32(PICTURE_SIDE_LIMIT));
  png_set_chunk_malloc_max(job.png, CHUNK_MEMORY_LIMIT);
  png_set_chunk_cache_max(job.png, CHUNK_COUNT_LIMIT);
  // Every ancillary chunk but tRNS, known to libpng or not, is ignored (pngRead passes over
  // their data); the critical ones must all be known.
  png_set_keep_unknown_chunks(job.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_crc_action(job.png, PNG_CRC_ERROR_QUIT, PNG_CRC_WARN_DISCARD);

  const auto failed = [&](std::uint64_t w, std::uint64_t h) {
    return job.outOfMemory ? outOfMemory() : damaged("PNG", job.message, w, h);
  };
  // A sound header's size is reported even where the chunks after it are not.
  if (!readInfo(&job)) return failed(storedWidth, storedHeight);
  const std::uint64_t width = job.width;
  const std::uint64_t height = job.height;
  if (DecodeResult size = checkPixelCount(width, height); !size) return size;
  StoredHeader stored;
  stored.width = width;
  stored.height = height;
  stored.metadata = &metadata;
  int shrink = 8;
  if (DecodeResult r = target.header(stored, shrink); !r) return r;
  if (target.headerOnly) return decoded(width, height);

  if (!setUpTransforms(&job)) return failed(width, height);
  // libpng holds two rows of up to 8 bytes a pixel; the decoder one row as libpng gives it and
  // a block of RGB.
  const std::uint64_t rowBytes = width * job.channels;
  const std::uint64_t rgbPixels = BLOCK_BYTES / 3;
  const std::uint64_t need = 2 * (width * 8 + 64) + rowBytes + rgbPixels * 3 + LIBPNG_MEMORY;
  if (DecodeResult r = target.start(width, height, need); !r) return r;

  std::vector<png_byte> row(rowBytes);
  std::vector<std::uint8_t> rgb(rgbPixels * 3);
  Rows rows;
  rows.target = &target;
  rows.row = row.data();
  rows.rgb = rgb.data();
  rows.rgbPixels = rgbPixels;
  const bool interlaced = job.interlace != PNG_INTERLACE_NONE;
  const Pass whole{0, 0, 1, 1};
  const Pass* passes = interlaced ? ADAM7 : &whole;
  const int passCount = interlaced ? 7 : 1;
  // libpng skips the passes that have no pixels.
  for (int p = 0; p < passCount; ++p) {
    const std::uint64_t columns = passLength(width, passes[p].x0, passes[p].dx);
    if (columns > 0) rows.rowsLeft += passLength(height, passes[p].y0, passes[p].dy);
  }
  for (int p = 0; p < passCount; ++p) {
    if (passLength(width, passes[p].x0, passes[p].dx) == 0 ||
        passLength(height, passes[p].y0, passes[p].dy) == 0) {
      continue;
    }
    if (!readPass(&job, &rows, &passes[p])) return failed(width, height);
  }
  if (job.damage[0] != 0) return damaged("PNG", job.damage, width, height);
  if (!readEnd(&job)) return failed(width, height);
  return decoded(width, height);
}

}  // namespace zavru::platform::detail

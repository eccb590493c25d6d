// PNG, read here over zlib.
//
// libpng decompresses the picture data a row at a time, one call into zlib for every row; a
// picture of 67 million one-pixel rows (which the pixel limit allows) takes it five seconds. This
// reader inflates the data into a buffer of a quarter megabyte at a time and cuts the rows out
// of it, so that every shape of picture costs the same per pixel. It reads what libpng reads and
// gives the same pixels (the tests hold it to libpng's, variant by variant):
//
// - Every chunk must lie inside the file, and the file must end with IEND; the CRC of every
//   critical chunk (IHDR, PLTE, IDAT, IEND) is checked, and a critical chunk the reader does not
//   know is an error. Ancillary chunks are skipped unread, except tRNS and, where the caller
//   wants the metadata, iCCP and eXIf; one of those whose CRC is wrong is ignored.
// - The zlib stream of the picture data is checked to its end (its Adler-32 included); data
//   beyond the last row, in the stream or in further IDAT chunks, is ignored.
// - Every colour type and depth becomes 8-bit RGB: palettes and small grey depths expanded
//   (grey v of n bits to v * 255 / (2^n - 1)), tRNS turned into alpha (its sample masked to the
//   depth, compared at full depth), 16-bit samples rounded to 8 bits as libpng's accurate scaling
//   does; the alpha is then laid over black. Palette indices past the palette are black, and
//   transparent where tRNS covers them.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/decode_internal.h"

namespace zavru::platform::detail {
namespace {

constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
// No metadata chunk larger than this is read, and no profile inflated beyond it.
constexpr std::uint32_t CHUNK_MEMORY_LIMIT = 8u << 20;
constexpr std::size_t INPUT_SIZE = 64 * 1024;
constexpr std::size_t INFLATED_SIZE = 256 * 1024;
// Rows are unfiltered and converted in pieces of at most this many bytes.
constexpr std::size_t PIECE_BYTES = 64 * 1024;
constexpr std::uint64_t WHOLE_ROW_BYTES = 256 * 1024;
constexpr std::uint64_t BLOCK_BYTES = 64 * 1024;

constexpr std::uint32_t chunkType(const char (&name)[5]) {
  return (std::uint32_t(std::uint8_t(name[0])) << 24) | (std::uint32_t(std::uint8_t(name[1])) << 16) |
         (std::uint32_t(std::uint8_t(name[2])) << 8) | std::uint32_t(std::uint8_t(name[3]));
}
constexpr std::uint32_t IHDR = chunkType("IHDR");
constexpr std::uint32_t PLTE = chunkType("PLTE");
constexpr std::uint32_t IDAT = chunkType("IDAT");
constexpr std::uint32_t IEND = chunkType("IEND");
constexpr std::uint32_t TRNS = chunkType("tRNS");
constexpr std::uint32_t ICCP = chunkType("iCCP");
constexpr std::uint32_t EXIF = chunkType("eXIf");

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}
std::uint32_t be16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

bool critical(std::uint32_t type) { return (type & 0x20000000u) == 0; }

std::string typeName(std::uint32_t type) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[i] = char(type >> (24 - 8 * i));
  return s;
}

// libpng's accurate scaling of a 16-bit sample to 8 bits.
std::uint8_t scale16(unsigned hi, unsigned lo) {
  int v = int(hi);
  v += ((int(lo) - v + 128) * 65535) >> 24;
  return std::uint8_t(v);
}

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int depth = 0;
  int colourType = 0;
  bool interlaced = false;
  int channels = 0;
  unsigned bitsPerPixel = 0;
  unsigned filterDistance = 1;  // bytes between a byte and the one its filter looks back at
  std::uint64_t rowBytes(std::uint64_t pixels) const { return (pixels * bitsPerPixel + 7) / 8; }
};

struct Chunk {
  std::uint32_t length = 0;
  std::uint32_t type = 0;
  std::uint64_t data = 0;  // where its data starts in the file
};

// The seven passes of Adam7; a picture that is not interlaced has the one pass of step 1.
struct Pass {
  std::uint64_t x0, y0, dx, dy;
};
constexpr Pass ADAM7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

std::uint64_t passLength(std::uint64_t full, std::uint64_t start, std::uint64_t step) {
  return full > start ? (full - start + step - 1) / step : 0;
}

class PngReader {
 public:
  PngReader(ByteSource& src, DecodeTarget& target) : src_(src), target_(target) {}
  ~PngReader() {
    if (inflating_) inflateEnd(&zstream_);
  }

  DecodeResult read();

 private:
  DecodeResult fail(const std::string& detail) const {
    return damaged("PNG", detail, header_.width, header_.height);
  }
  bool readChunkHeader(Chunk& chunk, DecodeResult& error);
  // The chunk's data and CRC; false (with error set for a critical chunk) when the file ends or
  // the CRC is wrong.
  bool readChunkData(const Chunk& chunk, std::vector<std::uint8_t>& data, bool& crcGood,
                     DecodeResult& error);
  bool skipChunk(const Chunk& chunk) {
    return sourceSeek(src_, chunk.data + std::uint64_t{chunk.length} + 4);
  }
  // Reads a critical chunk through for its CRC, a piece at a time, keeping nothing.
  bool checkChunk(const Chunk& chunk, DecodeResult& error);
  DecodeResult readHeaderChunk(const Chunk& chunk);
  DecodeResult readPalette(const Chunk& chunk);
  void readTransparency(const std::vector<std::uint8_t>& data);
  DecodeResult readPixels(const Chunk& firstIdat);
  DecodeResult readToEnd();

  // The picture data: inflated bytes, pulled in order.
  bool startInflating(const Chunk& firstIdat, DecodeResult& error);
  bool pull(std::uint8_t* dst, std::size_t n, DecodeResult& error);
  const std::uint8_t* view(std::size_t n, DecodeResult& error);
  bool refill(DecodeResult& error);
  bool feedInput(DecodeResult& error);
  bool closeIdat(DecodeResult& error);  // reads the current IDAT's CRC, at the end of its data
  DecodeResult finishInflating();

  DecodeResult readPass(const Pass& pass, std::uint64_t width, std::uint64_t height);
  void convert(const std::uint8_t* raw, std::uint64_t firstPixel, std::size_t count,
               std::uint8_t* rgb) const;

  ByteSource& src_;
  DecodeTarget& target_;
  Header header_;
  PictureMetadata metadata_;
  int profiles_ = 0;
  bool sawExif_ = false;

  std::array<std::array<std::uint8_t, 3>, 256> palette_{};
  int paletteSize_ = 0;
  bool havePalette_ = false;
  std::array<std::uint8_t, 256> paletteAlpha_{};
  int transparentEntries_ = 0;
  bool haveTransparency_ = false;
  std::array<std::uint16_t, 3> transparent_{};  // grey (first) or R, G, B, masked to the depth

  // Inflating the picture data.
  z_stream zstream_{};
  bool inflating_ = false;
  bool streamEnded_ = false;
  std::uint64_t idatLeft_ = 0;  // data bytes of the current IDAT not yet read
  std::uint32_t idatCrc_ = 0;
  std::vector<std::uint8_t> input_;
  std::vector<std::uint8_t> inflated_;
  std::size_t inflatedAt_ = 0;
  std::size_t inflatedEnd_ = 0;

  std::vector<std::uint8_t> block_;        // whole rows: the row above, then a block of rows
  std::uint64_t blockRows_ = 0;
  std::vector<std::uint8_t> carry_;        // a row that lies across two buffer fillings
  std::vector<std::uint8_t> previousRow_;  // the last row of the pass, unfiltered
  std::vector<std::uint8_t> piece_;        // 8 bytes of look-back, then the piece
  std::vector<std::uint8_t> above_;        // the same for the row above
  std::vector<std::uint8_t> rgb_;
};

bool PngReader::readChunkHeader(Chunk& chunk, DecodeResult& error) {
  std::uint8_t head[8];
  if (sourceRead(src_, head, 8) != 8) {
    error = fail("the file ends too early");
    return false;
  }
  chunk.length = be32(head);
  chunk.type = be32(head + 4);
  chunk.data = src_.pos;
  if (chunk.length > 0x7FFFFFFFu) {
    error = fail("a chunk length out of range");
    return false;
  }
  for (int i = 4; i < 8; ++i) {
    const std::uint8_t c = head[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
      error = fail("a chunk of no valid type");
      return false;
    }
  }
  if (chunk.data + std::uint64_t{chunk.length} + 4 > src_.size) {
    error = fail("the file ends too early");
    return false;
  }
  return true;
}

bool PngReader::readChunkData(const Chunk& chunk, std::vector<std::uint8_t>& data, bool& crcGood,
                              DecodeResult& error) {
  data.resize(chunk.length + 4);
  if (!sourceReadAt(src_, chunk.data, data.data(), data.size())) {
    error = fail("the file ends too early");
    return false;
  }
  std::uint8_t type[4];
  for (int i = 0; i < 4; ++i) type[i] = std::uint8_t(chunk.type >> (24 - 8 * i));
  uLong crc = crc32(0L, type, 4);
  crc = crc32_z(crc, data.data(), chunk.length);
  crcGood = crc == be32(data.data() + chunk.length);
  data.resize(chunk.length);
  if (!crcGood && critical(chunk.type)) {
    error = fail("CRC error in " + typeName(chunk.type));
    return false;
  }
  return true;
}

bool PngReader::checkChunk(const Chunk& chunk, DecodeResult& error) {
  std::uint8_t type[4];
  for (int i = 0; i < 4; ++i) type[i] = std::uint8_t(chunk.type >> (24 - 8 * i));
  uLong crc = crc32(0L, type, 4);
  std::uint8_t piece[4096];
  if (!sourceSeek(src_, chunk.data)) {
    error = fail("the file ends too early");
    return false;
  }
  for (std::uint64_t left = chunk.length; left > 0;) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(left, sizeof piece));
    if (sourceRead(src_, piece, n) != n) {
      error = fail("the file ends too early");
      return false;
    }
    crc = crc32_z(crc, piece, n);
    left -= n;
  }
  if (sourceRead(src_, piece, 4) != 4) {
    error = fail("the file ends too early");
    return false;
  }
  if (crc != be32(piece)) {
    error = fail("CRC error in " + typeName(chunk.type));
    return false;
  }
  return true;
}

DecodeResult PngReader::readHeaderChunk(const Chunk& chunk) {
  if (chunk.type != IHDR) return fail("no IHDR chunk first");
  if (chunk.length != 13) return fail("bad IHDR chunk");
  std::vector<std::uint8_t> d;
  bool crcGood = false;
  DecodeResult error;
  if (!readChunkData(chunk, d, crcGood, error)) return error;
  Header& h = header_;
  const std::uint32_t w = be32(d.data());
  const std::uint32_t ht = be32(d.data() + 4);
  h.depth = d[8];
  h.colourType = d[9];
  if (w == 0 || ht == 0 || w > 0x7FFFFFFFu || ht > 0x7FFFFFFFu) return fail("bad picture size");
  h.width = w;
  h.height = ht;
  const int depth = h.depth;
  bool valid = false;
  switch (h.colourType) {
    case 0: h.channels = 1; valid = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16; break;
    case 2: h.channels = 3; valid = depth == 8 || depth == 16; break;
    case 3: h.channels = 1; valid = depth == 1 || depth == 2 || depth == 4 || depth == 8; break;
    case 4: h.channels = 2; valid = depth == 8 || depth == 16; break;
    case 6: h.channels = 4; valid = depth == 8 || depth == 16; break;
    default: break;
  }
  if (!valid) return fail("bad colour type or depth");
  if (d[10] != 0 || d[11] != 0 || d[12] > 1) return fail("bad IHDR chunk");
  h.interlaced = d[12] == 1;
  h.bitsPerPixel = unsigned(h.channels * depth);
  h.filterDistance = std::max(1u, h.bitsPerPixel / 8);
  return decoded(w, ht);
}

DecodeResult PngReader::readPalette(const Chunk& chunk) {
  const bool needed = header_.colourType == 3;
  if (havePalette_) return fail("a second PLTE chunk");
  DecodeResult error;
  if (chunk.length > 3 * 256) {
    if (needed) return fail("bad PLTE chunk");
    if (!checkChunk(chunk, error)) return error;
    return decoded(0, 0);
  }
  std::vector<std::uint8_t> d;
  bool crcGood = false;
  if (!readChunkData(chunk, d, crcGood, error)) return error;
  // A palette beside grey pixels means nothing; one beside RGB pixels only suggests colours.
  if ((header_.colourType & 2) == 0) return decoded(0, 0);
  if (d.size() % 3 != 0 || d.size() > 3 * 256 || d.empty()) {
    if (needed) return fail("bad PLTE chunk");
    return decoded(0, 0);
  }
  if (!needed) return decoded(0, 0);
  const int entries = std::min<int>(int(d.size() / 3), 1 << header_.depth);
  for (int i = 0; i < entries; ++i) palette_[i] = {d[3 * i], d[3 * i + 1], d[3 * i + 2]};
  paletteSize_ = entries;
  havePalette_ = true;
  return decoded(0, 0);
}

void PngReader::readTransparency(const std::vector<std::uint8_t>& d) {
  if (haveTransparency_) return;  // a second one is ignored
  const std::uint32_t mask = header_.depth == 16 ? 0xFFFFu : (1u << header_.depth) - 1;
  switch (header_.colourType) {
    case 0:
      if (d.size() != 2) return;
      transparent_[0] = std::uint16_t(be16(d.data()) & mask);
      break;
    case 2:
      if (d.size() != 6) return;
      for (int i = 0; i < 3; ++i) transparent_[i] = std::uint16_t(be16(d.data() + 2 * i) & mask);
      break;
    case 3:
      if (!havePalette_ || d.empty() || d.size() > std::size_t(paletteSize_)) return;
      std::copy(d.begin(), d.end(), paletteAlpha_.begin());
      transparentEntries_ = int(d.size());
      break;
    default:
      return;  // pictures with an alpha channel have no tRNS
  }
  haveTransparency_ = true;
}

DecodeResult PngReader::read() {
  std::uint8_t signature[8];
  if (sourceRead(src_, signature, 8) != 8) return fail("the file ends too early");
  if (std::memcmp(signature, SIGNATURE, 8) != 0) return fail("not a PNG signature");
  DecodeResult error;
  Chunk chunk;
  if (!readChunkHeader(chunk, error)) return error;
  if (DecodeResult r = readHeaderChunk(chunk); !r) return r;

  // The chunks before the picture data.
  std::vector<std::uint8_t> data;
  for (;;) {
    if (!readChunkHeader(chunk, error)) return error;
    if (chunk.type == IDAT) break;
    bool crcGood = false;
    switch (chunk.type) {
      case IHDR: return fail("a second IHDR chunk");
      case IEND: return fail("no picture data");
      case PLTE:
        if (DecodeResult r = readPalette(chunk); !r) return r;
        continue;
      case TRNS:
        if (chunk.length > 3 * 256) break;
        if (!readChunkData(chunk, data, crcGood, error)) return error;
        if (crcGood) readTransparency(data);
        continue;
      case ICCP:
      case EXIF: {
        if (!target_.wantsMetadata) break;
        const bool exif = chunk.type == EXIF;
        if (exif && sawExif_) break;
        if (exif) sawExif_ = true;
        if (!exif) ++profiles_;
        if (chunk.length > CHUNK_MEMORY_LIMIT || (!exif && profiles_ > 1)) break;
        if (!readChunkData(chunk, data, crcGood, error)) return error;
        if (!crcGood) continue;
        if (exif) {
          metadata_.exif = data;
        } else {
          metadata_.icc = inflateProfile(data.data(), data.size(), CHUNK_MEMORY_LIMIT);
        }
        continue;
      }
      default:
        if (critical(chunk.type)) return fail("unknown critical chunk " + typeName(chunk.type));
        break;
    }
    if (!skipChunk(chunk)) return fail("the file ends too early");
  }
  if (header_.colourType == 3 && !havePalette_) return fail("no palette before the picture data");
  if (profiles_ > 1) metadata_.icc.clear();

  const std::uint64_t width = header_.width;
  const std::uint64_t height = header_.height;
  if (DecodeResult size = checkPixelCount(width, height); !size) return size;
  StoredHeader stored;
  stored.width = width;
  stored.height = height;
  stored.metadata = &metadata_;
  int shrink = 8;
  if (DecodeResult r = target_.header(stored, shrink); !r) return r;
  if (target_.headerOnly) return decoded(width, height);
  return readPixels(chunk);
}

DecodeResult PngReader::readPixels(const Chunk& firstIdat) {
  const std::uint64_t width = header_.width;
  const std::uint64_t height = header_.height;
  // The row above is needed where a pass has more than one row.
  bool tallPass = !header_.interlaced && height > 1;
  if (header_.interlaced) {
    for (const Pass& p : ADAM7) {
      tallPass = tallPass || (passLength(width, p.x0, p.dx) > 0 && passLength(height, p.y0, p.dy) > 1);
    }
  }
  const std::uint64_t rowBytes = header_.rowBytes(width);
  const unsigned pixelBytes = std::max(1u, header_.bitsPerPixel / 8);
  const std::uint64_t piecePixels =
      header_.bitsPerPixel >= 8 ? PIECE_BYTES / pixelBytes : PIECE_BYTES * 8 / header_.bitsPerPixel;
  // Rows up to a quarter megabyte are read whole, into two buffers that take turns as the row
  // and the one above; longer ones piece by piece through one buffer of the row above.
  const bool wholeRows = rowBytes <= WHOLE_ROW_BYTES;
  // Whole rows go in blocks of many where they are narrow.
  const std::uint64_t blockRows = std::max<std::uint64_t>(1, BLOCK_BYTES / rowBytes);
  const std::uint64_t blockPixels = blockRows * (rowBytes * 8 / header_.bitsPerPixel);
  const std::uint64_t rowMemory = wholeRows ? (blockRows + 1) * rowBytes + rowBytes + 1 + blockPixels * 3
                                            : (tallPass ? rowBytes : 0) + 2 * (PIECE_BYTES + 8) + piecePixels * 3;
  const std::uint64_t need = rowMemory + INPUT_SIZE + INFLATED_SIZE + 64 * 1024 /* zlib */;
  if (DecodeResult r = target_.start(width, height, need); !r) return r;

  if (wholeRows) {
    blockRows_ = blockRows;
    block_.assign((blockRows + 1) * rowBytes, 0);
    carry_.assign(rowBytes + 1, 0);
    rgb_.assign(blockPixels * 3, 0);
  } else {
    rgb_.assign(piecePixels * 3, 0);
    if (tallPass) previousRow_.assign(rowBytes, 0);
    piece_.assign(PIECE_BYTES + 8, 0);
    above_.assign(PIECE_BYTES + 8, 0);
  }
  input_.resize(INPUT_SIZE);
  inflated_.resize(INFLATED_SIZE);

  DecodeResult error;
  if (!startInflating(firstIdat, error)) return error;
  if (header_.interlaced) {
    for (const Pass& p : ADAM7) {
      if (DecodeResult r = readPass(p, width, height); !r) return r;
    }
  } else if (DecodeResult r = readPass({0, 0, 1, 1}, width, height); !r) {
    return r;
  }
  if (DecodeResult r = finishInflating(); !r) return r;
  return readToEnd();
}

// Undoes a row's filter: cur from raw (which may be cur itself), with up the row above. With
// lookBack the bytes before cur and up (at cur[-distance] and up[-distance]) are those of the
// same row; without, the row starts here and they count as 0.
[[gnu::always_inline]] inline void unfilter(int filter, const std::uint8_t* raw, std::uint8_t* cur,
                                            const std::uint8_t* up, std::size_t n,
                                            unsigned distance, bool lookBack) {
  std::size_t i = 0;
  if (!lookBack) {
    // The first pixel: nothing to its left.
    const std::size_t first = std::min<std::size_t>(distance, n);
    if (filter <= 1) {
      for (; i < first; ++i) cur[i] = raw[i];
    } else if (filter == 3) {
      for (; i < first; ++i) cur[i] = std::uint8_t(raw[i] + (up[i] >> 1));
    } else {
      for (; i < first; ++i) cur[i] = std::uint8_t(raw[i] + up[i]);  // Up; Paeth of (0, b, 0)
    }
  }
  switch (filter) {
    case 0:
      if (raw == cur) break;
      if (n - i > 32) {
        std::memcpy(cur + i, raw + i, n - i);
      } else {
        for (; i < n; ++i) cur[i] = raw[i];  // short rows: no call
      }
      break;
    case 1:
      for (; i < n; ++i) cur[i] = std::uint8_t(raw[i] + cur[i - distance]);
      break;
    case 2:
      for (; i < n; ++i) cur[i] = std::uint8_t(raw[i] + up[i]);
      break;
    case 3:
      for (; i < n; ++i) {
        cur[i] = std::uint8_t(raw[i] + ((unsigned(cur[i - distance]) + up[i]) >> 1));
      }
      break;
    default:
      for (; i < n; ++i) {
        const int a = cur[i - distance];
        const int b = up[i];
        const int c = up[i - distance];
        const int pa = std::abs(b - c);
        const int pb = std::abs(a - c);
        const int pc = std::abs(a + b - 2 * c);
        const int p = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
        cur[i] = std::uint8_t(raw[i] + p);
      }
      break;
  }
}

// n inflated bytes: where they lie together in the buffer, a pointer to them there; otherwise
// gathered into carry_.
const std::uint8_t* PngReader::view(std::size_t n, DecodeResult& error) {
  if (inflatedEnd_ - inflatedAt_ >= n) {
    const std::uint8_t* p = inflated_.data() + inflatedAt_;
    inflatedAt_ += n;
    return p;
  }
  return pull(carry_.data(), n, error) ? carry_.data() : nullptr;
}

DecodeResult PngReader::readPass(const Pass& pass, std::uint64_t width, std::uint64_t height) {
  const std::uint64_t columns = passLength(width, pass.x0, pass.dx);
  const std::uint64_t rows = passLength(height, pass.y0, pass.dy);
  if (columns == 0 || rows == 0) return decoded(width, height);
  const std::uint64_t rowBytes = header_.rowBytes(columns);
  const unsigned distance = header_.filterDistance;
  const unsigned bits = header_.bitsPerPixel;
  // The columns of this pass that the target wants.
  const Range& wanted = target_.columns;
  const auto passColumn = [&](std::uint64_t x) {
    return x <= pass.x0 ? 0 : std::min(columns, (x - pass.x0 + pass.dx - 1) / pass.dx);
  };
  const std::uint64_t wantFirst = passColumn(wanted.begin);
  const std::uint64_t wantEnd = passColumn(wanted.end);
  // The wanted pixels of bytes [i0, i0 + n) of row y, unfiltered at cur, to the target.
  const auto hand = [&](std::uint64_t y, const std::uint8_t* cur, std::uint64_t i0, std::uint64_t n) {
    const std::uint64_t first = i0 * 8 / bits;
    const std::uint64_t end = std::min(columns, (i0 + n) * 8 / bits);
    const std::uint64_t from = std::max(first, wantFirst);
    const std::uint64_t to = std::min(end, wantEnd);
    for (std::uint64_t at = from; at < to; at += rgb_.size() / 3) {
      const std::size_t count = std::size_t(std::min<std::uint64_t>(to - at, rgb_.size() / 3));
      convert(cur, at - first, count, rgb_.data());
      target_.put(y, pass.x0 + at * pass.dx, pass.dx, count, rgb_.data());
    }
  };
  DecodeResult error;

  if (!block_.empty()) {
    // Blocks of rows, each unfiltered against the one before it in the buffer (the first
    // against the last of the block before), then handed over together.
    const std::uint64_t from = std::min(wantFirst, columns);
    const std::uint64_t to = std::min(wantEnd, columns);
    const std::size_t perRow = std::size_t(to > from ? to - from : 0);
    // Whole rows of whole bytes lie one after the other as one run of pixels.
    const bool contiguous = bits >= 8 && from == 0 && to == columns;
    const auto passRow = [&](std::uint64_t y) {
      return y <= pass.y0 ? 0 : std::min(rows, (y - pass.y0 + pass.dy - 1) / pass.dy);
    };
    const std::uint64_t wantRowFirst = passRow(target_.rows.begin);
    const std::uint64_t wantRowEnd = passRow(target_.rows.end);
    std::uint8_t* slots = block_.data();
    const auto slot = [&](std::uint64_t k) { return slots + k * rowBytes; };
    std::memset(slots, 0, rowBytes);
    for (std::uint64_t r0 = 0; r0 < rows; r0 += blockRows_) {
      const std::uint64_t n = std::min(blockRows_, rows - r0);
      for (std::uint64_t k = 0; k < n; ++k) {
        const std::uint8_t* raw = view(std::size_t(rowBytes) + 1, error);
        if (raw == nullptr) return error;
        if (raw[0] > 4) return fail("an unknown row filter");
        unfilter(raw[0], raw + 1, slot(k + 1), slot(k), std::size_t(rowBytes), distance, false);
      }
      // The rows of this block that the target wants lie together.
      const std::uint64_t k0 = std::clamp(wantRowFirst, r0, r0 + n) - r0;
      const std::uint64_t k1 = std::clamp(wantRowEnd, r0, r0 + n) - r0;
      if (perRow > 0 && k0 < k1) {
        if (contiguous) {
          convert(slot(k0 + 1), 0, std::size_t(k1 - k0) * perRow, rgb_.data());
        } else {
          for (std::uint64_t k = k0; k < k1; ++k) {
            convert(slot(k + 1), from, perRow, rgb_.data() + (k - k0) * perRow * 3);
          }
        }
        target_.putRows(pass.y0 + (r0 + k0) * pass.dy, pass.dy, std::size_t(k1 - k0),
                        pass.x0 + from * pass.dx, pass.dx, perRow, rgb_.data());
      }
      std::memcpy(slots, slot(n), rowBytes);
    }
    return decoded(width, height);
  }

  // Pieces hold whole pixels: whole bytes of small depths, whole pixels of the others.
  const std::uint64_t pieceBytes = bits >= 8 ? PIECE_BYTES / (bits / 8) * (bits / 8) : PIECE_BYTES;
  if (!previousRow_.empty()) std::fill(previousRow_.begin(), previousRow_.begin() + rowBytes, 0);
  std::uint8_t* cur = piece_.data() + 8;
  std::uint8_t* up = above_.data() + 8;
  for (std::uint64_t r = 0; r < rows; ++r) {
    const std::uint64_t y = pass.y0 + r * pass.dy;
    std::uint8_t filter = 0;
    if (!pull(&filter, 1, error)) return error;
    if (filter > 4) return fail("an unknown row filter");
    const bool keep = target_.rows.contains(y);
    std::memset(piece_.data(), 0, 8);
    std::memset(above_.data(), 0, 8);
    for (std::uint64_t i0 = 0; i0 < rowBytes; i0 += pieceBytes) {
      const std::size_t n = std::size_t(std::min(pieceBytes, rowBytes - i0));
      if (!pull(cur, n, error)) return error;
      if (!previousRow_.empty()) {
        std::memcpy(up, previousRow_.data() + i0, n);
      } else {
        std::memset(up, 0, n);
      }
      unfilter(filter, cur, cur, up, n, distance, true);
      if (keep) hand(y, cur, i0, n);
      // Look-back for the next piece: the last bytes of this one, of both rows.
      for (unsigned k = 0; k < distance; ++k) {
        piece_[8 - distance + k] = cur[n - distance + k];
        above_[8 - distance + k] = up[n - distance + k];
      }
      if (!previousRow_.empty()) std::memcpy(previousRow_.data() + i0, cur, n);
    }
  }
  return decoded(width, height);
}

void PngReader::convert(const std::uint8_t* raw, std::uint64_t firstPixel, std::size_t count,
                        std::uint8_t* rgb) const {
  const int depth = header_.depth;
  const bool trns = haveTransparency_;
  const auto put = [&](unsigned r, unsigned g, unsigned b, unsigned a) {
    rgb[0] = overBlack(r, a);
    rgb[1] = overBlack(g, a);
    rgb[2] = overBlack(b, a);
    rgb += 3;
  };
  if (!trns) {
    // Opaque pixels are copied as they are.
    if (header_.colourType == 2 && depth == 8) {
      std::memcpy(rgb, raw + firstPixel * 3, count * 3);
      return;
    }
    if (header_.colourType == 0 && depth == 8) {
      const std::uint8_t* p = raw + firstPixel;
      for (std::size_t i = 0; i < count; ++i, rgb += 3) rgb[0] = rgb[1] = rgb[2] = p[i];
      return;
    }
  }
  switch (header_.colourType) {
    case 0:
      if (depth < 8) {
        const unsigned mask = (1u << depth) - 1;
        const unsigned scale = 255 / mask;
        for (std::size_t i = 0; i < count; ++i) {
          const std::uint64_t bit = (firstPixel + i) * depth;
          const unsigned v = (raw[bit / 8] >> (8 - depth - bit % 8)) & mask;
          const unsigned a = trns && v == transparent_[0] ? 0 : 255;
          put(v * scale, v * scale, v * scale, a);
        }
      } else if (depth == 8) {
        for (std::size_t i = 0; i < count; ++i) {
          const unsigned v = raw[firstPixel + i];
          put(v, v, v, trns && v == transparent_[0] ? 0 : 255);
        }
      } else {
        for (std::size_t i = 0; i < count; ++i) {
          const std::uint8_t* p = raw + (firstPixel + i) * 2;
          const unsigned v = scale16(p[0], p[1]);
          put(v, v, v, trns && be16(p) == transparent_[0] ? 0 : 255);
        }
      }
      break;
    case 2:
      for (std::size_t i = 0; i < count; ++i) {
        if (depth == 8) {
          const std::uint8_t* p = raw + (firstPixel + i) * 3;
          const bool clear = trns && p[0] == transparent_[0] && p[1] == transparent_[1] &&
                             p[2] == transparent_[2];
          put(p[0], p[1], p[2], clear ? 0 : 255);
        } else {
          const std::uint8_t* p = raw + (firstPixel + i) * 6;
          const bool clear = trns && be16(p) == transparent_[0] && be16(p + 2) == transparent_[1] &&
                             be16(p + 4) == transparent_[2];
          put(scale16(p[0], p[1]), scale16(p[2], p[3]), scale16(p[4], p[5]), clear ? 0 : 255);
        }
      }
      break;
    case 3: {
      const unsigned mask = (1u << depth) - 1;
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t bit = (firstPixel + i) * depth;
        const unsigned index = depth == 8 ? raw[firstPixel + i]
                                          : (raw[bit / 8] >> (8 - depth - bit % 8)) & mask;
        const auto& c = palette_[index];
        const unsigned a = int(index) < transparentEntries_ ? paletteAlpha_[index] : 255;
        put(c[0], c[1], c[2], a);
      }
      break;
    }
    case 4:
      for (std::size_t i = 0; i < count; ++i) {
        if (depth == 8) {
          const std::uint8_t* p = raw + (firstPixel + i) * 2;
          put(p[0], p[0], p[0], p[1]);
        } else {
          const std::uint8_t* p = raw + (firstPixel + i) * 4;
          const unsigned v = scale16(p[0], p[1]);
          put(v, v, v, scale16(p[2], p[3]));
        }
      }
      break;
    case 6:
      for (std::size_t i = 0; i < count; ++i) {
        if (depth == 8) {
          const std::uint8_t* p = raw + (firstPixel + i) * 4;
          put(p[0], p[1], p[2], p[3]);
        } else {
          const std::uint8_t* p = raw + (firstPixel + i) * 8;
          put(scale16(p[0], p[1]), scale16(p[2], p[3]), scale16(p[4], p[5]), scale16(p[6], p[7]));
        }
      }
      break;
    default:
      break;
  }
}

bool PngReader::startInflating(const Chunk& firstIdat, DecodeResult& error) {
  zstream_ = z_stream{};
  const int status = inflateInit(&zstream_);
  if (status != Z_OK) {
    error = status == Z_MEM_ERROR ? outOfMemory() : fail("zlib could not start");
    return false;
  }
  inflating_ = true;
  idatLeft_ = firstIdat.length;
  std::uint8_t type[4] = {'I', 'D', 'A', 'T'};
  idatCrc_ = std::uint32_t(crc32(0L, type, 4));
  if (!sourceSeek(src_, firstIdat.data)) {
    error = fail("the file ends too early");
    return false;
  }
  return true;
}

// More compressed bytes: the rest of the current IDAT chunk, or the next IDAT chunk after
// checking this one's CRC. False where the picture data has no more chunks.
bool PngReader::closeIdat(DecodeResult& error) {
  std::uint8_t crc[4];
  if (sourceRead(src_, crc, 4) != 4) {
    error = fail("the file ends too early");
    return false;
  }
  if (be32(crc) != idatCrc_) {
    error = fail("CRC error in IDAT");
    return false;
  }
  return true;
}

bool PngReader::feedInput(DecodeResult& error) {
  while (idatLeft_ == 0) {
    if (!closeIdat(error)) return false;
    Chunk next;
    if (!readChunkHeader(next, error)) return false;
    if (next.type != IDAT) {
      error = fail("the picture data ends too early");
      return false;
    }
    idatLeft_ = next.length;
    std::uint8_t type[4] = {'I', 'D', 'A', 'T'};
    idatCrc_ = std::uint32_t(crc32(0L, type, 4));
  }
  const std::size_t n = std::size_t(std::min<std::uint64_t>(idatLeft_, input_.size()));
  if (sourceRead(src_, input_.data(), n) != n) {
    error = fail("the file ends too early");
    return false;
  }
  idatCrc_ = std::uint32_t(crc32_z(idatCrc_, input_.data(), n));
  idatLeft_ -= n;
  zstream_.next_in = input_.data();
  zstream_.avail_in = uInt(n);
  return true;
}

bool PngReader::refill(DecodeResult& error) {
  if (streamEnded_) {
    error = fail("the picture data ends too early");
    return false;
  }
  zstream_.next_out = inflated_.data();
  zstream_.avail_out = uInt(inflated_.size());
  while (zstream_.avail_out == inflated_.size()) {
    if (zstream_.avail_in == 0 && !feedInput(error)) return false;
    const int status = inflate(&zstream_, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      streamEnded_ = true;
      break;
    }
    if (status == Z_MEM_ERROR) {
      error = outOfMemory();
      return false;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      error = fail(zstream_.msg != nullptr ? zstream_.msg : "broken picture data");
      return false;
    }
  }
  inflatedAt_ = 0;
  inflatedEnd_ = inflated_.size() - zstream_.avail_out;
  if (inflatedEnd_ == 0) {
    error = fail("the picture data ends too early");
    return false;
  }
  return true;
}

bool PngReader::pull(std::uint8_t* dst, std::size_t n, DecodeResult& error) {
  while (n > 0) {
    if (inflatedAt_ == inflatedEnd_ && !refill(error)) return false;
    const std::size_t k = std::min(n, inflatedEnd_ - inflatedAt_);
    std::memcpy(dst, inflated_.data() + inflatedAt_, k);
    inflatedAt_ += k;
    dst += k;
    n -= k;
  }
  return true;
}

// Every row is read: the stream must still end well (its Adler-32 right), within the IDAT
// chunks; what it holds beyond the rows is ignored. Then the rest of the IDAT chunk it ended in
// is read for its CRC.
DecodeResult PngReader::finishInflating() {
  DecodeResult error;
  while (!streamEnded_) {
    zstream_.next_out = inflated_.data();
    zstream_.avail_out = uInt(inflated_.size());
    if (zstream_.avail_in == 0 && !feedInput(error)) return error;
    const int status = inflate(&zstream_, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      streamEnded_ = true;
    } else if (status == Z_MEM_ERROR) {
      return outOfMemory();
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      return fail(zstream_.msg != nullptr ? zstream_.msg : "broken picture data");
    }
  }
  while (idatLeft_ > 0) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(idatLeft_, input_.size()));
    if (sourceRead(src_, input_.data(), n) != n) return fail("the file ends too early");
    idatCrc_ = std::uint32_t(crc32_z(idatCrc_, input_.data(), n));
    idatLeft_ -= n;
  }
  if (!closeIdat(error)) return error;
  return decoded(header_.width, header_.height);
}

// The chunks after the picture data, up to IEND: more IDAT chunks are ignored (their CRC still
// checked), other ancillary ones skipped.
DecodeResult PngReader::readToEnd() {
  DecodeResult error;
  for (;;) {
    Chunk chunk;
    if (!readChunkHeader(chunk, error)) return error;
    if (chunk.type == IEND || chunk.type == IDAT) {
      if (!checkChunk(chunk, error)) return error;
      if (chunk.type == IEND) return decoded(header_.width, header_.height);
      continue;
    }
    if (critical(chunk.type)) return fail("the chunk " + typeName(chunk.type) + " out of place");
    if (!skipChunk(chunk)) return fail("the file ends too early");
  }
}

}  // namespace

DecodeResult decodePng(ByteSource& src, DecodeTarget& target) {
  PngReader reader(src, target);
  return reader.read();
}

}  // namespace zavru::platform::detail

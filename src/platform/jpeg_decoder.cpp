// JPEG through libjpeg.
//
// libjpeg reports errors through its error manager; ours records the message and longjmps back
// into one of the small functions below that called setjmp. Those hold only trivially
// destructible locals; the picture, the row buffer and libjpeg's own structures belong to
// decodeJpeg, outside the frames a longjmp leaves, so an error skips no destructor.
//
// libjpeg's warnings that mean broken picture data (the file ending early, corrupt entropy
// data) end the decoding too: such a file is reported as damaged rather than shown half grey.
// The input is fed through our own source manager, for memory and files alike, so a missing end
// of file is seen at once instead of being padded with a made-up end marker.
//
// The metadata segments before the scan are read by marker processors of our own, which keep
// only what the rules of PictureMetadata use (the first Exif APP1, at most 255 ICC segments):
// libjpeg's own saving of markers would keep every one of them, however many the file holds.
// Where the target wants it, the picture is shrunk while it is decoded (libjpeg's DCT scaling
// to 1/8 ... 8/8), which costs a fraction of decoding it whole and loses nothing the scaler
// would keep.
#include <stdio.h>  // jpeglib.h needs FILE and size_t declared before it

#include <algorithm>
#include <csetjmp>
#include <new>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/decode_internal.h"

namespace zavru::platform::detail {
namespace {

// A progressive picture with more scans than this is taken as damaged: real ones have about
// ten, and each scan costs a pass over the whole picture.
constexpr int MAX_SCANS = 1000;
constexpr std::size_t INPUT_CHUNK = 16384;

// What the marker processors keep, outside the plain job (it owns memory).
struct JpegMetadata {
  bool wanted = false;
  bool headerDone = false;  // the scan has begun: later segments are not read
  bool sawExif = false;
  std::vector<std::uint8_t> exif;
  IccSegments icc;
  std::vector<std::uint8_t> segment;  // the segment being read
};

struct JpegJob {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errorManager;
  jpeg_source_mgr sourceManager;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  ByteSource* src;
  JpegMetadata* metadata;
  bool created;
  bool outOfMemory;
  bool cmyk;
  bool invertedCmyk;
  char message[JMSG_LENGTH_MAX];
  JOCTET input[INPUT_CHUNK];
};

JpegJob* jobOf(j_common_ptr cinfo) { return static_cast<JpegJob*>(cinfo->client_data); }

[[noreturn]] void stop(JpegJob* job) { std::longjmp(job->jump, 1); }

void errorExit(j_common_ptr cinfo) {
  JpegJob* job = jobOf(cinfo);
  const int code = cinfo->err->msg_code;
  job->outOfMemory = code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE;
  (*cinfo->err->format_message)(cinfo, job->message);
  stop(job);
}

bool warningMeansDamage(j_common_ptr cinfo) {
  const int code = cinfo->err->msg_code;
  switch (code) {
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
      return true;
    default: {
      // The arithmetic decoder's warning has a number only in some builds of the library.
      const jpeg_error_mgr* err = cinfo->err;
      const char* text = code >= 0 && code <= err->last_jpeg_message
                             ? err->jpeg_message_table[code]
                             : nullptr;
      // Others (an unknown Adobe transform or JFIF revision, stray bytes between markers)
      // leave the picture intact.
      return text != nullptr && std::strstr(text, "bad arithmetic code") != nullptr;
    }
  }
}

void emitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  if (warningMeansDamage(cinfo)) errorExit(cinfo);
}

void outputMessage(j_common_ptr) {}

void progressMonitor(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > MAX_SCANS) {
    JpegJob* job = jobOf(cinfo);
    std::snprintf(job->message, sizeof job->message, "more than %d scans", MAX_SCANS);
    stop(job);
  }
}

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {
  JpegJob* job = jobOf(reinterpret_cast<j_common_ptr>(cinfo));
  ByteSource& src = *job->src;
  std::size_t got = 0;
  if (src.data != nullptr) {
    // Memory is handed over in one piece by the first call; a second call means the data ended.
    if (src.pos < src.size) {
      cinfo->src->next_input_byte = src.data + src.pos;
      got = static_cast<std::size_t>(src.size - src.pos);
      src.pos = src.size;
    }
  } else {
    got = sourceRead(src, job->input, INPUT_CHUNK);
    cinfo->src->next_input_byte = job->input;
  }
  if (got == 0) {
    std::snprintf(job->message, sizeof job->message, "the file ends too early");
    stop(job);
  }
  cinfo->src->bytes_in_buffer = got;
  return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* s = cinfo->src;
  auto n = static_cast<std::size_t>(count);
  while (n > s->bytes_in_buffer) {
    n -= s->bytes_in_buffer;
    s->bytes_in_buffer = 0;
    fillInput(cinfo);
  }
  s->next_input_byte += n;
  s->bytes_in_buffer -= n;
}

void termSource(j_decompress_ptr) {}

unsigned nextByte(j_decompress_ptr cinfo) {
  jpeg_source_mgr* s = cinfo->src;
  if (s->bytes_in_buffer == 0) fillInput(cinfo);  // stops the decoding at the file's end
  --s->bytes_in_buffer;
  return *s->next_input_byte++;
}

// An APP1 or APP2 segment: its length, then its bytes, read into the metadata's buffer where
// the rules may want them (the segment buffer is sized once; nothing here may throw).
boolean readSegment(j_decompress_ptr cinfo) {
  JpegJob* job = jobOf(reinterpret_cast<j_common_ptr>(cinfo));
  JpegMetadata& m = *job->metadata;
  const unsigned length = nextByte(cinfo) << 8 | nextByte(cinfo);
  if (length < 2) return TRUE;
  const std::size_t size = length - 2;
  const bool exif = cinfo->unread_marker == JPEG_APP0 + 1;
  const bool keep = m.wanted && !m.headerDone && !(exif && m.sawExif);
  if (!keep) {
    skipInput(cinfo, static_cast<long>(size));
    return TRUE;
  }
  std::uint8_t* data = m.segment.data();
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(nextByte(cinfo));
  static constexpr std::uint8_t EXIF[6] = {'E', 'x', 'i', 'f', 0, 0};
  static constexpr std::uint8_t ICC[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
  if (exif) {
    if (size >= 6 && std::memcmp(data, EXIF, 6) == 0) {
      m.sawExif = true;
      m.exif.assign(data, data + size);  // reserved for a whole segment: no allocation
    }
  } else if (size >= 14 && std::memcmp(data, ICC, 12) == 0) {
    bool outOfMemory = false;
    try {
      m.icc.add(data + 12, size - 12);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
    if (outOfMemory) {  // stopped outside the handler: a longjmp must not leave it
      job->outOfMemory = true;
      stop(job);
    }
  }
  return TRUE;
}

// Reads the header and chooses the output colours. On return the output size is known.
bool readHeader(JpegJob* job, bool withMetadata) {
  if (setjmp(job->jump)) return false;
  j_decompress_ptr cinfo = &job->cinfo;
  jpeg_create_decompress(cinfo);
  job->created = true;
  cinfo->client_data = job;
  cinfo->src = &job->sourceManager;
  job->sourceManager.init_source = initSource;
  job->sourceManager.fill_input_buffer = fillInput;
  job->sourceManager.skip_input_data = skipInput;
  job->sourceManager.resync_to_restart = jpeg_resync_to_restart;
  job->sourceManager.term_source = termSource;
  job->progress.progress_monitor = progressMonitor;
  cinfo->progress = &job->progress;
  // Beyond the limit libjpeg would need a backing store, which it reports as an error.
  cinfo->mem->max_memory_to_use = static_cast<long>(DECODE_MEMORY_LIMIT);

  if (withMetadata) {
    jpeg_set_marker_processor(cinfo, JPEG_APP0 + 1, readSegment);
    jpeg_set_marker_processor(cinfo, JPEG_APP0 + 2, readSegment);
  }
  jpeg_read_header(cinfo, TRUE);
  job->metadata->headerDone = true;
  if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
    cinfo->out_color_space = JCS_CMYK;
    job->cmyk = true;
    // Adobe's programs store CMYK inverted (0 = full ink) and say so with their marker.
    job->invertedCmyk = cinfo->saw_Adobe_marker != 0;
  } else {
    cinfo->out_color_space = JCS_RGB;  // grey is widened to RGB by libjpeg
  }
  return true;
}

// The output size at a scale of eighths.
bool setScale(JpegJob* job, int eighths) {
  if (setjmp(job->jump)) return false;
  job->cinfo.scale_num = static_cast<unsigned>(eighths);
  job->cinfo.scale_denom = 8;
  jpeg_calc_output_dimensions(&job->cinfo);
  return true;
}

// Memory libjpeg needs beyond one row: a picture it must buffer whole (progressive, or with
// components in separate scans) keeps every DCT coefficient, 64 of 2 bytes for every block.
std::uint64_t workingMemory(const jpeg_decompress_struct& cinfo) {
  std::uint64_t need = (std::uint64_t(cinfo.image_width) + 64) * 64 * cinfo.num_components;
  const bool buffered = cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
  if (buffered) {
    for (int c = 0; c < cinfo.num_components; ++c) {
      const jpeg_component_info& comp = cinfo.comp_info[c];
      const std::uint64_t h = comp.h_samp_factor > 0 ? comp.h_samp_factor : 1;
      const std::uint64_t v = comp.v_samp_factor > 0 ? comp.v_samp_factor : 1;
      const std::uint64_t blocksWide = (comp.width_in_blocks + h - 1) / h * h;
      const std::uint64_t blocksHigh = (comp.height_in_blocks + v - 1) / v * v;
      need += blocksWide * blocksHigh * 64 * sizeof(JCOEF);
    }
  }
  return need;
}

// count pixels of the decoded row as RGB; the row's own bytes where it is RGB already.
const std::uint8_t* rgbOf(const JpegJob* job, const JSAMPLE* row, std::size_t count,
                          std::uint8_t* rgb) {
  if (!job->cmyk) return row;
  std::uint8_t* out = rgb;
  for (std::size_t x = 0; x < count; ++x, row += 4, rgb += 3) {
    unsigned c = row[0], m = row[1], y = row[2], k = row[3];
    if (!job->invertedCmyk) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    // With ink stored inverted, red = (1 - C)(1 - K) is simply C' * K' / 255.
    rgb[0] = overBlack(c, k);
    rgb[1] = overBlack(m, k);
    rgb[2] = overBlack(y, k);
  }
  return out;
}

// Decodes every row, handing the wanted ones to the target, then checks the end.
//
// Outside the wanted window, widened by two MCUs on every side, libjpeg is told to leave out
// the inverse DCT, the upsampling and the colour conversion (jpeg_crop_scanline for the
// columns, jpeg_skip_scanlines for the rows): a corner of a big photo then costs little more
// than reading its entropy-coded data, which libjpeg still decodes from the first byte to the
// last, so damage anywhere in the file is seen as before. The margin keeps the smoothing of
// subsampled colours at the window's edges exactly as in a whole decoding. The last row is
// always read: skipping to the very end would let libjpeg stop reading the file there.
bool readRows(JpegJob* job, JSAMPLE* row, std::uint8_t* rgb, DecodeTarget* target) {
  if (setjmp(job->jump)) return false;
  j_decompress_ptr cinfo = &job->cinfo;
  jpeg_start_decompress(cinfo);
  if (cinfo->output_components != (job->cmyk ? 4 : 3)) {
    std::snprintf(job->message, sizeof job->message, "unexpected colour layout");
    return false;
  }
  const Range& columns = target->columns;
  const Range& rows = target->rows;
  const std::uint64_t marginX = 16 * static_cast<std::uint64_t>(cinfo->max_h_samp_factor);
  const std::uint64_t marginY = 16 * static_cast<std::uint64_t>(cinfo->max_v_samp_factor);
  const std::uint64_t width = cinfo->output_width;
  const std::uint64_t height = cinfo->output_height;
  std::uint64_t firstColumn = 0;  // of the row libjpeg gives
  if (!columns.empty()) {
    const std::uint64_t left = columns.begin > marginX ? columns.begin - marginX : 0;
    const std::uint64_t right = std::min(columns.end + marginX, width);
    if (left > 0 || right < width) {
      JDIMENSION x = static_cast<JDIMENSION>(left);
      JDIMENSION w = static_cast<JDIMENSION>(right - left);
      jpeg_crop_scanline(cinfo, &x, &w);  // x moves left to an MCU's edge, w grows to match
      firstColumn = x;
    }
  }
  const std::uint64_t readFrom = rows.begin > marginY ? rows.begin - marginY : 0;
  const std::uint64_t readUntil = rows.end + marginY;
  const std::size_t channels = job->cmyk ? 4 : 3;
  JSAMPROW rowPointers[1] = {row};
  while (cinfo->output_scanline < height) {
    const std::uint64_t y = cinfo->output_scanline;
    if (y + 1 < readFrom) {
      jpeg_skip_scanlines(cinfo, static_cast<JDIMENSION>(readFrom - y));
      continue;
    }
    if (y >= readUntil && y + 1 < height) {
      jpeg_skip_scanlines(cinfo, static_cast<JDIMENSION>(height - 1 - y));
      continue;
    }
    if (jpeg_read_scanlines(cinfo, rowPointers, 1) != 1) {
      std::snprintf(job->message, sizeof job->message, "no more rows");
      return false;
    }
    if (rows.contains(y) && !columns.empty()) {
      const std::size_t count = static_cast<std::size_t>(columns.end - columns.begin);
      const std::size_t from = static_cast<std::size_t>(columns.begin - firstColumn) * channels;
      target->put(y, columns.begin, 1, count, rgbOf(job, row + from, count, rgb));
    }
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

struct JpegGuard {
  JpegJob& job;
  ~JpegGuard() {
    if (job.created) jpeg_destroy_decompress(&job.cinfo);
  }
};

}  // namespace

DecodeResult decodeJpeg(ByteSource& src, DecodeTarget& target) {
  // The job is big (it carries the input buffer) and plain: keep it off the stack.
  std::vector<JpegJob> holder(1);
  JpegJob& job = holder[0];
  std::memset(&job, 0, sizeof job);
  JpegMetadata metadata;
  metadata.wanted = target.wantsMetadata;
  if (metadata.wanted) {
    metadata.segment.resize(0xFFFF);
    metadata.exif.reserve(0xFFFF);
  }
  job.src = &src;
  job.metadata = &metadata;
  job.cinfo.err = jpeg_std_error(&job.errorManager);
  job.errorManager.error_exit = errorExit;
  job.errorManager.emit_message = emitMessage;
  job.errorManager.output_message = outputMessage;
  job.cinfo.client_data = &job;
  JpegGuard guard{job};

  if (!readHeader(&job, metadata.wanted)) {
    if (job.outOfMemory) return outOfMemory();
    return damaged("JPEG", job.message);
  }
  const std::uint64_t width = job.cinfo.image_width;
  const std::uint64_t height = job.cinfo.image_height;
  if (DecodeResult size = checkPixelCount(width, height); !size) return size;
  PictureMetadata found;
  if (metadata.wanted) {
    found.exif = std::move(metadata.exif);
    found.icc = metadata.icc.joined();
  }
  StoredHeader stored;
  stored.width = width;
  stored.height = height;
  stored.metadata = &found;
  stored.shrinkable = true;
  int eighths = 8;
  if (DecodeResult r = target.header(stored, eighths); !r) return r;
  if (target.headerOnly) return decoded(width, height);
  if (!setScale(&job, std::clamp(eighths, 1, 8))) return damaged("JPEG", job.message, width, height);
  const std::uint64_t outWidth = job.cinfo.output_width;
  const std::uint64_t need = workingMemory(job.cinfo) + outWidth * 4 + outWidth * 3;
  if (DecodeResult r = target.start(outWidth, job.cinfo.output_height, need); !r) {
    return r.status == DecodeStatus::TooLarge ? tooLarge(width, height) : r;
  }

  std::vector<JSAMPLE> row(static_cast<std::size_t>(outWidth) * 4);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(outWidth) * 3);
  if (!readRows(&job, row.data(), rgb.data(), &target)) {
    if (job.outOfMemory) return tooLarge(width, height);
    return damaged("JPEG", job.message, width, height);
  }
  return decoded(width, height);
}

}  // namespace zavru::platform::detail

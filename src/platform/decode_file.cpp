// Pictures read from a file path: the file is opened without blocking (a named pipe or a device
// is turned down), and the decoders read it through a block buffer, forwards or backwards as
// they go (a bottom-up BMP is read from its end), so that a picture of millions of tiny rows
// costs no more system calls than its size in blocks. The decoding itself is the in-memory
// front door's, word for word.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "platform/decode.h"
#include "platform/decode_internal.h"
#include "platform/placed_picture.h"
#include "platform/system_error.h"

namespace zavru::platform {
namespace detail {
namespace {

constexpr std::size_t BLOCK = 64 * 1024;

struct FileReader {
  int fd = -1;
  std::vector<std::uint8_t> block = std::vector<std::uint8_t>(BLOCK);
  std::uint64_t blockStart = 0;
  std::size_t blockLength = 0;
};

std::size_t readFully(ByteSource& src, int fd, std::uint64_t offset, std::uint8_t* dst,
                      std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, dst + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      src.readErrno = errno != 0 ? errno : EIO;
      break;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

std::size_t readFromFile(ByteSource& src, std::uint64_t offset, void* out, std::size_t n) {
  FileReader& f = *static_cast<FileReader*>(src.context);
  auto* dst = static_cast<std::uint8_t*>(out);
  if (n >= BLOCK) return readFully(src, f.fd, offset, dst, n);
  const auto inBlock = [&] {
    return offset >= f.blockStart && offset + n <= f.blockStart + f.blockLength;
  };
  if (!inBlock()) {
    // Reading backwards: the block that ends where this read ends.
    const bool backwards = offset + n <= f.blockStart && f.blockStart - (offset + n) < BLOCK;
    const std::uint64_t start = backwards && offset + n > BLOCK ? offset + n - BLOCK
                                : backwards                      ? 0
                                                                 : offset;
    f.blockStart = start;
    f.blockLength = readFully(src, f.fd, start, f.block.data(),
                              static_cast<std::size_t>(std::min<std::uint64_t>(BLOCK, src.size - start)));
    if (!inBlock()) {
      // The file is shorter than it was when opened, or could not be read.
      if (offset < f.blockStart || offset >= f.blockStart + f.blockLength) return 0;
      const auto have = static_cast<std::size_t>(f.blockStart + f.blockLength - offset);
      std::memcpy(dst, f.block.data() + (offset - f.blockStart), have);
      return have;
    }
  }
  std::memcpy(dst, f.block.data() + (offset - f.blockStart), n);
  return n;
}

DecodeResult unreadable(int error) {
  return failure(DecodeStatus::Unreadable,
                 std::string("The file could not be read (") + systemErrorText(error) + ").");
}

DecodeResult withFile(const std::string& path,
                      const std::function<DecodeResult(ByteSource&)>& decode) {
  try {
    // Opened without waiting, so that a named pipe or a device is turned down instead of
    // blocking.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return unreadable(errno);
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return unreadable(errno);
    if (!S_ISREG(info.st_mode)) {
      if (S_ISDIR(info.st_mode)) return unreadable(EISDIR);
      return failure(DecodeStatus::Unreadable,
                     "The file could not be read (it is not an ordinary file).");
    }
    FileReader reader;
    reader.fd = fd;
    ByteSource src;
    src.readAt = readFromFile;
    src.context = &reader;
    src.size = static_cast<std::uint64_t>(info.st_size);
    DecodeResult result = decode(src);
    // A read error of the file outweighs whatever the decoder made of the missing bytes.
    if (src.readErrno != 0) {
      DecodeResult r = unreadable(src.readErrno);
      r.fullWidth = result.fullWidth;
      r.fullHeight = result.fullHeight;
      return r;
    }
    return result;
  } catch (const std::bad_alloc&) {
    return outOfMemory();
  }
}

}  // namespace
}  // namespace detail

DecodeResult decodePictureFile(const std::string& path, Picture& out, int maxWidth,
                               int maxHeight) {
  Picture picture;
  DecodeResult result = detail::withFile(path, [&](detail::ByteSource& src) {
    return detail::decodeCorner(src, picture, maxWidth, maxHeight);
  });
  if (result) out = std::move(picture);
  return result;
}

DecodeResult readPictureMetadata(const std::string& path, PictureMetadata& metadata) {
  PictureMetadata found;
  DecodeResult result = detail::withFile(
      path, [&](detail::ByteSource& src) { return detail::readMetadata(src, found); });
  metadata = result ? std::move(found) : PictureMetadata{};
  return result;
}

DecodeResult decodePlacedPicture(const std::string& path, const PictureOptions& options,
                                 PlacedPicture& out) {
  PlacedPicture placed;
  DecodeResult result = detail::withFile(path, [&](detail::ByteSource& src) {
    return detail::placeSource(src, options, false, placed);
  });
  if (result) out = std::move(placed);
  return result;
}

DecodeResult decodeWholePicture(const std::string& path, const PictureOptions& options,
                                PlacedPicture& out) {
  PlacedPicture placed;
  DecodeResult result = detail::withFile(path, [&](detail::ByteSource& src) {
    return detail::placeSource(src, options, true, placed);
  });
  if (result) out = std::move(placed);
  return result;
}

}  // namespace zavru::platform

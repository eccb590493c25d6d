#include "c64/output.h"

#include <new>
#include <system_error>
#include <thread>

#include "platform/bmp_writer.h"

namespace zavru::c64 {
namespace {

void writeOne(const FileWriter& write, const std::string& path,
              std::span<const std::uint8_t> bytes, std::vector<SaveFailure>& failures) {
  if (platform::WriteResult result = write(path, bytes); !result) {
    failures.push_back({path, result.reason});
  }
}

}  // namespace

std::vector<SaveFailure> saveData(const std::string& baseName, const MemoryImage& memory,
                                  const SpriteColours& colours, ViewerBuffer& viewerBuffer,
                                  const FileWriter& write,
                                  const std::function<void()>& beforeThreadStart) {
  std::vector<SaveFailure> failures;
  if (baseName.empty()) return failures;
  const std::vector<std::uint8_t> prg = buildPrgImage(memory, colours, viewerBuffer);
  struct File {
    std::string path;
    std::span<const std::uint8_t> bytes;
    platform::WriteResult result;
  };
  std::vector<File> files;
  for (const Segment& segment : SEGMENTS) {
    files.push_back({baseName + segment.suffix, segmentBytes(memory, segment), {}});
  }
  files.push_back({baseName + ".prg", prg, {}});
  // The first file is written on its own: where the files must be new, it claims the
  // picture's names, so that of two runs writing the same names at the same moment exactly one
  // gets past it (writing all five at once, each could take a name the other needs, and both
  // would then take theirs back). The other four are written at once: each waits for the disk
  // to hold it before it replaces its old file, and those waits overlap. The failures are
  // reported in the order above.
  files.front().result = write(files.front().path, files.front().bytes);
  {
    std::vector<std::jthread> writers;
    writers.reserve(files.size() - 1);
    for (File& file : std::span(files).subspan(1)) {
      const auto writeIt = [&write, &file] { file.result = write(file.path, file.bytes); };
      try {
        if (beforeThreadStart) beforeThreadStart();
        writers.emplace_back(writeIt);
      } catch (const std::system_error&) {
        writeIt();  // no thread to be had: this file is written here, the same way
      } catch (const std::bad_alloc&) {
        writeIt();
      }
    }
  }
  for (const File& file : files) {
    if (!file.result) failures.push_back({file.path, file.result.reason});
  }
  return failures;
}

std::vector<SaveFailure> saveBitmap(const std::string& baseName, const Picture& resultImage,
                                    const FileWriter& write) {
  std::vector<SaveFailure> failures;
  if (baseName.empty()) return failures;
  writeOne(write, baseName + ".bmp", platform::encodeBmp24(resultImage), failures);
  return failures;
}

}  // namespace zavru::c64

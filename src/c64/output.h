#pragma once
// Writing "Save Data" and "Save Bitmap" to files: the four raw memory segments and the .prg,
// and the BMP of the converted picture. Every file is written through a FileWriter, normally
// platform::writeFileSafely.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "c64/prg.h"
#include "core/picture.h"
#include "platform/file_output.h"

namespace zavru::c64 {

struct SaveFailure {
  std::string path;
  std::string reason;
};

using FileWriter = platform::FileWriter;

// Writes baseName + ".colspr6000", ".colspr2000", ".bottom48c0", ".top0280" and ".prg": the
// first alone, then the other four at once (write is called from up to four threads; a file
// whose thread the system cannot make is written on the calling thread), and reports failures
// in this order. A file that cannot be written is reported and the others are still written.
// With writeFileSafely each file replaces an existing one only once it is complete. An empty
// baseName writes nothing. viewerBuffer receives the patched viewer (see buildPrgImage).
// beforeThreadStart, for tests, is called before each thread is started; an exception it
// throws counts as a thread the system refused.
std::vector<SaveFailure> saveData(const std::string& baseName, const MemoryImage& memory,
                                  const SpriteColours& colours, ViewerBuffer& viewerBuffer,
                                  const FileWriter& write = platform::writeFileSafely,
                                  const std::function<void()>& beforeThreadStart = {});
// Writes baseName + ".bmp": the picture as a 24-bit BMP. An empty baseName writes nothing.
std::vector<SaveFailure> saveBitmap(const std::string& baseName, const Picture& resultImage,
                                    const FileWriter& write = platform::writeFileSafely);

}  // namespace zavru::c64

#pragma once
// "Save Data" and "Save Bitmap": the four raw memory segments, the self-displaying .prg and the
// BMP of the converted picture.
#include <cstdint>
#include <string>
#include <vector>

#include "app/converter_state.h"

namespace zavru::c64 {

struct SaveFailure {
  std::string path;
  std::string reason;
};

// Writes fileName + ".colspr6000", ".colspr2000", ".bottom48c0", ".top0280" and ".prg", in this
// order. A file that cannot be written is reported and the others are still written.
std::vector<SaveFailure> saveData(ConverterState& state);
// Writes fileName + ".bmp".
std::vector<SaveFailure> saveBitmap(ConverterState& state);

}  // namespace zavru::c64

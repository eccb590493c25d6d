#include "c64/output.h"

namespace zavru::c64 {

std::vector<SaveFailure> saveData(ConverterState&) { return {}; }
std::vector<SaveFailure> saveBitmap(ConverterState&) { return {}; }

}  // namespace zavru::c64

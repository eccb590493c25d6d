#include "c64/memory_layout.h"

namespace zavru::c64 {

std::int32_t bitmapRowBase(int) { return 0; }
std::int32_t screenLineBase(int) { return 0; }
void fillSpriteAddressTables(ConverterState&) {}
void fillFrameColumns(ConverterState&) {}
void storeSpritePointers(ConverterState&) {}

}  // namespace zavru::c64

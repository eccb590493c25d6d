#include "convert/convert.h"

namespace zavru::convert {

void convertPicture(ConverterState&, std::vector<PairResult>*) {}
std::int32_t resultError(const ConverterState&) { return 0; }
void drawResultPreviews(ConverterState&) {}

}  // namespace zavru::convert

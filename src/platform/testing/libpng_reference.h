#pragma once
// libpng's reading of a PNG, for the tests: the converter reads PNG with its own code and must
// give libpng's pixels (8-bit RGB, transparency laid over black, 16-bit samples rounded by
// libpng's accurate scaling) and refuse what libpng refuses.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture.h"

namespace zavru::platform::testing {

// False, with libpng's message, where libpng refuses the file.
bool decodeWithLibpng(const std::vector<std::uint8_t>& png, Picture& out, std::string& message);

}  // namespace zavru::platform::testing

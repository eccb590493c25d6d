#pragma once
// The uncompressed 24-bit BMP writer.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_output.h"
#include "platform/picture.h"

namespace zavru::platform {

// The whole BMP file of a picture: 14-byte file header, 40-byte information header, bottom row
// first, rows of blue, green, red padded to four bytes.
std::vector<std::uint8_t> encodeBmp24(const Picture& picture);

// encodeBmp24 written to path the safe way.
WriteResult saveBmp24(const Picture& picture, const std::string& path);

}  // namespace zavru::platform

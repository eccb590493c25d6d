#include "viewer/viewer.h"

#include <array>

namespace zavru::viewer {

std::span<const std::uint8_t> viewerTemplate() {
  static const std::array<std::uint8_t, TEMPLATE_SIZE> empty{};
  return empty;
}

}  // namespace zavru::viewer

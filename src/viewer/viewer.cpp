#include "viewer/viewer.h"

namespace zavru::embedded {
extern const unsigned char viewer_template[];
extern const std::size_t viewer_template_size;
}  // namespace zavru::embedded

namespace zavru::viewer {

std::span<const std::uint8_t> viewerTemplate() {
  // The build checks the assembled image's size, so this is always TEMPLATE_SIZE bytes.
  return {embedded::viewer_template, embedded::viewer_template_size};
}

}  // namespace zavru::viewer

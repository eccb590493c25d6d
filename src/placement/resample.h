#pragma once
// Scaling a picture that arrives pixel by pixel, as a decoder produces it, to another size,
// computing only a window of the result (the part that lands on the canvas).
//
// The scaling is separable and works in two stages, as good thumbnailers do. Where the picture
// shrinks by a large factor, it is first averaged over boxes of whole pixels (bx x by, chosen so
// that at least twice the result's size remains); a Lanczos3 filter then takes the boxes to the
// result's size, stretched by the remaining factor so that fine patterns do not turn into moire.
// Only the boxes that the window's pixels need are kept, as running sums filled while the pixels
// stream in, in any order: a picture of any shape is scaled in the memory of a few boxes per
// result pixel, and a decoder may skip every pixel outside sourceNeeded().
//
// The bytes are the same on every machine, natively and in WebAssembly: the sums are integers,
// the filter's weights fixed-point integers, and the weights are computed from the kernel with
// plain IEEE arithmetic only (its sine is a polynomial of our own, not the C library's).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zavru::placement {

// Columns [x, x + width), rows [y, y + height).
struct Rect {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  bool operator==(const Rect&) const = default;
};

class Resampler {
 public:
  // Plans the scaling of a sourceWidth x sourceHeight picture to scaledWidth x scaledHeight, of
  // which the window (inside the scaled picture) is computed. False, with nothing planned, for
  // an empty size or a window outside the scaled picture. Allocates nothing.
  bool plan(std::uint64_t sourceWidth, std::uint64_t sourceHeight, std::uint64_t scaledWidth,
            std::uint64_t scaledHeight, const Rect& window);
  // The bytes start() will allocate.
  std::uint64_t memoryNeeded() const;
  // The part of the source whose pixels reach the window; put() ignores the others.
  Rect sourceNeeded() const;
  // Sets up the sums and the weights (throws std::bad_alloc when memory runs out).
  void start();
  // count pixels of source row y, at columns x, x + step, x + 2 step, ...: R, G, B bytes each.
  void put(std::uint64_t y, std::uint64_t x, std::uint64_t step, std::size_t count,
           const std::uint8_t* rgb);
  // The same for rows y, y + yStep, ... (rows of them), their pixels one row after the other.
  void putRows(std::uint64_t y, std::uint64_t yStep, std::size_t rows, std::uint64_t x,
               std::uint64_t step, std::size_t count, const std::uint8_t* rgb);
  // The window of the scaled picture, once every needed pixel has been put: R, G, B bytes,
  // window.width x window.height pixels, row after row. Once only: it averages the sums in place.
  void finish(std::uint8_t* out);

  // Lanczos3 at x, in the arithmetic the weights use.
  static double lanczos3(double x);

 private:
  struct Axis {
    std::uint64_t source = 0;  // pixels of the source along this axis
    std::uint64_t scaled = 0;  // pixels of the scaled picture
    std::uint64_t box = 1;     // source pixels averaged into one box
    std::uint64_t boxes = 0;
    double stretch = 1;        // boxes per scaled pixel, at least 1: the kernel's width
    std::uint64_t first = 0;   // the window
    std::uint64_t count = 0;
    std::uint64_t firstBox = 0;  // the boxes the window needs
    std::uint64_t lastBox = 0;
    // For each pixel of the window: the first box it reads and its weights, one per box.
    std::vector<std::uint64_t> tapStart;
    std::vector<std::uint32_t> tapOffset;  // into weights; count + 1 entries
    std::vector<std::int32_t> weights;

    bool plan(std::uint64_t sourceLength, std::uint64_t scaledLength, std::uint64_t windowFirst,
              std::uint64_t windowCount);
    double centre(std::uint64_t scaledPixel) const;  // in boxes
    double support() const { return 3 * stretch; }
    std::uint64_t maxTaps() const;
    // The boxes that scaled pixel reads, before they are kept inside the picture.
    std::int64_t firstTap(std::uint64_t scaledPixel) const;
    std::int64_t lastTap(std::uint64_t scaledPixel) const;
    void buildWeights();
    std::uint64_t boxLength(std::uint64_t box) const;
    std::uint64_t neededBoxes() const { return lastBox - firstBox + 1; }
  };

  Axis x_;
  Axis y_;
  bool planned_ = false;
  Rect need_;
  // The last row put, and its box.
  std::uint64_t lastRow_ = 0;
  std::uint64_t rowBox_ = 0;
  std::uint64_t rowBoxEnd_ = 0;
  std::vector<std::uint32_t> sums_;    // needed boxes, row after row, R, G, B
  std::vector<std::int32_t> across_;   // the needed box rows scaled across, R, G, B
};

}  // namespace zavru::placement

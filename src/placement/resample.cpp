#include "placement/resample.h"

#include <algorithm>
#include <cmath>

namespace zavru::placement {
namespace {

// The weights of one result pixel add up to exactly this.
constexpr int WEIGHT_BITS = 14;
constexpr std::int64_t WEIGHT_ONE = std::int64_t{1} << WEIGHT_BITS;
// Box averages carry 8 bits below the 8-bit level.
constexpr int FRACTION_BITS = 8;
constexpr double PI = 3.14159265358979323846;

// sin(pi x) with only additions and multiplications: x is brought to the nearest whole number
// k plus d in [-1/2, 1/2], sin(pi x) = (-1)^k sin(pi d), and sin(pi d) is its Taylor series up to
// the 19th power, which is exact to well below the weights' precision.
double sinPi(double x) {
  const double k = std::floor(x + 0.5);
  const double t = (x - k) * PI;
  const double t2 = t * t;
  double term = t;
  double sum = t;
  for (int n = 2; n <= 18; n += 2) {
    term = -term * t2 / double(n * (n + 1));
    sum = sum + term;
  }
  return (std::int64_t(k) & 1) != 0 ? -sum : sum;
}

std::int64_t rounded(std::int64_t value, int bits) {
  return (value + (std::int64_t{1} << (bits - 1))) >> bits;
}

}  // namespace

double Resampler::lanczos3(double x) {
  if (x == 0.0) return 1.0;
  if (x <= -3.0 || x >= 3.0) return 0.0;
  return 3.0 * sinPi(x) * sinPi(x / 3.0) / (PI * PI * x * x);
}

bool Resampler::Axis::plan(std::uint64_t sourceLength, std::uint64_t scaledLength,
                           std::uint64_t windowFirst, std::uint64_t windowCount) {
  if (sourceLength == 0 || scaledLength == 0 || windowCount == 0 ||
      windowFirst >= scaledLength || windowCount > scaledLength - windowFirst) {
    return false;
  }
  source = sourceLength;
  scaled = scaledLength;
  // Boxes leave at least twice the result's size for the filter.
  box = std::max<std::uint64_t>(1, source / (2 * scaled));
  boxes = (source + box - 1) / box;
  stretch = std::max(1.0, double(source) / (double(box) * double(scaled)));
  first = windowFirst;
  count = windowCount;
  firstBox = std::uint64_t(std::max<std::int64_t>(0, firstTap(first)));
  lastBox = std::uint64_t(std::clamp<std::int64_t>(lastTap(first + count - 1), 0,
                                                    std::int64_t(boxes) - 1));
  lastBox = std::max(lastBox, firstBox);
  return true;
}

// The centre of scaled pixel p, in boxes: (p + 1/2) source / scaled source pixels from the
// left edge, box i covering source pixels i box ... (i + 1) box - 1 with its centre at i + 1/2.
double Resampler::Axis::centre(std::uint64_t p) const {
  const std::int64_t numerator =
      std::int64_t((2 * p + 1) * source) - std::int64_t(scaled * box);
  return double(numerator) / double(2 * scaled * box);
}

std::uint64_t Resampler::Axis::maxTaps() const {
  return 2 * std::uint64_t(std::ceil(support())) + 1;
}

std::int64_t Resampler::Axis::firstTap(std::uint64_t p) const {
  return std::int64_t(std::floor(centre(p) - support())) + 1;
}

std::int64_t Resampler::Axis::lastTap(std::uint64_t p) const {
  return std::int64_t(std::ceil(centre(p) + support())) - 1;
}

std::uint64_t Resampler::Axis::boxLength(std::uint64_t i) const {
  return std::min((i + 1) * box, source) - i * box;
}

void Resampler::Axis::buildWeights() {
  tapStart.assign(count, 0);
  tapOffset.assign(count + 1, 0);
  weights.clear();
  weights.reserve(count * maxTaps());
  std::vector<double> raw;
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::uint64_t p = first + k;
    const double c = centre(p);
    const std::int64_t lo = firstTap(p);
    const std::int64_t hi = lastTap(p);
    // Boxes outside the picture count as its edge box.
    const std::int64_t from = std::clamp<std::int64_t>(lo, 0, std::int64_t(boxes) - 1);
    const std::int64_t to = std::clamp<std::int64_t>(hi, 0, std::int64_t(boxes) - 1);
    raw.assign(std::size_t(to - from + 1), 0.0);
    double total = 0.0;
    for (std::int64_t t = lo; t <= hi; ++t) {
      const double w = lanczos3((double(t) - c) / stretch);
      raw[std::size_t(std::clamp(t, from, to) - from)] += w;
      total += w;
    }
    // To fixed point, the rounding's remainder given to the strongest weight.
    std::int64_t sum = 0;
    std::size_t strongest = 0;
    const std::size_t base = weights.size();
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const auto q = std::int32_t(std::llround(raw[i] / total * double(WEIGHT_ONE)));
      weights.push_back(q);
      sum += q;
      if (std::abs(q) > std::abs(weights[base + strongest])) strongest = i;
    }
    weights[base + strongest] += std::int32_t(WEIGHT_ONE - sum);
    tapStart[k] = std::uint64_t(from);
    tapOffset[k + 1] = std::uint32_t(weights.size());
  }
}

bool Resampler::plan(std::uint64_t sourceWidth, std::uint64_t sourceHeight,
                     std::uint64_t scaledWidth, std::uint64_t scaledHeight, const Rect& window) {
  planned_ = x_.plan(sourceWidth, scaledWidth, window.x, window.width) &&
             y_.plan(sourceHeight, scaledHeight, window.y, window.height);
  // The sums of a box must fit 32 bits: at most 2^24 pixels of 255 each (a picture within the
  // converter's pixel limit never comes near).
  if (planned_ && x_.box * y_.box > (std::uint64_t{1} << 24)) planned_ = false;
  return planned_;
}

std::uint64_t Resampler::memoryNeeded() const {
  if (!planned_) return 0;
  const std::uint64_t sums = x_.neededBoxes() * y_.neededBoxes() * 3 * sizeof(std::uint32_t);
  // The horizontal pass's results for every needed box row.
  const std::uint64_t across = y_.neededBoxes() * x_.count * 3 * sizeof(std::int32_t);
  const std::uint64_t weights =
      (x_.count * x_.maxTaps() + y_.count * y_.maxTaps()) * sizeof(std::int32_t) +
      (x_.count + y_.count) * (sizeof(std::uint64_t) + sizeof(std::uint32_t));
  return sums + across + weights;
}

Rect Resampler::sourceNeeded() const {
  if (!planned_) return {};
  const auto span = [](const Axis& a, std::uint64_t& first, std::uint64_t& length) {
    first = a.firstBox * a.box;
    length = std::min((a.lastBox + 1) * a.box, a.source) - first;
  };
  Rect r;
  span(x_, r.x, r.width);
  span(y_, r.y, r.height);
  return r;
}

void Resampler::start() {
  if (!planned_) return;
  x_.buildWeights();
  y_.buildWeights();
  sums_.assign(x_.neededBoxes() * y_.neededBoxes() * 3, 0);
  across_.assign(y_.neededBoxes() * x_.count * 3, 0);
  need_ = sourceNeeded();
  lastRow_ = ~std::uint64_t{0} - 1;
  rowBoxEnd_ = 0;
}

void Resampler::put(std::uint64_t y, std::uint64_t x, std::uint64_t step, std::size_t count,
                    const std::uint8_t* rgb) {
  putRows(y, 1, 1, x, step, count, rgb);
}

void Resampler::putRows(std::uint64_t y, std::uint64_t yStep, std::size_t rows, std::uint64_t x,
                        std::uint64_t step, std::size_t count, const std::uint8_t* rgb) {
  if (!planned_ || count == 0 || step == 0 || rows == 0 || yStep == 0) return;
  const Rect& need = need_;
  const std::uint64_t end = need.x + need.width;
  // The pixels of each row inside the needed columns: from the k-th, n of them.
  std::size_t k = 0;
  if (x < need.x) {
    k = std::size_t((need.x - x + step - 1) / step);
    if (k >= count) return;
  }
  const std::uint64_t at = x + k * step;
  if (at >= end) return;
  const std::size_t n = std::size_t(std::min<std::uint64_t>(count - k, (end - at + step - 1) / step));
  const std::uint64_t firstBox = at / x_.box;
  const std::size_t rowBytes = count * 3;
  const bool plain = step == 1 && x_.box == 1;
  // The rows inside the needed ones: from the r-th, to before rEnd.
  std::size_t r = 0;
  if (y < need.y) r = std::size_t(std::min<std::uint64_t>(rows, (need.y - y + yStep - 1) / yStep));
  const std::uint64_t needEnd = need.y + need.height;
  const std::uint64_t firstY = y + r * yStep;
  const std::size_t rEnd = firstY >= needEnd
                               ? r
                               : std::size_t(std::min<std::uint64_t>(
                                     rows, r + (needEnd - firstY + yStep - 1) / yStep));
  const std::uint8_t* p = rgb + r * rowBytes + k * 3;
  std::uint64_t row = firstY;
  while (r < rEnd) {
    // Rows usually come one after the other: their box follows without a division.
    if (row != lastRow_ + 1 || row >= rowBoxEnd_) {
      rowBox_ = row == lastRow_ + 1 ? rowBox_ + 1 : row / y_.box;
      rowBoxEnd_ = (rowBox_ + 1) * y_.box;
    }
    // The rows that fall into this box.
    const std::size_t m = std::size_t(std::min<std::uint64_t>(
        rEnd - r, (rowBoxEnd_ - row + yStep - 1) / yStep));
    std::uint32_t* cell = sums_.data() + ((rowBox_ - y_.firstBox) * x_.neededBoxes() +
                                          (firstBox - x_.firstBox)) * 3;
    if (plain && n == 1) {
      // A column one pixel wide: the rows' sums are gathered first.
      std::uint32_t sum[3] = {0, 0, 0};
      for (std::size_t i = 0; i < m; ++i, p += rowBytes) {
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
      }
      cell[0] += sum[0];
      cell[1] += sum[1];
      cell[2] += sum[2];
    } else {
      for (std::size_t i = 0; i < m; ++i, p += rowBytes) {
        if (plain) {
          for (std::size_t j = 0; j < 3 * n; ++j) cell[j] += p[j];
          continue;
        }
        std::uint32_t* c = cell;
        const std::uint8_t* q = p;
        std::uint64_t column = at;
        std::uint64_t nextBox = (firstBox + 1) * x_.box;
        for (std::size_t j = 0; j < n; ++j, column += step, q += 3) {
          while (column >= nextBox) {
            nextBox += x_.box;
            c += 3;
          }
          c[0] += q[0];
          c[1] += q[1];
          c[2] += q[2];
        }
      }
    }
    r += m;
    row += m * yStep;
    lastRow_ = row - yStep;
  }
}

void Resampler::finish(std::uint8_t* out) {
  if (!planned_) return;
  const std::uint64_t columns = x_.neededBoxes();
  const std::uint64_t rows = y_.neededBoxes();
  // The averages of the boxes, with FRACTION_BITS below the level, in place of their sums.
  std::uint32_t* average = sums_.data();
  for (std::uint64_t j = 0; j < rows; ++j) {
    const std::uint64_t height = y_.boxLength(y_.firstBox + j);
    for (std::uint64_t i = 0; i < columns; ++i) {
      const std::uint64_t n = height * x_.boxLength(x_.firstBox + i);
      for (int c = 0; c < 3; ++c) {
        const std::uint64_t at = (j * columns + i) * 3 + c;
        average[at] = std::uint32_t(((std::uint64_t(sums_[at]) << FRACTION_BITS) + n / 2) / n);
      }
    }
  }
  // Across: every needed box row to the window's columns.
  std::int32_t* across = across_.data();
  for (std::uint64_t j = 0; j < rows; ++j) {
    const std::uint32_t* line = average + j * columns * 3;
    for (std::uint64_t k = 0; k < x_.count; ++k) {
      const std::int32_t* w = x_.weights.data() + x_.tapOffset[k];
      const std::uint32_t taps = x_.tapOffset[k + 1] - x_.tapOffset[k];
      const std::uint32_t* v = line + (x_.tapStart[k] - x_.firstBox) * 3;
      std::int64_t sum[3] = {0, 0, 0};
      for (std::uint32_t t = 0; t < taps; ++t, v += 3) {
        sum[0] += std::int64_t(w[t]) * v[0];
        sum[1] += std::int64_t(w[t]) * v[1];
        sum[2] += std::int64_t(w[t]) * v[2];
      }
      std::int32_t* o = across + (j * x_.count + k) * 3;
      for (int c = 0; c < 3; ++c) o[c] = std::int32_t(rounded(sum[c], WEIGHT_BITS));
    }
  }
  // Down: the window's rows, rounded to bytes.
  for (std::uint64_t k = 0; k < y_.count; ++k) {
    const std::int32_t* w = y_.weights.data() + y_.tapOffset[k];
    const std::uint32_t taps = y_.tapOffset[k + 1] - y_.tapOffset[k];
    const std::uint64_t firstRow = y_.tapStart[k] - y_.firstBox;
    std::uint8_t* o = out + k * x_.count * 3;
    for (std::uint64_t column = 0; column < x_.count; ++column) {
      std::int64_t sum[3] = {0, 0, 0};
      for (std::uint32_t t = 0; t < taps; ++t) {
        const std::int32_t* v = across + ((firstRow + t) * x_.count + column) * 3;
        sum[0] += std::int64_t(w[t]) * v[0];
        sum[1] += std::int64_t(w[t]) * v[1];
        sum[2] += std::int64_t(w[t]) * v[2];
      }
      for (int c = 0; c < 3; ++c) {
        *o++ = std::uint8_t(std::clamp<std::int64_t>(
            rounded(sum[c], WEIGHT_BITS + FRACTION_BITS), 0, 255));
      }
    }
  }
}

}  // namespace zavru::placement

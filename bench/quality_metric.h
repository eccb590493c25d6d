#pragma once
// How close a converted picture looks to its source at a normal viewing distance: both are
// blurred by a Gaussian of sigma = 1 hires pixel in linear light (as the eye mixes
// neighbouring pixels), turned into CIELAB (D65), and compared pixel by pixel with CIEDE2000;
// and the structural similarity (SSIM) of the two blurred L* pictures. Measurement only, in
// double precision with the maths library: nothing here decides a converted byte.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/grid.h"

namespace zavru::quality {

struct LabD {
  double l;
  double a;
  double b;
};

inline double linearOfByte(int byte) {
  const double c = byte / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

inline LabD labOfLinear(double r, double g, double b) {
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.9505;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.0890;
  const auto f = [](double t) {
    constexpr double D = 6.0 / 29.0;
    return t > D * D * D ? std::cbrt(t) : t / (3 * D * D) + 4.0 / 29.0;
  };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// CIEDE2000 (Sharma, Wu and Dalal's formulation, kL = kC = kH = 1).
inline double ciede2000(const LabD& p, const LabD& q) {
  constexpr double PI = 3.14159265358979323846;
  const auto deg = [](double r) { return r * 180.0 / PI; };
  const auto rad = [](double d) { return d * PI / 180.0; };
  const double c1 = std::hypot(p.a, p.b);
  const double c2 = std::hypot(q.a, q.b);
  const double cMean = (c1 + c2) / 2;
  const double c7 = std::pow(cMean, 7);
  const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p.a;
  const double a2 = (1 + g) * q.a;
  const double cp1 = std::hypot(a1, p.b);
  const double cp2 = std::hypot(a2, q.b);
  const auto hue = [&](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = deg(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(p.b, a1);
  const double h2 = hue(q.b, a2);
  const double dL = q.l - p.l;
  const double dC = cp2 - cp1;
  double dh = 0;
  if (cp1 * cp2 != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(rad(dh / 2));
  const double lMean = (p.l + q.l) / 2;
  const double cpMean = (cp1 + cp2) / 2;
  double hMean = h1 + h2;
  if (cp1 * cp2 != 0) {
    if (std::fabs(h1 - h2) <= 180) {
      hMean = (h1 + h2) / 2;
    } else {
      hMean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
  }
  const double t = 1 - 0.17 * std::cos(rad(hMean - 30)) + 0.24 * std::cos(rad(2 * hMean)) +
                   0.32 * std::cos(rad(3 * hMean + 6)) - 0.20 * std::cos(rad(4 * hMean - 63));
  const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
  const double cp7 = std::pow(cpMean, 7);
  const double rc = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
  const double l50 = (lMean - 50) * (lMean - 50);
  const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
  const double sc = 1 + 0.045 * cpMean;
  const double sh = 1 + 0.015 * cpMean * t;
  const double rt = -std::sin(rad(2 * dTheta)) * rc;
  const double l = dL / sl;
  const double c = dC / sc;
  const double h = dH / sh;
  return std::sqrt(l * l + c * c + h * h + rt * c * h);
}

// A 272 x 160 picture in CIELAB after the blur in linear light.
using LabPicture = std::vector<LabD>;

inline LabPicture blurredLab(const PackedGrid& picture) {
  constexpr int W = GRID_WIDTH;
  constexpr int H = GRID_HEIGHT;
  constexpr int RADIUS = 4;
  std::array<double, 2 * RADIUS + 1> kernel{};
  double sum = 0;
  for (int i = -RADIUS; i <= RADIUS; ++i) sum += kernel[i + RADIUS] = std::exp(-0.5 * i * i);
  for (double& k : kernel) k /= sum;
  std::vector<std::array<double, 3>> linear(W * H), across(W * H);
  for (int i = 0; i < W * H; ++i) {
    const std::int32_t p = picture[i];
    linear[i] = {linearOfByte((p >> 16) & 0xFF), linearOfByte((p >> 8) & 0xFF),
                 linearOfByte(p & 0xFF)};
  }
  // The picture's edge pixels are repeated outwards.
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      std::array<double, 3> v{};
      for (int i = -RADIUS; i <= RADIUS; ++i) {
        const auto& s = linear[std::clamp(x + i, 0, W - 1) + y * W];
        for (int c = 0; c < 3; ++c) v[c] += kernel[i + RADIUS] * s[c];
      }
      across[x + y * W] = v;
    }
  }
  LabPicture out(W * H);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      std::array<double, 3> v{};
      for (int i = -RADIUS; i <= RADIUS; ++i) {
        const auto& s = across[x + std::clamp(y + i, 0, H - 1) * W];
        for (int c = 0; c < 3; ++c) v[c] += kernel[i + RADIUS] * s[c];
      }
      out[x + y * W] = labOfLinear(v[0], v[1], v[2]);
    }
  }
  return out;
}

// SSIM of two L* pictures (Wang et al. 2004): an 11 x 11 Gaussian window of sigma 1.5,
// K1 = 0.01, K2 = 0.03 for the range 0-100, averaged over the positions where the window lies
// inside the picture.
inline double ssimOfLightness(const LabPicture& p, const LabPicture& q) {
  constexpr int W = GRID_WIDTH;
  constexpr int H = GRID_HEIGHT;
  constexpr int R = 5;
  std::array<double, 2 * R + 1> w{};
  double sum = 0;
  for (int i = -R; i <= R; ++i) sum += w[i + R] = std::exp(-(i * i) / (2 * 1.5 * 1.5));
  for (double& k : w) k /= sum;
  constexpr double C1 = (0.01 * 100) * (0.01 * 100);
  constexpr double C2 = (0.03 * 100) * (0.03 * 100);
  double total = 0;
  int count = 0;
  for (int y = R; y < H - R; ++y) {
    for (int x = R; x < W - R; ++x) {
      double mp = 0, mq = 0, pp = 0, qq = 0, pq = 0;
      for (int j = -R; j <= R; ++j) {
        for (int i = -R; i <= R; ++i) {
          const double k = w[i + R] * w[j + R];
          const double a = p[x + i + (y + j) * W].l;
          const double b = q[x + i + (y + j) * W].l;
          mp += k * a;
          mq += k * b;
          pp += k * a * a;
          qq += k * b * b;
          pq += k * a * b;
        }
      }
      const double vp = pp - mp * mp;
      const double vq = qq - mq * mq;
      const double cov = pq - mp * mq;
      total += ((2 * mp * mq + C1) * (2 * cov + C2)) / ((mp * mp + mq * mq + C1) * (vp + vq + C2));
      ++count;
    }
  }
  return total / count;
}

struct Figures {
  double deltaE = 0;    // mean CIEDE2000 of the blurred pictures
  double ssim = 0;      // SSIM of the blurred L*
  double lightness = 0;  // mean L* of the blurred result minus the source's
  double chroma = 0;     // mean C*ab of the blurred result
};

inline Figures compare(const LabPicture& source, const PackedGrid& result) {
  const LabPicture shown = blurredLab(result);
  Figures f;
  for (std::size_t i = 0; i < source.size(); ++i) {
    f.deltaE += ciede2000(source[i], shown[i]);
    f.lightness += shown[i].l - source[i].l;
    f.chroma += std::hypot(shown[i].a, shown[i].b);
  }
  const double n = static_cast<double>(source.size());
  f.deltaE /= n;
  f.lightness /= n;
  f.chroma /= n;
  f.ssim = ssimOfLightness(source, shown);
  return f;
}

}  // namespace zavru::quality

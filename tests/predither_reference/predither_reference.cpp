#include "predither_reference/predither_reference.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

#include "colour/lab.h"
#include "core/palette.h"

namespace zavru::reference {
namespace {

struct Yuv {
  std::int16_t y, u, v;
};

std::int32_t redOf(std::int32_t p) { return (p >> 16) & 0xFF; }
std::int32_t greenOf(std::int32_t p) { return (p >> 8) & 0xFF; }
std::int32_t blueOf(std::int32_t p) { return p & 0xFF; }
std::int32_t pack(std::int32_t r, std::int32_t g, std::int32_t b) {
  return (r & 0xFF) * 65536 + (g & 0xFF) * 256 + (b & 0xFF);
}
std::int32_t absDiff(std::int32_t a, std::int32_t b) { return a < b ? b - a : a - b; }

// Each product and sum rounded to double in the order of the brackets, then rounded half to
// even (the default rounding mode of nearbyint).
Yuv rgbToYuv(std::int32_t r, std::int32_t g, std::int32_t b) {
  const double yR = std::bit_cast<double>(0x3FD072B020C49BA6ULL);
  const double yG = std::bit_cast<double>(0x3FE020C49BA5E354ULL);
  const double yB = std::bit_cast<double>(0x3FB916872B020C4AULL);
  const double uR = std::bit_cast<double>(0x3FC2F1A9FBE76C8CULL);
  const double uG = std::bit_cast<double>(0x3FD29FBE76C8B43AULL);
  const double uvB = std::bit_cast<double>(0x3FDC189374BC6A80ULL);
  const double vG = std::bit_cast<double>(0x3FD78D4FDF3B645BULL);
  const double vB = std::bit_cast<double>(0x3FB22D0E56041894ULL);
  const double R = r;
  const double G = g;
  const double B = b;
  double y = R * yR;
  y = y + G * yG;
  y = y + B * yB;
  y = y + 16.0;
  double u = -(R * uR);
  u = u - G * uG;
  u = u + B * uvB;
  u = u + 128.0;
  double v = R * uvB;
  v = v - G * vG;
  v = v - B * vB;
  v = v + 128.0;
  return {static_cast<std::int16_t>(std::nearbyint(y)), static_cast<std::int16_t>(std::nearbyint(u)),
          static_cast<std::int16_t>(std::nearbyint(v))};
}

// Entry 0 first, then each later entry only when strictly nearer.
std::int32_t nearestRgbIndex(const Palette& p, std::int32_t colour) {
  std::int32_t best = 0;
  std::int32_t bestDistance = 1 << 30;
  for (std::int32_t k = 0; k < 16; ++k) {
    const std::int32_t d = absDiff(redOf(colour), p.r[k]) + absDiff(greenOf(colour), p.g[k]) +
                           absDiff(blueOf(colour), p.b[k]);
    if (d < bestDistance) {
      best = k;
      bestDistance = d;
    }
  }
  return best;
}

std::int32_t nearestYuvIndex(const Palette& p, std::int32_t y, std::int32_t u, std::int32_t v) {
  std::int32_t best = 0;
  std::int32_t bestDistance = 1 << 30;
  for (std::int32_t k = 0; k < 16; ++k) {
    const std::int32_t dy = absDiff(y, p.y[k]);
    const std::int32_t du = absDiff(u, p.u[k]);
    const std::int32_t dv = absDiff(v, p.v[k]);
    const std::int32_t d = (dy * dy + du * du) + (dy * dy + dv * dv) + (du * du + dv * dv);
    if (d < bestDistance) {
      best = k;
      bestDistance = d;
    }
  }
  return best;
}

void setYuv(WorkingPicture& work, int i, std::int32_t r, std::int32_t g, std::int32_t b) {
  const Yuv yuv = rgbToYuv(r, g, b);
  work.y[i] = yuv.y;
  work.u[i] = yuv.u;
  work.v[i] = yuv.v;
}

void mapToPalette(WorkingPicture& work, const Palette& p, bool byYuv) {
  for (int i = 0; i < GRID_PIXELS; ++i) {
    if (!byYuv) {
      work.pixels[i] = p.rgb[nearestRgbIndex(p, work.pixels[i])];
    } else {
      const std::int32_t k = nearestYuvIndex(p, work.y[i], work.u[i], work.v[i]);
      work.y[i] = p.y[k];
      work.u[i] = p.u[k];
      work.v[i] = p.v[k];
      work.pixels[i] = p.rgb[k];
    }
  }
}

std::int32_t bayer(int x, int y) {
  std::int32_t m[8][8] = {};
  for (int n = 1; n < 8; n *= 2) {
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        const std::int32_t v = 4 * m[j][i];
        m[j][i] = v;
        m[j][i + n] = v + 2;
        m[j + n][i] = v + 3;
        m[j + n][i + n] = v + 1;
      }
    }
  }
  return m[y % 8][x % 8];
}

void plain(WorkingPicture& work, const Palette& p, bool byYuv) {
  for (int i = 0; i < GRID_PIXELS; ++i) {
    const std::int32_t c = work.pixels[i];
    setYuv(work, i, redOf(c), greenOf(c), blueOf(c));
  }
  mapToPalette(work, p, byYuv);
}

void ordered(WorkingPicture& work, const Palette& p, bool byYuv) {
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    for (int x = 0; x < GRID_WIDTH; ++x) {
      const int i = x + y * GRID_WIDTH;
      const std::int32_t t = bayer(x, y);
      const std::int32_t c = work.pixels[i];
      const std::int32_t r = std::max(redOf(c) - t, 0);
      const std::int32_t g = std::max(greenOf(c) - t, 0);
      const std::int32_t b = std::max(blueOf(c) - t, 0);
      setYuv(work, i, r, g, b);
      work.pixels[i] = pack(r, g, b);
    }
  }
  mapToPalette(work, p, byYuv);
}

void dispersion(WorkingPicture& work, const Palette& p, bool byYuv) {
  auto planes = std::make_unique<std::int32_t[]>(3 * GRID_ENTRIES);
  std::int32_t* plane[3] = {&planes[0], &planes[GRID_ENTRIES], &planes[2 * GRID_ENTRIES]};
  for (int i = 0; i < GRID_PIXELS; ++i) {
    plane[0][i] = redOf(work.pixels[i]);
    plane[1][i] = greenOf(work.pixels[i]);
    plane[2][i] = blueOf(work.pixels[i]);
  }
  for (int y = 0; y < GRID_HEIGHT - 1; ++y) {
    for (int x = 0; x < GRID_WIDTH; ++x) {
      const int i = x + y * GRID_WIDTH;
      const std::int32_t colour = pack(plane[0][i], plane[1][i], plane[2][i]);
      const std::int32_t chosen = p.rgb[nearestRgbIndex(p, colour)];
      const std::int32_t components[3][2] = {{redOf(colour), redOf(chosen)},
                                              {greenOf(colour), greenOf(chosen)},
                                              {blueOf(colour), blueOf(chosen)}};
      for (int c = 0; c < 3; ++c) {
        std::int32_t* q = plane[c];
        const std::int32_t share = (components[c][0] - components[c][1]) / 16;
        q[i] = components[c][1];
        q[i + 1] = std::clamp(q[i + 1] + 7 * share, 0, 255);
        q[i + 271] = std::clamp(q[i + 271] + 3 * share, 0, 255);
        q[i + 272] = std::clamp(q[i + 272] + 5 * share, 0, 255);
        q[i + 273] = std::clamp(q[i + 273] + share, 0, 255);
      }
    }
  }
  for (int i = 0; i < GRID_PIXELS; ++i) {
    setYuv(work, i, plane[0][i], plane[1][i], plane[2][i]);
    work.pixels[i] = pack(plane[0][i], plane[1][i], plane[2][i]);
  }
  mapToPalette(work, p, byYuv);
}

// CIELAB from X/Xn, Y/Yn, Z/Zn through the lightness table, read with linear interpolation.
float lightness(const colour::LinearLightTables& tables, float t) {
  float u = (t - colour::LAB_T_MIN) * colour::LAB_TABLE_SCALE;
  u = u < 0.0f ? 0.0f : u;
  u = u > static_cast<float>(colour::LAB_TABLE_STEPS) ? static_cast<float>(colour::LAB_TABLE_STEPS)
                                                        : u;
  const int i = static_cast<int>(u);
  const float frac = u - static_cast<float>(i);
  const float f0 = tables.f[i];
  return f0 + frac * (tables.f[i + 1] - f0);
}

colour::Lab labOf(const colour::LinearLightTables& tables, float x, float y, float z) {
  const float fx = lightness(tables, x);
  const float fy = lightness(tables, y);
  const float fz = lightness(tables, z);
  return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

colour::Xyz xyzOf(float r, float g, float b) {
  const auto& m = colour::XYZ_OF_RGB;
  return {m[0][0] * r + m[0][1] * g + m[0][2] * b, m[1][0] * r + m[1][1] * g + m[1][2] * b,
          m[2][0] * r + m[2][1] * g + m[2][2] * b};
}

// The entry with the smallest key: the distance's bits with the entry's index in the lowest
// four.
std::int32_t nearestLab(const colour::LabPalette& lab, const colour::Lab& c) {
  std::int32_t best = -1;
  std::int32_t bestKey = 0;
  for (std::int32_t k = 0; k < 16; ++k) {
    const float dl = c.l - lab.l[k / 4][k % 4];
    const float da = c.a - lab.a[k / 4][k % 4];
    const float db = c.b - lab.bStar[k / 4][k % 4];
    const float d = (dl * dl + da * da) + db * db;
    const std::int32_t key = (std::bit_cast<std::int32_t>(d) & ~15) | k;
    if (best < 0 || key < bestKey) {
      best = k;
      bestKey = key;
    }
  }
  return best;
}

void setEntry(WorkingPicture& work, const Palette& p, int i, std::int32_t k) {
  work.pixels[i] = p.rgb[k];
  work.y[i] = p.y[k];
  work.u[i] = p.u[k];
  work.v[i] = p.v[k];
}

// Serpentine Floyd-Steinberg in linear light, the error kept as X/Xn, Y/Yn, Z/Zn.
void diffusion(WorkingPicture& work, const Palette& p, std::int32_t strength) {
  const colour::LinearLightTables& tables = colour::linearLightTables();
  const colour::LabPalette& lab = colour::labPaletteOf(work.palette);
  const float share = static_cast<float>(std::clamp(strength, 0, 100)) / 100.0f;
  constexpr int ROW = GRID_WIDTH + 2;
  auto rows = std::make_unique<float[]>(2 * 3 * ROW);
  float* here = &rows[0];
  float* below = here + 3 * ROW;
  std::fill(here, here + 6 * ROW, 0.0f);
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    const int step = y % 2 == 0 ? 1 : -1;
    const int first = y % 2 == 0 ? 0 : GRID_WIDTH - 1;
    std::fill(below, below + 3 * ROW, 0.0f);
    float ahead[3] = {0.0f, 0.0f, 0.0f};
    for (int n = 0, x = first; n < GRID_WIDTH; ++n, x += step) {
      const int i = x + y * GRID_WIDTH;
      const int e = x + 1;
      const std::int32_t c = work.pixels[i];
      const colour::Xyz source =
          xyzOf(tables.linear[redOf(c)], tables.linear[greenOf(c)], tables.linear[blueOf(c)]);
      const float cx = (source.x + here[e]) + ahead[0];
      const float cy = (source.y + here[ROW + e]) + ahead[1];
      const float cz = (source.z + here[2 * ROW + e]) + ahead[2];
      const std::int32_t k = nearestLab(lab, labOf(tables, cx, cy, cz));
      setEntry(work, p, i, k);
      const float errors[3] = {(cx - lab.x[k]) * share, (cy - lab.y[k]) * share,
                               (cz - lab.z[k]) * share};
      for (int j = 0; j < 3; ++j) {
        ahead[j] = errors[j] * (7.0f / 16.0f);
        float* next = below + j * ROW;
        next[e - step] += errors[j] * (3.0f / 16.0f);
        next[e] += errors[j] * (5.0f / 16.0f);
        next[e + step] += errors[j] * (1.0f / 16.0f);
      }
    }
    std::swap(here, below);
  }
}

void balancedOrdered(WorkingPicture& work, const Palette& p) {
  const colour::LinearLightTables& tables = colour::linearLightTables();
  const colour::LabPalette& lab = colour::labPaletteOf(work.palette);
  const float(&toY)[3] = colour::XYZ_OF_RGB[1];
  for (int y = 0; y < GRID_HEIGHT; ++y) {
    for (int x = 0; x < GRID_WIDTH; ++x) {
      const int i = x + y * GRID_WIDTH;
      const float t = (static_cast<float>(bayer(x, y)) + 0.5f) / 64.0f - 0.5f;
      const std::int32_t c = work.pixels[i];
      const float r = tables.linear[redOf(c)];
      const float g = tables.linear[greenOf(c)];
      const float b = tables.linear[blueOf(c)];
      const float luminance = toY[0] * r + toY[1] * g + toY[2] * b;
      const float reach = std::min(luminance + 0.02f, 4.0f * (1.0f - luminance));
      const float offset = t * 1.25f * reach;
      const colour::Xyz xyz = xyzOf(r + offset, g + offset, b + offset);
      setEntry(work, p, i, nearestLab(lab, labOf(tables, xyz.x, xyz.y, xyz.z)));
    }
  }
}

}  // namespace

void preDither(const PackedGrid& source, const Settings& settings, WorkingPicture& work) {
  std::copy_n(source.begin(), GRID_PIXELS, work.pixels.begin());
  work.palette = settings.palette;
  const Palette& p = paletteOf(settings.palette);
  const bool byYuv = settings.perceptualPreDither && settings.ditherMode != DitherMode::Untouched;
  switch (settings.ditherMode) {
    case DitherMode::Untouched:
    case DitherMode::NoDither:
      plain(work, p, byYuv);
      break;
    case DitherMode::Ordered:
      ordered(work, p, byYuv);
      break;
    case DitherMode::CustomDispersion:
      dispersion(work, p, byYuv);
      break;
    case DitherMode::ErrorDiffusion:
      diffusion(work, p, settings.diffusionStrength);
      break;
    case DitherMode::BalancedOrdered:
      balancedOrdered(work, p);
      break;
  }
}

}  // namespace zavru::reference

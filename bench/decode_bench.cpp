// Opening pictures: a 272 x 160 PNG as the converter usually gets it, and a 4000 x 3000 JPEG
// (baseline and progressive) of which only the top-left 272 x 160 pixels are kept. For the large
// ones the peak of heap memory in use during one open is reported, counted by the allocator
// below, beside the process's peak resident size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <jpeglib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/decode.h"

// ---- A counting allocator: malloc and friends of the whole process, libpng's and libjpeg's
// included, go through these and on to the C library's own.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

void counted(void* p) {
  if (p == nullptr) return;
  const long long now = liveBytes += static_cast<long long>(malloc_usable_size(p));
  long long peak = peakBytes.load(std::memory_order_relaxed);
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}
void uncounted(void* p) {
  if (p != nullptr) liveBytes -= static_cast<long long>(malloc_usable_size(p));
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  counted(p);
  return p;
}
void* calloc(size_t n, size_t m) {
  void* p = __libc_calloc(n, m);
  counted(p);
  return p;
}
void* realloc(void* old, size_t n) {
  uncounted(old);
  void* p = __libc_realloc(old, n);
  counted(p != nullptr ? p : (n == 0 ? nullptr : old));
  return p;
}
void free(void* p) {
  uncounted(p);
  __libc_free(p);
}
void* memalign(size_t a, size_t n) {
  void* p = __libc_memalign(a, n);
  counted(p);
  return p;
}
void* aligned_alloc(size_t a, size_t n) { return memalign(a, n); }
int posix_memalign(void** out, size_t a, size_t n) {
  *out = memalign(a, n);
  return *out != nullptr || n == 0 ? 0 : ENOMEM;
}
}

namespace {

using zavru::platform::decodePictureFile;
using zavru::platform::Picture;

std::string photo(const char* name) { return std::string(ZAVRU_TESTDATA_DIR) + "/" + name; }

// A 4000 x 3000 JPEG of the 512 x 512 photo tiled, written once to a temporary file.
std::string largeJpeg(bool progressive) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("zavru-bench-" + std::to_string(getpid()) +
                             (progressive ? "-progressive.jpg" : "-baseline.jpg")))
                               .string();
  if (std::filesystem::exists(path)) return path;
  Picture tile;
  if (!decodePictureFile(photo("astronaut.png"), tile)) std::abort();
  constexpr int W = 4000, H = 3000;
  FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = W;
  cinfo.image_height = H;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(W * 3);
  while (cinfo.next_scanline < H) {
    const int y = static_cast<int>(cinfo.next_scanline) % tile.height();
    for (int x = 0; x < W; ++x) {
      const std::uint8_t* p = tile.rgbData() + (y * tile.width() + x % tile.width()) * 3;
      row[x * 3] = p[0];
      row[x * 3 + 1] = p[1];
      row[x * 3 + 2] = p[2];
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(f);
  return path;
}

void openAndReport(benchmark::State& state, const std::string& path) {
  Picture picture;
  long long peak = 0;
  for (auto _ : state) {
    const long long start = liveBytes.load();
    peakBytes = start;
    picture.clear();
    if (!decodePictureFile(path, picture, 272, 160)) state.SkipWithError("not opened");
    peak = std::max(peak, peakBytes.load() - start);
    benchmark::DoNotOptimize(picture.rgbData());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1 << 20);
  state.counters["max_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

void BM_OpenSmallPng(benchmark::State& state) {
  openAndReport(state, photo("chelsea-272x160.png"));
}
BENCHMARK(BM_OpenSmallPng)->Unit(benchmark::kMicrosecond);

void BM_OpenLargeJpegBaseline(benchmark::State& state) {
  openAndReport(state, largeJpeg(false));
}
BENCHMARK(BM_OpenLargeJpegBaseline)->Unit(benchmark::kMillisecond);

void BM_OpenLargeJpegProgressive(benchmark::State& state) {
  openAndReport(state, largeJpeg(true));
}
BENCHMARK(BM_OpenLargeJpegProgressive)->Unit(benchmark::kMillisecond);

// The temporary pictures go with the process.
struct Cleanup {
  ~Cleanup() {
    for (const char* kind : {"-progressive.jpg", "-baseline.jpg"}) {
      std::error_code ignored;
      std::filesystem::remove(std::filesystem::temp_directory_path() /
                                  ("zavru-bench-" + std::to_string(getpid()) + kind),
                              ignored);
    }
  }
} cleanup;

}  // namespace

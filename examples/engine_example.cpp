// The engine from another program: converts a picture file, or without one a gradient made
// here, and writes the C64 .prg that shows it.
//
//   engine_example OUTPUT.prg [PICTURE]
//
// Built against the installed engine only (find_package(ZavruFli) or pkg-config zavru-engine).
#include <zavru/engine.h>

#include <cstdio>
#include <vector>

namespace {

// The search reports 120 steps; a dot every 30.
int showProgress(int done, int total, void* /*user*/) {
  if (done > 0 && done % 30 == 0) std::fputc('.', stderr);
  if (done == total) std::fputc('\n', stderr);
  return 1;  // 0 would cancel the conversion
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.prg [PICTURE]\n", argv[0]);
    return 2;
  }
  if (zavru_engine_version() < ZAVRU_ENGINE_VERSION) {
    std::fprintf(stderr, "the engine library is older than its header\n");
    return 1;
  }

  zavru_settings settings;
  zavru_settings_init(&settings);     // "Ordered", perceptual pre-dither, colours searched for
  settings.perceptual_conversion = 1;  // cells fitted by YUV distance

  zavru_engine* engine = nullptr;
  if (zavru_engine_create(0, &engine) != ZAVRU_OK) {  // 0: every core
    std::fprintf(stderr, "the engine could not be started\n");
    return 1;
  }
  zavru_engine_set_progress(engine, showProgress, nullptr);

  zavru_result* result = nullptr;
  zavru_status status;
  if (argc == 3) {
    status = zavru_convert_file(engine, argv[2], &settings, &result);
  } else {
    const int width = ZAVRU_PICTURE_WIDTH;  // 272 x 160, the canvas's size
    const int height = ZAVRU_PICTURE_HEIGHT;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        uint8_t* pixel = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        pixel[0] = static_cast<uint8_t>(x * 255 / (width - 1));
        pixel[1] = static_cast<uint8_t>(y * 255 / (height - 1));
        pixel[2] = 0x80;
      }
    }
    status = zavru_convert_rgb(engine, rgb.data(), width, height, static_cast<size_t>(width) * 3,
                               &settings, &result);
  }
  if (status != ZAVRU_OK) {
    std::fprintf(stderr, "%s: %s\n", zavru_status_name(status), zavru_engine_error(engine));
    zavru_engine_destroy(engine);
    return 1;
  }

  size_t size = 0;
  const uint8_t* prg = zavru_result_prg(result, &size);
  std::FILE* file = std::fopen(argv[1], "wb");
  const bool written = file != nullptr && std::fwrite(prg, 1, size, file) == size;
  if (file != nullptr && std::fclose(file) != 0) status = ZAVRU_UNREADABLE;
  if (!written || status != ZAVRU_OK) std::fprintf(stderr, "cannot write %s\n", argv[1]);

  int32_t colours[7];
  zavru_result_colours(result, colours);
  std::printf("$D025 %d, $D026 %d, error %lld, %zu bytes\n", colours[0], colours[1],
              static_cast<long long>(zavru_result_error(result)), size);
  zavru_result_destroy(result);
  zavru_engine_destroy(engine);
  return written && status == ZAVRU_OK ? 0 : 1;
}

/* The ZAVRU-FLI engine: a picture in, a Commodore 64 picture out.
 *
 * ZAVRU-FLI is a hires FLI bitmap (every pixel line of every 8 x 8 cell has its own ink and
 * paper) over five x-expanded multicolour sprites that add three more colours behind each half
 * cell line. The engine places a picture on the 272 x 160 canvas, pre-dithers it to the
 * sixteen C64 colours, converts it and gives the self-displaying .prg (for a PAL C64), the four
 * raw memory segments, the seven sprite colours and the pictures of the result.
 *
 *   zavru_settings settings;
 *   zavru_settings_init(&settings);
 *   zavru_engine* engine = NULL;
 *   zavru_result* result = NULL;
 *   if (zavru_engine_create(0, &engine) == ZAVRU_OK &&
 *       zavru_convert_file(engine, "photo.jpg", &settings, &result) == ZAVRU_OK) {
 *     size_t size = 0;
 *     const uint8_t* prg = zavru_result_prg(result, &size);  // 32 322 bytes
 *     ...
 *   } else if (engine) {
 *     fprintf(stderr, "%s\n", zavru_engine_error(engine));
 *   }
 *   zavru_result_destroy(result);
 *   zavru_engine_destroy(engine);
 *
 * Plain C (C99 and C++), no exceptions: every call that can fail returns a zavru_status, and
 * the engine keeps the message of its last failure. An engine is used by one thread at a time;
 * engines on different threads share nothing. A result never changes and may be read from any
 * thread until it is destroyed.
 */
#ifndef ZAVRU_ENGINE_H
#define ZAVRU_ENGINE_H

#include <stddef.h>
#include <stdint.h>

/* The interface's version. The minor number grows when something is added (a setting at the
 * end of zavru_settings, a value of an enumeration, a function); the major number only when
 * something a program relies on changes, and with it the library's file name. */
#define ZAVRU_ENGINE_VERSION_MAJOR 1
#define ZAVRU_ENGINE_VERSION_MINOR 0
#define ZAVRU_ENGINE_VERSION_PATCH 0
#define ZAVRU_ENGINE_VERSION_STRING "1.0.0"
/* major * 10000 + minor * 100 + patch */
#define ZAVRU_ENGINE_VERSION                                          \
  (ZAVRU_ENGINE_VERSION_MAJOR * 10000 + ZAVRU_ENGINE_VERSION_MINOR * 100 + \
   ZAVRU_ENGINE_VERSION_PATCH)

#if defined(__GNUC__) || defined(__clang__)
#define ZAVRU_API __attribute__((visibility("default")))
#define ZAVRU_CHECK_RESULT __attribute__((warn_unused_result))
#else
#define ZAVRU_API
#define ZAVRU_CHECK_RESULT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the library that runs, as ZAVRU_ENGINE_VERSION: a program can check that it
 * is not older than the header it was built with. */
ZAVRU_API int zavru_engine_version(void);

typedef enum zavru_status {
  ZAVRU_OK = 0,
  ZAVRU_CANCELLED = 1,       /* the progress callback asked to stop; there is no result */
  ZAVRU_BAD_SETTINGS = 2,    /* a setting out of its range; the message names it */
  ZAVRU_BAD_ARGUMENT = 3,    /* a null pointer, a size of 0, rows shorter than the width */
  ZAVRU_UNREADABLE = 4,      /* the file could not be opened or read */
  ZAVRU_NOT_A_PICTURE = 5,   /* not a PNG, JPEG or BMP picture (told by content, not name) */
  ZAVRU_DAMAGED = 6,         /* broken or cut short */
  ZAVRU_TOO_LARGE = 7,       /* more than 8192 x 8192 pixels, or more memory than allowed */
  ZAVRU_OUT_OF_MEMORY = 8,
  ZAVRU_INTERNAL_ERROR = 9
} zavru_status;

/* A short English name of a status ("cancelled", "bad settings", ...), never NULL. */
ZAVRU_API const char* zavru_status_name(zavru_status status);

/* How the picture is reduced to the sixteen colours before it is converted. More modes take
 * the next numbers. */
typedef enum zavru_predither {
  ZAVRU_PREDITHER_UNTOUCHED = 0,          /* the picture's own colours */
  ZAVRU_PREDITHER_NO_DITHER = 1,          /* each pixel its nearest palette colour */
  ZAVRU_PREDITHER_ORDERED = 2,            /* an 8 x 8 Bayer pattern (the default) */
  ZAVRU_PREDITHER_CUSTOM_DISPERSION = 3,  /* the window's error dispersion */
  ZAVRU_PREDITHER_ERROR_DIFFUSION = 4,    /* serpentine error diffusion in linear light,
                                             colours chosen in CIELAB; diffusion_strength */
  ZAVRU_PREDITHER_BALANCED_ORDERED = 5    /* the Bayer threshold centred on zero, in linear
                                             light, colours chosen in CIELAB */
} zavru_predither;

/* Which measurement of the sixteen VIC-II colours is matched against and shown. The C64 files
 * carry colour numbers, so only the colours chosen and the pictures differ. */
typedef enum zavru_palette {
  ZAVRU_PALETTE_PEPTO = 0,    /* the default */
  ZAVRU_PALETTE_COLODORE = 1
} zavru_palette;

/* Where the picture lands on the 272 x 160 canvas. */
typedef enum zavru_fit {
  ZAVRU_FIT_TOP_LEFT = 0,  /* unscaled, the pixel (offset_x, offset_y) at the corner (default) */
  ZAVRU_FIT_FIT = 1,       /* the whole picture scaled to fit, centred, black around it */
  ZAVRU_FIT_FILL = 2       /* scaled to cover the canvas; fill_x, fill_y pick what is kept */
} zavru_fit;

typedef enum zavru_aspect {
  ZAVRU_ASPECT_PAL = 0,    /* Fit and Fill keep the picture's shape on a PAL screen (default) */
  ZAVRU_ASPECT_SQUARE = 1  /* take the C64's pixels as square */
} zavru_aspect;

/* Everything a conversion can be told. Start from zavru_settings_init, which sets `size` and
 * every default, then change what you need. Later versions add fields at the end only; the
 * library reads `size` to know which fields the program knows of. */
typedef struct zavru_settings {
  uint32_t size;                   /* sizeof(zavru_settings) as the program was built */
  int32_t predither;               /* zavru_predither; default ORDERED */
  int32_t perceptual_predither;    /* nonzero: the pre-dither picks colours by YUV (default 1) */
  int32_t perceptual_conversion;   /* nonzero: cells and sprite colours by YUV (default 0) */
  int32_t manual_colours;          /* nonzero: colours[] instead of the search (default 0) */
  int32_t colours[7];              /* 0-15: $D025, $D026, then $D027-$D02B (sprites 0-4) */
  int32_t palette;                 /* zavru_palette */
  int32_t fit;                     /* zavru_fit */
  int32_t aspect;                  /* zavru_aspect */
  int32_t offset_x, offset_y;      /* Top-left: source pixel at the canvas corner, >= 0 */
  double fill_x, fill_y;           /* Fill: 0 (left, top) to 1 (right, bottom); default 0.5 */
  int32_t colour_management;       /* nonzero: a file's EXIF orientation and ICC profile count
                                      (default 1); pixels are taken as upright sRGB */
  int32_t brightness;              /* -100 to 100, 0 leaves the picture as it is */
  int32_t contrast;                /* -100 to 100 */
  int32_t saturation;              /* -100 to 100 */
  double gamma;                    /* 0.2 to 5, 1 leaves it; above 1 lightens the middle */
  int32_t diffusion_strength;      /* Error Diffusion: the per cent of each pixel's error passed
                                      on, 0 to 100 (default 75) */
} zavru_settings;

/* The defaults: the same as the window's and the command line's. */
ZAVRU_API void zavru_settings_init(zavru_settings* settings);

/* Called on the converting thread while a conversion runs: `done` of `total` steps (the
 * search tries 120 pairs of shared sprite colours; with manual colours there is 1 step). It
 * is called with done 0 once the picture is read and pre-dithered, and last with done ==
 * total. Return nonzero to go on, 0 to cancel. */
typedef int (*zavru_progress_fn)(int done, int total, void* user);

/* The engine: a converter with its threads and scratch space (a few MB), kept between
 * conversions. */
typedef struct zavru_engine zavru_engine;

/* threads: how many threads a conversion may use, 0 for every core the process may run on.
 * Where fewer threads can be started, the engine uses those. *engine is NULL on failure. */
ZAVRU_API ZAVRU_CHECK_RESULT zavru_status zavru_engine_create(int threads,
                                                              zavru_engine** engine);
ZAVRU_API void zavru_engine_destroy(zavru_engine* engine); /* NULL is allowed */

/* The progress callback of the engine's next conversions (NULL: none). */
ZAVRU_API void zavru_engine_set_progress(zavru_engine* engine, zavru_progress_fn progress,
                                         void* user);

/* Why the engine's last call failed, in a sentence for the user; "" after a success. Valid
 * until the next call on the engine. */
ZAVRU_API const char* zavru_engine_error(const zavru_engine* engine);

/* The result of one conversion. */
typedef struct zavru_result zavru_result;

/* Reads a BMP, JPEG or PNG file (the format told by its content) with the converter's own
 * decoders, places it on the canvas, pre-dithers and converts it. settings may be NULL for
 * the defaults. On success *result is a new result for zavru_result_destroy; otherwise NULL. */
ZAVRU_API ZAVRU_CHECK_RESULT zavru_status zavru_convert_file(zavru_engine* engine,
                                                             const char* path,
                                                             const zavru_settings* settings,
                                                             zavru_result** result);

/* The same from pixels in memory: width x height pixels of three bytes R, G, B, each row
 * `stride` bytes after the one before (at least 3 * width), taken as upright sRGB. */
ZAVRU_API ZAVRU_CHECK_RESULT zavru_status zavru_convert_rgb(zavru_engine* engine,
                                                            const uint8_t* rgb, int width,
                                                            int height, size_t stride,
                                                            const zavru_settings* settings,
                                                            zavru_result** result);

ZAVRU_API void zavru_result_destroy(zavru_result* result); /* NULL is allowed */

/* The .prg that shows the picture on a PAL C64 (LOAD, then RUN): 32 322 bytes, loaded at
 * $0800. *size receives its length. */
#define ZAVRU_PRG_SIZE 32322
ZAVRU_API const uint8_t* zavru_result_prg(const zavru_result* result, size_t* size);

/* The four raw segments of C64 memory, without a header, indices 0-3: ".colspr6000"
 * ($6000, 8192 bytes), ".colspr2000" ($2000, 8192), ".bottom48c0" ($48C0, 4800) and ".top0280"
 * ($0280, 1600). */
#define ZAVRU_SEGMENT_COUNT 4
typedef struct zavru_segment {
  const char* suffix;    /* the file suffix the window and the command line give it */
  uint32_t address;      /* its first C64 address */
  const uint8_t* bytes;
  size_t size;
} zavru_segment;
ZAVRU_API zavru_status zavru_result_segment(const zavru_result* result, int index,
                                            zavru_segment* segment);

/* The seven sprite colours (0-15) in the order of zavru_settings.colours: chosen by the
 * search, or the manual ones. */
ZAVRU_API void zavru_result_colours(const zavru_result* result, int32_t colours[7]);

/* The sum over the picture of |dR| + |dG| + |dB| between the pre-dithered picture and the
 * result as the C64 shows it: smaller is closer. */
ZAVRU_API int64_t zavru_result_error(const zavru_result* result);

/* The pictures of a conversion, 272 x 160 pixels of R, G, B bytes, rows of 816 bytes. */
#define ZAVRU_PICTURE_WIDTH 272
#define ZAVRU_PICTURE_HEIGHT 160
typedef enum zavru_picture {
  ZAVRU_PICTURE_RESULT = 0,   /* as the C64 shows it */
  ZAVRU_PICTURE_SPRITES = 1,  /* the sprite layer alone (black where it is transparent) */
  ZAVRU_PICTURE_BITMAP = 2,   /* the bitmap layer alone */
  ZAVRU_PICTURE_WORKING = 3,  /* the pre-dithered picture the conversion worked on */
  ZAVRU_PICTURE_SOURCE = 4    /* the canvas: the placed and adjusted picture */
} zavru_picture;
/* NULL for a value that is not a picture. */
ZAVRU_API const uint8_t* zavru_result_picture(const zavru_result* result, zavru_picture which);

#ifdef __cplusplus
}
#endif

#endif /* ZAVRU_ENGINE_H */

// The engine in WebAssembly as plain JavaScript objects: a picture file opened, placed and
// scaled as the command line opens, places and scales it, and one call that converts a canvas with the given
// settings and returns every picture and file. A classic script that follows emscripten's
// output (createEngine) in the code of the page's workers; the tests run the same code under
// Node. It defines one name, ZavruEngine.
var ZavruEngine = (function () {
  'use strict';

  const WIDTH = 272;
  const HEIGHT = 160;

  // Pre-dither modes in the engine's numbering, by the command line's -d names.
  const DITHER_MODES = ['untouched', 'none', 'ordered', 'dispersion', 'diffusion',
                        'ordered-balanced'];
  // Error Diffusion's strength (--strength): the per cent of each pixel's error passed on.
  const STRENGTH = { min: 0, max: 100, default: 75 };

  // Placements and palettes in the engine's numbering.
  const FITS = ['top-left', 'fit', 'fill'];
  const PALETTES = ['pepto', 'colodore'];
  // The picture adjustments that leave a picture as it is.
  const NEUTRAL = { brightness: 0, contrast: 0, saturation: 0, gamma: 1 };

  // The four raw segments of C64 memory that are saved beside the .prg: suffix, first address,
  // length.
  const SEGMENTS = [
    ['.colspr6000', 0x6000, 8192],
    ['.colspr2000', 0x2000, 8192],
    ['.bottom48c0', 0x48C0, 4800],
    ['.top0280', 0x0280, 1600],
  ];

  // What zf_open's answer means.
  const OPEN_STATUS = ['ok', 'unreadable', 'not a picture', 'damaged', 'too large'];

  // options: what emscripten's module takes.
  async function openEngine(options = {}) {
    const m = await createEngine(options);
    const session = m._zf_create();
    const bytes = (pointer, length) => new Uint8Array(m.HEAPU8.buffer, pointer, length).slice();
    const text = (pointer) => {
      const end = m.HEAPU8.indexOf(0, pointer);
      return new TextDecoder().decode(m.HEAPU8.subarray(pointer, end));
    };
    const openedSize = () => {
      const at = m._zf_opened_size(session) >> 2;
      return { width: m.HEAP32[at], height: m.HEAP32[at + 1] };
    };
    const picture = (id) => bytes(m._zf_picture(session, id), WIDTH * HEIGHT * 3);
    const layoutAt = (pointer) => {
      const n = m.HEAP32.subarray(pointer >> 2, (pointer >> 2) + 9);
      return { scaledWidth: n[0], scaledHeight: n[1], cropX: n[2], cropY: n[3], width: n[4],
               height: n[5], canvasX: n[6], canvasY: n[7], clearCanvas: n[8] === 1 };
    };

    // The sixteen colours of each palette, 0xRRGGBB, by palette name.
    const palettes = Object.fromEntries(PALETTES.map((name, p) =>
      [name, Array.from({ length: 16 }, (_, i) => m._zf_palette(session, p, i))]));
    const palette = palettes.pepto;
    const palAspect = m._zf_pal_pixel_aspect();

    // Where a picture of width x height pixels goes on the canvas. place: { fit: 'top-left',
    // 'fit' or 'fill', aspect: 'pal' or 'square', offsetX, offsetY (Top-left, source pixels),
    // fillX, fillY (Fill, 0-1) }. The scaled size of the whole picture, the part of it that is
    // drawn (crop*, width, height) and where that lands (canvasX, canvasY).
    const placeArguments = (place) => [Math.max(0, FITS.indexOf(place.fit)),
                                       place.aspect === 'square' ? 1 : 0, place.offsetX ?? 0,
                                       place.offsetY ?? 0, place.fillX ?? 0.5, place.fillY ?? 0.5];
    function layout(width, height, place) {
      return layoutAt(m._zf_layout(session, width, height, ...placeArguments(place)));
    }

    // Opens a picture file (its bytes), as the command line opens one: its own decoders, upright
    // by the EXIF orientation, in sRGB by the colour profile, within the command line's limits.
    // { ok, status, reason (the command line's words), width, height (upright) }. A file that
    // cannot be read leaves the picture opened before.
    function open(file) {
      const at = m._zf_file(session, file.length);  // may grow the memory: HEAPU8 after it
      m.HEAPU8.set(file, at);
      const status = m._zf_open(session);
      return { ok: status === 0, status: OPEN_STATUS[status] ?? String(status),
               reason: text(m._zf_open_reason(session)),
               ...(status === 0 ? openedSize() : { width: 0, height: 0 }) };
    }

    // Decodes the opened picture whole as the placement (its fit and aspect) scales it, so that
    // placing it again with other offsets takes no decoding: false when it is too large to keep
    // whole (each placement then decodes its own part).
    function keepWhole(place) {
      const [fit, aspect] = placeArguments(place);
      return m._zf_keep_whole(session, fit, aspect) === 1;
    }

    // The opened picture placed (as layout takes place) and drawn over a black canvas:
    // { layout, rgba } (WIDTH x HEIGHT x 4 bytes), or null when none is open.
    function placePicture(place) {
      const at = m._zf_place(session, ...placeArguments(place));
      if (!at) return null;
      return { layout: layoutAt(at), rgba: bytes(m._zf_input(session), WIDTH * HEIGHT * 4) };
    }

    // The .d64 of one picture's .prg, the disk and its file named after name (the picture's file
    // name without its extension), as the command line's --d64 writes it.
    function diskImage(name, prg) {
      const utf8 = new TextEncoder().encode(name);
      const nameAt = m._malloc(utf8.length + 1);
      const program = m._malloc(Math.max(prg.length, 1));
      try {
        m.HEAPU8.set(utf8, nameAt);
        m.HEAPU8[nameAt + utf8.length] = 0;
        m.HEAPU8.set(prg, program);
        if (!m._zf_build_d64(session, nameAt, program, prg.length)) {
          throw new Error(text(m._zf_d64_error(session)));
        }
        return bytes(m._zf_d64(session), m._zf_d64_size(session));
      } finally {
        m._free(nameAt);
        m._free(program);
      }
    }

    // rgba: WIDTH x HEIGHT x 4 bytes, the picture placed over black.
    // settings: { dither: 0-5 (DITHER_MODES), strength: Error Diffusion's (STRENGTH, default
    // 75; the other modes have none), perceptualPreDither, perceptualConversion, colours: null
    // or seven palette indices ($D025, $D026, $D027-$D02B) for manual mode, palette: 'pepto'
    // or 'colodore', adjustments: { brightness, contrast, saturation, gamma }, region: { x, y,
    // width, height }, the part of the canvas the picture covers, which the adjustments change
    // (default: all of it) }.
    // onWorking(rgb) receives the working picture as soon as the pre-dither is done, and
    // onProgress(value) every step of the search over the shared colours.
    function convert(rgba, settings, { onWorking, onProgress } = {}) {
      if (rgba.length !== WIDTH * HEIGHT * 4) throw new Error(`canvas of ${rgba.length} bytes`);
      const started = performance.now();
      m.HEAPU8.set(rgba, m._zf_input(session));
      const a = settings.adjustments ?? NEUTRAL;
      const r = settings.region ?? { x: 0, y: 0, width: WIDTH, height: HEIGHT };
      m._zf_adjust(session, r.x, r.y, r.width, r.height, a.brightness, a.contrast, a.saturation,
                   a.gamma);
      m._zf_predither(session, settings.dither, settings.perceptualPreDither ? 1 : 0,
                      settings.palette === 'colodore' ? 1 : 0,
                      settings.strength ?? STRENGTH.default);
      const working = picture(0);
      if (onWorking) onWorking(working);

      let colours = 0;
      if (settings.colours) {
        colours = m._malloc(7 * 4);
        new Int32Array(m.HEAPU8.buffer, colours, 7).set(settings.colours);
      }
      const convertStarted = performance.now();
      m.onProgress = onProgress || null;
      try {
        m._zf_convert(session, settings.perceptualConversion ? 1 : 0, colours);
      } finally {
        m.onProgress = null;
        if (colours) m._free(colours);
      }
      const finished = performance.now();
      m._zf_build_files(session);

      const memory = bytes(m._zf_memory(session), 65536);
      return {
        working,
        result: picture(1),
        spriteLayer: picture(2),
        bitmapLayer: picture(3),
        colours: Array.from({ length: 7 }, (_, k) => m._zf_colour(session, k)),
        error: m._zf_result_error(session),
        memory,
        prg: bytes(m._zf_prg(session), m._zf_prg_size(session)),
        bmp: bytes(m._zf_bmp(session), m._zf_bmp_size(session)),
        segments: SEGMENTS.map(([suffix, address, length]) =>
          [suffix, memory.slice(address, address + length)]),
        // The pre-dither and the conversion, and the conversion alone (without the files).
        milliseconds: { total: finished - started, conversion: finished - convertStarted },
      };
    }

    return { palette, palettes, palAspect, layout, open, keepWhole, placePicture, diskImage,
             convert };
  }

  return { WIDTH, HEIGHT, DITHER_MODES, STRENGTH, FITS, PALETTES, NEUTRAL, SEGMENTS, openEngine };
})();

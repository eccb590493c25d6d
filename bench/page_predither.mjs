// The page's pre-dither in WebAssembly under Node, one thread: each of its four modes, with
// and without "Perceptual pre-dither", on the astronaut photo; one call reads the canvas,
// pre-dithers and draws the working preview, as the page does for every conversion.
//
//   node --no-experimental-fetch bench/page_predither.mjs build/web/site ../shared/testdata
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const [site, testdata] = process.argv.slice(2);
if (!testdata) {
  console.error('usage: node --no-experimental-fetch page_predither.mjs SITE_DIR TESTDATA_DIR');
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));
const { default: createEngine } = await import(pathToFileURL(join(site, 'engine.js')).href);
const { decodePngCanvas } = await import(pathToFileURL(join(here, '../web/tests/png.mjs')).href);
const m = await createEngine({ wasmBinary: readFileSync(join(site, 'engine.wasm')) });
const session = m._zf_create();
m.HEAPU8.set(decodePngCanvas(readFileSync(join(testdata, 'astronaut-272x160.png')), 272, 160),
             m._zf_input(session));
const NAMES = ['Untouched', 'No Dither', 'Ordered', 'Custom Dispersion'];
const RUNS = 200;
for (let dither = 0; dither < NAMES.length; ++dither) {
  for (const perceptual of [0, 1]) {
    const times = [];
    for (let n = 0; n < RUNS; ++n) {
      const start = performance.now();
      m._zf_predither(session, dither, perceptual, 0);
      times.push(performance.now() - start);
    }
    times.sort((a, b) => a - b);
    console.log(`${NAMES[dither]}, perceptual ${perceptual}: median ` +
                `${times[RUNS >> 1].toFixed(3)} ms over ${RUNS} runs`);
  }
}

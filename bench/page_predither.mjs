// The page's pre-dither in WebAssembly under Node, one thread: each of its modes (the four of
// the combo box with and without "Perceptual pre-dither"), on the astronaut photo; one call
// reads the canvas, pre-dithers and draws the working preview, as the page does for every
// conversion.
//
//   node bench/page_predither.mjs build/web/site ../shared/testdata
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import vm from 'node:vm';

const [site, testdata] = process.argv.slice(2);
if (!testdata) {
  console.error('usage: node page_predither.mjs SITE_DIR TESTDATA_DIR');
  process.exit(2);
}
// engine.js holds the code the page's workers run (emscripten's output, the WebAssembly
// inside); its module is created here directly, for the engine's own entry points.
const strings = {};
vm.runInNewContext(readFileSync(join(site, 'engine.js'), 'utf8'), strings);
const createEngine = new Function(`${strings.ZAVRU_ENGINE_SOURCE}\nreturn createEngine;`)();
const m = await createEngine();
const session = m._zf_create();
// The photo through the page's own decoder, placed Top-left.
const file = readFileSync(join(testdata, 'astronaut-272x160.png'));
m.HEAPU8.set(file, m._zf_file(session, file.length));
if (m._zf_open(session) !== 0 || !m._zf_place(session, 0, 0, 0, 0, 0.5, 0.5)) {
  console.error('cannot open the photo');
  process.exit(1);
}
const NAMES = ['Untouched', 'No Dither', 'Ordered', 'Custom Dispersion', 'Error Diffusion',
               'Balanced Ordered'];
const RUNS = 200;
for (let dither = 0; dither < NAMES.length; ++dither) {
  for (const perceptual of dither < 4 ? [0, 1] : [1]) {
    const times = [];
    for (let n = 0; n < RUNS; ++n) {
      const start = performance.now();
      m._zf_predither(session, dither, perceptual, 0, 75);
      times.push(performance.now() - start);
    }
    times.sort((a, b) => a - b);
    console.log(`${NAMES[dither]}${dither < 4 ? `, perceptual ${perceptual}` : ''}: median ` +
                `${times[RUNS >> 1].toFixed(3)} ms over ${RUNS} runs`);
  }
}

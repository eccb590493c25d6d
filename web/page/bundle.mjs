// Makes the page's engine.js: a classic script that holds, as two strings, the code every
// worker of the page runs: the engine (emscripten's output, its WebAssembly inside) with its
// JavaScript face, and the worker's own message handling. The page starts its workers from
// these strings (Blob URLs), which works as well on a page opened from the file system, where
// a worker script or a module could not be loaded from the folder; the tests run the first
// string under Node.
//
//   node bundle.mjs OUTPUT ENGINE_JS ENGINE_CLIENT_JS WORKER_JS
import { readFileSync, writeFileSync } from 'node:fs';

const [output, engine, client, worker] = process.argv.slice(2);
if (!worker) {
  console.error('usage: node bundle.mjs OUTPUT ENGINE_JS ENGINE_CLIENT_JS WORKER_JS');
  process.exit(2);
}
const text = (file) => readFileSync(file, 'utf8');
const engineSource = `${text(engine)}\n${text(client)}\n`;
writeFileSync(output,
  '// The converter\'s engine for the page\'s workers (made by web/page/bundle.mjs).\n' +
  `var ZAVRU_ENGINE_SOURCE = ${JSON.stringify(engineSource)};\n` +
  `var ZAVRU_WORKER_SOURCE = ${JSON.stringify(text(worker))};\n`);

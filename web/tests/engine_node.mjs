// The page's engine under Node: the code engine.js gives the page's workers (emscripten's
// output with its WebAssembly inside, and engine_client.js), run as it is.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import vm from 'node:vm';

// ZavruEngine of the built page in siteDir (the engine's constants and openEngine).
export function engineOfSite(siteDir) {
  const strings = {};
  vm.runInNewContext(readFileSync(join(siteDir, 'engine.js'), 'utf8'), strings);
  if (typeof strings.ZAVRU_ENGINE_SOURCE !== 'string') {
    throw new Error(`${siteDir}/engine.js does not hold the engine`);
  }
  return new Function(`${strings.ZAVRU_ENGINE_SOURCE}\nreturn ZavruEngine;`)();
}

// A worker of the page: the engine off the page's thread. The page keeps one worker for the
// opened picture (it opens the file and places the picture on the canvas, and builds disk
// images) and one for conversions, which it ends when a conversion is no longer wanted and
// replaces by a fresh one. Every message carries an id, which its answers repeat.
'use strict';

const engine = ZavruEngine.openEngine();
engine.then(
  ({ palettes, palAspect }) => postMessage({ type: 'ready', palettes, palAspect }),
  (error) => postMessage({ type: 'failed', fatal: true, message: `the engine did not load: ${error}` }));

function answer(e, message) {
  switch (message.type) {
    case 'open':
      return { type: 'opened', ...e.open(new Uint8Array(message.file)) };
    case 'keep':
      return { type: 'kept', whole: e.keepWhole(message.place) };
    case 'place': {
      const placed = e.placePicture(message.place);
      if (!placed) throw new Error('no picture is open');
      return { type: 'placed', ...placed, transfer: [placed.rgba.buffer] };
    }
    case 'convert': {
      const result = e.convert(message.rgba, message.settings, {
        onWorking: (rgb) => postMessage({ type: 'working', id: message.id, rgb }),
        onProgress: (value) => postMessage({ type: 'progress', id: message.id, value }),
      });
      return { type: 'result', result };
    }
    case 'disk':
      return { type: 'disk', bytes: e.diskImage(message.name, message.prg) };
    default:
      throw new Error(`unknown message ${message.type}`);
  }
}

onmessage = async ({ data: message }) => {
  let e;
  try {
    e = await engine;
  } catch (error) {
    postMessage({ type: 'failed', fatal: true, id: message.id, message: `the engine did not load: ${error}` });
    return;
  }
  try {
    const { transfer = [], ...reply } = answer(e, message);
    postMessage({ ...reply, id: message.id }, transfer);
  } catch (error) {
    // The engine stops for good when its memory runs out (a WebAssembly RuntimeError): the
    // page then starts another worker.
    const fatal = error instanceof WebAssembly.RuntimeError;
    postMessage({ type: 'failed', fatal, id: message.id,
                  message: `${message.type === 'convert' ? 'the conversion' : 'the picture'} failed: ${error.message ?? error}` });
  }
};

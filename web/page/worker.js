// A worker of the page: the engine off the page's thread. The page keeps one worker for the
// opened picture (it opens the file and places the picture on the canvas, and builds disk
// images) and one for conversions, which it ends when a conversion is no longer wanted and
// replaces by a fresh one. Every message carries an id, which its answers repeat.
'use strict';

const engine = ZavruEngine.openEngine();
engine.then(
  ({ palettes, palAspect }) => postMessage({ type: 'ready', palettes, palAspect }),
  (error) => postMessage({ type: 'failed', fatal: true, message: `the engine did not load: ${error}` }));

// The opened picture as the browser's resampling sees it, for Fit and Fill: the whole picture
// (decoded, upright and in sRGB by the engine) and the latest scaling of it.
let whole = null;
let scaled = null;

// Fit and Fill: the part of the whole picture scaled by the browser's high-quality resampling,
// drawn where the layout puts it on a black canvas.
async function placeScaled(e, place) {
  if (!whole) {
    e.keepWhole();
    const pixels = e.openedPixels();
    if (!pixels) throw new Error('the picture is too large for Fit and Fill on this page');
    const image = new ImageData(pixels.width, pixels.height);
    for (let i = 0, o = 0; i < pixels.rgb.length; i += 3, o += 4) {
      image.data[o] = pixels.rgb[i];
      image.data[o + 1] = pixels.rgb[i + 1];
      image.data[o + 2] = pixels.rgb[i + 2];
      image.data[o + 3] = 255;
    }
    whole = await createImageBitmap(image);
  }
  const layout = e.layout(whole.width, whole.height, place);
  if (!scaled || scaled.width !== layout.scaledWidth || scaled.height !== layout.scaledHeight) {
    if (scaled) scaled.close();
    scaled = null;
    scaled = await createImageBitmap(whole, { resizeWidth: layout.scaledWidth,
                                              resizeHeight: layout.scaledHeight,
                                              resizeQuality: 'high' });
  }
  const canvas = new OffscreenCanvas(ZavruEngine.WIDTH, ZavruEngine.HEIGHT);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.fillStyle = 'black';
  context.fillRect(0, 0, ZavruEngine.WIDTH, ZavruEngine.HEIGHT);
  const { cropX, cropY, width, height, canvasX, canvasY } = layout;
  context.imageSmoothingEnabled = false;
  context.drawImage(scaled, cropX, cropY, width, height, canvasX, canvasY, width, height);
  const rgba = new Uint8Array(context.getImageData(0, 0, ZavruEngine.WIDTH, ZavruEngine.HEIGHT).data.buffer);
  return { layout, rgba };
}

async function answer(e, message) {
  switch (message.type) {
    case 'open': {
      const opened = e.open(new Uint8Array(message.file));
      if (opened.ok) {
        if (scaled) scaled.close();
        if (whole) whole.close();
        whole = null;
        scaled = null;
      }
      return { type: 'opened', ...opened };
    }
    case 'keep':
      return { type: 'kept', whole: e.keepWhole() };
    case 'place': {
      const { place } = message;
      const placed = place.fit === 'top-left'
        ? e.placeTopLeft(place.offsetX ?? 0, place.offsetY ?? 0) : await placeScaled(e, place);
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
    const { transfer = [], ...reply } = await answer(e, message);
    postMessage({ ...reply, id: message.id }, transfer);
  } catch (error) {
    // The engine stops for good when its memory runs out (a WebAssembly RuntimeError): the
    // page then starts another worker.
    const fatal = error instanceof WebAssembly.RuntimeError;
    postMessage({ type: 'failed', fatal, id: message.id,
                  message: `${message.type === 'convert' ? 'the conversion' : 'the picture'} failed: ${error.message ?? error}` });
  }
};

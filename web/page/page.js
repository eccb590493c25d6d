// The page: takes a picture, places it on the 272 x 160 canvas, and converts it again in a
// worker whenever a setting changes; shows the working picture, the result and its two
// layers, and offers the files for download. The engine runs in two workers started from the
// code engine.js holds: one keeps the opened picture (it opens the file as the command line
// does and places the picture on the canvas), the other converts, and is replaced by a fresh
// one when a conversion is no longer wanted. A classic script, like engine.js, so that the
// page works opened from the file system as well as served.
(function () {
'use strict';

const WIDTH = 272;
const HEIGHT = 160;
const REGISTERS = ['$D025', '$D026', '$D027', '$D028', '$D029', '$D02A', '$D02B'];
// Sliders and dragging convert once the hand rests this long (and on release).
const SETTLE_MS = 150;

// What can be downloaded from a finished conversion, in the order of the buttons.
const DOWNLOADS = [
  { suffix: '.prg', title: 'The C64 program that shows the picture (LOAD"NAME",8,1 and RUN)',
    blob: (r) => new Blob([r.prg]) },
  { suffix: '.d64', title: 'A 1541 disk image with the .prg on it (LOAD"*",8,1 and RUN)',
    blob: async (r) => new Blob([(await ask(pictureWorker, { type: 'disk', name: baseName(), prg: r.prg })).bytes]) },
  ...['.colspr6000', '.colspr2000', '.bottom48c0', '.top0280'].map((suffix, k) => ({
    suffix, title: 'A raw segment of C64 memory, no load address',
    blob: (r) => new Blob([r.segments[k][1]]) })),
  { suffix: '.bmp', title: 'The converted picture as a 24-bit BMP',
    blob: (r) => new Blob([r.bmp], { type: 'image/bmp' }) },
  { suffix: '.png', title: 'The converted picture as a PNG',
    blob: () => new Promise((resolve) => views.result.toBlob(resolve, 'image/png')) },
];

const $ = (id) => document.getElementById(id);
const views = {
  working: $('view-working'), result: $('view-result'),
  sprites: $('view-sprites'), bitmap: $('view-bitmap'),
};
const statusLine = $('status');
const progressBar = $('progress');

let palettes = null;     // the palettes' colours, from the engine
let palPixelWidth = 0.9357;  // a PAL hires pixel's width, its height being 1 (from the engine)
let picture = null;      // { name, width, height, serial }: the picture the picture worker holds
let pictures = 0;
let opening = 0;         // the latest picture asked for; an older one that opens is dropped
let canvasPixels = null; // the placed canvas, RGBA
let placed = null;       // { choice, layout, region }: the placement of canvasPixels, where it went
let placing = 0;         // the latest placement asked for; an older one that finishes is dropped
let placedSerial = 0;    // the placement canvasPixels hold: until it is placing, one is on its way
// Top-left: the source pixel in the corner; Fill: the part kept, 0-1 across and down.
let pan = { offsetX: 0, offsetY: 0, fillX: 0.5, fillY: 0.5 };
let drag = null;
let settleTimer = 0;
let lastKey = null;      // the settings of the conversion running or shown
let colours = [9, 10, 0, 0, 8, 7, 15];  // $D025, $D026, $D027-$D02B
let worker = null;       // the conversion worker
let spare = null;        // a worker loaded and waiting, to take over at once from a cancelled one
let pictureWorker = null;
let busy = false;
let jobId = 0;
let latest = null;       // the latest finished conversion
let firstStarted = 0;    // when the picture shown was dropped, until its first result

function setStatus(state, text) {
  statusLine.dataset.state = state;
  statusLine.textContent = text;
}

// The gamma slider runs over the logarithm of gamma (base 5), so that 1 is in the middle;
// the value is kept to two decimals, as the command line's --gamma 1.3 is written.
const gammaOf = (position) => Math.round(5 ** position * 100) / 100;
const ADJUSTMENTS = ['brightness', 'contrast', 'saturation', 'gamma'];

function adjustments() {
  return {
    brightness: Number($('brightness').value),
    contrast: Number($('contrast').value),
    saturation: Number($('saturation').value),
    gamma: gammaOf(Number($('gamma').value)),
  };
}

function placementChoice() {
  return { fit: $('placement').value, aspect: $('pal-aspect').checked ? 'pal' : 'square', ...pan };
}

// Error Diffusion, the one pre-dither mode with a strength.
const ERROR_DIFFUSION = 4;

function settings() {
  return {
    dither: Number($('dither').value),
    strength: Number($('strength').value),
    perceptualPreDither: $('perceptual-predither').checked,
    perceptualConversion: $('perceptual-conversion').checked,
    colours: $('manual').checked ? colours.slice() : null,
    palette: $('palette').value,
    adjustments: adjustments(),
    region: placed ? placed.region : null,
  };
}

// ---- the workers

// What the page says when the converter cannot start: why, and what helps. A browser that
// refuses the page's workers ('refused') may allow them on a served page; an engine that does
// not load ('engine') needs a newer browser.
function startingFailed(what, cause = 'refused') {
  const helps = {
    refused: location.protocol !== 'file:' ? '' :
      ' This browser does not allow it on a page opened as a file: serve the page instead, ' +
      'with “make web-run” in the converter\'s folder (then open http://127.0.0.1:8064/), or ' +
      'with any web server of the folder build/web/site.',
    engine: ' It needs a browser with WebAssembly SIMD (Chrome or Edge 91, Firefox 89, ' +
            'Safari 16.4 or later).',
  };
  const help = helps[cause] ?? '';
  setStatus('error', `The converter could not start (${String(what).replace(/\.+$/, '')}).${help}`);
}

// The workers' code, from engine.js, as one Blob URL that every worker starts from.
let workerUrl = null;
function workerCode() {
  if (!workerUrl) {
    if (typeof ZAVRU_ENGINE_SOURCE !== 'string' || typeof ZAVRU_WORKER_SOURCE !== 'string') {
      throw Object.assign(new Error('its engine.js is missing beside the page'), { missing: true });
    }
    workerUrl = URL.createObjectURL(new Blob([ZAVRU_ENGINE_SOURCE, '\n', ZAVRU_WORKER_SOURCE],
                                             { type: 'text/javascript' }));
  }
  return workerUrl;
}

// A worker with the engine; onMessage gets what it says. Null (and the page says why) when
// the browser refuses to start one.
function loadWorker(onMessage, onFailure) {
  let loaded;
  try {
    loaded = new Worker(workerCode());
  } catch (error) {
    startingFailed(error.message || error, error.missing ? 'missing' : 'refused');
    return null;
  }
  loaded.onmessage = ({ data }) => onMessage(loaded, data);
  loaded.onerror = (event) => {
    event.preventDefault();
    onFailure(loaded, event.message || 'the browser refused to start its worker');
  };
  return loaded;
}

// ---- the conversion worker

function loadConversionWorker() {
  return loadWorker((loaded, data) => {
    // Only the working one speaks for the page.
    if (loaded === worker) onWorkerMessage(data);
  }, (loaded, why) => {
    if (loaded === spare) spare = null;  // a new one is loaded when it is needed
    if (loaded !== worker) return;
    busy = false;
    worker = null;
    startingFailed(why);
  });
}

// The spare takes over, and a new spare starts loading.
function startWorker() {
  worker = spare || loadConversionWorker();
  spare = loadConversionWorker();
}

// ---- the picture worker: requests answered in order, by id

const waiting = new Map();  // id -> { resolve, reject }
let requestId = 0;

function loadPictureWorker() {
  pictureWorker = loadWorker((loaded, data) => {
    if (loaded !== pictureWorker) return;
    if (data.type === 'ready') {
      engineLoaded(data);
      return;
    }
    if (data.type === 'failed' && data.fatal) {
      pictureWorker.terminate();
      pictureWorker = null;
      for (const request of waiting.values()) request.reject(new Error(data.message));
      waiting.clear();
      if (!palettes) {
        // Its engine did not load: the conversion worker's would not either.
        startingFailed(data.message, 'engine');
        return;
      }
      // Its engine stopped (out of memory): a new one takes over, without the picture.
      if (picture) picture.lost = true;
      loadPictureWorker();
      return;
    }
    const request = waiting.get(data.id);
    if (!request) {
      if (data.type === 'failed') setStatus('error', `Sorry: ${data.message.replace(/\.+$/, '')}.`);
      return;
    }
    waiting.delete(data.id);
    if (data.type === 'failed') request.reject(new Error(data.message));
    else request.resolve(data);
  }, (loaded, why) => {
    if (loaded !== pictureWorker) return;
    for (const request of waiting.values()) request.reject(new Error(why));
    waiting.clear();
    pictureWorker = null;
    startingFailed(why);
  });
}

// Sends a request to a worker, and resolves with its answer.
function ask(target, message, transfer = []) {
  if (!target) return Promise.reject(new Error('the converter is not running'));
  const id = ++requestId;
  return new Promise((resolve, reject) => {
    waiting.set(id, { resolve, reject });
    target.postMessage({ ...message, id }, transfer);
  });
}

function convertNow() {
  clearTimeout(settleTimer);
  // Without a canvas, or with a newer placement on its way, which converts when it arrives.
  if (!canvasPixels || placedSerial !== placing) return;
  const chosen = settings();
  // The same canvas and settings again (a slider let go where it rested): nothing to do.
  const key = JSON.stringify([picture.serial, placed.choice, chosen]);
  if (key === lastKey) return;
  lastKey = key;
  // A conversion in flight is for settings that no longer hold: end it.
  if (busy && worker) {
    worker.terminate();
    worker = null;
  }
  if (!worker) startWorker();
  if (!worker) return;
  busy = true;
  const id = ++jobId;
  progressBar.value = 0;
  setStatus('working', 'Converting…');
  setDownloadsEnabled(false);
  worker.postMessage({ type: 'convert', id, rgba: canvasPixels, settings: chosen });
}

// Converts once the slider or the drag has rested a moment.
function convertSoon() {
  clearTimeout(settleTimer);
  settleTimer = setTimeout(convertNow, SETTLE_MS);
}

function onWorkerMessage(message) {
  if (message.type === 'ready') return;
  // An engine that did not load is reported by the picture worker, which loads the same.
  if (message.type === 'failed' && message.id === undefined) return;
  if (message.type === 'failed' && message.fatal) {
    // Its engine stopped: the next conversion starts another.
    worker.terminate();
    worker = null;
  }
  if (message.id !== jobId) return;  // an abandoned conversion
  switch (message.type) {
    case 'working':
      drawRgb(views.working, message.rgb);
      drawZoom();
      break;
    case 'progress':
      progressBar.value = message.value;
      break;
    case 'result':
      busy = false;
      showResult(message.result);
      break;
    case 'failed':
      busy = false;
      lastKey = null;  // the same settings may be tried again
      setStatus('error', `Sorry: ${message.message.replace(/\.+$/, '')}.`);
      break;
  }
}

function showResult(result) {
  latest = result;
  drawRgb(views.working, result.working);
  drawRgb(views.result, result.result);
  drawRgb(views.sprites, result.spriteLayer);
  drawRgb(views.bitmap, result.bitmapLayer);
  drawZoom();
  progressBar.value = progressBar.max;
  colours = result.colours.slice();
  updateSwatches();
  const digits = result.colours.map((c) => c.toString(16).toUpperCase()).join('');
  const ms = result.milliseconds.conversion;
  statusLine.dataset.ms = ms.toFixed(1);
  statusLine.dataset.totalMs = result.milliseconds.total.toFixed(1);
  // From the picture dropped to its first result: reading, decoding, placing and converting.
  if (firstStarted) {
    statusLine.dataset.firstMs = (performance.now() - firstStarted).toFixed(1);
    firstStarted = 0;
  }
  setStatus('done', `Error ${result.error}, colours ${digits}; converted in ${ms.toFixed(0)} ms.`);
  setDownloadsEnabled(true);
}

// ---- pictures

function drawRgb(canvas, rgb) {
  const image = new ImageData(WIDTH, HEIGHT);
  for (let i = 0, o = 0; i < rgb.length; i += 3, o += 4) {
    image.data[o] = rgb[i];
    image.data[o + 1] = rgb[i + 1];
    image.data[o + 2] = rgb[i + 2];
    image.data[o + 3] = 255;
  }
  canvas.getContext('2d').putImageData(image, 0, 0);
}

function drawZoom() {
  const zoom = $('zoom');
  const factor = Number($('zoom-factor').value);
  zoom.style.width = `${Math.round(WIDTH * factor * palPixelWidth)}px`;
  zoom.style.height = `${HEIGHT * factor}px`;
  const context = zoom.getContext('2d');
  context.clearRect(0, 0, WIDTH, HEIGHT);
  context.drawImage(views[$('zoom-source').value], 0, 0);
}

// Has the picture worker place the picture on a black canvas: Top-left the picture's own
// pixels, unscaled; Fit and Fill the part of the scaled picture the layout keeps, where the
// layout puts it. False when a newer placement has overtaken this one.
async function placePicture() {
  const serial = ++placing;
  const choice = placementChoice();
  let placedNow;
  try {
    placedNow = await ask(pictureWorker, { type: 'place', place: choice });
  } catch (error) {
    if (serial === placing) {
      placedSerial = serial;  // the canvas stays the one before
      setStatus('error', `Sorry: ${error.message.replace(/\.+$/, '')}.`);
    }
    return false;
  }
  if (serial !== placing) return false;
  const { layout, rgba } = placedNow;
  canvasPixels = new Uint8ClampedArray(rgba.buffer);
  placed = { choice, layout,
             region: { x: layout.canvasX, y: layout.canvasY, width: layout.width, height: layout.height } };
  placedSerial = serial;
  // The offset as the engine kept it inside the picture, so that dragging back moves at once.
  if (choice.fit === 'top-left') pan = { ...pan, offsetX: layout.cropX, offsetY: layout.cropY };
  showPlacement();
  return true;
}

function showPlacement() {
  const fit = $('placement').value;
  $('pal-aspect').disabled = fit === 'top-left';
  views.working.classList.toggle('movable', fit !== 'fit');
  if (!placed) return;
  const l = placed.layout;
  const texts = {
    'top-left': `From pixel ${l.cropX}, ${l.cropY}; drag the working picture to move it.`,
    fit: `Scaled to ${l.scaledWidth} × ${l.scaledHeight}, centred.`,
    fill: `Scaled to ${l.scaledWidth} × ${l.scaledHeight}; drag the working picture to move it.`,
  };
  $('placement-info').textContent = texts[fit];
}

async function placeAndConvert() {
  if (picture && !picture.lost && await placePicture()) convertNow();
}

// Opens the file as the command line does (its decoders, the EXIF orientation, the colour
// profile and its limits), in the picture worker; a file it cannot read is named with the
// command line's reason, and the picture shown before stays.
async function openPicture(file) {
  const serial = ++opening;
  const started = performance.now();
  let opened;
  try {
    await engineReady;
    const bytes = await file.arrayBuffer();
    if (serial !== opening) return;
    opened = await ask(pictureWorker, { type: 'open', file: bytes }, [bytes]);
  } catch (error) {
    opened = { ok: false, reason: `${error.message || error}.` };
  }
  if (serial !== opening) return;
  if (!opened.ok) {
    setStatus('error', `Cannot open “${file.name}”: ${opened.reason}`);
    return;
  }
  picture = { name: file.name, width: opened.width, height: opened.height, serial: ++pictures };
  pan = { offsetX: 0, offsetY: 0, fillX: 0.5, fillY: 0.5 };
  $('picture-name').textContent = `${file.name} (${opened.width} × ${opened.height})`;
  firstStarted = started;
  placeAndConvert();
}

// ---- moving the picture: drag the working picture (Top-left and Fill)

function clamp(v, low, high) { return Math.min(Math.max(v, low), high); }

views.working.addEventListener('pointerdown', (event) => {
  if (!placed || !picture || picture.lost || $('placement').value === 'fit' || event.button !== 0) return;
  const box = views.working.getBoundingClientRect();
  drag = { x: event.clientX, y: event.clientY, layout: placed.layout,
           scaleX: WIDTH / box.width, scaleY: HEIGHT / box.height };
  // The picture decoded whole once for the drag (and kept), so that every move only cuts
  // another part out of it; the moves wait for it in the picture worker.
  ask(pictureWorker, { type: 'keep', place: placementChoice() }).catch(() => {});
  views.working.setPointerCapture(event.pointerId);
  views.working.classList.add('moving');
  event.preventDefault();
});
views.working.addEventListener('pointermove', async (event) => {
  if (!drag) return;
  // The picture follows the pointer: the part shown moves the other way.
  const l = drag.layout;
  const spareX = l.scaledWidth - l.width;
  const spareY = l.scaledHeight - l.height;
  const cropX = clamp(l.cropX - Math.round((event.clientX - drag.x) * drag.scaleX), 0, spareX);
  const cropY = clamp(l.cropY - Math.round((event.clientY - drag.y) * drag.scaleY), 0, spareY);
  if ($('placement').value === 'top-left') pan = { ...pan, offsetX: cropX, offsetY: cropY };
  else pan = { ...pan, fillX: spareX > 0 ? cropX / spareX : 0.5, fillY: spareY > 0 ? cropY / spareY : 0.5 };
  if (await placePicture()) {
    // The placed picture at once, its conversion when the hand rests.
    views.working.getContext('2d').putImageData(new ImageData(canvasPixels, WIDTH, HEIGHT), 0, 0);
    convertSoon();
  }
});
function endDrag() {
  if (!drag) return;
  drag = null;
  views.working.classList.remove('moving');
  placeAndConvert();
}
views.working.addEventListener('pointerup', endDrag);
views.working.addEventListener('pointercancel', endDrag);

// ---- colours

function buildSwatches() {
  const box = $('swatches');
  box.replaceChildren();
  REGISTERS.forEach((register, k) => {
    const label = document.createElement('span');
    label.textContent = register;
    box.append(label);
    for (let c = 0; c < 16; ++c) {
      const swatch = document.createElement('button');
      swatch.type = 'button';
      swatch.className = 'swatch';
      swatch.title = `${register} = ${c}`;
      swatch.dataset.register = k;
      swatch.dataset.colour = c;
      swatch.onclick = () => {
        colours[k] = c;
        $('manual').checked = true;
        updateSwatches();
        convertNow();
      };
      box.append(swatch);
    }
  });
  updateSwatches();
}

function updateSwatches() {
  const box = $('swatches');
  const palette = palettes[$('palette').value];
  box.classList.toggle('automatic', !$('manual').checked);
  for (const swatch of box.querySelectorAll('.swatch')) {
    swatch.classList.toggle('selected',
      colours[Number(swatch.dataset.register)] === Number(swatch.dataset.colour));
    swatch.style.background = `#${palette[Number(swatch.dataset.colour)].toString(16).padStart(6, '0')}`;
  }
}

// ---- downloads

function baseName() {
  const name = picture ? picture.name : 'picture';
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

function buildDownloads() {
  const box = $('download-buttons');
  for (const item of DOWNLOADS) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = item.suffix;
    button.title = item.title;
    button.id = `download${item.suffix.replace('.', '-')}`;
    button.disabled = true;
    button.onclick = async () => {
      if (!latest) return;
      const url = URL.createObjectURL(await item.blob(latest));
      const link = document.createElement('a');
      link.href = url;
      link.download = baseName() + item.suffix;
      link.click();
      setTimeout(() => URL.revokeObjectURL(url), 10000);
    };
    box.append(button);
  }
}

function setDownloadsEnabled(enabled) {
  for (const button of $('download-buttons').querySelectorAll('button')) button.disabled = !enabled;
}

// ---- wiring

// The strength slider, shown for Error Diffusion only.
function showDitherMode() {
  $('strength-row').hidden = Number($('dither').value) !== ERROR_DIFFUSION;
  $('strength-value').textContent = $('strength').value;
}
$('dither').addEventListener('change', () => {
  showDitherMode();
  convertNow();
});
$('strength').addEventListener('input', () => {
  showDitherMode();
  convertSoon();
});
$('strength').addEventListener('change', convertNow);
for (const id of ['perceptual-predither', 'perceptual-conversion']) {
  $(id).addEventListener('change', convertNow);
}
$('manual').addEventListener('change', () => {
  updateSwatches();
  convertNow();
});
for (const id of ['placement', 'pal-aspect']) {
  $(id).addEventListener('change', () => {
    showPlacement();
    placeAndConvert();
  });
}
$('palette').addEventListener('change', () => {
  updateSwatches();
  convertNow();
});
function showAdjustments() {
  const a = adjustments();
  for (const name of ADJUSTMENTS) {
    $(`${name}-value`).textContent = name === 'gamma' ? a.gamma.toFixed(2) : String(a[name]);
  }
}
for (const name of ADJUSTMENTS) {
  $(name).addEventListener('input', () => {
    showAdjustments();
    convertSoon();
  });
  $(name).addEventListener('change', convertNow);
}
$('reset-adjustments').addEventListener('click', () => {
  for (const name of ADJUSTMENTS) $(name).value = '0';
  showAdjustments();
  convertNow();
});
$('zoom-source').addEventListener('change', drawZoom);
$('zoom-factor').addEventListener('change', drawZoom);
$('file-input').addEventListener('change', (event) => {
  if (event.target.files.length > 0) openPicture(event.target.files[0]);
  event.target.value = '';
});
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) document.body.classList.remove('dragging');
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  const file = event.dataTransfer.files[0];
  if (file) openPicture(file);
});

// A picture copied to the clipboard (an image or a file) can be pasted onto the page.
document.addEventListener('paste', (event) => {
  const file = [...event.clipboardData.files].find((f) => f.type.startsWith('image/'));
  if (!file) return;
  event.preventDefault();
  openPicture(new File([file], file.name || 'pasted.png', { type: file.type }));
});

// The palettes and the pixel shape from the engine, once the picture worker has loaded it.
let engineLoaded;
const engineReady = new Promise((resolve) => {
  engineLoaded = (ready) => {
    if (palettes) return;  // a picture worker started again
    palettes = ready.palettes;
    palPixelWidth = ready.palAspect;
    buildSwatches();
    drawZoom();
    resolve();
  };
});

buildDownloads();
showPlacement();
showDitherMode();  // a browser may have kept the choices of the page's last visit
drawZoom();
if (typeof WebAssembly !== 'object') {
  startingFailed('this browser has no WebAssembly', 'engine');
} else {
  loadPictureWorker();
  if (pictureWorker) startWorker();
}
})();

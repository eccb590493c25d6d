// The page in a real browser, served (Python's http.server on a free port of 127.0.0.1, as
// `make web-run` serves it) or opened from the file system (file://, no server): headless
// chromium opens it, the test drops pictures onto it, waits for the conversion, downloads the
// files with the page's buttons and compares them byte for byte with the command-line
// converter's for the same settings. On either origin:
// - a PNG photo (every file), and in Error Diffusion at another strength; then pictures as
//   cameras store them: a JPEG, EXIF orientations 6 and 8, Adobe RGB and Display P3
//   profiles, a PNG taller than browsers decode;
// - a bigger picture moved by dragging in Top-left (the command line's --offset), Fit, and
//   Fill moved by dragging (the command line's --fit and --offset);
// - a picture over the pixel limit, refused with the command line's reason;
// and the page asks for nothing that is not in its own folder, and no request fails. A copy of
// the page opened as a file that forbids its workers says so, and how to serve it.
// With --all also: settings changed while conversions run, a swatch, a file that is no
// picture, the .d64, the palette and the adjustments; --screenshot FILE takes a picture of the
// page. --timing N prints the page's size, converts the photo N more times in each metric and
// drops a 12-megapixel JPEG N times, and prints the times the page measured.
//
//   node browser_e2e.mjs SITE_DIR CLI TESTDATA_DIR WORK_DIR MAKE_PICTURES [--origin http|file]
//                        [--all] [--screenshot FILE] [--timing N] [--chromium PROGRAM]
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { basename, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

import { launchChromium } from './cdp.mjs';
import { engineOfSite } from './engine_node.mjs';
import { hugePngHeader, tallPng } from './png.mjs';

const positional = [];
const flags = {};
for (let i = 2; i < process.argv.length; ++i) {
  const arg = process.argv[i];
  if (arg === '--all') flags.all = true;
  else if (arg.startsWith('--')) flags[arg.slice(2)] = process.argv[++i];
  else positional.push(arg);
}
const [siteDir, cli, testdata, workDir, makePictures] = positional.map((p) => resolve(p));
if (!makePictures) {
  console.error('usage: node browser_e2e.mjs SITE_DIR CLI TESTDATA_DIR WORK_DIR MAKE_PICTURES ' +
                '[--origin http|file] [--all] [--screenshot FILE] [--timing N] [--chromium PROGRAM]');
  process.exit(2);
}
const origin = flags.origin ?? 'http';
rmSync(workDir, { recursive: true, force: true });
const pictures = join(workDir, 'pictures');
mkdirSync(pictures, { recursive: true });
execFileSync(makePictures, [testdata, pictures, ...(flags.timing ? ['--large'] : [])]);
const tall = join(pictures, 'tall-40x70000.png');
writeFileSync(tall, tallPng());
const huge = join(pictures, '16000x16000.png');
writeFileSync(huge, hugePngHeader());
const photo = join(testdata, 'astronaut-272x160.png');
const large = join(testdata, 'astronaut.png');

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
async function until(what, test, seconds = 30) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await sleep(20);
  }
}

// Drops the file onto the middle of the page, as a file dragged from the desktop.
async function dropFile(page, file) {
  const data = { items: [], files: [file], dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await page.send('Input.dispatchDragEvent', { type, x: 400, y: 300, data });
  }
}

// Presses the left mouse button over the middle of the element that selector finds.
async function click(page, selector) {
  const box = await page.evaluate(`(() => {
    const element = document.querySelector('${selector.replace(/'/g, "\\'")}');
    element.scrollIntoView({ block: 'nearest' });
    const r = element.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  })()`);
  for (const type of ['mousePressed', 'mouseReleased']) {
    await page.send('Input.dispatchMouseEvent', { type, x: box.x, y: box.y, button: 'left', clickCount: 1 });
  }
}

// Drags the mouse with the left button from the middle of the element by dx, dy, in steps.
async function dragBy(page, selector, dx, dy) {
  const box = await page.evaluate(`(() => {
    const r = document.querySelector('${selector}').getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  })()`);
  const mouse = (type, k) => page.send('Input.dispatchMouseEvent', {
    type, x: box.x + (dx * k) / 4, y: box.y + (dy * k) / 4, button: 'left',
    buttons: type === 'mouseReleased' ? 0 : 1, clickCount: 1 });
  await mouse('mousePressed', 0);
  for (let k = 1; k <= 4; ++k) await mouse('mouseMoved', k);
  await mouse('mouseReleased', 4);
}

const markWaiting = (page) => page.evaluate("document.getElementById('status').dataset.state = 'waiting'");

// Sets the page's controls (id -> value, or checked for a checkbox) as a user would, each with
// its change event, and waits for the conversion they end on.
async function setControls(page, values) {
  await page.evaluate(`(() => {
    document.getElementById('status').dataset.state = 'waiting';
    for (const [id, value] of Object.entries(${JSON.stringify(values)})) {
      const control = document.getElementById(id);
      if (control.type === 'checkbox') control.checked = value; else control.value = value;
      control.dispatchEvent(new Event('input'));
      control.dispatchEvent(new Event('change'));
    }
  })()`);
  return waitForConversion(page);
}

// Waits until the page has a result (or says why not) and returns its status line.
async function waitForConversion(page) {
  const state = await until('the conversion', async () => {
    const s = await page.evaluate("document.getElementById('status').dataset.state");
    return s === 'done' || s === 'error' ? s : null;
  }, 60);
  const status = await page.evaluate("document.getElementById('status').textContent");
  if (state !== 'done') throw new Error(`the page says: ${status}`);
  return status;
}

// Drops a picture and waits for its conversion.
async function dropAndConvert(page, file) {
  await markWaiting(page);
  await dropFile(page, file);
  return waitForConversion(page);
}

// Chromium lets one page download ten files; the test loads the page again before that.
let downloadsOnPage = 0;

// Presses the page's download buttons of the given suffixes with the mouse, into a folder of
// their own, and compares the files with the command line's for the given options.
// The command line's files go into a folder of their own under the picture's name, which is
// also the name of the disk and of its file in the .d64.
async function compareDownloads(page, what, cliOptions, folder, suffixes = ['.prg'],
                                { source = photo } = {}) {
  mkdirSync(join(folder, 'cli'), { recursive: true });
  await browser.send('Browser.setDownloadBehavior',
                     { behavior: 'allow', downloadPath: folder, eventsEnabled: true });
  const name = basename(source).replace(/\.[^.]*$/, '');
  const cliBase = join(folder, 'cli', name);
  execFileSync(cli, ['-q', '-f', '--bmp', '--d64', ...cliOptions, '-o', cliBase, source]);
  for (const suffix of suffixes) {
    const downloaded = browser.waitFor('Browser.downloadProgress',
                                       { accept: (p) => p.state === 'completed' || p.state === 'canceled' });
    await click(page, `#download${suffix.replace('.', '-')}`);
    ++downloadsOnPage;
    const progress = await Promise.race([downloaded, sleep(20000).then(() => ({ state: 'timed out' }))]);
    const file = join(folder, name + suffix);
    if (progress.state !== 'completed' || !existsSync(file)) {
      throw new Error(`${what}: the ${suffix} download ${progress.state}; expected ${file}`);
    }
    const actual = readFileSync(file);
    if (suffix === '.png') {
      // The browser's own PNG of the result: a 272 x 160 picture is all that is asked of it.
      if (actual.toString('latin1', 12, 16) !== 'IHDR' || actual.readUInt32BE(16) !== 272 ||
          actual.readUInt32BE(20) !== 160) {
        throw new Error(`${what}: ${name}.png is not a 272 x 160 PNG`);
      }
      continue;
    }
    const expected = readFileSync(cliBase + suffix);
    if (!actual.equals(expected)) {
      const at = actual.findIndex((b, i) => b !== expected[i]);
      throw new Error(`${what}: the page's ${name}${suffix} (${actual.length} bytes) differs from the ` +
                      `command line's${cliOptions.length ? ' with ' + cliOptions.join(' ') : ''} ` +
                      `(${expected.length} bytes), first at offset ${at}`);
    }
  }
  console.log(`ok, ${what}: the page's ${suffixes.join(' ')} match the command line's`);
}

// Python's server, as `make web-run` uses it; it says which port it was given.
function serve(folder) {
  const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1',
                                   '--directory', folder, '0'],
                       { stdio: ['ignore', 'pipe', 'pipe'] });
  const port = new Promise((found, failed) => {
    let said = '';
    server.stdout.on('data', (chunk) => {
      said += chunk;
      const match = /port (\d+)/.exec(said);
      if (match) found(Number(match[1]));
    });
    server.on('exit', (code) => failed(new Error(`http.server ended (${code})`)));
  });
  return { server, port };
}

const { server, port } = origin === 'http' ? serve(siteDir) : { server: null, port: null };
let browser = null;
let failed = false;
try {
  browser = await launchChromium(flags.chromium ? { executable: flags.chromium } : {});
  const url = origin === 'http' ? `http://127.0.0.1:${await port}/index.html`
                                : pathToFileURL(join(siteDir, 'index.html')).href;
  console.log(`the page: ${url}`);
  const page = await browser.openPage();
  const problems = [];
  browser.waitFor('Runtime.exceptionThrown', { sessionId: page.sessionId }).then((e) =>
    problems.push(e.exceptionDetails?.exception?.description ?? 'an exception'));
  // Everything the page loads must come from its own folder (on the server, or on the disk),
  // or from itself (blob: and data: addresses); no request may fail.
  const foreign = [];
  const failures = [];
  const ownFolder = origin === 'http' ? new URL(url).origin : pathToFileURL(siteDir).href + '/';
  browser.waitFor('Network.requestWillBeSent', {
    sessionId: page.sessionId,
    accept: ({ request }) => {
      if (!request.url.startsWith(ownFolder) && !/^(blob|data):/.test(request.url)) foreign.push(request.url);
      return false;
    },
  });
  const requests = new Map();
  browser.waitFor('Network.requestWillBeSent', {
    sessionId: page.sessionId,
    accept: ({ requestId, request }) => { requests.set(requestId, request.url); return false; },
  });
  browser.waitFor('Network.loadingFailed', {
    sessionId: page.sessionId,
    accept: ({ requestId, errorText, canceled }) => {
      if (!canceled) failures.push(`${requests.get(requestId) ?? requestId}: ${errorText}`);
      return false;
    },
  });
  browser.waitFor('Network.responseReceived', {
    sessionId: page.sessionId,
    accept: ({ response }) => {
      if (response.status >= 400) failures.push(`${response.url}: ${response.status}`);
      return false;
    },
  });
  await page.send('Network.enable');
  await page.send('Page.enable');
  await page.send('Runtime.enable');
  await page.send('Emulation.setDeviceMetricsOverride',
                  { width: 940, height: 1000, deviceScaleFactor: 1, mobile: false });
  // The page afresh, with the picture dropped on it and converted.
  const loadPage = async (dropped = photo) => {
    const loaded = page.waitFor('Page.loadEventFired');
    await page.send('Page.navigate', { url });
    await loaded;
    downloadsOnPage = 0;
    await until('the engine to load', async () => {
      if (await page.evaluate("document.querySelectorAll('.swatch').length === 112")) return true;
      if (await page.evaluate("document.getElementById('status').dataset.state === 'error'")) {
        throw new Error(`the page says: ${await page.evaluate("document.getElementById('status').textContent")}`);
      }
      return false;
    });
    return dropAndConvert(page, dropped);
  };
  // Loads the page again when it has nearly used up its downloads.
  const freshPage = async (needed, dropped) => {
    if (downloadsOnPage + needed > 10) await loadPage(dropped);
  };
  console.log(`page: ${await loadPage()}`);

  await compareDownloads(page, 'the defaults', [], join(workDir, 'first'),
                         ['.prg', '.colspr6000', '.colspr2000', '.bottom48c0', '.top0280',
                          '.bmp', '.png']);

  if (flags.screenshot) {
    await page.evaluate('window.scrollTo(0, 0)');
    const { data: png } = await page.send('Page.captureScreenshot', { format: 'png' });
    writeFileSync(flags.screenshot, Buffer.from(png, 'base64'));
    console.log(`screenshot: ${flags.screenshot}`);
  }

  // The automatic conversion with the defaults, then with perceptual conversion, timed by the
  // page: the photo dropped again and again on the same workers.
  const median = (values) => values.slice().sort((a, b) => a - b)[values.length >> 1];
  const timed = async (what, file, figure, settings = {}) => {
    if (Object.keys(settings).length > 0) await setControls(page, settings);
    const times = [];
    for (let n = 0; n < Number(flags.timing); ++n) {
      await dropAndConvert(page, file);
      times.push(Number(await page.evaluate(`document.getElementById('status').dataset.${figure}`)));
    }
    console.log(`${what}, ${times.length} runs: median ${median(times)} ms, ` +
                `fastest ${Math.min(...times)} ms, slowest ${Math.max(...times)} ms`);
  };
  if (flags.timing) {
    // What a browser loads: every file of the page, each compressed as a server would send it.
    const files = readdirSync(siteDir);
    const sizes = files.map((f) => [readFileSync(join(siteDir, f)).length,
                                    gzipSync(readFileSync(join(siteDir, f)), { level: 9 }).length]);
    const sum = (k) => sizes.reduce((total, size) => total + size[k], 0);
    console.log(`the page's ${files.length} files: ${sum(0)} bytes, ${sum(1)} compressed (gzip -9)`);
    await timed('automatic conversion in the page, RGB metric', photo, 'ms');
    await timed('automatic conversion in the page, YUV metric', photo, 'ms',
                { 'perceptual-conversion': true });
    await setControls(page, { 'perceptual-conversion': false });
  }

  if (flags.all) {
    // Changes in quick succession, some while a conversion runs: what the page ends on must
    // be the conversion of the last settings, never a late answer to earlier ones.
    await page.evaluate(`(async () => {
      const dither = document.getElementById('dither');
      const perceptual = document.getElementById('perceptual-conversion');
      const change = (control) => control.dispatchEvent(new Event('change'));
      const later = (ms) => new Promise((done) => setTimeout(done, ms));
      dither.value = '0';
      change(dither);
      await later(30);
      dither.value = '1';
      change(dither);
      await later(30);
      perceptual.checked = true;
      change(perceptual);
      await later(30);
      dither.value = '3';
      change(dither);
    })()`);
    await waitForConversion(page);
    await compareDownloads(page, 'settings changed during conversions', ['-d', 'dispersion', '-p'],
                           join(workDir, 'changed'));

    // A click on a swatch turns manual mode on with the colours shown, that one changed.
    const shown = await page.evaluate("document.getElementById('status').textContent");
    const digits = /colours ([0-9A-F]{7})/.exec(shown)[1];
    const changed = digits.slice(0, 6) + (digits[6] === '1' ? '2' : '1');
    await markWaiting(page);
    await click(page, `#swatches .swatch[data-register="6"][data-colour="${parseInt(changed[6], 16)}"]`);
    await waitForConversion(page);
    await compareDownloads(page, `manual colours ${changed} from a swatch`,
                           ['-d', 'dispersion', '-p', '-c', changed], join(workDir, 'manual'));

    // A file that is no picture is named with the command line's reason, and the result stays.
    const notPicture = join(workDir, 'notes.png');
    writeFileSync(notPicture, 'a text, not a picture\n');
    await dropFile(page, notPicture);
    const refused = await until('the refusal', async () =>
      (await page.evaluate("document.getElementById('status').dataset.state")) === 'error' &&
      page.evaluate("document.getElementById('status').textContent"));
    if (refused !== `Cannot open “notes.png”: The file is not a PNG, JPEG or BMP picture.`) {
      throw new Error(`the refusal of a file that is no picture: ${refused}`);
    }
    await compareDownloads(page, 'the result kept after a file that is no picture',
                           ['-d', 'dispersion', '-p', '-c', changed], join(workDir, 'kept'));
    console.log(`ok: ${refused}`);

    await loadPage();
    await compareDownloads(page, 'the defaults again', [], join(workDir, 'again'), ['.d64']);

    // The other palette and the four adjustments (the gamma slider at log5(1.3)).
    await setControls(page, { palette: 'colodore', brightness: '20', contrast: '-10',
                              saturation: '30', gamma: '0.165' });
    const adjusted = ['--palette', 'colodore', '--brightness', '20', '--contrast', '-10',
                      '--saturation', '30', '--gamma', '1.3'];
    await compareDownloads(page, 'the Colodore palette and adjustments', adjusted,
                           join(workDir, 'adjusted'), ['.prg', '.d64']);
    // Reset puts the sliders back: the bytes of the palette alone.
    await markWaiting(page);
    await click(page, '#reset-adjustments');
    await waitForConversion(page);
    await compareDownloads(page, 'the adjustments reset', ['--palette', 'colodore'],
                           join(workDir, 'reset'));
    await setControls(page, { palette: 'pepto' });
  }

  // Error Diffusion shows its strength slider, which converts again as it moves; the other
  // modes hide it.
  await freshPage(1);
  await setControls(page, { dither: '4', strength: '40' });
  const strengthShown = () => page.evaluate("!document.getElementById('strength-row').hidden");
  if (!await strengthShown()) throw new Error('Error Diffusion is chosen, but its strength is hidden');
  await compareDownloads(page, 'Error Diffusion at strength 40', ['-d', 'diffusion', '--strength', '40'],
                         join(workDir, 'diffusion'));
  await setControls(page, { dither: '2' });
  if (await strengthShown()) throw new Error('Ordered is chosen, but the strength is shown');

  // Pictures as cameras and phones store them, each dropped on the page as it is.
  const stored = [
    ['a JPEG', 'astronaut.jpg'],
    ['EXIF orientation 6', 'chelsea-exif6.jpg'],
    ['EXIF orientation 8', 'astronaut-exif8.png'],
    ['an Adobe RGB profile', 'chelsea-adobe-rgb.jpg'],
    ['a Display P3 profile', 'astronaut-display-p3.png'],
    ['a PNG of 40 x 70000 pixels', 'tall-40x70000.png'],
  ];
  for (const [what, name] of stored) {
    await freshPage(1);
    const source = join(pictures, name);
    await dropAndConvert(page, source);
    await compareDownloads(page, what, [], join(workDir, name), ['.prg'], { source });
  }

  // More pixels than the converter accepts: the command line's reason, and the result stays.
  await markWaiting(page);
  await dropFile(page, huge);
  const tooLarge = await until('the refusal of a picture too large', async () =>
    (await page.evaluate("document.getElementById('status').dataset.state")) === 'error' &&
    page.evaluate("document.getElementById('status').textContent"));
  const cliSaid = spawnSync(cli, ['-q', '-f', '-o', join(workDir, 'huge'), huge], { encoding: 'utf8' });
  const reason = /cannot open '[^']*': (.*)/.exec(cliSaid.stderr)?.[1];
  if (cliSaid.status !== 2 || tooLarge !== `Cannot open “16000x16000.png”: ${reason}`) {
    throw new Error(`a picture too large: the page says “${tooLarge}”, the command line ` +
                    `(${cliSaid.status}) “${cliSaid.stderr.trim()}”`);
  }
  console.log(`ok: ${tooLarge}`);

  // A picture bigger than the canvas, moved and scaled.
  await freshPage(3, large);
  await dropAndConvert(page, large);

  // Top-left: the picture dragged up and to the left shows it from a pixel further in.
  await markWaiting(page);
  await dragBy(page, '#view-working', -40, -25);
  await waitForConversion(page);
  await compareDownloads(page, 'Top-left moved by dragging', ['--offset', '40,25'],
                         join(workDir, 'moved'), ['.prg'], { source: large });

  // Fit: the whole picture, scaled for a PAL screen and centred, black around, also with the
  // picture brightened (the bars stay black).
  await setControls(page, { placement: 'fit', brightness: '20' });
  await compareDownloads(page, 'Fit', ['--fit', 'fit', '--brightness', '20'], join(workDir, 'fit'),
                         ['.prg'], { source: large });

  // Fill, dragged up: the part kept lies further down, as the command line's --offset puts it.
  await setControls(page, { placement: 'fill', brightness: '0' });
  await markWaiting(page);
  await dragBy(page, '#view-working', 0, -30);
  await waitForConversion(page);
  const [width, height] = await (async () => {
    const text = await page.evaluate("document.getElementById('picture-name').textContent");
    return /\((\d+) × (\d+)\)/.exec(text).slice(1).map(Number);
  })();
  const engine = await engineOfSite(siteDir).openEngine();
  const fill = engine.layout(width, height, { fit: 'fill', aspect: 'pal' });
  const spare = fill.scaledHeight - 160;
  const fillY = Math.min(fill.cropY + 30, spare) / spare;
  await compareDownloads(page, 'Fill moved by dragging', ['--fit', 'fill', '--offset', `0.5,${fillY}`],
                         join(workDir, 'fill'), ['.prg'], { source: large });
  await setControls(page, { placement: 'top-left' });

  // From a 12-megapixel photo dropped to its first result: reading, decoding, placing and
  // converting, as the page measures it.
  if (flags.timing) {
    await freshPage(1);
    const twelve = join(pictures, 'photo-12mp.jpg');
    await timed('the first result of a 12-megapixel JPEG', twelve, 'firstMs');
    await compareDownloads(page, 'a 12-megapixel JPEG', [], join(workDir, 'photo-12mp'), ['.prg'],
                           { source: twelve });
  }

  // A browser that refuses the page's workers (here a copy of the page that forbids them) is
  // named, with what to do instead; on a page opened as a file, to serve it.
  if (origin === 'file') {
    const copy = join(workDir, 'refusing');
    mkdirSync(copy, { recursive: true });
    for (const file of readdirSync(siteDir)) {
      let bytes = readFileSync(join(siteDir, file));
      if (file === 'index.html') {
        bytes = bytes.toString('utf8').replace('<meta charset="utf-8">',
          `<meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="worker-src 'none'">`);
      }
      writeFileSync(join(copy, file), bytes);
    }
    const refusing = await browser.openPage();
    await refusing.send('Page.enable');
    const loaded = refusing.waitFor('Page.loadEventFired');
    await refusing.send('Page.navigate', { url: pathToFileURL(join(copy, 'index.html')).href });
    await loaded;
    const said = await until('the page to say that its workers are refused', async () =>
      (await refusing.evaluate("document.getElementById('status').dataset.state")) === 'error' &&
      refusing.evaluate("document.getElementById('status').textContent"));
    if (!said.startsWith('The converter could not start') || !said.includes('make web-run')) {
      throw new Error(`a page whose workers are refused says: ${said}`);
    }
    console.log(`ok, workers refused: ${said}`);
  }

  if (problems.length > 0) throw new Error(`the page threw: ${problems.join('; ')}`);
  if (foreign.length > 0) throw new Error(`the page asked for files elsewhere: ${foreign.join(' ')}`);
  if (failures.length > 0) throw new Error(`requests of the page failed: ${failures.join('; ')}`);
  console.log(`ok: every request of the page came from ${ownFolder}, and none failed`);
} catch (error) {
  failed = true;
  console.error(`FAIL (${origin}): ${error.message}`);
} finally {
  if (server) server.kill();
  if (browser) await browser.close();
}
process.exit(failed ? 1 : 0);

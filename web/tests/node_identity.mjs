// The page's engine gives the command line's bytes. Under Node, the engine the page's workers
// run opens each picture file as the page does (the command line's front door: its decoders,
// EXIF orientation, colour profile and scaling, compiled to WebAssembly with the same
// libraries), places it (from the part decoded for it, and from the picture kept whole) and
// converts it; the command-line converter converts the same file with the same options. The
// .prg, the four segments, the BMP and the .d64 must be equal byte for byte:
// - every test photo in every pre-dither mode and both conversion metrics, Error Diffusion at
//   other strengths, manual colours, the plain pre-dither metric, the Colodore palette and
//   the picture adjustments;
// - pictures as cameras store them: JPEG, EXIF orientations 6 and 8, Adobe RGB and Display P3
//   profiles, a picture moved by an offset, and a very tall PNG, in Top-left, Fit and Fill
//   (the two linear-light modes among them);
// and a file the command line refuses is refused with the command line's reason (not a
// picture, damaged, cut short, empty, more pixels than the limit).
//
//   node node_identity.mjs SITE_DIR CLI TESTDATA_DIR WORK_DIR MAKE_PICTURES
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { engineOfSite } from './engine_node.mjs';
import { hugePngHeader, tallPng } from './png.mjs';

const [siteDir, cli, testdata, workDir, makePictures] = process.argv.slice(2);
if (!makePictures) {
  console.error('usage: node node_identity.mjs SITE_DIR CLI TESTDATA_DIR WORK_DIR MAKE_PICTURES');
  process.exit(2);
}
mkdirSync(workDir, { recursive: true });
execFileSync(makePictures, [testdata, workDir]);

const { openEngine, DITHER_MODES } = engineOfSite(siteDir);
const engine = await openEngine();

const inTestdata = (name) => join(testdata, name);
const made = (name) => join(workDir, name);

const tall = made('tall-40x70000.png');
writeFileSync(tall, tallPng());

const automatic = [];
for (const photo of ['astronaut-272x160.png', 'chelsea-272x160.png']) {
  for (let dither = 0; dither < DITHER_MODES.length; ++dither) {
    for (const perceptualConversion of [false, true]) {
      automatic.push({ file: inTestdata(photo), dither, perceptualConversion });
    }
  }
}
const cases = [
  ...automatic,
  // Manual mode: the seven colours reach their registers in the given order.
  { file: inTestdata('astronaut-272x160.png'), colours: [9, 10, 0, 0, 8, 7, 15] },
  { file: inTestdata('chelsea-272x160.png'), dither: 3, perceptualPreDither: false,
    perceptualConversion: true, colours: [1, 11, 12, 2, 5, 6, 14] },
  // Error Diffusion at other strengths: none (every pixel its nearest colour), part, and the
  // whole error carried on, where any difference in the float arithmetic would grow.
  { file: inTestdata('chelsea-272x160.png'), dither: 4, strength: 0 },
  { file: inTestdata('astronaut-272x160.png'), dither: 4, strength: 40, perceptualConversion: true },
  { file: inTestdata('chelsea-272x160.png'), dither: 4, strength: 100, palette: 'colodore',
    adjustments: { brightness: 20, contrast: -10, saturation: 30, gamma: 1.3 } },
  // The plain RGB mapping of the pre-dither.
  { file: inTestdata('chelsea-272x160.png'), dither: 1, perceptualPreDither: false },
  // The other palette, in both metrics (the previews and the matching use its colours).
  { file: inTestdata('astronaut-272x160.png'), palette: 'colodore' },
  { file: inTestdata('chelsea-272x160.png'), dither: 3, perceptualConversion: true,
    palette: 'colodore' },
  // The picture adjustments, all four at once and each curve alone, with either palette.
  { file: inTestdata('astronaut-272x160.png'),
    adjustments: { brightness: 20, contrast: -10, saturation: 30, gamma: 1.3 } },
  { file: inTestdata('chelsea-272x160.png'), dither: 0, perceptualConversion: true,
    palette: 'colodore', adjustments: { brightness: -35, contrast: 60, saturation: -100, gamma: 0.45 } },
  // Pictures as cameras and phones store them, and where the picture lands.
  { file: made('astronaut.jpg') },
  { file: made('chelsea-exif6.jpg') },
  { file: made('chelsea-exif6.jpg'), place: { offsetX: 20, offsetY: 200 } },
  { file: made('astronaut-exif8.png'), perceptualConversion: true },
  { file: made('chelsea-adobe-rgb.jpg') },
  { file: made('astronaut-display-p3.png'), dither: 3 },
  { file: made('chelsea-3mp.jpg'), place: { offsetX: 900, offsetY: 700 } },
  { file: inTestdata('astronaut.png'), place: { offsetX: 150, offsetY: 300 } },
  // An offset beyond the picture is kept inside it, as the command line keeps it.
  { file: inTestdata('chelsea.png'), place: { offsetX: 5000, offsetY: 7 } },
  { file: tall, place: { offsetX: 0, offsetY: 50000 } },
  // Fit and Fill: scaled as the command line scales, for a PAL screen or square pixels, the
  // part Fill keeps anywhere.
  { file: inTestdata('astronaut.png'), place: { fit: 'fit' } },
  { file: made('astronaut.jpg'), place: { fit: 'fit', aspect: 'square' }, perceptualConversion: true },
  { file: inTestdata('chelsea.png'), place: { fit: 'fill' } },
  { file: inTestdata('astronaut.png'), place: { fit: 'fill', fillX: 0.5, fillY: 0.2 }, dither: 3 },
  { file: made('chelsea-exif6.jpg'), place: { fit: 'fill', aspect: 'square', fillX: 0.5, fillY: 1 } },
  { file: made('astronaut-exif8.png'), place: { fit: 'fit' } },
  { file: made('chelsea-adobe-rgb.jpg'), place: { fit: 'fill', fillX: 0.25, fillY: 0.5 },
    adjustments: { brightness: 20, contrast: -10, saturation: 30, gamma: 1.3 } },
  { file: made('astronaut-display-p3.png'), place: { fit: 'fill', aspect: 'square' } },
  { file: made('chelsea-3mp.jpg'), place: { fit: 'fit' } },
  { file: inTestdata('astronaut.png'), place: { fit: 'fit' }, dither: 4 },
  { file: made('chelsea-3mp.jpg'), place: { fit: 'fit', aspect: 'square' }, dither: 4, strength: 60,
    perceptualConversion: true },
  { file: inTestdata('chelsea.png'), place: { fit: 'fit' }, dither: 5, palette: 'colodore' },
  { file: made('astronaut-exif8.png'), place: { fit: 'fill', fillX: 0.5, fillY: 0.3 }, dither: 5,
    perceptualConversion: true },
  { file: made('chelsea-3mp.jpg'), place: { fit: 'fill', aspect: 'square', fillX: 0.7, fillY: 0.3 } },
  { file: tall, place: { fit: 'fit' } },
  { file: tall, place: { fit: 'fill', fillX: 0.5, fillY: 0.75 } },
];

const adjustmentOptions = (a) => (a ? ['--brightness', a.brightness, '--contrast', a.contrast,
                                       '--saturation', a.saturation, '--gamma', a.gamma].map(String)
                                    : []);

let failures = 0;
cases.forEach((c, n) => {
  const settings = { dither: 2, perceptualPreDither: true, perceptualConversion: false,
                     colours: null, ...c };
  const opened = engine.open(readFileSync(c.file));
  if (!opened.ok) {
    ++failures;
    console.log(`FAIL ${c.file}: the engine cannot open it: ${opened.reason}`);
    return;
  }
  // Placed from the part decoded for it, and again from the picture kept whole as the page
  // moves it (or decoded again, where it is too large to keep whole): the same canvas.
  const place = { fit: 'top-left', aspect: 'pal', ...c.place };
  const { layout, rgba } = engine.placePicture(place);
  engine.keepWhole(place);
  engine.placePicture({ ...place, offsetX: (place.offsetX ?? 0) + 1 });  // another part first
  if (!Buffer.from(engine.placePicture(place).rgba).equals(Buffer.from(rgba))) {
    ++failures;
    console.log(`FAIL ${c.file}: placed from the whole picture, it is not the part decoded for it`);
    return;
  }
  const region = { x: layout.canvasX, y: layout.canvasY, width: layout.width, height: layout.height };
  const web = engine.convert(rgba, { ...settings, region });
  const d64 = engine.diskImage(`case${n}`, web.prg);

  const name = join(workDir, `case${n}`);
  const args = ['-q', '-f', '--bmp', '--d64', '-o', name, '-d', DITHER_MODES[settings.dither]];
  if (settings.strength !== undefined) args.push('--strength', String(settings.strength));
  if (!settings.perceptualPreDither) args.push('--no-perceptual-predither');
  if (settings.perceptualConversion) args.push('-p');
  if (settings.colours) args.push('-c', settings.colours.map((k) => k.toString(16).toUpperCase()).join(''));
  if (settings.palette) args.push('--palette', settings.palette);
  if (place.fit !== 'top-left') args.push('--fit', place.fit);
  if (place.aspect !== 'pal') args.push('--aspect', place.aspect);
  if (place.fit === 'top-left' && c.place) args.push('--offset', `${place.offsetX},${place.offsetY}`);
  if (place.fit === 'fill' && place.fillX !== undefined) args.push('--offset', `${place.fillX},${place.fillY}`);
  args.push(...adjustmentOptions(settings.adjustments));
  execFileSync(cli, [...args, c.file]);

  const label = `${c.file.split('/').pop()} ${args.slice(6).join(' ')}`;
  const files = [['.prg', web.prg], ['.bmp', web.bmp], ['.d64', d64], ...web.segments];
  const different = files.filter(([suffix, bytes]) =>
    !Buffer.from(bytes).equals(readFileSync(name + suffix)));
  if (settings.colours && web.colours.join() !== settings.colours.join()) different.push(['colours']);
  if (different.length > 0) {
    ++failures;
    console.log(`FAIL ${label}: ${different.map(([suffix]) => suffix).join(' ')} differ`);
  } else {
    console.log(`ok   ${label}: error ${web.error}, ${web.milliseconds.conversion.toFixed(0)} ms`);
  }
});

// Files the command line refuses, with the reason it gives.
const astronautPng = readFileSync(inTestdata('astronaut.png'));
const badCrc = Buffer.from(astronautPng);
badCrc[astronautPng.indexOf('IDAT') + 100] ^= 0x40;  // inside the first IDAT, whose CRC no longer fits
const refusals = [
  ['text.png', Buffer.from('a text, not a picture\n')],
  ['empty.jpg', Buffer.alloc(0)],
  ['bad-crc.png', badCrc],
  ['cut-short.jpg', readFileSync(made('astronaut.jpg')).subarray(0, 20000)],
  ['16000x16000.png', hugePngHeader()],
  ['1x67108864.png', hugePngHeader(1, 67108864)],
];
for (const [name, bytes] of refusals) {
  const file = made(name);
  writeFileSync(file, bytes);
  const run = spawnSync(cli, ['-q', '-f', '-o', made('refused'), file], { encoding: 'utf8' });
  const said = /cannot open '[^']*': (.*)/.exec(run.stderr);
  const opened = engine.open(bytes);
  if (run.status !== 2 || !said) {
    ++failures;
    console.log(`FAIL ${name}: the command line did not refuse it (${run.status}: ${run.stderr.trim()})`);
  } else if (opened.ok || opened.reason !== said[1]) {
    ++failures;
    console.log(`FAIL ${name}: the engine says “${opened.reason}”, the command line “${said[1]}”`);
  } else {
    console.log(`ok   ${name} refused: ${opened.reason}`);
  }
}

const total = cases.length + refusals.length;
console.log(failures === 0 ? `all ${total} cases as the command line` : `${failures} of ${total} cases differ`);
process.exit(failures === 0 ? 0 : 1);

// Small PNG files for the page's tests, made here so that no big file is stored: an 8-bit RGB
// PNG of any shape from a function that gives each row, and the bytes of a chunk.
import { deflateSync } from 'node:zlib';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

// One chunk: length, type, data and check sum.
export function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  Buffer.from(data).copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

export const SIGNATURE = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);

export function header(width, height) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);  // 8 bits, RGB, deflate, adaptive filters, not interlaced
  return chunk('IHDR', ihdr);
}

// An 8-bit RGB PNG of width x height pixels; row(y) gives the 3 * width bytes of row y.
export function encodePng(width, height, row) {
  const raw = Buffer.alloc(height * (1 + 3 * width));
  for (let y = 0; y < height; ++y) Buffer.from(row(y)).copy(raw, y * (1 + 3 * width) + 1);
  return Buffer.concat([SIGNATURE, header(width, height),
                        chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

// A valid PNG of 40 x 70 000 pixels, taller than browsers decode themselves (the command line
// reads it), in stripes and bands of colour.
export function tallPng() {
  return encodePng(40, 70000, (y) => Array.from({ length: 120 }, (_, i) =>
    (i % 3 === 0 ? 6 * i : i % 3 === 1 ? y >> 4 : (y >> 8) + 3 * i) & 0xFF));
}

// The header of a PNG too large for the converter (16000 x 16000 has more pixels than it
// accepts; 1 x 67 108 864 a side too long): refused before its pixels are read, so they are
// left out.
export function hugePngHeader(width = 16000, height = 16000) {
  return Buffer.concat([SIGNATURE, header(width, height), chunk('IDAT', Buffer.alloc(8)),
                        chunk('IEND', Buffer.alloc(0))]);
}

// Draws the page's icons, a floppy disk, as PNG files of the sizes an installed page needs
// (192 and 512 pixels square), into the directory given:
//   node make_icons.js OUT
// They are drawn here rather than kept as binary files in the repository; node's zlib does the
// PNG's compression.
"use strict";
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

// The colour of pixel (x, y) of an icon `size` pixels square, as [r, g, b]: the disk's blue body
// with a corner cut off, the metal shutter at the top with its window, the white label below.
function colour(x, y, size) {
  const u = x / size;
  const v = y / size;
  const background = [0xfa, 0xfa, 0xfa];
  const inside = u >= 0.1 && u <= 0.9 && v >= 0.1 && v <= 0.9 && u + v <= 1.72 + 0.1;
  if (!inside) return background;
  if (u >= 0.3 && u <= 0.7 && v <= 0.38) {
    return u >= 0.52 && u <= 0.62 && v >= 0.16 && v <= 0.32 ? [0x1a, 0x1a, 0x1a] : [0xb0, 0xb8, 0xc0];
  }
  if (u >= 0.2 && u <= 0.8 && v >= 0.5 && v <= 0.84) {
    const line = v >= 0.6 && v <= 0.78 && Math.round((v - 0.6) * size) % Math.max(2, Math.round(size / 24)) === 0;
    return line && u >= 0.26 && u <= 0.74 ? [0x0b, 0x57, 0xd0] : [0xff, 0xff, 0xff];
  }
  return [0x0b, 0x57, 0xd0];
}

function png(size) {
  const rows = [];
  for (let y = 0; y < size; y += 1) {
    const row = Buffer.alloc(1 + size * 3);
    for (let x = 0; x < size; x += 1) row.set(colour(x, y, size), 1 + x * 3);
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bits per channel
  header[9] = 2; // RGB
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]),
    chunk("IHDR", header), chunk("IDAT", zlib.deflateSync(Buffer.concat(rows))),
    chunk("IEND", Buffer.alloc(0))]);
}

const out = process.argv[2];
for (const size of [192, 512]) fs.writeFileSync(path.join(out, `icon-${size}.png`), png(size));

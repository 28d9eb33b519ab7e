// Renders the application logo to PNG (and ICO/ICNS wrappers) without external tools.
// Run: node scripts/make-icons.mjs   (outputs are committed; rerun only when the logo changes)
import { deflateSync } from 'node:zlib';
import { writeFileSync } from 'node:fs';

const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (buf) => {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
const chunk = (type, data) => {
  const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
  const td = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4); crc.writeUInt32BE(crc32(td));
  return Buffer.concat([len, td, crc]);
};

// Coverage of the logo at a point in unit coordinates (0..1), antialiased by supersampling.
function inside(x, y) {
  const r = 0.25; // rounded square
  const dx = Math.max(Math.abs(x - 0.5) - (0.5 - r), 0), dy = Math.max(Math.abs(y - 0.5) - (0.5 - r), 0);
  if (dx * dx + dy * dy > r * r) return 0;
  // A speech-bubble "P": stem plus bowl, with a counter cut out.
  const inStem = x >= 0.28 && x <= 0.42 && y >= 0.26 && y <= 0.76;
  const bx = x - 0.56, by = y - 0.43;
  const inBowl = (x >= 0.28 && x <= 0.56 && y >= 0.26 && y <= 0.6) || (x > 0.56 && bx * bx + by * by <= 0.17 * 0.17);
  const cx = x - 0.56, cy = y - 0.43;
  const inCounter = (x >= 0.42 && x <= 0.56 && y >= 0.36 && y <= 0.5) || (x > 0.56 && cx * cx + cy * cy <= 0.07 * 0.07);
  return (inStem || inBowl) && !inCounter ? 2 : 1;
}

function png(size) {
  const raw = Buffer.alloc(size * (size * 4 + 1));
  const ss = 4;
  for (let y = 0; y < size; y++) {
    raw[y * (size * 4 + 1)] = 0;
    for (let x = 0; x < size; x++) {
      let bg = 0, fg = 0;
      for (let sy = 0; sy < ss; sy++) for (let sx = 0; sx < ss; sx++) {
        const v = inside((x + (sx + 0.5) / ss) / size, (y + (sy + 0.5) / ss) / size);
        if (v === 1) bg++; else if (v === 2) fg++;
      }
      const n = ss * ss, a = (bg + fg) / n, f = fg / Math.max(bg + fg, 1);
      const o = y * (size * 4 + 1) + 1 + x * 4;
      raw[o] = Math.round(0x58 + (0xff - 0x58) * f);
      raw[o + 1] = Math.round(0x65 + (0xff - 0x65) * f);
      raw[o + 2] = Math.round(0xf2 + (0xff - 0xf2) * f);
      raw[o + 3] = Math.round(255 * a);
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0); ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; ihdr[9] = 6; ihdr[10] = 0; ihdr[11] = 0; ihdr[12] = 0;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

const root = new URL('..', import.meta.url).pathname;
const p32 = png(32), p128 = png(128), p256 = png(256);
writeFileSync(`${root}host/icons/32x32.png`, p32);
writeFileSync(`${root}host/icons/128x128.png`, p128);
writeFileSync(`${root}host/icons/128x128@2x.png`, p256);
writeFileSync(`${root}client/foundation/assets/128x128.png`, p128);
// ICO holding PNG images.
const imgs = [[32, p32], [128, p128], [256, p256]];
const head = Buffer.alloc(6 + 16 * imgs.length);
head.writeUInt16LE(0, 0); head.writeUInt16LE(1, 2); head.writeUInt16LE(imgs.length, 4);
let off = head.length;
imgs.forEach(([s, d], i) => {
  const e = 6 + 16 * i;
  head[e] = s >= 256 ? 0 : s; head[e + 1] = s >= 256 ? 0 : s; head.writeUInt16LE(1, e + 4); head.writeUInt16LE(32, e + 6);
  head.writeUInt32LE(d.length, e + 8); head.writeUInt32LE(off, e + 12); off += d.length;
});
writeFileSync(`${root}host/icons/icon.ico`, Buffer.concat([head, ...imgs.map(([, d]) => d)]));
// ICNS with 128 (ic07) and 256 (ic08) PNG entries.
const ent = (type, d) => { const h = Buffer.alloc(8); h.write(type, 0, 'ascii'); h.writeUInt32BE(d.length + 8, 4); return Buffer.concat([h, d]); };
const body = Buffer.concat([ent('ic07', p128), ent('ic08', p256)]);
const ih = Buffer.alloc(8); ih.write('icns', 0, 'ascii'); ih.writeUInt32BE(body.length + 8, 4);
writeFileSync(`${root}host/icons/icon.icns`, Buffer.concat([ih, body]));
console.log('icons written');

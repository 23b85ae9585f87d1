// Renders the interface's own pictures into public/: the logo (512 x 512 PNG) and the blurred
// fallback picture (JPEG). Run with `npm run pictures`; the results are committed, so a build
// does not need this script.

import { writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateSync } from "node:zlib";
import jpeg from "jpeg-js";

const publicDir = join(dirname(fileURLToPath(import.meta.url)), "..", "public");

// --- PNG encoding (8-bit RGBA, no interlace) --------------------------------------------------

const CRC_TABLE = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "ascii");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

function encodePng(width, height, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (width * 4 + 1)] = 0; // filter: none
    rgba.copy(raw, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

// --- Geometry ---------------------------------------------------------------------------------

const clamp = (v, lo = 0, hi = 1) => Math.min(hi, Math.max(lo, v));
const mix = (a, b, t) => a + (b - a) * t;
const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));

function gradient(stops, t) {
  t = clamp(t);
  for (let i = 1; i < stops.length; i++) {
    const [t0, c0] = stops[i - 1];
    const [t1, c1] = stops[i];
    if (t <= t1) {
      const u = (t - t0) / (t1 - t0 || 1);
      return c0.map((v, k) => mix(v, c1[k], u));
    }
  }
  return stops[stops.length - 1][1];
}

function roundedRect(px, py, cx, cy, halfW, halfH, radius) {
  const qx = Math.abs(px - cx) - halfW + radius;
  const qy = Math.abs(py - cy) - halfH + radius;
  return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - radius;
}

function segment(px, py, ax, ay, bx, by) {
  const dx = bx - ax;
  const dy = by - ay;
  const h = clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
  return Math.hypot(px - ax - dx * h, py - ay - dy * h);
}

function triangle(px, py, [a, b, c]) {
  const edges = [
    [a, b],
    [b, c],
    [c, a],
  ];
  let d = Infinity;
  let inside = true;
  for (const [[x0, y0], [x1, y1]] of edges) {
    d = Math.min(d, segment(px, py, x0, y0, x1, y1));
    if ((x1 - x0) * (py - y0) - (y1 - y0) * (px - x0) < 0) inside = false;
  }
  return inside ? -d : d;
}

function polyline(px, py, points) {
  let d = Infinity;
  for (let i = 1; i < points.length; i++) {
    const [ax, ay] = points[i - 1];
    const [bx, by] = points[i];
    d = Math.min(d, segment(px, py, ax, ay, bx, by));
  }
  return d;
}

// --- Logo -------------------------------------------------------------------------------------

function renderLogo(size = 512, samples = 4) {
  const out = Buffer.alloc(size * size * 4);
  const stops = [
    [0, hex("#006FEE")],
    [0.55, hex("#7828c8")],
    [1, hex("#ff4ecd")],
  ];
  const play = [
    [206, 178],
    [352, 256],
    [206, 334],
  ];
  const chevronTop = [
    [190, 92],
    [256, 136],
    [322, 92],
  ];
  const chevronBottom = [
    [190, 420],
    [256, 376],
    [322, 420],
  ];
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      let r = 0;
      let g = 0;
      let b = 0;
      let a = 0;
      for (let sy = 0; sy < samples; sy++) {
        for (let sx = 0; sx < samples; sx++) {
          const px = x + (sx + 0.5) / samples;
          const py = y + (sy + 0.5) / samples;
          if (roundedRect(px, py, 256, 256, 240, 240, 112) > 0) continue;
          let [cr, cg, cb] = gradient(stops, (px + py) / (2 * size));
          // A soft light from the top left.
          const glow = clamp(1 - Math.hypot(px - 140, py - 110) / 360) * 0.22;
          cr = mix(cr, 255, glow);
          cg = mix(cg, 255, glow);
          cb = mix(cb, 255, glow);
          const mark =
            triangle(px, py, play) - 14 <= 0 ||
            polyline(px, py, chevronTop) <= 13 ||
            polyline(px, py, chevronBottom) <= 13;
          if (mark) {
            cr = 255;
            cg = 255;
            cb = 255;
          }
          r += cr;
          g += cg;
          b += cb;
          a += 1;
        }
      }
      const i = (y * size + x) * 4;
      if (a > 0) {
        out[i] = Math.round(r / a);
        out[i + 1] = Math.round(g / a);
        out[i + 2] = Math.round(b / a);
      }
      out[i + 3] = Math.round((a / (samples * samples)) * 255);
    }
  }
  return encodePng(size, size, out);
}

// --- Blurred fallback picture -----------------------------------------------------------------

function renderBlurred(width = 960, height = 540) {
  const data = Buffer.alloc(width * height * 4);
  const base = hex("#0f172a");
  const blobs = [
    { x: 0.22, y: 0.3, r: 0.55, c: hex("#1d4ed8"), w: 0.75 },
    { x: 0.78, y: 0.28, r: 0.5, c: hex("#7c3aed"), w: 0.6 },
    { x: 0.6, y: 0.85, r: 0.55, c: hex("#db2777"), w: 0.45 },
    { x: 0.1, y: 0.95, r: 0.45, c: hex("#0e7490"), w: 0.5 },
  ];
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const u = x / width;
      const v = y / height;
      let [r, g, b] = base;
      for (const blob of blobs) {
        const d = Math.hypot((u - blob.x) * (width / height), v - blob.y) / blob.r;
        const t = Math.exp(-d * d * 2.2) * blob.w;
        r = mix(r, blob.c[0], t);
        g = mix(g, blob.c[1], t);
        b = mix(b, blob.c[2], t);
      }
      const i = (y * width + x) * 4;
      data[i] = Math.round(r);
      data[i + 1] = Math.round(g);
      data[i + 2] = Math.round(b);
      data[i + 3] = 255;
    }
  }
  return jpeg.encode({ data, width, height }, 82).data;
}

writeFileSync(join(publicDir, "logo.png"), renderLogo());
writeFileSync(join(publicDir, "default-blurred.jpg"), renderBlurred());
console.log("wrote public/logo.png and public/default-blurred.jpg");

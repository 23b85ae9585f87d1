// mozjpeg through sharp (its prebuilt libvips is linked with mozjpeg): node mozjpeg.js in out q
const sharp = require('sharp');
const [input, output, quality] = process.argv.slice(2);
sharp(input, { limitInputPixels: false })
  .jpeg({ quality: Number(quality), mozjpeg: true })
  .toFile(output)
  .catch((e) => { console.error(String(e)); process.exit(1); });

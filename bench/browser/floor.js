// The floor page: a canvas of the window's size (device pixels) drawn from its offscreen side
// 50 times a second, each time `rows` of its rows (from the address, all by default) put
// from a pixel buffer in which they changed, as the game's page puts its changed rows.
// Depends on: floor.html. Owns: window.floor (pictures drawn).
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('canvas');
  const dpr = window.devicePixelRatio || 1;
  const w = Math.round(innerWidth * dpr), h = Math.round(innerHeight * dpr);
  const rows = Math.min(h, Number(params.get('rows')) || h);
  canvas.style.width = `${w / dpr}px`;
  canvas.style.height = `${h / dpr}px`;
  const surface = canvas.transferControlToOffscreen ? canvas.transferControlToOffscreen() : canvas;
  surface.width = w;
  surface.height = h;
  const ctx = surface.getContext('2d', {alpha: false});
  const image = new ImageData(w, h);
  const pixels = new Uint32Array(image.data.buffer);
  window.floor = {frames: 0};
  let n = 0;
  setInterval(() => {
    ++n;
    const y0 = (n * 7) % (h - rows + 1);
    pixels.fill(0xFF000000 | (n * 0x010203 & 0xFFFFFF), y0 * w, (y0 + rows) * w);
    ctx.putImageData(image, 0, 0, 0, y0, w, rows);
    window.floor.frames++;
  }, 20);
})();

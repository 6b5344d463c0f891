// The floor page: a canvas of the window's size (device pixels) drawn from its offscreen side
// 50 times a second, each time `rows` of its rows (from the address, all by default) put
// from a pixel buffer in which they changed, as the game's page puts its changed rows; with
// sound=1, a key also starts a tone through the game's own AudioWorklet.
// Depends on: floor.html, the page's vumo_audio.js (sound=1). Owns: window.floor (pictures
// drawn, sound chunks sent, its audio context).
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
  window.floor = {frames: 0, sound: 0};
  // sound=1: a key also starts a quiet tone through the page's own AudioWorklet
  // (/vumo_audio.js), fed as the game's page feeds it: 512 samples at each of its requests.
  if (params.get('sound')) {
    addEventListener('keydown', () => {
      if (window.floor.context) return;
      const context = window.floor.context = new AudioContext({sampleRate: 48000, latencyHint: 'interactive'});
      context.audioWorklet.addModule('/vumo_audio.js').then(() => {
        const kFrames = 512;
        const node = new AudioWorkletNode(context, 'vumo', {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
                                                            processorOptions: {frames: kFrames}});
        let phase = 0;
        const send = () => {
          const out = new Float32Array(kFrames);
          for (let i = 0; i < kFrames; ++i) out[i] = 0.05 * Math.sin((phase++ % 48000) * 2 * Math.PI * 440 / 48000);
          node.port.postMessage(out, [out.buffer]);
          window.floor.sound++;
        };
        node.port.onmessage = send;
        for (let i = 0; i < 2; ++i) node.port.postMessage(new Float32Array(kFrames));
        node.connect(context.destination);
      });
    });
  }
  let n = 0;
  setInterval(() => {
    ++n;
    const y0 = (n * 7) % (h - rows + 1);
    pixels.fill(0xFF000000 | (n * 0x010203 & 0xFFFFFF), y0 * w, (y0 + rows) * w);
    ctx.putImageData(image, 0, 0, 0, y0, w, rows);
    window.floor.frames++;
  }, 20);
})();

// The page's sound on the browser's audio thread (an AudioWorklet): plays the samples the
// page sends, in order, and asks for the next `frames` each time it has played as many, so
// that the machine's ring is drained at the audio device's own pace. A gap plays silence.
// 'flush' (the page resumes its suspended audio) drops what is queued: silence from before
// the pause. The first sound after kOnsetSilence of silence is told to the page at once.
// Depends on: vumo_page.js (its messages: Float32Array chunks, 'flush'). Owns: the processor 'vumo'.
'use strict';

const kOnsetSilence = 2400;  // samples, 50 ms: as the program's onsets

class VumoOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.frames = options.processorOptions.frames;
    this.chunks = [];   // queued Float32Arrays
    this.at = 0;        // samples of chunks[0] already played
    this.queued = 0;    // samples queued in all
    this.played = 0;    // samples since the last request
    this.starved = 0;   // samples played as silence, none being queued, after the first chunk
    this.fed = false;
    this.zeros = 0;     // silent samples played since the last sound
    this.port.onmessage = e => {
      if (e.data === 'flush') {
        this.chunks = [];
        this.at = this.queued = this.played = 0;
        return;
      }
      this.chunks.push(e.data);
      this.fed = true;
      this.queued += e.data.length;
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    let i = 0;
    while (i < out.length && this.chunks.length) {
      const c = this.chunks[0];
      const n = Math.min(out.length - i, c.length - this.at);
      out.set(c.subarray(this.at, this.at + n), i);
      i += n;
      this.at += n;
      this.queued -= n;
      if (this.at === c.length) {
        this.chunks.shift();
        this.at = 0;
      }
    }
    if (i < out.length) {
      out.fill(0, i);
      if (this.fed) this.starved += out.length - i;
    }
    let first = 0;
    while (first < out.length && out[first] === 0) ++first;
    if (first === out.length) {
      this.zeros += out.length;
    } else {
      if (this.zeros + first >= kOnsetSilence) this.port.postMessage({onset: true});
      let last = out.length - 1;
      while (out[last] === 0) --last;
      this.zeros = out.length - 1 - last;
    }
    this.played += out.length;
    if (this.played >= this.frames) {
      this.played -= this.frames;
      // What is still queued (the sound's lag behind the machine) and the silence so far.
      this.port.postMessage({queued: this.queued, starved: this.starved});
    }
    return true;
  }
}

registerProcessor('vumo', VumoOutput);

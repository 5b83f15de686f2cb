// The page around the emulated PC: the canvas, the audio context, the keyboard, and the small
// API that scripts and tests use (window.tidepool). The machine itself runs in tidepool.wasm
// (app/web/web_main.cpp) and calls into window.tidepoolHost.
"use strict";

(function () {
  const params = new URLSearchParams(location.search);
  const args = [];
  if (params.has("keys")) args.push("--keys", params.get("keys"));
  if (params.has("scene")) args.push("--scene", params.get("scene"));
  if (params.has("from-cue")) args.push("--from-cue", params.get("from-cue"));
  if (params.has("fast")) args.push("--fast");

  const canvas = document.getElementById("screen");
  const status = document.getElementById("status");
  const native = document.createElement("canvas");  // the picture at its own size
  const nativeContext = native.getContext("2d");
  const screenContext = canvas.getContext("2d");

  // ---- sound: blocks at the card's rate, scheduled back to back in an audio context that runs
  // at that rate too, so that the browser resamples one continuous stream to the device (blocks
  // resampled one by one would each begin and end with a seam). The context is made anew when
  // the card's rate changes (the program sets its voices once, after the port question).
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  let audio = AudioContextClass ? new AudioContextClass() : null;
  const refusedRates = new Set();
  let nextStart = 0;
  const audioStats = { blocks: 0, gaps: 0, failures: 0 };  // blocks played, late, refused
  const kScheduleMargin = 0.02;  // the first block after a gap starts this far ahead
  function watch(context) {
    context.onstatechange = () => {
      if (context === audio) showStatus();
    };
  }
  if (audio) watch(audio);

  // The host's clock: while the audio context runs, how much of the sound it has played (it
  // stands still in a gap, when a block came late), else the page's own time. Each change of
  // source starts a new epoch, from which the machine's pacer counts afresh.
  let scheduled = 0;                        // seconds of sound handed to this context
  let anchor = { contextTime: 0, played: 0 };  // where the sound last began again after a gap
  function playedSeconds() {
    return Math.min(scheduled, anchor.played + Math.max(0, audio.currentTime - anchor.contextTime));
  }
  let epoch = 0;
  let clockSource = null;
  function currentClock() {
    const source = audio && audio.state === "running" ? audio : null;
    if (source !== clockSource) {
      clockSource = source;
      ++epoch;
    }
    return source;
  }

  function contextAtRate(rate) {
    if (audio.sampleRate === rate || refusedRates.has(rate)) return;
    let next;
    try {
      next = new AudioContextClass({ sampleRate: rate });
    } catch (e) {
      refusedRates.add(rate);  // this browser resamples each block instead
      return;
    }
    audio.close();
    audio = next;
    watch(audio);
    nextStart = 0;
    scheduled = 0;
    anchor = { contextTime: 0, played: 0 };
  }

  let finished = null;
  let errorText = "";
  function showStatus() {
    if (errorText) status.textContent = errorText;
    else if (finished !== null) status.textContent = "The show has ended.";
    else if (!audio) status.textContent = "This browser has no Web Audio: the show runs silently.";
    else if (audio.state !== "running") status.textContent = "Press a key or click to start the sound.";
    else status.textContent = "";
  }

  function playBlock(pointer, frames, rate) {
    contextAtRate(rate);
    if (audio.state !== "running") return;  // a new context not started yet
    const buffer = audio.createBuffer(2, frames, rate);
    const left = buffer.getChannelData(0);
    const right = buffer.getChannelData(1);
    const samples = Module.HEAPF32.subarray(pointer >> 2, (pointer >> 2) + 2 * frames);
    for (let i = 0; i < frames; ++i) {
      left[i] = samples[2 * i];
      right[i] = samples[2 * i + 1];
    }
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    if (nextStart < audio.currentTime) {
      if (scheduled > 0) ++audioStats.gaps;
      nextStart = audio.currentTime + kScheduleMargin;
      anchor = { contextTime: nextStart, played: scheduled };
    }
    source.start(nextStart);
    ++audioStats.blocks;
    nextStart += frames / rate;
    scheduled += frames / rate;
  }

  function startSound() {
    if (audio && audio.state !== "running") audio.resume();
  }

  window.tidepoolHost = {
    clockSeconds() {
      return currentClock() ? playedSeconds() : performance.now() / 1000;
    },
    clockEpoch() {
      currentClock();
      return epoch;
    },
    play(pointer, frames, rate) {
      if (!audio || audio.state !== "running") return;
      try {
        playBlock(pointer, frames, rate);
      } catch (e) {
        // The machine goes on without this block rather than stopping with the browser's error.
        ++audioStats.failures;
      }
    },
    finished(code) {
      finished = code;
      showStatus();
    },
    error(text) {
      errorText = "tidepool: " + text;
      showStatus();
    },
  };

  // ---- picture: each pixel drawn as a whole block of the canvas (a whole multiple of the native
  // size, near the 4:3 box of the window), and the canvas shown in that box, smoothly scaled by
  // the browser: the smooth step only softens the blocks' edges, so the picture stays sharp.
  let drawnSerial = -1;
  let boxWidth = 4;
  let boxHeight = 3;
  function fitCanvas() {
    const box = document.getElementById("stage");
    const scale = Math.max(1, Math.min(box.clientWidth / 4, box.clientHeight / 3));
    canvas.style.width = Math.floor(scale * 4) + "px";
    canvas.style.height = Math.floor(scale * 3) + "px";
    boxWidth = Math.floor(scale * 4 * devicePixelRatio);
    boxHeight = Math.floor(scale * 3 * devicePixelRatio);
    drawnSerial = -1;
  }
  function draw() {
    requestAnimationFrame(draw);
    if (!Module.calledRun) return;
    const serial = Module._tp_picture_serial();
    if (serial === drawnSerial || serial === 0) return;
    drawnSerial = serial;
    const width = Module._tp_picture_width();
    const height = Module._tp_picture_height();
    const bytes = Module._tp_picture_bytes();
    if (native.width !== width || native.height !== height) {
      native.width = width;
      native.height = height;
    }
    nativeContext.putImageData(new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, bytes, width * height * 4).slice(), width, height), 0, 0);
    const blockWidth = width * Math.max(1, Math.ceil(boxWidth / width));
    const blockHeight = height * Math.max(1, Math.ceil(boxHeight / height));
    if (canvas.width !== blockWidth || canvas.height !== blockHeight) {
      canvas.width = blockWidth;
      canvas.height = blockHeight;
    }
    screenContext.imageSmoothingEnabled = false;
    screenContext.drawImage(native, 0, 0, blockWidth, blockHeight);
  }

  // ---- keys: the host's own keys, then the emulated keyboard.
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  }
  function saveScreenshot() {
    canvas.toBlob((blob) => {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = "tidepool-" + (Module.calledRun ? Module._tp_refresh() : 0) + ".png";
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }, "image/png");
  }
  const namedKeys = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };
  function asciiOf(event) {
    if (event.key.length === 1) {
      const code = event.key.charCodeAt(0);
      return code < 128 ? code : 0;
    }
    return namedKeys[event.key] || 0;
  }
  window.addEventListener("keydown", (event) => {
    startSound();
    if (event.key === "F11" || (event.key === "Enter" && event.altKey)) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if (event.key === "F5" && event.ctrlKey) {
      event.preventDefault();
      if (!event.repeat) saveScreenshot();
      return;
    }
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    const ascii = asciiOf(event);
    if (!ascii || !Module.calledRun) return;
    event.preventDefault();
    Module._tp_press_key(ascii);
  });
  canvas.addEventListener("click", startSound);
  canvas.addEventListener("dblclick", toggleFullscreen);
  window.addEventListener("resize", fitCanvas);

  // ---- the API for scripts and tests.
  const wanted = new Map();  // refresh -> [resolve, reject] of picture() promises
  function takePicture(refresh) {
    const width = Module._tp_kept_width(refresh);
    if (!width) return null;
    const height = Module._tp_kept_height(refresh);
    const bytes = Module._tp_kept_bytes(refresh);
    const rgba = new Uint8Array(Module.HEAPU8.buffer, bytes, width * height * 4).slice();
    Module._tp_drop_picture(refresh);
    return { width, height, rgba };
  }
  function servePictures() {
    for (const [refresh, [resolve]] of wanted) {
      const picture = takePicture(refresh);
      if (picture) {
        wanted.delete(refresh);
        resolve(picture);
      }
    }
    if (finished !== null) {
      for (const [refresh, [, reject]] of wanted) reject(new Error("the show ended before refresh " + refresh));
      wanted.clear();
    }
  }
  setInterval(servePictures, 20);

  window.tidepool = {
    // The refresh in progress.
    refresh() { return Module.calledRun ? Module._tp_refresh() : 0; },
    // Emulated milliseconds since power-on.
    emulatedMs() { return Module.calledRun ? Module._tp_emulated_ms() : 0; },
    // The picture of refresh n at its native size: {width, height, rgba}. Ask before the
    // refresh is over: the promise settles when it is.
    picture(n) {
      return new Promise((resolve, reject) => {
        if (!Module._tp_want_picture(n)) {
          reject(new Error("refresh " + n + " is already over"));
          return;
        }
        wanted.set(n, [resolve, reject]);
      });
    },
    // The event log so far, one line per event as in --trace.
    trace() {
      Module._tp_flush_trace();
      try {
        return Module.FS.readFile("/tidepool.trace", { encoding: "utf8" }).split("\n").filter((line) => line);
      } catch (e) {
        return [];
      }
    },
    // The card's frames so far: how many, and the FNV-1a hash of their bytes.
    soundFrames() {
      return { frames: Module._tp_sound_frames(), hash: Module.UTF8ToString(Module._tp_sound_hash()) };
    },
    // The exit code once the show has ended, else null.
    exitCode() { return finished; },
    audioState() { return audio ? audio.state : "none"; },
    // Sound blocks handed to the audio context, how many of them came after the one before had
    // ended (a gap in the sound), and how many it refused.
    audioStats() { return { ...audioStats }; },
    // How often the machine slept, and the longest it computed without yielding to the page
    // (milliseconds of the page's time, and the emulated instant that ended it).
    pacerStats() {
      return Module.calledRun ? { sleeps: Module._tp_sleeps(), longestBusyMs: Module._tp_longest_busy_ms(),
        longestBusyAtMs: Module._tp_longest_busy_at_ms() } : null;
    },
  };

  window.Module = {
    arguments: args,
    canvas,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onRuntimeInitialized() { showStatus(); },
  };
  fitCanvas();
  requestAnimationFrame(draw);
})();

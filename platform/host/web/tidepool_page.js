// The page around the emulated PC: the start overlay, the downloads, the canvas, the audio
// context, the keyboard, the messages, and the small API that scripts and tests use
// (window.tidepool). The machine itself runs in tidepool.wasm (app/web/web_main.cpp) and calls
// into window.tidepoolHost.
"use strict";

(function () {
  const params = new URLSearchParams(location.search);
  const args = [];
  if (params.has("keys")) args.push("--keys", params.get("keys"));
  if (params.has("scene")) args.push("--scene", params.get("scene"));
  if (params.has("from-cue")) args.push("--from-cue", params.get("from-cue"));
  if (params.has("fast")) args.push("--fast");
  const blending = !params.has("no-blend");
  const scripted = params.has("keys");

  const canvas = document.getElementById("screen");
  const status = document.getElementById("status");
  const progress = document.getElementById("progress");
  const overlay = document.getElementById("overlay");
  const context2d = canvas.getContext("2d", { alpha: false });  // opaque: the compositor need not blend it
  let running = false;  // the program's main has started
  const call = (name, ...values) => (running ? Module["_" + name](...values) : 0);

  // ---- messages: one line of status in a live region; a failure replaces everything else.
  let finished = null;
  let errorText = "";
  let loading = "Loading…";
  let seeking = false;
  const printed = [];  // the program's last lines of text
  function fail(text) {
    if (errorText) return;  // the first failure is the one that explains
    errorText = text;
    progress.hidden = true;
    overlay.hidden = true;
    status.classList.add("error");
    showStatus();
  }
  function showStatus() {
    let text;
    if (errorText) text = errorText;
    else if (loading) text = loading;
    else if (finished !== null) text = "The show has ended.";
    else if (seeking) text = "seeking…";
    else if (!overlay.hidden) text = "The show is ready. " + document.getElementById("question").textContent;
    else if (!audio) text = "This browser has no Web Audio: the show runs silently.";
    else if (audio.state !== "running") text = "Press a key or tap to start the sound.";
    else text = "";
    if (status.textContent !== text) status.textContent = text;
  }
  window.addEventListener("error", (event) => fail("The page stopped on an error: " + (event.message || "unknown") + "."));
  window.addEventListener("unhandledrejection", (event) =>
    fail("The page stopped on an error: " + ((event.reason && event.reason.message) || event.reason) + "."));

  // ---- sound: blocks at the card's rate, scheduled back to back in an audio context that runs
  // at that rate too, so that the browser resamples one continuous stream to the device (blocks
  // resampled one by one would each begin and end with a seam). The context is made anew when
  // the card's rate changes (the program sets its voices once, after the port question).
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  let audio = AudioContextClass ? new AudioContextClass() : null;
  const refusedRates = new Set();
  let nextStart = 0;
  const audioStats = { blocks: 0, seconds: 0, gaps: 0, failures: 0 };  // blocks played, their length, late, refused
  const kScheduleMargin = 0.02;  // the first block after a gap starts this far ahead
  function watch(context) {
    context.onstatechange = () => {
      if (context === audio) showStatus();
    };
  }
  if (audio) watch(audio);

  // The host's clock: while the audio context runs, how much of the sound it has played (it
  // stands still in a gap, when a block came late), else the page's own time. Each change of
  // source starts a new epoch, from which the machine's pacer counts afresh. The pacer smooths
  // it against the page's own clock (platform/host/web/web_pacer.h).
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
    audioStats.seconds += frames / rate;
    nextStart += frames / rate;
    scheduled += frames / rate;
  }

  function startSound() {
    if (audio && audio.state !== "running") audio.resume().catch(() => {});
  }

  const exitMessages = {
    1: "The show stopped on its own fatal error",
  };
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
      seeking = false;
      if (code !== 0 && !errorText) {
        const said = printed.join(" ").replace(/\s+/g, " ").trim();
        fail((exitMessages[code] || "The show stopped (exit code " + code + ")") + (said ? ": " + said : "."));
      }
      showStatus();
    },
    error(text) {
      fail("The show cannot start: " + text + ".");
    },
  };

  // ---- the start overlay: the flashing-lights notice and the port question as buttons. The tap
  // or key that answers also starts the sound, in the same gesture; the answer reaches the
  // emulated keyboard once the program runs. Scripted keys (?keys=) answer by themselves.
  let answer = null;
  function deliverAnswer() {
    if (answer === null) return;
    if (!running) {
      setTimeout(deliverAnswer, 20);
      return;
    }
    Module._tp_press_key(answer.charCodeAt(0));
  }
  function choose(key) {
    if (answer !== null) return;
    answer = key;
    startSound();
    overlay.hidden = true;
    canvas.focus({ preventScroll: true });
    showStatus();
    deliverAnswer();
  }
  for (const button of overlay.querySelectorAll("button[data-key]")) {
    button.addEventListener("click", () => choose(button.dataset.key));
  }
  if (!scripted) {
    if (window.matchMedia && matchMedia("(prefers-reduced-motion: reduce)").matches) {
      document.getElementById("reduced").hidden = false;
    }
    overlay.hidden = false;
    overlay.querySelector("button[data-key]").focus({ preventScroll: true });
  }

  // ---- picture: each picture is put once into a canvas of its native size, and the page
  // enlarges that canvas without smoothing into the largest 4:3 box of the stage, the box's
  // size in whole device pixels. Each display frame shows what the host's clock has reached at
  // its own timestamp; on a display that is not at 70 Hz, the mix of the refreshes since the
  // frame before (the machine mixes them).
  let drawnSerial = -1;
  let image = null;
  let imageAt = 0;
  const stage = document.getElementById("stage");
  function fitCanvas() {
    // The stage is what is left beside any bar of the page: the box fits into it.
    const ratio = devicePixelRatio || 1;
    const scale = Math.max(1, Math.min(stage.clientWidth / 4, stage.clientHeight / 3));
    canvas.style.width = Math.floor(scale * 4 * ratio) / ratio + "px";
    canvas.style.height = Math.floor(scale * 3 * ratio) / ratio + "px";
  }
  // The display's rate, from the spacing of its frames; blending is for rates other than 70 Hz.
  const intervals = [];
  let lastFrame = 0;
  let needsBlending = true;
  function displayNeedsBlending() {
    if (intervals.length >= 10 && intervals.length % 10 === 0) {  // looked at again every 10 frames
      const sorted = [...intervals].sort((a, b) => a - b);
      needsBlending = Math.abs(1000 / sorted[sorted.length >> 1] - 70.086) > 1;
    }
    return needsBlending;
  }
  // What each display frame showed, for the pacing benchmark: its timestamp, the newest refresh
  // in its picture, and the emulated instant of the sound then.
  const frameLog = [];
  const kLongestFrameLog = 8192;
  function draw(timestamp) {
    requestAnimationFrame(draw);
    if (lastFrame) {
      intervals.push(timestamp - lastFrame);
      if (intervals.length > 60) intervals.splice(0, 10);
    }
    lastFrame = timestamp;
    if (!running) return;
    const nowSeeking = !!Module._tp_seeking();
    if (nowSeeking !== seeking) {
      seeking = nowSeeking;
      showStatus();
    }
    if (seeking) return;  // the last picture stays while the show runs ahead
    const serial = Module._tp_picture_serial(timestamp / 1000, blending && displayNeedsBlending() ? 1 : 0);
    frameLog.push([timestamp, Module._tp_shown_refresh(), Module._tp_sound_emulated_ms()]);
    if (frameLog.length > kLongestFrameLog) frameLog.splice(0, frameLog.length - kLongestFrameLog);
    if (serial === drawnSerial || serial === 0) return;
    drawnSerial = serial;
    const width = Module._tp_picture_width();
    const height = Module._tp_picture_height();
    const bytes = Module._tp_picture_bytes();
    // The picture is read where the machine keeps it, without a copy (anew when the machine's
    // memory has grown or the picture moved).
    if (!image || image.width !== width || image.height !== height || imageAt !== bytes ||
        image.data.buffer !== Module.HEAPU8.buffer) {
      image = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, bytes, width * height * 4), width, height);
      imageAt = bytes;
    }
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    context2d.putImageData(image, 0, 0);
  }

  // The canvas's name for screen readers: what the show is showing.
  const sceneNames = ["a morphing cloud of dots", "a picture", "a second picture", "glowing sine dots",
    "nested cubes", "interfering discs", "a tunnel of dots", "the title, at the end"];
  function nameCanvas() {
    let name = "The show";
    if (running) {
      const scene = Module._tp_scene();
      name += scene >= 0 ? ": " + sceneNames[scene] : answer !== null || scripted ? ": the title" : ": the port question";
    }
    if (canvas.getAttribute("aria-label") !== name) canvas.setAttribute("aria-label", name);
  }
  setInterval(nameCanvas, 500);

  // ---- keys: the host's own keys, then the emulated keyboard.
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen().catch(() => {});
  }
  // Ctrl+F5: the picture shown, at 4:3 and sharp, at the size of the window's screenshot.
  function saveScreenshot() {
    if (!running) return;
    const width = Module._tp_screenshot_width();
    const height = Module._tp_screenshot_height();
    if (!width) return;
    const bytes = Module._tp_screenshot_bytes();
    const shot = document.createElement("canvas");
    shot.width = width;
    shot.height = height;
    shot.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, bytes, width * height * 4).slice(), width, height), 0, 0);
    const name = "tidepool-" + Module._tp_shown_refresh() + ".png";
    shot.toBlob((blob) => {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }, "image/png");
  }
  const namedKeys = { Enter: 13, Escape: 27, Backspace: 8 };
  function asciiOf(event) {
    if (event.key.length === 1) {
      const code = event.key.charCodeAt(0);
      return code < 128 ? code : 0;
    }
    return namedKeys[event.key] || 0;
  }
  window.addEventListener("keydown", (event) => {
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
    if (event.ctrlKey || event.altKey || event.metaKey || event.key === "Tab") return;  // Tab moves focus
    if (!overlay.hidden) {
      if (/^[0-4]$/.test(event.key)) {
        event.preventDefault();
        choose(event.key);
      }
      return;  // Enter and Space press the button in focus
    }
    startSound();
    const ascii = asciiOf(event);
    if (!ascii || !running) return;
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
  let serving = 0;
  function servePictures() {
    if (!running) return;
    if (wanted.size === 0) {
      clearInterval(serving);
      serving = 0;
      return;
    }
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

  window.tidepool = {
    // The refresh in progress.
    refresh() { return call("tp_refresh"); },
    // Emulated milliseconds since power-on.
    emulatedMs() { return call("tp_emulated_ms"); },
    // The picture of refresh n at its native size: {width, height, rgba}. Ask before the
    // refresh is over: the promise settles when it is.
    picture(n) {
      return new Promise((resolve, reject) => {
        if (!running || !Module._tp_want_picture(n)) {
          reject(new Error("refresh " + n + " is already over"));
          return;
        }
        wanted.set(n, [resolve, reject]);
        if (!serving) serving = setInterval(servePictures, 20);
      });
    },
    // The event log so far, one line per event as in --trace.
    trace() {
      if (!running) return [];
      Module._tp_flush_trace();
      try {
        return Module.FS.readFile("/tidepool.trace", { encoding: "utf8" }).split("\n").filter((line) => line);
      } catch (e) {
        return [];
      }
    },
    // The card's frames so far: how many, and the FNV-1a hash of their bytes.
    soundFrames() {
      return running ? { frames: Module._tp_sound_frames(), hash: Module.UTF8ToString(Module._tp_sound_hash()) } : null;
    },
    // The exit code once the show has ended, else null.
    exitCode() { return finished; },
    audioState() { return audio ? audio.state : "none"; },
    // Sound blocks handed to the audio context and how many seconds of sound they hold, how
    // many of them came after the one before had ended (a gap in the sound), and how many it
    // refused.
    audioStats() { return { ...audioStats }; },
    // How often the machine slept, and the longest it computed without yielding to the page
    // (milliseconds of the page's time, and the emulated instant that ended it).
    pacerStats() {
      return running ? { sleeps: Module._tp_sleeps(), longestBusyMs: Module._tp_longest_busy_ms(),
        longestBusyAtMs: Module._tp_longest_busy_at_ms() } : null;
    },
    // The display frames since the last call: [timestamp ms, newest refresh shown, emulated ms
    // of the sound playing then (-1 unpaced)] each.
    takeFrameLog() { return frameLog.splice(0, frameLog.length); },
    // What the status line says.
    status() { return status.textContent; },
  };

  // ---- loading: the program and its data files are fetched here, with a progress bar, and
  // handed to the program's loader; a file that cannot be had is named on the page.
  const downloads = [];
  function showProgress() {
    let done = 0, total = 0;
    for (const d of downloads) {
      done += d.done;
      total += Math.max(d.total, d.done);
    }
    if (total > 0) {
      progress.value = done / total;
      loading = "Loading the show: " + Math.round((100 * done) / total) + " % of " + Math.round(total / 1024) + " KB";
    }
    showStatus();
  }
  async function download(name) {
    const entry = { done: 0, total: 0 };
    downloads.push(entry);
    let response;
    try {
      response = await fetch(name);
    } catch (e) {
      throw new Error("Could not load " + name + ": the network request failed. Check the connection and reload.");
    }
    if (!response.ok) throw new Error("Could not load " + name + ": the server answered " + response.status + " " + response.statusText + ".");
    // A compressed transfer says its compressed length; the bar then counts on that.
    entry.total = Number(response.headers.get("Content-Length")) || 0;
    if (!response.body || !response.body.getReader) return new Uint8Array(await response.arrayBuffer());
    const reader = response.body.getReader();
    const chunks = [];
    let length = 0;
    for (;;) {
      let part;
      try {
        part = await reader.read();
      } catch (e) {
        throw new Error("Could not load " + name + ": the download broke off. Check the connection and reload.");
      }
      if (part.done) break;
      chunks.push(part.value);
      length += part.value.length;
      entry.done = Math.min(length, entry.total || length);
      showProgress();
    }
    const bytes = new Uint8Array(length);
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    entry.done = entry.total = Math.max(entry.total, length);
    showProgress();
    return bytes;
  }
  function loadScript(name) {
    return new Promise((resolve, reject) => {
      const script = document.createElement("script");
      script.src = name;
      script.onload = resolve;
      script.onerror = () => reject(new Error("Could not load " + name + ". Check the connection and reload."));
      document.body.appendChild(script);
    });
  }
  async function load() {
    if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function") {
      fail("This browser cannot run WebAssembly, which the show needs: open the page in a current browser " +
        "with WebAssembly turned on.");
      return;
    }
    showProgress();
    const [wasm, data] = await Promise.all([download("tidepool.wasm"), download("tidepool.data")]);
    window.Module = {
      arguments: args,
      canvas,
      wasmBinary: wasm.buffer,
      getPreloadedPackage: () => data.buffer,
      print: (text) => {
        console.log(text);
        printed.push(text);
        if (printed.length > 4) printed.shift();
      },
      printErr: (text) => console.warn(text),
      onAbort: (what) => fail("The show stopped on an error: " + what + "."),
      onRuntimeInitialized() {
        running = true;
        loading = "";
        progress.hidden = true;
        showStatus();
      },
    };
    await loadScript("tidepool.js");
  }
  load().catch((e) => fail(e.message));

  // A second visit loads from the service worker's copies, offline too.
  if ("serviceWorker" in navigator && location.protocol !== "file:") {
    navigator.serviceWorker.register("service_worker.js").catch(() => {});
  }
  fitCanvas();
  requestAnimationFrame(draw);
})();

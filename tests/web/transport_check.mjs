// The page's transport in headless Chromium: a start part-way (?t=) and a seek by a finger on
// the control bar each show the native program's picture of the refresh they show; a pause
// makes no sound. Used by browser_test.mjs; alone:
//   node transport_check.mjs URL NATIVE_BUILD OUT_DIR [SHOTS_DIR]
import { execFileSync, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { Browser, findChromium } from "./cdp_pipe.mjs";

const sha = (bytes) => createHash("sha256").update(bytes).digest("hex");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const kRefreshHz = 25175000 / (800 * 449);

// The native headless run's picture of `refresh`, as raw RGBA.
function nativePicture(nativeBuild, outDir, refresh) {
  const png = join(outDir, `transport-native-${refresh}.png`);
  const limit = String(Math.ceil(refresh / kRefreshHz) + 2);
  // The run stops at the time limit (exit 4), past the picture.
  spawnSync("./tidepool", ["--headless", "--keys", "2", "--time-limit", limit, "--screenshot", `${refresh}:${png}`],
    { cwd: nativeBuild, stdio: "ignore" });
  return execFileSync("convert", [png, "-depth", "8", "RGBA:-"], { maxBuffer: 1 << 26 });
}

// What the canvas holds (the picture at its native size) and the refresh it shows.
const canvasNow = `(() => {
  const c = document.getElementById("screen");
  const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  return { refresh: Module._tp_shown_refresh(), width: c.width, height: c.height, rgba: Array.from(d) };
})()`;

// Pauses, and compares what the canvas then holds with the native picture of its refresh; the
// sound made stands still while paused.
async function pausedPictureIsNative(page, name, nativeBuild, outDir, check) {
  await page.evaluate("tidepool.pause(true)");
  await sleep(400);  // the machine runs its lead out and stops; frames show the pause's instant
  const shown = await page.evaluate(canvasNow);
  const frames = await page.evaluate("tidepool.soundFrames().frames");
  await sleep(1000);
  const later = await page.evaluate("[tidepool.soundFrames().frames, Module._tp_shown_refresh()]");
  check(later[0] === frames && later[1] === shown.refresh,
    `${name}: paused, no sound is made and the picture holds (${frames} frames, refresh ${shown.refresh})`);
  const native = nativePicture(nativeBuild, outDir, shown.refresh);
  check(sha(Buffer.from(shown.rgba)) === sha(native),
    `${name}: the page shows refresh ${shown.refresh} (${shown.width}x${shown.height}) as native --screenshot`);
  return shown.refresh;
}

export async function checkTransport(browser, url, nativeBuild, outDir, shotsDir, check) {
  // A desktop, ?t=1:00: the start lands at one minute after the answer.
  {
    const page = await browser.newPage(1280, 800);
    await page.send("Page.navigate", { url: url + "?keys=2&t=1:00&no-blend" });
    await page.waitFor("window.tidepool && tidepool.landedRefresh() >= 0", 60, "the start at 1:00");
    const at = await page.evaluate("tidepool.landedPosition()");
    check(at >= 60000 && at < 60000 + 1000 / kRefreshHz, `t=1:00: landed at ${at.toFixed(1)} ms after the answer`);
    await sleep(500);
    await pausedPictureIsNative(page, "t=1:00", nativeBuild, outDir, check);
    await page.send("Input.dispatchMouseEvent", { type: "mouseMoved", x: 640, y: 700 });
    await sleep(300);
    const bar = await page.evaluate(`[document.getElementById("bar").classList.contains("shown"),
      document.getElementById("time").textContent, document.getElementById("play").getAttribute("aria-label"),
      document.querySelectorAll("#marks .mark").length]`);
    check(bar[0] && /^1:00 \/ \d:\d\d/.test(bar[1]) && bar[2] === "Play" && bar[3] >= 6,
      `t=1:00: the bar shows position, length, marks and "Play" while paused (${bar.join(", ")})`);
    if (shotsDir) writeFileSync(join(shotsDir, "desktop-1280x800-bar.png"), await page.screenshot());
    const { nodes } = await page.send("Accessibility.getFullAXTree");
    const names = nodes.filter((n) => !n.ignored && ["button", "slider"].includes(n.role?.value)).map((n) => n.name?.value);
    check(["Play", "Mute", "Copy a link to this moment", "Fullscreen", "Position in the show", "Volume"].every((n) => names.includes(n)),
      `t=1:00: the bar's controls have names (${names.join(", ")})`);
    const link = await page.evaluate("tidepool.link()");
    check(/[?&]keys=2(&|$)/.test(link) && /[?&]t=1:00(&|$)/.test(link), `t=1:00: the link to this moment (${link})`);
    // Shift+Left while paused: 30 s back, by a new run from power-on; it lands paused and shows
    // where it went.
    const from = await page.evaluate("tidepool.position()");
    await page.pressKey("ArrowLeft", 37, 8);
    await page.waitFor("tidepool.landedRefresh() >= 0 && !tidepool.seeking()", 30, "the seek back to land");
    const back = await page.evaluate("tidepool.landedPosition()");
    check(Math.abs(back - (from - 30000)) < 1000 / kRefreshHz, `shift+left: from ${from.toFixed(0)} ms to ${back.toFixed(0)} ms`);
    await pausedPictureIsNative(page, "shift+left", nativeBuild, outDir, check);
    // The volume is the page's alone: the machine's sound goes on the same.
    await page.pressKey("m", 77);
    await page.typeKey("-");
    const volume = await page.evaluate("tidepool.volume()");
    check(volume.muted && volume.volume === 70, `t=1:00: M mutes, - turns down (${JSON.stringify(volume)})`);
    check(!(await page.evaluate("tidepool.trace()")).some((l) => / key [^2]$/.test(l)), "t=1:00: no transport key reached the show");
    check(page.errors.length === 0, `t=1:00: no script errors ${page.errors.join("; ")}`);
    await page.send("Page.close");
  }
  // The end of the show: the bar stays with a replay button, which starts the show again.
  {
    const page = await browser.newPage(1280, 800);
    await page.send("Page.navigate", { url: url + "?keys=2x&t=3:35" });
    await page.waitFor("window.tidepool && tidepool.exitCode() !== null", 60, "the end of the show");
    await sleep(300);
    const end = await page.evaluate(`[tidepool.exitCode(), document.getElementById("bar").classList.contains("shown"),
      document.getElementById("play").getAttribute("aria-label"), tidepool.status()]`);
    check(end[0] === 0 && end[1] && end[2] === "Replay" && /ended/.test(end[3]),
      `end: the bar stays with a replay button (${end.join(", ")})`);
    if (shotsDir) writeFileSync(join(shotsDir, "desktop-1280x800-ended.png"), await page.screenshot());
    const play = await page.evaluate(`(() => { const r = document.getElementById("play").getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2]; })()`);
    for (const type of ["mousePressed", "mouseReleased"]) {
      await page.send("Input.dispatchMouseEvent", { type, x: play[0], y: play[1], button: "left", clickCount: 1 });
    }
    await page.waitFor("tidepool.exitCode() === null && tidepool.landedRefresh() >= 0 && !tidepool.seeking()", 30, "the replay");
    const again = await page.evaluate("tidepool.position()");
    check(again >= 0 && again < 1000, `end: replay starts the show again (at ${again.toFixed(1)} ms)`);
    await page.send("Page.close");
  }
  // A phone: a tap shows the bar, a tap on the seek bar seeks there.
  {
    const page = await browser.newPage(390, 844, { phone: true });
    await page.send("Page.navigate", { url: url + "?keys=2&t=0:30&no-blend" });
    await page.waitFor("window.tidepool && tidepool.landedRefresh() >= 0", 60, "the start at 0:30");
    const tap = async (x, y) => {
      await page.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
      await page.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    };
    await tap(195, 300);
    await sleep(200);
    const seek = await page.evaluate(`(() => { const r = document.getElementById("seek").getBoundingClientRect();
      const s = [...document.querySelectorAll("#bar button, #seek")].map((b) => b.getBoundingClientRect())
        .map((b) => Math.min(b.width, b.height));
      return { x: r.left, width: r.width, y: r.top + r.height / 2, smallest: Math.min(...s),
        shown: document.getElementById("bar").classList.contains("shown"), length: tidepool.length() }; })()`);
    check(seek.shown && seek.smallest >= 44, `phone: a tap shows the bar, its targets 44 CSS px or more (${seek.smallest})`);
    const first = await page.evaluate("tidepool.landedRefresh()");
    const target = 100000;
    await tap(seek.x + (seek.width * target) / seek.length, seek.y);
    await page.waitFor(`tidepool.landedRefresh() >= 0 && tidepool.landedRefresh() !== ${first}`, 30, "the seek to land");
    const at = await page.evaluate("tidepool.landedPosition()");
    const perPixel = seek.length / seek.width;
    check(Math.abs(at - target) <= perPixel, `phone: the tap on the seek bar landed at ${(at / 1000).toFixed(2)} s (${target / 1000} s wanted)`);
    await sleep(500);
    if (shotsDir) {
      await tap(195, 300);
      await sleep(200);
      writeFileSync(join(shotsDir, "phone-390x844-bar.png"), await page.screenshot());
    }
    await pausedPictureIsNative(page, "phone seek", nativeBuild, outDir, check);
    check(page.errors.length === 0, `phone: no script errors ${page.errors.join("; ")}`);
    await page.send("Page.close");
  }
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [url, nativeBuild, outDir, shotsDir] = process.argv.slice(2);
  mkdirSync(outDir, { recursive: true });
  if (shotsDir) mkdirSync(shotsDir, { recursive: true });
  let failures = 0;
  const check = (ok, what) => {
    console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
    if (!ok) ++failures;
  };
  const browser = await Browser.launch(findChromium());
  try {
    await checkTransport(browser, url, nativeBuild, outDir, shotsDir, check);
  } catch (e) {
    console.log(`FAIL ${e.message}`);
    ++failures;
  } finally {
    await browser.close();
  }
  process.exit(failures ? 1 : 0);
}

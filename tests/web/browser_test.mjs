// The page in headless Chromium against the native headless run:
//   node browser_test.mjs URL NATIVE_DIR OUT_DIR NATIVE_BUILD
// NATIVE_DIR holds native.trace (the whole show with --keys 2x), shot-N.rgba (native
// --screenshot pictures as raw RGBA) and reference.txt (web_reference 2x); NATIVE_BUILD holds
// web_reference. Screenshots of the page go to OUT_DIR.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Browser, findChromium } from "./cdp_pipe.mjs";
import { checkTransport } from "./transport_check.mjs";

const [url, nativeDir, outDir, nativeBuild] = process.argv.slice(2);
// Refreshes whose pictures are compared: the title at 2 s, a picture at 10 s, the cloud at 20 s.
export const kRefreshes = [140, 700, 1402];
const nativeTrace = readFileSync(join(nativeDir, "native.trace"), "utf8").split("\n").filter((l) => l);
const reference = readFileSync(join(nativeDir, "reference.txt"), "utf8").trim();

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) ++failures;
}
const sha = (bytes) => createHash("sha256").update(bytes).digest("hex");

// How much of the visible canvas is lit, and how much is bright: the title's chrome letters
// are bright, the cloud is dim dots on black.
const litShare = `(() => {
  const c = document.getElementById("screen");
  const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  let lit = 0, bright = 0;
  for (let i = 0; i < d.length; i += 4) {
    const sum = d[i] + d[i + 1] + d[i + 2];
    if (sum > 60) ++lit;
    if (sum > 450) ++bright;
  }
  return { lit: lit / (d.length / 4), bright: bright / (d.length / 4) };
})()`;
const share = (s) => `lit ${s.lit.toFixed(3)}, bright ${s.bright.toFixed(4)}`;

async function openShow(browser, query, width = 960, height = 720, options = {}) {
  const page = await browser.newPage(width, height, options);
  await page.send("Page.navigate", { url: url + query });
  await page.waitFor("window.Module && Module.calledRun === true", 60, "the program to start");
  return page;
}

// The title at 2 s and the cloud at 20 s of emulated time (the page holds it to real time).
async function titleAndCloud(page, name, keyAt) {
  const wait = (ms) => page.waitFor(`tidepool.emulatedMs() >= ${ms}`, 60, `${ms} ms of the show`);
  await wait(keyAt + 1500);
  await new Promise((r) => setTimeout(r, 100));  // one more drawn frame
  const title = await page.evaluate(litShare);
  writeFileSync(join(outDir, `${name}-2s.png`), await page.screenshot());
  check(title.lit > 0.05 && title.bright > 0.01, `${name}: the title at 2 s (${share(title)})`);
  await wait(keyAt + 19500);
  await new Promise((r) => setTimeout(r, 100));
  const cloud = await page.evaluate(litShare);
  writeFileSync(join(outDir, `${name}-20s.png`), await page.screenshot());
  check(cloud.lit > 0.01 && cloud.lit < 0.2 && cloud.bright < 0.005, `${name}: the point cloud at 20 s (${share(cloud)})`);
}

function traceUpToCue(lines, cue) {
  const end = lines.findIndex((l) => / cue (\d+)$/.test(l) && Number(l.match(/ cue (\d+)$/)[1]) >= cue);
  return end < 0 ? null : lines.slice(0, end + 1);
}

const chromium = findChromium();
const browser = await Browser.launch(chromium);
try {
  // 1. Scripted keys: exact pictures, the event log, the sound.
  {
    const page = await openShow(browser, "?keys=2x");
    await page.evaluate(`window.shots = Promise.all(${JSON.stringify(kRefreshes)}.map((n) =>
      tidepool.picture(n).then(async (p) => ({ n, width: p.width, height: p.height,
        sha: [...new Uint8Array(await crypto.subtle.digest("SHA-256", p.rgba))]
          .map((b) => b.toString(16).padStart(2, "0")).join("") })))); 0`);
    await titleAndCloud(page, "keys", 500);
    const shots = await page.evaluate("window.shots");
    for (const shot of shots) {
      const native = readFileSync(join(nativeDir, `shot-${shot.n}.rgba`));
      check(shot.sha === sha(native), `keys: refresh ${shot.n} (${shot.width}x${shot.height}) as native --screenshot`);
    }
    await page.waitFor("tidepool.trace().some((l) => / cue 3$/.test(l))", 60, "cue 3");
    const pageTrace = traceUpToCue(await page.evaluate("tidepool.trace()"), 3);
    const expected = traceUpToCue(nativeTrace, 3);
    check(JSON.stringify(pageTrace) === JSON.stringify(expected),
      `keys: event log up to cue 3 as native (${expected.length} lines)`);
    const sound = await page.evaluate("tidepool.soundFrames()");
    // The card plays at 19.3 kHz or more (its rate falls as it mixes more voices).
    check(sound.frames > 19000 * 20, `keys: sound frames produced (${sound.frames})`);
    check(page.errors.length === 0, `keys: no script errors ${page.errors.join("; ")}`);
    await page.send("Page.close");
  }
  // 2. A person at a keyboard: the overlay, its buttons in the accessibility tree, Tab moving
  // through them, then '2' typed answers the port question and starts the sound.
  {
    const page = await openShow(browser, "");
    await page.waitFor("tidepool.emulatedMs() >= 500", 30, "the port question");
    const before = await page.evaluate("[tidepool.audioState(), tidepool.status()]");
    check(before[0] !== "running" && /Which port is the sound card at/.test(before[1]),
      `typed: the overlay asks the port question in the live region (${before})`);
    writeFileSync(join(outDir, "overlay.png"), await page.screenshot());
    const { nodes } = await page.send("Accessibility.getFullAXTree");
    const named = (role) => nodes.filter((n) => !n.ignored && n.role?.value === role).map((n) => n.name?.value);
    const buttons = named("button");
    check(JSON.stringify(buttons) === JSON.stringify(["0 = 210h", "1 = 220h", "2 = 230h", "3 = 240h", "4 = 250h"]),
      `typed: the five answers are buttons with names (${buttons.join(", ")})`);
    check(named("dialog").includes("tidepool") && named("image").some((n) => /^The show/.test(n)) &&
      named("status").length === 1, `typed: the overlay is a named dialog, the canvas a named image, the status a live region`);
    await page.pressKey("Tab", 9);
    const focused = await page.evaluate("document.activeElement.textContent");
    check(focused === "1 = 220h", `typed: Tab moves the focus to the next answer (${focused})`);
    const at = await page.evaluate("tidepool.emulatedMs()");
    await page.typeKey("2");
    await page.waitFor("tidepool.trace().some((l) => / key 2$/.test(l))", 60, "the key to arrive");
    await page.waitFor("tidepool.audioState() === 'running'", 60, "the sound to start");
    check(await page.evaluate("document.getElementById('overlay').hidden"), "typed: the key closed the overlay and started the sound");
    await titleAndCloud(page, "typed", at);
    // The audio context made at the card's rate once the program set its voices plays too.
    const played = await page.evaluate("[tidepool.audioState(), tidepool.audioStats()]");
    check(played[0] === "running" && played[1].seconds > 17 && played[1].failures === 0,
      `typed: the sound plays (${played[0]}, ${JSON.stringify(played[1])})`);
    check(!(await page.evaluate("tidepool.trace()")).some((l) => / key 9$/.test(l)), "typed: Tab never reached the show");
    check(page.errors.length === 0, `typed: no script errors ${page.errors.join("; ")}`);
    await page.send("Page.close");
  }
  // 3. A phone, touch and no keyboard, upright and on its side: the answer by a tap, the sound
  // running, the show going on; every answer a target of at least 44 CSS pixels.
  for (const [name, width, height] of [["portrait", 390, 844], ["landscape", 844, 390]]) {
    const page = await openShow(browser, "", width, height, { phone: true });
    await page.waitFor("tidepool.emulatedMs() >= 500", 30, "the port question");
    const sizes = await page.evaluate(`[...document.querySelectorAll("#ports button")].map((b) => {
      const r = b.getBoundingClientRect(); return [Math.round(r.width), Math.round(r.height), r.bottom <= innerHeight]; })`);
    check(sizes.length === 5 && sizes.every(([w, h, inside]) => w >= 44 && h >= 44 && inside),
      `phone ${name}: five answers of 44 CSS px or more, on the screen (${JSON.stringify(sizes)})`);
    writeFileSync(join(outDir, `phone-${name}-overlay.png`), await page.screenshot());
    await page.tap('#ports button[data-key="2"]');
    await page.waitFor("tidepool.trace().some((l) => / key 2$/.test(l))", 60, "the tapped answer to arrive");
    const at = await page.evaluate("tidepool.emulatedMs()");
    await page.waitFor(`tidepool.emulatedMs() >= ${at + 3000}`, 20, "the show to go on");
    const state = await page.evaluate("[tidepool.audioState(), tidepool.audioStats(), document.getElementById('overlay').hidden]");
    check(state[0] === "running" && state[1].seconds > 2 && state[2],
      `phone ${name}: a tap answered, the sound runs (${state[0]}, ${JSON.stringify(state[1])})`);
    const box = await page.evaluate(`(() => { const r = document.getElementById("screen").getBoundingClientRect();
      return [r.width, r.height]; })()`);
    check(Math.abs(box[0] / box[1] - 4 / 3) < 0.01 && Math.min(width - box[0], height - box[1]) < 2,
      `phone ${name}: the picture fills the largest 4:3 box (${box.map((v) => v.toFixed(1)).join(" x ")})`);
    writeFileSync(join(outDir, `phone-${name}.png`), await page.screenshot());
    check(page.errors.length === 0, `phone ${name}: no script errors ${page.errors.join("; ")}`);
    await page.send("Page.close");
  }
  // 4. Ctrl+F5: a 4:3 PNG of the picture shown, as the window's Ctrl+F5 saves the native one.
  {
    const page = await openShow(browser, "?keys=2x&no-blend", 1280, 800);
    await page.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: outDir });
    await page.waitFor("tidepool.emulatedMs() >= 2500", 30, "the title");
    writeFileSync(join(outDir, "desktop-4x3.png"), await page.screenshot());
    await page.pressKey("F5", 116, 2);
    const limit = Date.now() + 60000;
    let saved;
    while (!(saved = readdirSync(outDir).find((f) => /^tidepool-\d+\.png$/.test(f))) && Date.now() < limit) {
      await new Promise((r) => setTimeout(r, 100));
    }
    check(!!saved, `ctrl+f5: a PNG was downloaded (${saved})`);
    if (saved) {
      const refresh = saved.match(/\d+/)[0];
      const size = execFileSync("identify", ["-format", "%w %h", join(outDir, saved)], { encoding: "utf8" });
      const rgba = execFileSync("convert", [join(outDir, saved), "-depth", "8", "RGBA:-"], { maxBuffer: 1 << 26 });
      const said = execFileSync(join(nativeBuild, "web_reference"), ["2x", refresh, join(outDir, "ctrl-f5-native.rgba")],
        { cwd: nativeBuild, encoding: "utf8" });
      const native = readFileSync(join(outDir, "ctrl-f5-native.rgba"));
      check(size === "1600 1200" && / 1600 1200$/m.test(said.trim()) && sha(rgba) === sha(native),
        `ctrl+f5: ${size} at 4:3, the native picture of refresh ${refresh} scaled as the window's Ctrl+F5`);
    }
    await page.send("Page.close");
  }
  // 5. The whole show, unpaced: the full event log, the exit, every sound frame.
  {
    const page = await openShow(browser, "?keys=2x&fast");
    await page.waitFor("tidepool.exitCode() !== null", 600, "the end of the show");
    const pageTrace = await page.evaluate("tidepool.trace()");
    check(JSON.stringify(pageTrace) === JSON.stringify(nativeTrace),
      `whole show: event log as native (${pageTrace.length} lines, last "${pageTrace.at(-1)}")`);
    const sound = await page.evaluate("tidepool.soundFrames()");
    const exit = await page.evaluate("tidepool.exitCode()");
    const got = `exit ${exit} frames ${sound.frames} hash ${sound.hash}`;
    check(got === reference, `whole show: ${got} as native (${reference})`);
    writeFileSync(join(outDir, "page.trace"), pageTrace.join("\n") + "\n");
  }
  // 6. The transport: ?t=, a seek by touch on the bar, pause, the bar's controls (last: it
  // leaves the volume it set in the browser's storage).
  await checkTransport(browser, url, nativeBuild, outDir, outDir, check);
} catch (e) {
  console.log(`FAIL ${e.message}`);
  ++failures;
} finally {
  await browser.close();
}

// 7. What goes wrong is said on the page, in words, within 5 s. Each in a browser of its own, so
// that no copy a service worker keeps hides the failure.
const failuresToShow = [
  ["no WebAssembly", "", /cannot run WebAssembly/, (page) =>
    page.send("Page.addScriptToEvaluateOnNewDocument", { source: "delete window.WebAssembly;" })],
  ["tidepool.data blocked", "", /Could not load tidepool\.data/, async (page) => {
    page.on("Fetch.requestPaused", (p) => page.send("Fetch.failRequest", { requestId: p.requestId, errorReason: "BlockedByClient" }));
    await page.send("Fetch.enable", { patterns: [{ urlPattern: "*tidepool.data*" }] });
  }],
  ["a cue the music never gives", "?from-cue=200", /never gives cue 200/, async () => {}],
  ["a start after the end", "?t=20:00", /t=20:00 is after the end of the show, which is over at \d:\d\d/, async () => {}],
  ["a malformed start", "?t=1:7", /t takes a position as M:SS or seconds/, async () => {}],
];
for (const [what, query, expected, prepare] of failuresToShow) {
  const alone = await Browser.launch(chromium);
  try {
    const page = await alone.newPage(960, 720);
    await prepare(page);
    const opened = Date.now();
    await page.send("Page.navigate", { url: url + query });
    let text = "";
    while (Date.now() - opened < 5000) {
      text = await page.evaluate("document.getElementById('status').textContent").catch(() => "");
      if (expected.test(text)) break;
      await new Promise((r) => setTimeout(r, 50));
    }
    check(expected.test(text), `failure, ${what}: "${text}" after ${((Date.now() - opened) / 1000).toFixed(1)} s`);
    if (what === "tidepool.data blocked") writeFileSync(join(outDir, "error.png"), await page.screenshot());
  } catch (e) {
    console.log(`FAIL ${what}: ${e.message}`);
    ++failures;
  } finally {
    await alone.close();
  }
}
// 8. A second visit loads from the service worker's copies with the network gone.
{
  const alone = await Browser.launch(chromium);
  try {
    const page = await alone.newPage(960, 720);
    await page.send("Network.enable");
    await page.send("Page.navigate", { url: url + "?keys=2x" });
    await page.waitFor("window.tidepool && tidepool.emulatedMs() > 500", 60, "the first visit");
    await page.evaluate("navigator.serviceWorker.ready.then(() => true)");
    await page.send("Network.emulateNetworkConditions", { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    await page.send("Page.navigate", { url: url + "?keys=2x" });
    await page.waitFor("window.tidepool && tidepool.emulatedMs() > 500", 30, "the second visit, offline");
    check(await page.evaluate("!!navigator.serviceWorker.controller"), "offline: a second visit runs from the service worker's copies");
  } catch (e) {
    console.log(`FAIL offline: ${e.message}`);
    ++failures;
  } finally {
    await alone.close();
  }
}
process.exit(failures ? 1 : 0);

// The page in headless Chromium against the native headless run:
//   node browser_test.mjs URL NATIVE_DIR OUT_DIR
// NATIVE_DIR holds native.trace (the whole show with --keys 2x), shot-N.rgba (native
// --screenshot pictures as raw RGBA) and reference.txt (web_reference 2x). Screenshots of the
// page go to OUT_DIR.
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Browser, findChromium } from "./cdp_pipe.mjs";

const [url, nativeDir, outDir] = process.argv.slice(2);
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

async function openShow(browser, query) {
  const page = await browser.newPage(960, 720);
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
  // 2. A person types '2' at the port question; the key also starts the sound.
  {
    const page = await openShow(browser, "");
    await page.waitFor("tidepool.emulatedMs() >= 500", 30, "the port question");
    const before = await page.evaluate("[tidepool.audioState(), document.getElementById('status').textContent]");
    check(before[0] !== "running" && /start the sound/.test(before[1]), `typed: the page asks for a key to start the sound (${before})`);
    const at = await page.evaluate("tidepool.emulatedMs()");
    await page.typeKey("2");
    await page.waitFor("tidepool.trace().some((l) => / key 2$/.test(l))", 10, "the key to arrive");
    await page.waitFor("tidepool.audioState() === 'running'", 10, "the sound to start");
    check(true, "typed: the key started the sound");
    await titleAndCloud(page, "typed", at);
    // The audio context made at the card's rate once the program set its voices plays too.
    const played = await page.evaluate("[tidepool.audioState(), tidepool.audioStats()]");
    check(played[0] === "running" && played[1].blocks > 19000 * 18 / 512 && played[1].failures === 0,
      `typed: the sound plays (${played[0]}, ${JSON.stringify(played[1])})`);
    check(page.errors.length === 0, `typed: no script errors ${page.errors.join("; ")}`);
    await page.send("Page.close");
  }
  // 3. The whole show, unpaced: the full event log, the exit, every sound frame.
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
    await page.send("Page.close");
  }
  // 4. A cue the music never gives is refused, with the cues it does give, as natively.
  {
    const page = await openShow(browser, "?keys=2&from-cue=254");
    await page.waitFor("/never gives cue 254/.test(document.getElementById('status').textContent)", 30,
      "the refusal of cue 254");
    const said = await page.evaluate("[document.getElementById('status').textContent, tidepool.refresh()]");
    check(/its cues: 1 /.test(said[0]) && said[1] === 0, `from-cue 254: refused before the show ("${said[0]}")`);
  }
} catch (e) {
  console.log(`FAIL ${e.message}`);
  ++failures;
} finally {
  await browser.close();
}
process.exit(failures ? 1 : 0);

// The page in headless Chromium, as a person would watch it (the sound running from the start),
// beside the trivial reference page (bench/reference/web_page.html) in the same browser run:
//   node page_bench.mjs PAGE_URL REFERENCE_URL SECONDS [NATIVE_TRACE]
// prints the time from opening the page to the port question; over SECONDS of the show, the
// pacing of its display frames (pictures repeated, jumps, the shown refresh against a straight
// line, the drift of picture against sound) and the sound's gaps; the browser's CPU time by
// process over SECONDS of the page and then of the reference page, and their ratio; and, with
// NATIVE_TRACE, plays the whole show with ?keys=2x and compares its event log with that one.
import { readFileSync } from "node:fs";
import { Browser, findChromium, kTicksPerSecond, processTicks } from "./cdp_pipe.mjs";

const [url, referenceUrl, secondsText, nativeTracePath] = process.argv.slice(2);
const seconds = Number(secondsText || 60);
const kRefreshMs = 1000 / 70.086;

// The CPU share of one core by process type over `seconds` of `during`: what each process used
// meanwhile (one that ended meanwhile is not counted, one that began is counted whole).
async function cpuShare(browser, during) {
  const before = processTicks(browser.child.pid);
  await during();
  const after = processTicks(browser.child.pid);
  const share = {};
  let all = 0;
  for (const [pid, { type, ticks }] of after) {
    const used = (100 * (ticks - (before.get(pid)?.ticks || 0))) / kTicksPerSecond / seconds;
    share[type] = (share[type] || 0) + used;
    all += used;
  }
  return { all, share };
}
const describe = (cpu) => `${cpu.all.toFixed(1)} % of one core (` +
  Object.entries(cpu.share).filter(([, v]) => v > 0).map(([t, v]) => `${t} ${v.toFixed(1)} %`).join(", ") + ")";

// Least squares line through (x, y): residuals' standard deviation and largest, and the slope.
function fitLine(xs, ys) {
  const n = xs.length;
  const mx = xs.reduce((a, b) => a + b, 0) / n;
  const my = ys.reduce((a, b) => a + b, 0) / n;
  let sxx = 0, sxy = 0;
  for (let i = 0; i < n; ++i) {
    sxx += (xs[i] - mx) ** 2;
    sxy += (xs[i] - mx) * (ys[i] - my);
  }
  const slope = sxy / sxx;
  let ss = 0, worst = 0;
  for (let i = 0; i < n; ++i) {
    const r = ys[i] - (my + slope * (xs[i] - mx));
    ss += r * r;
    worst = Math.max(worst, Math.abs(r));
  }
  return { slope, sd: Math.sqrt(ss / n), worst };
}

function pacing(log) {
  const frames = log.filter(([, refresh, sound]) => refresh >= 0 && sound >= 0);
  // A display frame that came after more than one and a half display intervals is one the
  // browser missed: it is counted apart, and the step across it is not the page's.
  const intervals = frames.slice(1).map((f, i) => f[0] - frames[i][0]).sort((a, b) => a - b);
  const interval = intervals[intervals.length >> 1];
  let repeats = 0, missed = 0, steps = 0;
  const jumps = {};
  for (let i = 1; i < frames.length; ++i) {
    if (frames[i][0] - frames[i - 1][0] > 1.5 * interval) {
      ++missed;
      continue;
    }
    const step = frames[i][1] - frames[i - 1][1];
    if (step === 0) ++repeats;
    jumps[step] = (jumps[step] || 0) + 1;
    ++steps;
  }
  const line = fitLine(frames.map((f) => f[0]), frames.map((f) => f[1] * kRefreshMs));
  // Picture against sound: the shown refresh's instant less the sound's, as a line over the run.
  const drift = fitLine(frames.map((f) => f[0]), frames.map((f) => f[1] * kRefreshMs - f[2]));
  const span = (frames.at(-1)[0] - frames[0][0]) / 1000;
  const spread = Object.entries(jumps).sort((a, b) => a[0] - b[0])
    .map(([s, n]) => `${s}: ${(100 * n / steps).toFixed(1)} %`).join(", ");
  console.log(`pacing over ${span.toFixed(1)} s, ${frames.length} display frames ` +
    `(${(frames.length / span).toFixed(2)} a second): repeats ${(100 * repeats / steps).toFixed(2)} %, ` +
    `refreshes a frame moves on ${spread}; jumps of 3 or more: ${Object.entries(jumps).filter(([s]) => s >= 3)
      .reduce((a, [, n]) => a + n, 0)}; display frames the browser missed: ${missed}`);
  console.log(`  shown refresh against a straight line: sd ${line.sd.toFixed(2)} ms, worst ${line.worst.toFixed(1)} ms ` +
    `(the ideal for whole refreshes: ${(kRefreshMs / Math.sqrt(12)).toFixed(1)} ms)`);
  console.log(`  picture against sound: drift ${(drift.slope * span * 1000).toFixed(2)} ms over ${span.toFixed(0)} s ` +
    `(sd ${drift.sd.toFixed(2)} ms about the line)`);
}

const browser = await Browser.launch(findChromium(), ["--autoplay-policy=no-user-gesture-required"]);
try {
  const page = await browser.newPage(960, 720);
  const opened = Date.now();
  await page.send("Page.navigate", { url: url + "?keys=2x" });
  await page.waitFor("window.tidepool && tidepool.trace().some((l) => / print /.test(l))", 60);
  console.log(`port question ${((Date.now() - opened) / 1000).toFixed(2)} s after opening the page`);
  await page.waitFor("tidepool.emulatedMs() >= 5000", 60);
  await page.evaluate("tidepool.takeFrameLog().length");
  const statsBefore = await page.evaluate("tidepool.audioStats()");
  const emulatedBefore = await page.evaluate("tidepool.emulatedMs()");
  const log = [];
  const pageCpu = await cpuShare(browser, async () => {
    for (let t = 0; t < seconds; t += 5) {
      await new Promise((r) => setTimeout(r, 5000));
      log.push(...(await page.evaluate("tidepool.takeFrameLog()")));
    }
  });
  const emulated = (await page.evaluate("tidepool.emulatedMs()")) - emulatedBefore;
  const stats = await page.evaluate("tidepool.audioStats()");
  pacing(log);
  console.log(`sound: ${stats.blocks - statsBefore.blocks} blocks, gaps ${stats.gaps - statsBefore.gaps}, ` +
    `refused ${stats.failures - statsBefore.failures}; audio ${await page.evaluate("tidepool.audioState()")}, ` +
    `pacer ${JSON.stringify(await page.evaluate("tidepool.pacerStats()"))}`);
  console.log(`page:      ${describe(pageCpu)} over ${seconds} s (${(emulated / 1000).toFixed(1)} s of the show)`);

  if (nativeTracePath) {
    await page.waitFor("tidepool.exitCode() !== null", 900);
    const pageTrace = await page.evaluate("tidepool.trace()");
    const native = readFileSync(nativeTracePath, "utf8").split("\n").filter((l) => l);
    const same = JSON.stringify(pageTrace) === JSON.stringify(native);
    console.log(`whole show: exit ${await page.evaluate("tidepool.exitCode()")}, event log ` +
      `${same ? "identical to" : "DIFFERS from"} the native one (${pageTrace.length} lines), ` +
      `sound ${JSON.stringify(await page.evaluate("tidepool.audioStats()"))}`);
  }
  await page.send("Page.close");

  const reference = await browser.newPage(960, 720);
  await reference.send("Page.navigate", { url: referenceUrl });
  await reference.waitFor("window.reference && reference.frames() > 60", 30);
  const framesBefore = await reference.evaluate("reference.frames()");
  const referenceCpu = await cpuShare(browser, () => new Promise((r) => setTimeout(r, seconds * 1000)));
  const drawn = (await reference.evaluate("reference.frames()")) - framesBefore;
  console.log(`reference: ${describe(referenceCpu)} over ${seconds} s (${(drawn / seconds).toFixed(1)} frames a second, ` +
    `audio ${await reference.evaluate("reference.audioState()")})`);
  console.log(`page / reference: ${(pageCpu.all / referenceCpu.all).toFixed(2)}`);
} finally {
  await browser.close();
}

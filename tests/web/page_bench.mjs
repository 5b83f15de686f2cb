// The page in headless Chromium, as a person would watch it (the sound running from the start):
//   node page_bench.mjs URL SECONDS [NATIVE_TRACE]
// prints the time from opening the page to the port question, the browser's CPU time over
// SECONDS of the show as a share of one core (all its processes), the sound's gaps, and, with
// NATIVE_TRACE, plays the whole show with ?keys=2x and compares its event log with that one.
import { readFileSync } from "node:fs";
import { readdirSync } from "node:fs";
import { Browser, findChromium } from "./cdp_pipe.mjs";

const [url, secondsText, nativeTracePath] = process.argv.slice(2);
const seconds = Number(secondsText || 60);

// CPU ticks of a process and all its descendants, in all and by Chromium's process type.
function treeTicks(root) {
  const parent = new Map();
  const ticks = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parent.set(Number(name), Number(fields[1]));
      ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
    } catch {}
  }
  const byType = {};
  for (const [pid, t] of ticks) {
    for (let p = pid; p; p = parent.get(p)) {
      if (p !== root) continue;
      let type = "browser";
      try {
        const match = readFileSync(`/proc/${pid}/cmdline`, "utf8").match(/--type=([a-z-]+)/);
        if (match) type = match[1];
      } catch {}
      byType[type] = (byType[type] || 0) + t;
      break;
    }
  }
  return byType;
}
const sum = (byType) => Object.values(byType).reduce((a, b) => a + b, 0);
const kTicksPerSecond = 100;

const browser = await Browser.launch(findChromium(), ["--autoplay-policy=no-user-gesture-required"]);
try {
  const page = await browser.newPage(960, 720);
  const opened = Date.now();
  await page.send("Page.navigate", { url: url + "?keys=2x" });
  await page.waitFor("window.Module && Module.calledRun && tidepool.trace().some((l) => / print /.test(l))", 60);
  console.log(`port question ${((Date.now() - opened) / 1000).toFixed(2)} s after opening the page`);
  await page.waitFor("tidepool.emulatedMs() >= 5000", 60);
  const before = treeTicks(browser.child.pid);
  const emulatedBefore = await page.evaluate("tidepool.emulatedMs()");
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const after = treeTicks(browser.child.pid);
  const ticks = sum(after) - sum(before);
  const emulated = (await page.evaluate("tidepool.emulatedMs()")) - emulatedBefore;
  console.log(`browser: ${(ticks / kTicksPerSecond).toFixed(2)} s of CPU in ${seconds} s: ` +
    `${(100 * ticks / kTicksPerSecond / seconds).toFixed(1)} % of one core (${(emulated / 1000).toFixed(1)} s of the show)`);
  for (const type of Object.keys(after)) {
    const share = (100 * (after[type] - (before[type] || 0))) / kTicksPerSecond / seconds;
    if (share > 0) console.log(`  ${type.padEnd(12)} ${share.toFixed(1)} %`);
  }
  console.log(`sound: ${JSON.stringify(await page.evaluate("tidepool.audioStats()"))}, ` +
    `audio ${await page.evaluate("tidepool.audioState()")}, pacer ${JSON.stringify(await page.evaluate("tidepool.pacerStats()"))}`);
  if (nativeTracePath) {
    await page.waitFor("tidepool.exitCode() !== null", 900);
    const pageTrace = await page.evaluate("tidepool.trace()");
    const native = readFileSync(nativeTracePath, "utf8").split("\n").filter((l) => l);
    const same = JSON.stringify(pageTrace) === JSON.stringify(native);
    console.log(`whole show: exit ${await page.evaluate("tidepool.exitCode()")}, event log ` +
      `${same ? "identical to" : "DIFFERS from"} the native one (${pageTrace.length} lines), ` +
      `sound ${JSON.stringify(await page.evaluate("tidepool.audioStats()"))}`);
    if (process.env.PAGE_TRACE_OUT) {
      (await import("node:fs")).writeFileSync(process.env.PAGE_TRACE_OUT, pageTrace.join("\n") + "\n");
    }
  }
} finally {
  await browser.close();
}

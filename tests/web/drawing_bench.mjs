// The ways of drawing in bench/reference/web_drawing.html, each in turn in one headless
// Chromium, twice: the browser's CPU share over SECONDS with each, and the frames it drew.
//   node drawing_bench.mjs URL_OF_WEB_DRAWING_HTML [SECONDS]
import { Browser, findChromium, kTicksPerSecond, processTicks } from "./cdp_pipe.mjs";

const [url, secondsText] = process.argv.slice(2);
const seconds = Number(secondsText || 10);

const browser = await Browser.launch(findChromium());
try {
  for (const round of [1, 2]) {
    for (const way of ["css", "webgl", "canvas"]) {
      const page = await browser.newPage(1280, 800);
      await page.send("Page.navigate", { url: url + "?way=" + way });
      await page.waitFor("window.reference && reference.frames() > 30", 20);
      const before = processTicks(browser.child.pid);
      const framesBefore = await page.evaluate("reference.frames()");
      await new Promise((r) => setTimeout(r, seconds * 1000));
      const after = processTicks(browser.child.pid);
      const frames = (await page.evaluate("reference.frames()")) - framesBefore;
      let used = 0;
      for (const [pid, { ticks }] of after) used += ticks - (before.get(pid)?.ticks || 0);
      console.log(`round ${round}, ${way.padEnd(6)} ${(100 * used / kTicksPerSecond / seconds).toFixed(1)} % of one core, ` +
        `${(frames / seconds).toFixed(1)} frames a second`);
      await page.send("Page.close");
    }
  }
} finally {
  await browser.close();
}

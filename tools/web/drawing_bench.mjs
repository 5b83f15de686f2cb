// The ways of drawing in bench/reference/web_drawing.html, each in turn in one headless
// Chromium, twice: the browser's CPU share over SECONDS with each, and the frames it drew.
//   node drawing_bench.mjs URL_OF_WEB_DRAWING_HTML [SECONDS]
import { readdirSync, readFileSync } from "node:fs";
import { Browser, findChromium } from "./cdp_pipe.mjs";

const [url, secondsText] = process.argv.slice(2);
const seconds = Number(secondsText || 10);
// CPU ticks of each process under `root`.
function ticks(root) { let sum = 0; const parent = new Map(), t = new Map();
  for (const n of readdirSync("/proc")) { if (!/^\d+$/.test(n)) continue; try { const s = readFileSync(`/proc/${n}/stat`, "utf8"); const f = s.slice(s.lastIndexOf(")") + 2).split(" "); parent.set(+n, +f[1]); t.set(+n, +f[11] + +f[12]); } catch {} }
  const m = new Map(); for (const [pid, v] of t) for (let p = pid; p; p = parent.get(p)) if (p === root) { m.set(pid, v); break; } return m; }
const b = await Browser.launch(findChromium());
try {
  for (const round of [1, 2]) for (const way of ["css", "webgl", "canvas"]) {
    const p = await b.newPage(1280, 800);
    await p.send("Page.navigate", { url: url + "?way=" + way });
    await p.waitFor("window.reference && reference.frames() > 30", 20);
    const a = ticks(b.child.pid); const f0 = await p.evaluate("reference.frames()");
    await new Promise(r => setTimeout(r, seconds * 1000));
    const z = ticks(b.child.pid); const f1 = await p.evaluate("reference.frames()");
    let used = 0; for (const [pid, v] of z) used += v - (a.get(pid) || 0);
    console.log(way.padEnd(7), (used / seconds).toFixed(1) + " % of a core", ((f1 - f0) / seconds).toFixed(1), "fps");
    await p.send("Page.close");
  }
} finally { await b.close(); }

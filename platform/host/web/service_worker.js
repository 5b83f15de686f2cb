// Keeps the page's files so that a second visit loads without the network, offline too. The
// cache's name carries the build's version (tools/web.sh writes it), so a new build replaces
// the copies as a whole when the browser installs the new worker.
"use strict";
const kVersion = "@VERSION@";
const kCache = "tidepool-" + kVersion;
const kFiles = ["./", "index.html", "tidepool_page.js", "tidepool.js", "tidepool.wasm", "tidepool.data",
  "manifest.webmanifest", "icon-32.png", "icon-256.png"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys().then((names) =>
    Promise.all(names.filter((n) => n.startsWith("tidepool-") && n !== kCache).map((n) => caches.delete(n)))));
});

// The page's own files come from the copies; anything else (and a file not yet copied) from the
// network. The query of the page's address is its parameters, not another file.
self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  event.respondWith(caches.open(kCache).then((cache) =>
    cache.match(event.request, { ignoreSearch: true }).then((hit) => hit || fetch(event.request))));
});

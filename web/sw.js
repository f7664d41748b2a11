// The page's service worker: it keeps the page's own files, so that once loaded the page opens
// and works with no network at all. It fetches nothing but those files. The cache's name carries
// the build's version (build.sh writes it in), so a new build replaces the files of the old one
// as a whole rather than mixing the two.
"use strict";
const cacheName = "d88web-@BUILD@";
const files = ["./", "index.html", "style.css", "page.js", "d88web.js", "d88web.wasm",
  "fflate.js", "sample.d88", "manifest.webmanifest", "icon-192.png", "icon-512.png"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(files))
    .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith("d88web-") && n !== cacheName)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The page's own files from the cache, anything else (there is nothing else) from the network.
self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  event.respondWith(caches.match(event.request, { ignoreSearch: true })
    .then((hit) => hit || fetch(event.request)));
});

// The playground's service worker: after one visit over http(s) the page
// works with the network gone. Its files are kept in a cache named by the
// site's version, which web/build.sh writes in below (a hash of the built
// files); a new version fills a new cache and deletes the older ones.
const VERSION = "VESK_SITE_VERSION";
const CACHE = `vesk-${VERSION}`;
const FILES = ["index.html", "style.css", "vesk.js", "boot.js", "app.js"];

self.addEventListener("install", (event) => {
  // Past the HTTP cache, so that a new version gets its own files.
  const requests = FILES.map((f) => new Request(f, { cache: "reload" }));
  event.waitUntil(
    caches
      .open(CACHE)
      .then((cache) => cache.addAll(requests))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener("activate", (event) => {
  const old = (names) => names.filter((n) => n.startsWith("vesk-") && n !== CACHE);
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(old(names).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()),
  );
});

// The site's own files from the cache, whatever their query (the site's
// directory is its index.html); anything else goes to the network as it
// would.
self.addEventListener("fetch", (event) => {
  const { request } = event;
  const url = new URL(request.url);
  if (request.method !== "GET" || url.origin !== location.origin) return;
  const key = url.pathname.endsWith("/") ? new URL("index.html", url).href : request;
  event.respondWith(
    caches
      .open(CACHE)
      .then((cache) => cache.match(key, { ignoreSearch: true }))
      .then((hit) => hit || fetch(request)),
  );
});

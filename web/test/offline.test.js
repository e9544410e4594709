// The playground offline: after one visit over http its service worker
// has the site's files in a cache named by the site's version, and the
// page, with any query, loads and assembles with the server gone; a new
// version (a changed sw.js, as web/build.sh writes one for every change)
// replaces the cache and the files. From file:// nothing registers.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const h = require("./harness.js");

const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css" };

// The site is served from a copy, which a test changes.
const session = h.session({
  tmp: "vesk-offline-",
  serve: false,
  setUp: (s) => fs.cpSync(h.site, s.dir, { recursive: true }),
});

// A static server of `dir` on `port` (0: the system picks), which can be
// stopped for good, connections and all.
function serveDir(port) {
  const server = http.createServer((req, res) => {
    const name = new URL(req.url, "http://x").pathname;
    const file = path.join(session.dir, name === "/" ? "index.html" : name);
    if (!fs.existsSync(file)) return res.writeHead(404).end();
    res.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(port, "127.0.0.1", () => {
      const stop = () => {
        server.closeAllConnections();
        return new Promise((r) => server.close(r));
      };
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, port: server.address().port, stop });
    });
  });
}

const cacheNames = (page) => page.evaluate(() => caches.keys());
const versionOf = () => /const VERSION = "([^"]+)"/.exec(fs.readFileSync(path.join(session.dir, "sw.js"), "utf8"))[1];
// Waits until the page's caches are exactly `names`.
const cachesBecome = (page, names) =>
  page.waitForFunction(async (n) => JSON.stringify(await caches.keys()) === JSON.stringify(n), {}, names);

test("web/build.sh names the cache by a hash of the built files", () => {
  assert.match(versionOf(), /^[0-9a-f]{16}$/);
});

test("after one visit the playground loads with the server gone, and a new version replaces the cache", async () => {
  let server = await serveDir(0);
  const context = await session.browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  try {
    await page.goto(server.url);
    await h.ready(page);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await cachesBecome(page, [`vesk-${versionOf()}`]);
    const shown = await page.evaluate(() => window.vesk.current().shown);
    assert.ok(shown.length > 0);

    // The network gone: the page, also with a query, and its first object file.
    await server.stop();
    for (const url of [server.url, `${server.url}?example=forward.s`]) {
      await page.goto(url);
      await h.ready(page);
      assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true, url);
      assert.ok((await page.evaluate(() => window.vesk.current().shown)).length > 0, url);
    }
    assert.match(await page.evaluate(() => window.vesk.view.state.doc.toString()), /^; forward\.s/);

    // A new version: its files replace the old ones, its cache the old cache.
    const index = path.join(session.dir, "index.html");
    fs.writeFileSync(
      index,
      fs.readFileSync(index, "utf8").replace("<title>vesk playground", "<title>vesk playground 2"),
    );
    const sw = path.join(session.dir, "sw.js");
    fs.writeFileSync(sw, fs.readFileSync(sw, "utf8").replace(/const VERSION = "[^"]+"/, 'const VERSION = "second"'));
    server = await serveDir(server.port);
    await page.goto(server.url);
    await h.ready(page);
    await cachesBecome(page, ["vesk-second"]);
    await server.stop();
    await page.goto(server.url);
    await h.ready(page);
    assert.equal(await page.title(), "vesk playground 2");
    assert.deepEqual(await cacheNames(page), ["vesk-second"]);
    assert.deepEqual(errors, []);
  } finally {
    await server.stop();
    await page.close();
    await context.close();
  }
});

test("from file:// the playground registers no service worker", async () => {
  await h.withPage(session.browser, h.fileUrl(), async ({ page }) => {
    const registered = await page.evaluate(async () => {
      if (!navigator.serviceWorker) return false;
      try {
        return (await navigator.serviceWorker.getRegistrations()).length > 0;
      } catch {
        return false;
      }
    });
    assert.equal(registered, false);
    assert.ok((await page.evaluate(() => window.vesk.current().shown)).length > 0);
  });
});

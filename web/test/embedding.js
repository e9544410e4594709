// What the embed tests share: a second server for a teacher's page (a
// different origin from the site's), a page that may ask only the origins
// it is given and records every request, policy violation (in every frame)
// and error, the native program's object text, and share fragments made
// as the playground makes them.
"use strict";
const http = require("node:http");
const zlib = require("node:zlib");
const h = require("./harness.js");

// A server of `pages` (path to HTML text) on 127.0.0.1; `pages` may be
// changed while it runs.
function servePages(pages) {
  const server = http.createServer((req, res) => {
    const body = pages[new URL(req.url, "http://x").pathname];
    if (body === undefined) res.writeHead(404).end();
    else res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" }).end(body);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) });
    });
  });
}

// Opens `url` in a browser context of its own; requests to any origin not
// in `origins` are refused (and recorded). Violations of a
// Content-Security-Policy are collected in each frame's own
// window.__veskViolations (see violations()).
async function openPage(browser, url, origins) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const log = { requests: [], refused: [], errors: [], console: [] };
  await page.setRequestInterception(true);
  page.on("request", (request) => {
    const u = request.url();
    log.requests.push(u);
    const allowed = u.startsWith("data:image/svg+xml,") || origins.some((o) => u.startsWith(o));
    if (allowed) request.continue();
    else {
      log.refused.push(u);
      request.abort();
    }
  });
  page.on("pageerror", (error) => log.errors.push(String(error)));
  page.on("console", (message) => log.console.push(message.text()));
  await page.evaluateOnNewDocument(() => {
    window.__veskViolations = [];
    document.addEventListener("securitypolicyviolation", (e) => {
      window.__veskViolations.push(`${e.violatedDirective} ${e.blockedURI} ${e.sourceFile}:${e.lineNumber}`);
    });
  });
  await page.goto(url);
  const close = async () => {
    await page.close();
    await context.close();
  };
  return { page, log, close };
}

// Every frame's policy violations, by the frame's address.
async function violations(page) {
  const all = {};
  for (const frame of page.frames()) {
    const found = await frame.evaluate(() => window.__veskViolations ?? ["(no listener in this frame)"]);
    if (found.length) all[frame.url()] = found;
  }
  return all;
}

// The native program's object text for `source`, or null when it writes none.
function nativeObject(source) {
  const { object } = h.native(source);
  return object === null ? null : object.toString("utf8");
}

// "#z=" and the source's UTF-8 deflated (raw) in base64url, as share links are.
const fragment = (source) => "#z=" + zlib.deflateRawSync(Buffer.from(source, "utf8")).toString("base64url");

// The source that a share link carries.
const sourceOf = (link) => zlib.inflateRawSync(Buffer.from(link.split("#z=")[1], "base64url")).toString("utf8");

// The object text shown by the example in `host` (a selector), or null
// before it is live.
const shownIn = (frame, host) =>
  frame.$eval(host, (e) =>
    e.shadowRoot
      ? [...e.shadowRoot.querySelectorAll(".object-line:not([hidden])")].map((l) => l.textContent + "\n").join("")
      : null,
  );

module.exports = { servePages, openPage, violations, nativeObject, fragment, sourceOf, shownIn };

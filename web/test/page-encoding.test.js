// vesk-embed.js on a teacher's page in another encoding than UTF-8: the
// library's WebAssembly, which vesk.js carries as text, arrives whole, and
// the block shows the native program's object text.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const h = require("./harness.js");
const e = require("./embedding.js");

const SOURCE = fs.readFileSync(path.join(h.web, "..", "examples", "table_sum.s"), "utf8");
const escape = (s) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

const session = h.session();
let teacher;
before(async () => {
  // /NAME.html is the page in encoding NAME, said by its header alone.
  const server = http.createServer((req, res) => {
    const encoding = new URL(req.url, "http://x").pathname.slice(1, -".html".length);
    const page =
      `<!doctype html><html lang="en"><head><title>notes</title>` +
      `<script src="${session.server.url}vesk-embed.js" defer></script></head>` +
      `<body><h1>Notes</h1><pre class="vesk">${escape(SOURCE)}</pre></body></html>`;
    res.writeHead(200, { "Content-Type": `text/html; charset=${encoding}` }).end(page);
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  teacher = { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) };
});
after(async () => {
  await teacher?.close();
});

for (const encoding of ["windows-1252", "utf-8"]) {
  test(`a block on a page in ${encoding} shows its object text`, async () => {
    const { page, log, close } = await e.openPage(session.browser, `${teacher.url}${encoding}.html`, [
      session.server.url,
      teacher.url,
    ]);
    try {
      assert.equal(await page.evaluate(() => document.characterSet.toLowerCase()), encoding);
      await page.waitForSelector(".vesk-example[data-live]");
      const want = e.nativeObject(SOURCE);
      assert.ok(want);
      assert.equal(await e.shownIn(page, ".vesk-example"), want);
      assert.deepEqual(log.errors, []);
    } finally {
      await close();
    }
  });
}

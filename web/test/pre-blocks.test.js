// vesk-embed.js on a teacher's static page from another origin, under a
// strict policy of its own: ten <pre class="vesk"> blocks each become a
// live example with the native program's object text for the block's
// text (read as text, never as HTML), the library (vesk.js) is fetched
// once and only when the first block comes into view, and nothing is kept
// in the page's storage.
"use strict";
const { test, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const h = require("./harness.js");
const e = require("./embedding.js");

const examples = path.join(h.web, "..", "examples");
const HOSTILE = "; <b>not bold</b> & <img src=x onerror=alert(1)>\n.CODE 0\nNOP\n.END\n";
const SOURCES = [
  ...fs
    .readdirSync(examples)
    .filter((f) => f.endsWith(".s"))
    .sort()
    .map((f) => fs.readFileSync(path.join(examples, f), "utf8")),
  HOSTILE,
  ".CODE 0\nLDA 5\nLDB 6\n.END\n",
  ".SYMBOL\nN 7\n.CODE 0\nLDA N\nNOP\n.END\n",
  ".DATA 100\n1 2 3\n.CODE 0\nLDA 100\n.END\n",
].slice(0, 10);

const escape = (s) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
// Taller than the screen: the next block starts out of view.
const GAP = `<p>${"text<br>".repeat(60)}</p>`;

let teacher;
const pages = {};
// The teacher's page names the site's address.
const session = h.session({
  setUp: async () => {
    assert.equal(SOURCES.length, 10);
    teacher = await e.servePages(pages);
    pages["/notes.html"] =
      `<!doctype html><html lang="en"><head><meta charset="utf-8">` +
      `<meta http-equiv="Content-Security-Policy" content="default-src 'none'; ` +
      `script-src ${session.server.url} 'wasm-unsafe-eval'; img-src data:">` +
      `<title>notes</title><script src="${session.server.url}vesk-embed.js" defer></script></head>` +
      `<body><h1>Notes</h1>${GAP}` +
      SOURCES.map((s) => `<pre class="vesk">${escape(s)}</pre>${GAP}`).join("") +
      `</body></html>`;
  },
});
after(async () => {
  await teacher?.close();
});

const asked = (log, name) => log.requests.filter((r) => new URL(r).pathname === `/${name}`).length;

test("ten blocks on one page are live, share one library, and keep no storage", async () => {
  const { page, log, close } = await e.openPage(session.browser, `${teacher.url}notes.html`, [
    session.server.url,
    teacher.url,
  ]);
  try {
    await page.waitForFunction(() => document.readyState === "complete");
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.equal(asked(log, "vesk-embed.js"), 1);
    assert.equal(asked(log, "vesk.js"), 0, "no block is in view yet");
    assert.equal(await page.$$eval(".vesk-example", (x) => x.length), 0);
    // Each block as it comes into view.
    for (let i = 0; i < SOURCES.length; i++) {
      await page.evaluate((n) => document.querySelectorAll("pre.vesk, .vesk-example")[n].scrollIntoView(), i);
      await page.waitForFunction((n) => document.querySelectorAll(".vesk-example[data-live]").length > n, {}, i);
    }
    assert.equal(await page.$$eval("pre.vesk", (x) => x.length), 0);
    const hosts = await page.$$(".vesk-example");
    assert.equal(hosts.length, SOURCES.length);
    for (let i = 0; i < SOURCES.length; i++) {
      const want = e.nativeObject(SOURCES[i]) ?? "";
      assert.equal(await e.shownIn(page, `.vesk-example:nth-of-type(${i + 1})`), want, `block ${i}`);
    }
    assert.equal(asked(log, "vesk.js"), 1, "the library is fetched once");
    // The hostile block's text is its source; nothing in it became markup.
    const hostile = hosts[SOURCES.indexOf(HOSTILE)];
    const lines = await hostile.$$eval(">>> .cm-line", (ls) => ls.map((l) => l.textContent));
    assert.equal(lines.join("\n"), HOSTILE);
    assert.equal(await hostile.$$eval(">>> img, >>> b", (x) => x.length), 0);
    // An edit reassembles and is kept nowhere.
    await (await hostile.$(">>> .cm-content")).focus();
    await h.chord(page, "Control", "Home");
    await page.keyboard.type("LDB NOWHERE\n");
    await page.waitForFunction(
      (i) => document.querySelectorAll(".vesk-example")[i].shadowRoot.querySelector(".printed").textContent !== "",
      {},
      SOURCES.indexOf(HOSTILE),
    );
    assert.deepEqual(await page.evaluate(() => [localStorage.length, sessionStorage.length]), [0, 0]);
    assert.deepEqual(await e.violations(page), {});
    assert.deepEqual(log.refused, []);
    assert.deepEqual(log.errors, []);
  } finally {
    await close();
  }
});

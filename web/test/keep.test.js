// The student's work: share links carry the source exactly (compressed in
// the fragment), a broken one says so and runs nothing, the source is kept
// across a reload, a local file is read as bytes, and the source and the
// object file download as the native program would write them.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");
const h = require("./harness.js");

const session = h.session({ tmp: "vesk-keep-" });

const bytesOf = async (page) => Buffer.from(await page.evaluate(() => window.vesk.sourceBytes()));

async function shareLink(page) {
  await page.evaluate(() => delete document.body.dataset.shared);
  await page.click("#share");
  await page.waitForSelector("body[data-shared]");
  return page.$eval("#share-link", (e) => e.value);
}

const SOURCES = [
  ["CR LF", ".CODE 0\r\nLDA 5\r\nNOP\r\n.END\r\n"],
  ["a lone CR and no final line end", ".CODE 0\rLDA 5\n.END"],
  ["non-ASCII text", "; größe — 日本語 😀\n.SYMBOL\nÉTÉ 5\n.CODE 0\nLDA ÉTÉ\n.END\n"],
  [
    "a <script> in a comment",
    "; <script>alert(1)</script>\n.CODE 0\nLDA 5 ; </textarea><img src=x onerror=alert(2)>\n.END\n",
  ],
];

for (const [what, source] of SOURCES) {
  test(`a share link carries a source with ${what} exactly`, async () => {
    await session.withPage("", async ({ page, log }) => {
      await page.evaluate((s) => window.vesk.setSource(s), source);
      const link = await shareLink(page);
      assert.match(link, /^http:\/\/127\.0\.0\.1:\d+\/#z=[A-Za-z0-9_-]+$/);
      // The address bar holds it too, to copy from there.
      assert.equal(await page.evaluate(() => location.href), link);
      const other = await h.open(session.browser, link);
      assert.equal(await h.docOf(other.page), source);
      assert.equal(await other.page.$eval("#message", (e) => e.hidden), true);
      const now = await other.page.evaluate(() => window.vesk.current());
      const expected = h.native(Buffer.from(source));
      assert.deepEqual(Buffer.from(now.firstDiagnostic), expected.stdout);
      assert.deepEqual(Buffer.from(now.object), expected.object ?? Buffer.alloc(0));
      assert.deepEqual(other.log.dialogs, []);
      assert.deepEqual(other.log.errors, []);
      assert.deepEqual(other.log.violations, []);
      await other.page.close();
      assert.deepEqual(log.errors, []);
    });
  });
}

test("a long source goes through a share link", async () => {
  // About 400 KB of varied lines.
  let source = ".CODE 0\n";
  for (let i = 0; i < 20000; i++) source += `:L${i} LDA ${(i * 7919) % 100003} ; ${i.toString(36)} é\n`;
  source += ".END\n";
  await session.withPage("", async ({ page }) => {
    await page.evaluate((s) => window.vesk.setSource(s), source);
    const link = await shareLink(page);
    const other = await h.open(session.browser, link);
    assert.equal(await h.docOf(other.page), source);
    await other.page.close();
  });
});

// A link that would unpack to a byte more than the 4 MiB a source may
// have: a few KB of deflate data.
const OVER_LIMIT = "#z=" + zlib.deflateRawSync(Buffer.alloc((4 << 20) + 1, 0x20)).toString("base64url");

const BROKEN = [
  ["characters no link has", "#z=<script>alert(1)</script>"],
  ["no deflate data", "#z=AAAAAAAA"],
  ["a cut-short stream", null],
  [
    "more than 4 MB to unpack",
    OVER_LIMIT,
    /^This share link's source is too large for this page: more than 4,194,304 bytes/,
  ],
];

for (const [what, fragment, reason] of BROKEN) {
  test(`a share link with ${what} says so and runs nothing`, async () => {
    let hash = fragment;
    if (hash === null) {
      // A real link, cut in the middle.
      const { page } = await session.open();
      const link = await shareLink(page);
      await page.close();
      const full = link.slice(link.indexOf("#"));
      hash = full.slice(0, Math.floor(full.length / 2));
    }
    await session.withPage(hash, async ({ page, log }) => {
      assert.equal(await page.$eval("#message", (e) => e.hidden), false);
      assert.match(await page.$eval("#message", (e) => e.textContent), reason || /^This share link is broken/);
      assert.match(await h.docOf(page), /^; count\.s/);
      assert.deepEqual(log.dialogs, []);
      assert.deepEqual(log.errors, []);
      assert.deepEqual(log.violations, []);
      assert.equal(await page.evaluate(() => document.querySelectorAll("script:not([src])").length), 0);
    });
  });
}

test("the source is kept as it is typed, and a reload restores it", async () => {
  await session.withPage("", async ({ page }) => {
    await h.typeOver(page, ".CODE 0\nLDA 7 ; kept ü\n.END\n");
    const typed = await h.docOf(page);
    await page.reload();
    await h.ready(page);
    assert.equal(await h.docOf(page), typed);
    assert.equal(typed, ".CODE 0\nLDA 7 ; kept ü\n.END\n");
  });
});

// Bytes 128 to 255 that are not UTF-8, in names, a comment and an error.
const RAW = [
  Buffer.concat([
    Buffer.from("; caf"),
    Buffer.from([0xe9, 0x20, 0xff, 0x80]),
    Buffer.from("\n.SYMBOL\nX"),
    Buffer.from([0xe9]),
    Buffer.from(" 5\n.CODE 0\nLDA X"),
    Buffer.from([0xe9]),
    Buffer.from("\n.END\n"),
  ]),
  Buffer.concat([Buffer.from(".CODE 0\nLD"), Buffer.from([0xc3, 0x28, 0xa9]), Buffer.from(" 5\n.END\n")]),
  Buffer.from([
    ...Buffer.from(".CODE 0\n; "),
    ...Array.from({ length: 128 }, (_, i) => 128 + i),
    10,
    ...Buffer.from(".END\n"),
  ]),
  // An encoded U+F7A9 is text, and stays its three bytes.
  Buffer.concat([
    Buffer.from(".CODE 0\n; "),
    Buffer.from("\uf7a9", "utf8"),
    Buffer.from([0xe9]),
    Buffer.from("\n.END\n"),
  ]),
];

RAW.forEach((bytes, n) => {
  test(`an opened file's bytes reach the library as they are (${n + 1})`, async () => {
    const file = path.join(session.dir, `raw${n}.s`);
    fs.writeFileSync(file, bytes);
    await session.withPage("", async ({ page, log }) => {
      const input = await page.$("#open");
      await input.uploadFile(file);
      await page.waitForSelector(`body[data-opened="raw${n}.s"]`);
      assert.deepEqual(await bytesOf(page), bytes);
      const now = await page.evaluate(() => window.vesk.current());
      const expected = h.native(bytes);
      assert.deepEqual(Buffer.from(now.firstDiagnostic), expected.stdout);
      assert.deepEqual(Buffer.from(now.object), expected.object ?? Buffer.alloc(0));
      // The link carries the same bytes.
      const other = await h.open(session.browser, await shareLink(page));
      assert.deepEqual(await bytesOf(other.page), bytes);
      await other.page.close();
      assert.deepEqual(log.errors, []);
    });
  });
});

// Saves downloads of the page to a directory, and resolves with each file
// once Chromium has finished writing it.
async function downloads(page, to) {
  const cdp = await page.browser().target().createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", {
    behavior: "allowAndName",
    downloadPath: to,
    eventsEnabled: true,
    browserContextId: page.browserContext().id,
  });
  const names = new Map();
  return (trigger) =>
    new Promise((resolve) => {
      const begin = (e) => names.set(e.guid, e.suggestedFilename);
      const progress = (e) => {
        if (e.state !== "completed") return;
        cdp.off("Browser.downloadWillBegin", begin);
        cdp.off("Browser.downloadProgress", progress);
        resolve({ name: names.get(e.guid), bytes: fs.readFileSync(path.join(to, e.guid)) });
      };
      cdp.on("Browser.downloadWillBegin", begin);
      cdp.on("Browser.downloadProgress", progress);
      trigger();
    });
}

test("the source and the complete object file download as the native program writes them", async () => {
  const bytes = fs.readFileSync(path.join(h.web, "..", "examples", "table_sum.s"));
  const file = path.join(session.dir, "table_sum.s");
  fs.writeFileSync(file, Buffer.concat([bytes, Buffer.from([0x3b, 0xe9, 0x0d, 0x0a])]));
  await session.withPage("", async ({ page }) => {
    const saved = fs.mkdtempSync(path.join(session.dir, "downloads-"));
    const fetch = await downloads(page, saved);
    // Before a file is opened, the example shown names the download.
    const example = await fetch(() => page.click("#download-source"));
    assert.equal(example.name, "count.s");
    assert.deepEqual(example.bytes, fs.readFileSync(path.join(h.web, "..", "examples", "count.s")));
    await (await page.$("#open")).uploadFile(file);
    await page.waitForSelector('body[data-opened="table_sum.s"]');
    const source = await fetch(() => page.click("#download-source"));
    assert.equal(source.name, "table_sum.s");
    assert.deepEqual(source.bytes, fs.readFileSync(file));
    const object = await fetch(() => page.click("#download-object"));
    assert.equal(object.name, "table_sum.obj");
    assert.deepEqual(object.bytes, h.native(fs.readFileSync(file)).object);
    // Each download leaves nothing behind in the page.
    assert.equal(await page.$$eval("a[download]", (as) => as.length), 0);
    // No .obj while the object file is not complete.
    await page.evaluate(() => window.vesk.setSource(".CODE 0\nLDB 5\n.END\n"));
    assert.equal(await page.$eval("#download-object", (e) => e.disabled), true);
  });
});

// A byte order mark is a character of the source, as vesk reads it: here
// it makes the first name "\uFEFFNOP", so that NOP is defined twice.
const BOM = Buffer.concat([
  Buffer.from([0xef, 0xbb, 0xbf]),
  Buffer.from("NOP 5\n.SYMBOL\nNOP 6\n.CODE 0\nNOP\n.END\n"),
]);

test("a source that starts with a byte order mark keeps it: opened, linked and downloaded", async () => {
  const file = path.join(session.dir, "bom.s");
  fs.writeFileSync(file, BOM);
  const expected = h.native(BOM);
  await session.withPage("", async ({ page }) => {
    await (await page.$("#open")).uploadFile(file);
    await page.waitForSelector('body[data-opened="bom.s"]');
    assert.deepEqual(await bytesOf(page), BOM);
    const now = await page.evaluate(() => window.vesk.current());
    assert.deepEqual(Buffer.from(now.firstDiagnostic), expected.stdout);
    assert.deepEqual(Buffer.from(now.object), expected.object ?? Buffer.alloc(0));
    // Shown as CodeMirror shows a special character.
    assert.equal(await page.$$eval("#editor >>> .cm-specialChar", (s) => s.length), 1);
    const saved = fs.mkdtempSync(path.join(session.dir, "downloads-"));
    const fetch = await downloads(page, saved);
    assert.deepEqual((await fetch(() => page.click("#download-source"))).bytes, BOM);
    const other = await h.open(session.browser, await shareLink(page));
    assert.deepEqual(await bytesOf(other.page), BOM);
    const linked = await other.page.evaluate(() => window.vesk.current());
    assert.deepEqual(Buffer.from(linked.firstDiagnostic), expected.stdout);
    await other.page.close();
  });
});

// A private-use character next to the kept-byte ones, typed or pasted, is
// text: its UTF-8 reaches the library, not one byte.
for (const how of ["typed", "pasted"]) {
  test(`a U+F7A0 ${how} reaches the library as its UTF-8`, async () => {
    await session.withPage("", async ({ page }) => {
      await h.selectAll(page);
      await page.keyboard.press("Backspace");
      await page.keyboard.type(".CODE 0\nLDA ");
      if (how === "typed") {
        await page.keyboard.type("\uf7a0");
      } else {
        await page.evaluate(() => {
          const data = new DataTransfer();
          data.setData("text/plain", "\uf7a0");
          const content = document.getElementById("editor").shadowRoot.querySelector(".cm-content");
          content.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
        });
      }
      await page.keyboard.type("\n.END\n");
      const bytes = Buffer.from(".CODE 0\nLDA \uf7a0\n.END\n");
      assert.deepEqual(await bytesOf(page), bytes);
      const now = await page.evaluate(() => window.vesk.current());
      const expected = h.native(bytes);
      assert.deepEqual(Buffer.from(now.firstDiagnostic), expected.stdout);
      assert.deepEqual(Buffer.from(now.object), expected.object ?? Buffer.alloc(0));
      const saved = fs.mkdtempSync(path.join(session.dir, "downloads-"));
      const fetch = await downloads(page, saved);
      assert.deepEqual((await fetch(() => page.click("#download-source"))).bytes, bytes);
      // Kept and read back the same after a reload.
      await page.reload();
      await h.ready(page);
      assert.deepEqual(await bytesOf(page), bytes);
    });
  });
}

// Bounded work: a source above the page's size limit is refused before it
// is analysed, however it comes (a link, a file, a paste, the kept
// source), and one full of errors opens with the diagnostics cut at the
// cap; the tab stays alive and answers after each.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");
const h = require("./harness.js");

const session = h.session({ tmp: "vesk-bounds-" });

const LARGEST = 4 << 20;
const lines = (line, count) => ".CODE 0\n" + line.repeat(count) + ".END\n";
const link = (source) => "#z=" + zlib.deflateRawSync(Buffer.from(source), { level: 9 }).toString("base64url");
const message = (page) => page.$eval("#message", (e) => (e.hidden ? "" : e.textContent));

// The page answers: a source typed is assembled and shown.
async function answers(page) {
  await h.typeOver(page, ".CODE 0\nLDB 1\n.END\n");
  assert.equal(await h.docOf(page), ".CODE 0\nLDB 1\n.END\n");
  const printed = await page.evaluate(() => window.vesk.current().printed);
  assert.equal(printed, "pass 1 line 2 error: undefined op symbol LDB\nLDB 1\n");
}

test("a link that unpacks to 16 MB of errors is refused, and the tab answers", async () => {
  const fragment = link(lines("LOD\n", 4 << 20));
  assert.ok(fragment.length < 30000, `a short link: ${fragment.length}`);
  await session.withPage(fragment, async ({ page, log }) => {
    assert.match(
      await message(page),
      /^This share link's source is too large for this page: more than 4,194,304 bytes/,
    );
    assert.match(await h.docOf(page), /^; count\.s/);
    await answers(page);
    assert.deepEqual(log.errors, []);
  });
});

test("a link of 600,000 errors opens with the first 1000, and the tab answers", async () => {
  const source = lines("LOD\n", 600000);
  await session.withPage(link(source), async ({ page, log }) => {
    assert.equal(await h.docOf(page), source);
    assert.equal(
      await page.$eval("#diagnostic-count", (e) => e.textContent),
      "1000 errors, 0 warnings: the analysis stopped after these 1000, the most shown",
    );
    assert.equal(await page.evaluate(() => window.vesk.diagnostics().length), 1000);
    await answers(page);
    assert.deepEqual(log.errors, []);
  });
});

// Dispatches a paste of `text` at the editor's cursor, as the browser does.
const paste = (page, text) =>
  page.evaluate((t) => {
    const data = new DataTransfer();
    data.setData("text/plain", t);
    const content = document.getElementById("editor").shadowRoot.querySelector(".cm-content");
    content.focus();
    content.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);

test("a paste, a file or a kept source above 4 MB is refused, and the tab answers", async () => {
  await session.withPage("", async ({ page, log }) => {
    const before = await h.docOf(page);
    // Pasted: more than 4 MB in bytes though not in characters.
    await paste(page, "; " + "é".repeat(LARGEST / 2));
    assert.match(await message(page), /^This text is too large for this page: 4,194,306 bytes/);
    assert.equal(await h.docOf(page), before);
    // A paste that fits goes in.
    await paste(page, "; small\n");
    assert.equal(await h.docOf(page), "; small\n" + before);
    // Typed up to the limit, and not a byte past it.
    const full = ("; " + "x".repeat(61) + "\n").repeat(LARGEST / 64 - 1) + "; " + "x".repeat(57) + "\n";
    await page.evaluate((s) => window.vesk.setSource(s), full);
    await page.click("#editor >>> .cm-content");
    await h.chord(page, "Control", "Home");
    await page.keyboard.type("ééé");
    assert.equal(await page.evaluate(() => window.vesk.sourceBytes().length), LARGEST);
    assert.equal(await h.docOf(page), "éé" + full);
    assert.match(await message(page), /^This text is too large for this page: 4,194,306 bytes/);
    await page.evaluate((s) => window.vesk.setSource(s), "; small\n" + before);
    // Opened.
    const file = path.join(session.dir, "large.s");
    fs.writeFileSync(file, lines("; a comment\n", LARGEST / 12 + 1));
    await (await page.$("#open")).uploadFile(file);
    await page.waitForFunction(() =>
      /^The file large\.s is too large/.test(document.getElementById("message").textContent),
    );
    assert.equal(await h.docOf(page), "; small\n" + before);
    await answers(page);
    // Kept from an earlier visit, larger than the page opens: not opened,
    // and still there to download.
    await page.evaluate((s) => localStorage.setItem("vesk-source", s), lines("; kept\n", LARGEST / 7));
    await page.evaluate(() => sessionStorage.clear());
    await page.reload();
    await h.ready(page);
    assert.match(await message(page), /^Your kept source is too large for this page/);
    assert.equal(await page.$eval("#download-kept", (e) => e.hidden), false);
    assert.match(await h.docOf(page), /^; count\.s/);
    assert.deepEqual((await page.$$eval("#example option", (os) => os.map((o) => o.disabled)))[0], true);
    await answers(page);
    assert.deepEqual(log.errors, []);
  });
});

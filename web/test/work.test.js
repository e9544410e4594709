// The student's work is never lost without asking: a share link, an
// example or a second link is an offer beside the work, a reload shows
// what was typed, two tabs keep each other's work, and storage that
// refuses the work says so.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const zlib = require("node:zlib");
const h = require("./harness.js");

const session = h.session();

const WORK = ".CODE 0\nLDA 7 ; my own work\n.END\n";
const OFFERED = ".CODE 0\nLDA 9 ; the teacher's\n.END\n";
const link = (source) => "#z=" + zlib.deflateRawSync(Buffer.from(source)).toString("base64url");

// Types at the end of the editor's text.
async function append(page, text) {
  await page.click("#editor >>> .cm-content");
  await h.chord(page, "Control", "End");
  await page.keyboard.type(text);
}

async function goto(page, url) {
  await page.goto(url);
  await h.ready(page);
}

async function reload(page) {
  await page.reload();
  await h.ready(page);
}

// The Example list's options: value and text.
const options = (page) =>
  page.$$eval("#example option", (os) =>
    os.map((o) => ({ value: o.value, text: o.textContent, disabled: o.disabled })),
  );

// Picks the option of the Example list whose text starts with `text`.
async function pickByText(page, text) {
  const option = (await options(page)).find((o) => o.text.startsWith(text));
  assert.ok(option, `an option "${text}" in ${JSON.stringify(await options(page))}`);
  await page.select("#example", option.value);
}

// The three ways a source comes by the address: a share link opened, the
// Share button's own link, and ?example=.
const OFFERS = [
  ["a share link", () => link(OFFERED), OFFERED, "link"],
  ["?example=forward.s", () => "?example=forward.s", null, "forward.s"],
];

for (const [what, address, expected, value] of OFFERS) {
  test(`${what} is shown beside the work, and a reload after an edit shows the edit`, async () => {
    await session.withPage("", async ({ page, log }) => {
      await h.typeOver(page, WORK);
      await goto(page, session.server.url + address());
      const offered = await h.docOf(page);
      if (expected) assert.equal(offered, expected);
      assert.equal(await page.$eval("#example", (e) => e.value), value);
      assert.match(await page.$eval("#note", (e) => e.textContent), /your own source is kept/);
      // A reload before any edit offers it again, and the work is still there.
      await reload(page);
      assert.equal(await h.docOf(page), offered);
      await page.select("#example", "");
      assert.equal(await h.docOf(page), WORK);
      // Back to the offer, edited: the edit is the work, the address drops
      // the offer, and a reload shows the edit.
      await goto(page, session.server.url + address());
      await append(page, "; edited\n");
      const edited = await h.docOf(page);
      assert.equal(edited, offered + "; edited\n");
      assert.equal(await page.evaluate(() => location.search + location.hash), "");
      assert.equal(await page.$eval("#example", (e) => e.value), "");
      await reload(page);
      assert.equal(await h.docOf(page), edited);
      // The work before it is a kept draft, one choice away.
      await pickByText(page, `your source before ${what === "a share link" ? "a share link" : "forward.s"}`);
      assert.equal(await h.docOf(page), WORK);
      assert.deepEqual(log.errors, []);
    });
  });
}

test("after Share link, a reload shows what was typed since", async () => {
  await session.withPage("", async ({ page }) => {
    await h.typeOver(page, WORK);
    await page.click("#share");
    await page.waitForSelector("body[data-shared]");
    assert.match(await page.evaluate(() => location.hash), /^#z=/);
    await append(page, "; more\n");
    await reload(page);
    assert.equal(await h.docOf(page), WORK + "; more\n");
  });
});

test("the Example list never replaces or empties the work without a way back", async () => {
  await session.withPage("", async ({ page }) => {
    // Nothing typed yet: "your source" is there but has nothing to show.
    assert.deepEqual((await options(page))[0], { value: "", text: "your source", disabled: true });
    await page.select("#example", "");
    assert.match(await h.docOf(page), /^; count\.s/);
    await h.typeOver(page, WORK);
    assert.equal(await page.$eval("#example", (e) => e.value), "");
    await page.select("#example", "forward.s");
    assert.match(await h.docOf(page), /^; forward\.s/);
    await page.select("#example", "");
    assert.equal(await h.docOf(page), WORK);
    // An example edited becomes the work; the work before it a draft.
    await page.select("#example", "forward.s");
    await append(page, "; mine now\n");
    assert.equal(await page.$eval("#example", (e) => e.value), "");
    await pickByText(page, "your source before forward.s");
    assert.equal(await h.docOf(page), WORK);
    await page.select("#example", "");
    assert.match(await h.docOf(page), /; mine now\n$/);
  });
});

test("a second share link opened in the same page is an offer too", async () => {
  await session.withPage("", async ({ page }) => {
    await h.typeOver(page, WORK);
    await page.evaluate((hash) => (location.hash = hash), link(OFFERED));
    await page.waitForFunction((s) => window.vesk.view.state.doc.toString() === s, {}, OFFERED);
    const second = ".CODE 0\nLDA 11 ; another\n.END\n";
    await page.evaluate((hash) => (location.hash = hash), link(second));
    await page.waitForFunction((s) => window.vesk.view.state.doc.toString() === s, {}, second);
    assert.equal(await page.$eval("#example", (e) => e.value), "link");
    await page.select("#example", "");
    assert.equal(await h.docOf(page), WORK);
    // A broken one says so and leaves the editor alone.
    await page.evaluate(() => (location.hash = "#z=%%%"));
    await page.waitForFunction(() => !document.getElementById("message").hidden);
    assert.equal(await h.docOf(page), WORK);
  });
});

test("two tabs keep each other's work", async () => {
  const context = await session.browser.createBrowserContext();
  const open = async () => {
    const page = await context.newPage();
    await page.bringToFront();
    await goto(page, session.server.url);
    return page;
  };
  try {
    const a = await open();
    await h.typeOver(a, ".CODE 0\nLDA 1 ; tab A\n.END\n");
    // Only the tab in front draws frames: each is brought there to be used.
    const b = await open();
    // A new tab starts with the newest work.
    assert.equal(await h.docOf(b), ".CODE 0\nLDA 1 ; tab A\n.END\n");
    await h.typeOver(b, ".CODE 0\nLDA 2 ; tab B\n.END\n");
    await a.bringToFront();
    await append(a, "; A again\n");
    // Each tab's reload shows its own work.
    await reload(a);
    assert.equal(await h.docOf(a), ".CODE 0\nLDA 1 ; tab A\n.END\n; A again\n");
    await b.bringToFront();
    await reload(b);
    assert.equal(await h.docOf(b), ".CODE 0\nLDA 2 ; tab B\n.END\n");
    await b.close();
    // A later visit starts with the newest, and tab B's is a kept draft.
    const c = await open();
    assert.equal(await h.docOf(c), ".CODE 0\nLDA 1 ; tab A\n.END\n; A again\n");
    await pickByText(c, "the source of another tab");
    assert.equal(await h.docOf(c), ".CODE 0\nLDA 2 ; tab B\n.END\n");
  } finally {
    await context.close();
  }
});

test("a source the browser's storage refuses is said to be unkept", async () => {
  await session.withPage("", async ({ page, log }) => {
    // Fill this origin's storage to the last character.
    await page.evaluate(() => {
      for (let size = 1 << 22; size >= 1; size >>= 1) {
        for (let i = 0; ; i++) {
          try {
            localStorage.setItem(`filler-${size}-${i}`, "x".repeat(size));
          } catch {
            break;
          }
        }
      }
    });
    await h.typeOver(page, WORK);
    assert.match(await page.$eval("#message", (e) => e.textContent), /could not be kept in this browser/);
    assert.equal(await page.$eval("#message", (e) => e.hidden), false);
    await page.evaluate(() => localStorage.clear());
    await append(page, ";");
    assert.equal(await page.$eval("#message", (e) => e.hidden), true);
    assert.deepEqual(log.errors, []);
  });
});

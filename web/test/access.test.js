// The page for everyone: axe-core finds no WCAG 2.1 A or AA violation in
// the light or the dark colour scheme, in any view; Tab leaves the editor;
// every action is reachable from the keyboard; at 360 px wide the panes
// stack and nothing scrolls sideways.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const h = require("./harness.js");

// axe-core goes in as a script tag with its source (the test lets it past
// the page's policy, which allows no inline script).
const AXE = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

let browser;
let server;
before(async () => {
  browser = await h.launch();
  server = await h.serve();
});
after(async () => {
  await server?.close();
  await browser?.close();
});

async function violations(page) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.addScriptTag({ content: AXE });
  return page.evaluate(async () => {
    const result = await window.axe.run(document, {
      runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"] },
    });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  });
}

for (const scheme of ["light", "dark"]) {
  test(`axe-core finds no WCAG 2.1 AA violation in the ${scheme} colour scheme`, async () => {
    const { page } = await h.open(browser, server.url, { bypassCSP: true });
    try {
      await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
      assert.equal(await page.evaluate((s) => matchMedia(`(prefers-color-scheme: ${s})`).matches, scheme), true);
      const background = await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
      assert.equal(background, scheme === "light" ? "rgb(255, 255, 255)" : "rgb(27, 28, 30)");
      const editor = await page.$eval("#editor >>> .cm-editor", (e) => getComputedStyle(e).backgroundColor);
      assert.equal(editor, background);
      // An error, an explained line and the linked lines on screen.
      await page.evaluate(() => window.vesk.setSource(".SYMBOL\nN 7\n.CODE 0\nLDA N\nLDB 5\n.END\n"));
      await page.evaluate(() => window.vesk.setSource(".SYMBOL\nN 7\n.CODE 0\nLDA N\nNOP\n.END\n"));
      await page.evaluate(() => window.vesk.selectObjectLine(1));
      assert.deepEqual(await violations(page), [], "object view");
      await page.evaluate(() => window.vesk.setSource(".CODE 0\nLDB 5\n.END\n"));
      assert.deepEqual(await violations(page), [], "with an error");
      for (const view of ["listing", "by-name", "by-value"]) {
        await page.select("#view", view);
        assert.deepEqual(await violations(page), [], `${view} view`);
      }
      await page.click("#share");
      await page.waitForSelector("body[data-shared]");
      assert.deepEqual(await violations(page), [], "with the share link");
    } finally {
      await page.close();
    }
  });
}

test("a broken link's message passes axe-core too", async () => {
  const { page } = await h.open(browser, `${server.url}#z=AAAA`, { bypassCSP: true });
  try {
    assert.equal(await page.$eval("#message", (e) => e.hidden), false);
    assert.deepEqual(await violations(page), []);
  } finally {
    await page.close();
  }
});

const focused = (page) =>
  page.evaluate(() => {
    const a = document.activeElement;
    return a.id === "editor" ? "editor" : a.id || a.tagName;
  });

test("Tab leaves the editor, and every control is reached from the keyboard", async () => {
  const { page } = await h.open(browser, server.url);
  try {
    await page.click("#editor >>> .cm-content");
    assert.equal(await focused(page), "editor");
    const before = await page.evaluate(() => window.vesk.view.state.doc.toString());
    await page.keyboard.press("Tab");
    assert.notEqual(await focused(page), "editor");
    assert.equal(await page.evaluate(() => window.vesk.view.state.doc.toString()), before, "Tab typed nothing");
    // From the top, Tab goes through every control in order.
    await page.evaluate(() => document.activeElement.blur());
    const seen = [];
    for (let i = 0; i < 12; i++) {
      await page.keyboard.press("Tab");
      seen.push(await focused(page));
    }
    for (const id of [
      "example",
      "open-button",
      "download-source",
      "download-object",
      "share",
      "editor",
      "view",
      "object",
    ]) {
      assert.ok(seen.includes(id), `${id} is reached by Tab: ${seen.join(" ")}`);
    }
    // The picker and the views work from the keyboard.
    await page.focus("#example");
    await page.keyboard.press("ArrowDown");
    const picked = await page.$eval("#example", (e) => e.value);
    assert.ok(picked.endsWith(".s") && picked !== "count.s");
    assert.match(
      await page.evaluate(() => window.vesk.view.state.doc.toString()),
      new RegExp(`^; ${picked.replace(".", "\\.")}`),
    );
    await page.keyboard.press("ArrowUp");
    assert.equal(await page.$eval("#example", (e) => e.value), "count.s");
    await page.focus("#view");
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.$eval("#view", (e) => e.value), "listing");
    assert.equal(await page.$eval("#listing", (e) => e.hidden), false);
    await page.keyboard.press("ArrowUp");
    // An object line is selected and explained from the keyboard.
    await page.focus("#object");
    await page.keyboard.press("ArrowDown");
    assert.match(await page.$eval("#explain", (e) => e.textContent), /^Object line a /);
    // The share button from the keyboard.
    await page.focus("#share");
    await page.keyboard.press("Enter");
    await page.waitForSelector("body[data-shared]");
    assert.match(await page.$eval("#share-link", (e) => e.value), /#z=/);
  } finally {
    await page.close();
  }
});

test("at 360 px wide the panes stack and nothing scrolls sideways", async () => {
  const { page } = await h.open(browser, server.url);
  try {
    await page.setViewport({ width: 360, height: 740 });
    for (const view of ["object", "listing", "by-name"]) {
      await page.select("#view", view);
      await page.evaluate(() => window.vesk.selectObjectLine(-1));
      const sizes = await page.evaluate(() => ({
        scroll: document.documentElement.scrollWidth,
        client: document.documentElement.clientWidth,
        body: document.body.scrollWidth,
      }));
      assert.ok(sizes.scroll <= sizes.client && sizes.body <= sizes.client, `${view}: ${JSON.stringify(sizes)}`);
    }
    const [source, object] = await page.$$eval("main .pane", (ps) => ps.map((p) => p.getBoundingClientRect().toJSON()));
    assert.ok(object.top >= source.bottom, "the object pane is below the source pane");
    assert.ok(source.width <= 360 && object.width <= 360);
  } finally {
    await page.close();
  }
});

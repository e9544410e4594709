// The page for everyone: axe-core finds no WCAG 2.1 A or AA violation, no
// target under 24 px and nothing outside a landmark, in the light or the
// dark colour scheme, in any state; Tab indents in the editor and Escape,
// then Tab, leaves it; every action is reachable from the keyboard, with a
// focus ring; at 360 px wide the panes stack and nothing scrolls sideways.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const h = require("./harness.js");

// axe-core goes in as a script tag with its source (the test lets it past
// the page's policy, which allows no inline script).
const AXE = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

const session = h.session();

// axe-core's WCAG 2.1 A and AA rules, 2.2's target size, and that all
// content is inside a landmark ("region").
async function violations(page) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.addScriptTag({ content: AXE });
  return page.evaluate(async () => {
    const result = await window.axe.run(document, {
      runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"] },
      rules: { region: { enabled: true } },
    });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  });
}

// The contrast of each element that `selector` finds in the editor's
// shadow root with the background behind it (the first ancestor's that is
// not transparent), as [its text, the ratio]; system colours such as
// Highlight, which axe-core leaves for a person to check, included.
function contrasts(page, selector) {
  return page.evaluate((selector) => {
    const probe = document.createElement("canvas").getContext("2d");
    const rgb = (colour) => {
      probe.fillStyle = "#000";
      probe.fillStyle = colour;
      probe.fillRect(0, 0, 1, 1);
      return [...probe.getImageData(0, 0, 1, 1).data];
    };
    const luminance = ([r, g, b]) =>
      [r, g, b]
        .map((c) => c / 255)
        .map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4))
        .reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
    const behind = (e) => {
      for (let at = e; at; at = at.parentElement || at.getRootNode().host) {
        const colour = getComputedStyle(at).backgroundColor;
        if (rgb(colour)[3] === 255 && colour !== "rgba(0, 0, 0, 0)") return colour;
      }
      return getComputedStyle(document.documentElement).backgroundColor;
    };
    const root = document.getElementById("editor").shadowRoot;
    return [...root.querySelectorAll(selector)].map((e) => {
      const [a, b] = [luminance(rgb(getComputedStyle(e).color)), luminance(rgb(behind(e)))];
      return [e.textContent, Math.round(((Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05)) * 100) / 100];
    });
  }, selector);
}

const shadowSelector = (page, selector) =>
  page.waitForFunction((s) => document.getElementById("editor").shadowRoot.querySelector(s), {}, selector);

// Ctrl-Shift-M: the lint panel, with the keyboard in its list.
async function openLintPanel(page) {
  await h.openLintPanel(page);
  await shadowSelector(page, ".cm-panel-lint [aria-selected] .cm-diagnosticAction");
  const focused = await page.evaluate(() => document.getElementById("editor").shadowRoot.activeElement?.tagName);
  assert.equal(focused, "UL", "the panel's list has the keyboard");
}

// Every state the page has, in each colour scheme: what axe-core checks in
// it is set up by its function.
const STATES = [
  [
    "object view, an object line explained and its source line linked",
    async (page) => {
      await page.evaluate(() => window.vesk.setSource(".SYMBOL\nN 7 ; seven\n.CODE 0\nLDA N ; load it\nNOP\n.END\n"));
      await page.evaluate(() => window.vesk.selectObjectLine(1));
      await page.waitForSelector("#editor >>> .cm-vesk-linked");
    },
  ],
  ["with an error", (page) => page.evaluate(() => window.vesk.setSource(".CODE 0\nLDB 5 ; what\n.END\n"))],
  ["listing", (page) => page.select("#view", "listing")],
  ["names by name", (page) => page.select("#view", "by-name")],
  ["names by value", (page) => page.select("#view", "by-value")],
  [
    "lint panel open with a fix, its item selected",
    async (page) => {
      await page.select("#view", "object");
      await page.evaluate(() => window.vesk.setSource(".CODE 0\nLDAA 5 ; a typo\n.END\n"));
      await openLintPanel(page);
      // The selected item's code, message, help and fix, and the close
      // button, with the list focused.
      const texts =
        ".cm-panel-lint [aria-selected] :is(.vesk-diag-code, .vesk-diag-message, .vesk-diag-help, .cm-diagnosticAction), .cm-panel-lint [name=close]";
      const low = (await contrasts(page, texts)).filter(([, ratio]) => ratio < 4.5);
      assert.deepEqual(low, [], "the selected diagnostic's texts contrast");
      assert.equal((await contrasts(page, texts)).length, 5);
    },
  ],
  [
    "a fix's tooltip",
    async (page) => {
      await page.hover("#editor >>> .cm-lintRange-error");
      await shadowSelector(page, ".cm-tooltip-lint .cm-diagnosticAction");
    },
  ],
  [
    "the share link",
    async (page) => {
      await page.mouse.move(1, 1);
      await page.click("#share");
      await page.waitForSelector("body[data-shared]");
    },
  ],
];

for (const scheme of ["light", "dark"]) {
  test(`axe-core finds no WCAG 2.1 AA violation in the ${scheme} colour scheme, in any state`, async () => {
    await session.withPage("", { bypassCSP: true }, async ({ page, log }) => {
      await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
      assert.equal(await page.evaluate((s) => matchMedia(`(prefers-color-scheme: ${s})`).matches, scheme), true);
      const background = await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
      assert.equal(background, scheme === "light" ? "rgb(255, 255, 255)" : "rgb(27, 28, 30)");
      const editor = await page.$eval("#editor >>> .cm-editor", (e) => getComputedStyle(e).backgroundColor);
      assert.equal(editor, background);
      const found = {};
      for (const [state, setUp] of STATES) {
        await setUp(page);
        found[state] = await violations(page);
      }
      assert.deepEqual(found, Object.fromEntries(STATES.map(([state]) => [state, []])), scheme);
      assert.deepEqual(log.errors, []);
    });
  });
}

test("a broken link's message passes axe-core too", async () => {
  await session.withPage(`#z=AAAA`, { bypassCSP: true }, async ({ page }) => {
    assert.equal(await page.$eval("#message", (e) => e.hidden), false);
    assert.deepEqual(await violations(page), []);
  });
});

// The contrast ratio of two colours "rgb(r, g, b)".
function contrast(a, b) {
  const luminance = (c) =>
    c
      .match(/\d+/g)
      .slice(0, 3)
      .map((v) => Number(v) / 255)
      .map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4))
      .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
  const [x, y] = [luminance(a), luminance(b)];
  return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
}

const focused = (page) =>
  page.evaluate(() => {
    const a = document.activeElement;
    return a.id === "editor" ? "editor" : a.id || a.tagName;
  });

const cursorOf = (page) => page.evaluate(() => window.vesk.view.state.selection.main.head);

// Keys typed in the editor, from a text with the cursor at `at`, and the
// text and the cursor after them: Tab indents to the next multiple of 8
// columns, Shift-Tab takes a line's indent back, Enter starts the next
// line with the current line's leading blanks and no more.
const TYPING = [
  ["Tab on an empty line, then text", "", 0, ["Tab", "L", "D", "A"], "        LDA", 11],
  ["Tab after a label", ":START", 6, ["Tab"], ":START  ", 8],
  ["Tab in an indent", "   NOP", 3, ["Tab"], "        NOP", 8],
  ["Shift-Tab", "        NOP", 11, ["Shift+Tab"], "NOP", 3],
  ["Shift-Tab on a line with no indent", "NOP", 3, ["Shift+Tab"], "NOP", 3],
  ["Enter after an indented line", "        LDA 5", 13, ["Enter"], "        LDA 5\n        ", 22],
  ["Enter twice", "        NOP", 11, ["Enter", "Enter"], "        NOP\n        \n        ", 29],
  ["Enter before an indent", "    NOP", 0, ["Enter"], "\n    NOP", 5],
  ["Enter inside an indent", "    NOP", 2, ["Enter"], "  \n    NOP", 7],
  ["Enter before blanks", "  LDA 5 ; x", 7, ["Enter"], "  LDA 5\n  ; x", 10],
  ["Enter after a tab", "\tNOP", 4, ["Enter"], "\tNOP\n\t", 6],
];

async function press(page, key) {
  const [modifier, name] = key.includes("+") ? key.split("+") : [null, key];
  if (modifier) await page.keyboard.down(modifier);
  await page.keyboard.press(name);
  if (modifier) await page.keyboard.up(modifier);
}

test("Tab and Shift-Tab indent in the editor, and Enter keeps the indent without adding to it", async () => {
  await session.withPage("", async ({ page, log }) => {
    await page.click("#editor >>> .cm-content");
    for (const [what, text, at, keys, after, cursor] of TYPING) {
      await page.evaluate(
        (text, at) => {
          const { view } = window.vesk;
          view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text }, selection: { anchor: at } });
          view.focus();
        },
        text,
        at,
      );
      for (const key of keys) await press(page, key);
      assert.deepEqual([await h.docOf(page), await cursorOf(page)], [after, cursor], what);
      assert.equal(await focused(page), "editor", `${what}: the editor keeps the keyboard`);
      assert.equal(await page.$eval("#view", (e) => e.value), "object", `${what}: the view is as it was`);
    }
    assert.deepEqual(log.errors, []);
  });
});

test("Escape, then Tab, leaves the editor, as the hint beside it says", async () => {
  await session.withPage("", async ({ page }) => {
    assert.match(await page.$eval("#editor-hint", (e) => e.textContent), /Tab indents.*Shift-Tab.*Escape, then Tab/);
    await page.click("#editor >>> .cm-content");
    assert.equal(await focused(page), "editor");
    const before = await h.docOf(page);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Tab");
    assert.equal(await focused(page), "view", "Tab after Escape goes to the next control");
    assert.equal(await h.docOf(page), before, "Tab typed nothing");
    await h.chord(page, "Shift", "Tab");
    assert.equal(await focused(page), "editor", "Shift-Tab comes back");
  });
});

test("every control is reached from the keyboard, with a 2 px focus ring that contrasts", async () => {
  await session.withPage("", async ({ page }) => {
    // From the top, Tab goes through every control in order (Escape first
    // in the editor), each with its focus ring.
    await page.evaluate(() => document.activeElement.blur());
    const seen = [];
    for (let i = 0; i < 12; i++) {
      if (seen.at(-1) === "editor") await page.keyboard.press("Escape");
      await page.keyboard.press("Tab");
      const id = await focused(page);
      seen.push(id);
      // CodeMirror marks itself focused a moment after the focus.
      if (id === "editor") await shadowSelector(page, ".cm-editor.cm-focused");
      // Past the last control the page itself has the keyboard.
      if (id === "BODY") continue;
      const ring = await page.evaluate(() => {
        const a = document.activeElement;
        const e = a.id === "editor" ? a.shadowRoot.querySelector(".cm-editor") : a;
        const s = getComputedStyle(e);
        return { width: s.outlineWidth, style: s.outlineStyle, colour: s.outlineColor };
      });
      const background = await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
      assert.deepEqual([ring.width, ring.style], ["2px", "solid"], `${id}'s focus ring`);
      assert.ok(contrast(ring.colour, background) >= 3, `${id}'s focus ring: ${ring.colour} on ${background}`);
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
  });
});

test("at 360 px wide the panes stack and nothing scrolls sideways", async () => {
  await session.withPage("", async ({ page }) => {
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
  });
});

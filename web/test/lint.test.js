// The lint markers offer the fixes that the library has proven, as
// vesk-lsp offers them: the same titles as vesk-list's, and applying one,
// from the tooltip or from the lint panel, puts in exactly its edits.
//   VESK_LIST_BINARY: the native vesk-list (default: next to VESK_BINARY)
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const h = require("./harness.js");

const vesklist = h.vesklist;

const session = h.session();

const shadow = (page, selector) =>
  page.waitForFunction(
    (s) => document.getElementById("editor").shadowRoot.querySelector(s),
    { polling: "raf" },
    selector,
  );

// Clicks the button of fix `title` inside the element that `within` selects.
async function clickFix(page, within, title) {
  await shadow(page, `${within} .cm-diagnosticAction`);
  const buttons = await page.$$(`#editor >>> ${within} .cm-diagnosticAction`);
  // The text on screen: in the panel a fix also says its key, to
  // assistive technology alone.
  const names = await Promise.all(
    buttons.map((b) =>
      b.evaluate((e) =>
        [...e.childNodes]
          .filter((n) => !n.classList?.contains("vesk-sr"))
          .map((n) => n.textContent)
          .join(""),
      ),
    ),
  );
  const i = names.indexOf(title);
  assert.ok(i >= 0, `no "${title}" among ${JSON.stringify(names)}`);
  await buttons[i].click();
}

// Sources before and after the fix, where the text before the edit is not
// ASCII, so that the edit's byte offsets must be mapped to the editor's.
const FIXES = [
  {
    what: "a misspelt mnemonic, from the tooltip",
    before: "; größe 日本 😀\n.CODE 0\nLDAA 5\n.END\n",
    title: "Change to LDA",
    after: "; größe 日本 😀\n.CODE 0\nLDA 5\n.END\n",
    object: "a 0\nL 1 5\ne",
    from: "tooltip",
  },
  {
    what: "a missing .END, from the lint panel",
    before: "; é\r\n.CODE 0\r\nLDA 5\r\n",
    title: "End the program with .END",
    after: "; é\r\n.CODE 0\r\nLDA 5\r\n.END\r\n",
    object: "a 0\nL 1 5\ne",
    from: "panel",
  },
  {
    what: "a misspelt mnemonic, from the lint panel by its key",
    before: "; é\n.CODE 0\nLDAA 5\n.END\n",
    title: "Change to LDA",
    after: "; é\n.CODE 0\nLDA 5\n.END\n",
    object: "a 0\nL 1 5\ne",
    from: "key",
  },
];

for (const c of FIXES) {
  test(`a proven fix for ${c.what} puts in its edits`, async () => {
    await session.withPage("", async ({ page, log }) => {
      await page.evaluate((s) => window.vesk.setSource(s), c.before);
      const [error] = await page.evaluate(() => window.vesk.diagnostics());
      assert.deepEqual(error.fixes, [c.title]);
      if (c.from === "tooltip") {
        await page.hover("#editor >>> .cm-lintRange-error");
        await clickFix(page, ".cm-tooltip-lint", c.title);
      } else {
        await h.openLintPanel(page);
        if (c.from === "panel") await clickFix(page, ".cm-panel-lint", c.title);
        else {
          // The fix's text in the panel is no control (the item is), and
          // says which key applies it.
          await shadow(page, ".cm-panel-lint [aria-selected] .cm-diagnosticAction");
          const fix = await page.$eval("#editor >>> .cm-panel-lint [aria-selected] .cm-diagnosticAction", (e) => [
            e.tagName,
            e.textContent,
          ]);
          assert.deepEqual(fix, ["SPAN", `${c.title} (key C)`]);
          await page.keyboard.press("c");
        }
      }
      await page.waitForFunction((s) => window.vesk.view.state.doc.toString() === s, {}, c.after);
      assert.equal(await h.docOf(page), c.after);
      const now = await page.evaluate(() => window.vesk.current());
      assert.equal(now.end, "complete");
      assert.equal(now.shown, `${c.object}\n`);
      assert.deepEqual(await page.evaluate(() => window.vesk.diagnostics()), []);
      // One undo takes the whole fix back.
      await page.evaluate(() => window.vesk.view.focus());
      await h.chord(page, "Control", "z");
      assert.equal(await h.docOf(page), c.before);
      assert.deepEqual(log.errors, []);
    });
  });
}

test("each marker offers the fixes that vesk-list proves", async (t) => {
  if (!fs.existsSync(vesklist)) {
    t.skip(`no vesk-list at ${vesklist}`);
    return;
  }
  const source = "CODE 0\nlda 5\nLDAA 5 ;x\nSTAA 3\nJMP X\n.end\n";
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vesk-lint-"));
  const { page, log } = await session.open();
  try {
    const file = path.join(dir, "prog.s");
    fs.writeFileSync(file, source);
    const run = spawnSync(vesklist, ["--json", file]);
    const doc = JSON.parse(run.stdout.toString("utf8"));
    const expected = doc.diagnostics.map((d) => (d.fixes_proven ? d.fixes.map((f) => f.title) : []));
    assert.ok(expected.flat().length >= 3, "the source has fixes to offer");
    await page.evaluate((s) => window.vesk.setSource(s), source);
    const marks = await page.evaluate(() => window.vesk.diagnostics());
    const byPlace = (a, b) => a.from - b.from;
    const shown = [...marks].sort(byPlace).map((d) => d.fixes);
    const listed = doc.diagnostics
      .map((d, i) => ({ from: d.begin, fixes: expected[i] }))
      .sort(byPlace)
      .map((d) => d.fixes);
    assert.deepEqual(shown, listed);
    assert.deepEqual(log.errors, []);
  } finally {
    await page.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

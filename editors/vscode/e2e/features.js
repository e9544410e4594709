// The workbench's feature checks of the packaged extension, one set for
// every host it runs in: each test file opens a session with its own
// settings and registers these against it. Each feature is read off what
// the workbench shows or the file it saves.
//   VESK: the assembler (default: build/vesk of this checkout), for
//   formatting's object files
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const session = require("./session.js");
const w = require("./workbench.js");

const vesk = path.resolve(process.env.VESK || path.join(session.root, "build", "vesk"));
const example = (name) => fs.readFileSync(path.join(session.root, "examples", name), "utf8");
const count = example("count.s");
const error = example("error.s");
// count.s with each run of blanks made one, for Format Document to lay out.
const untidy = count.replace(/[ \t]+/g, " ");

// Opens a code-server session on the fixtures with the settings of
// settings(dirs) and the ones every host shares, and a page on its
// workbench. The context's s and page are set once the session is up.
function open(settings) {
  const ctx = { s: null, page: null };
  before(async () => {
    ctx.s = await session.open(
      {
        "count.s": count,
        "error.s": error,
        "fix.s": error,
        "rename.s": count,
        "format.s": untidy,
        "complete.s": count,
      },
      (dirs) => ({
        ...settings(dirs),
        "workbench.startupEditor": "none",
        "workbench.secondarySideBar.defaultVisibility": "hidden",
        "chat.disableAIFeatures": true,
        "editor.semanticHighlighting.enabled": true,
        "editor.inlayHints.enabled": "on",
        "files.autoSave": "off",
      }),
    );
    ctx.page = ctx.s.page;
    await w.install(ctx.page);
    await ctx.page.goto(ctx.s.url);
    await ctx.page.waitForSelector(".monaco-workbench", { timeout: w.TIMEOUT });
  });
  after(async () => {
    if (ctx.s) await ctx.s.close();
  });
  return ctx;
}

// The process ids that the wrapper (or the PATH's vesk-lsp) recorded, in order.
const starts = (s) =>
  fs.existsSync(s.dirs.starts) ? fs.readFileSync(s.dirs.starts, "utf8").split("\n").filter(Boolean).map(Number) : [];

// The messages of the toasts on screen.
const toasts = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll(".notifications-toasts .notification-list-item-message")].map((e) => e.textContent),
  );

// Opens a file and waits until the server has answered for it: the inlay
// hint of its first instruction, or its diagnostic's squiggle.
async function openAnswered(page, name, hint) {
  await w.openFile(page, name);
  await w.until(
    page,
    (hint) => (hint ? shownLines()?.some((line) => line.includes(hint)) : document.querySelector(".squiggly-error")),
    hint,
  );
}

// What "Developer: Inspect Editor Tokens and Scopes" shows at a place.
async function inspect(page, line, column) {
  await w.goTo(page, line, column);
  await w.command(page, "Developer: Inspect Editor Tokens and Scopes");
  const text = await w.until(page, () => document.querySelector(".token-inspect-widget")?.innerText);
  await page.keyboard.press("Escape");
  await w.until(page, () => !document.querySelector(".token-inspect-widget"));
  return text;
}

// Waits until fn() holds, for what the page does not show (a file on disk).
async function eventually(fn) {
  for (const end = Date.now() + w.TIMEOUT; !fn();) {
    if (Date.now() > end) throw new Error(`never held: ${fn}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Registers the feature checks against the session of open(). startsAfter
// says how many starts the recorded list should hold after a settings
// change, given how many it held before: as many for a host that runs the
// native server (no restart), none for one that may start no program.
function features(ctx, { startsAfter }) {
  const file = (name) => fs.readFileSync(path.join(ctx.s.dirs.workspace, name), "utf8");

  test("the grammar's scopes, and the server's semantic tokens mapped onto the same scopes", async () => {
    const { page } = ctx;
    await openAnswered(page, "count.s", "COUNTER0: L 1 100");
    // [line, column, TextMate scope, semantic token type, the scope that colours it]
    const places = [
      [9, 1, "keyword.control.directive.vesk", "macro", "keyword.control.directive.vesk"],
      [10, 2, "entity.name.function.label.vesk", "label", "entity.name.function.label.vesk"],
      [10, 10, "keyword.other.mnemonic.vesk", "keyword", "keyword.other.mnemonic.vesk"],
      [11, 15, "constant.numeric.decimal.vesk", "number", "constant.numeric.decimal.vesk"],
      [10, 30, "comment.line.semicolon.vesk", "comment", "comment.line.semicolon.vesk"],
      // A label where it is used: plain source to the grammar, a label to the server.
      [14, 14, "source.vesk", "label", "entity.name.function.label.vesk"],
      [6, 1, "source.vesk", "variable", "variable.other.constant.vesk"],
    ];
    for (const [line, column, textmate, type, scope] of places) {
      const text = await inspect(page, line, column);
      const where = `${line}:${column}\n${text}`;
      const row = (label, value) => new RegExp(`(^|\\n)${label}\\t${value.replace(/\./g, "\\.")}(\\n|$)`);
      assert.match(text, row("textmate scopes", textmate), where);
      assert.match(text, row("semantic token type", type), where);
      assert.match(text, row("foreground", scope), where);
    }
  });

  test("Problems shows the server's error once, and the squiggle is under the token at fault", async () => {
    const { page } = ctx;
    await openAnswered(page, "error.s");
    await w.chord(page, "Control", "Shift", "KeyM");
    const rows = await w.until(page, () => {
      const rows = [...document.querySelectorAll(".markers-panel .monaco-list-row")].map((r) => r.textContent);
      return rows.length >= 2 && rows;
    });
    // The file's row and its one entry.
    assert.equal(rows.length, 2, rows.join("\n"));
    assert.match(rows[1], /undefined op STR/);
    assert.match(rows[1], /\[Ln 7, Col 9\]/);
    const squiggle = await page.evaluate(() => {
      const editor = document.querySelector(".editor-instance .monaco-editor");
      const [mark] = editor.querySelectorAll(".squiggly-error");
      const line = [...editor.querySelectorAll(".view-lines .view-line")].find((l) => l.textContent.includes("STR"));
      const text = line.querySelector("span > span");
      const width = text.getBoundingClientRect().width / text.textContent.length;
      const box = mark.getBoundingClientRect();
      const lineBox = line.getBoundingClientRect();
      return {
        column: Math.round((box.left - lineBox.left) / width),
        length: Math.round(box.width / width),
        top: box.top - lineBox.top,
      };
    });
    assert.deepEqual(squiggle, { column: 8, length: 3, top: 0 });
    await w.chord(page, "Control", "Shift", "KeyM");
  });

  test("hover shows the instruction and its object line", async () => {
    const { page } = ctx;
    await openAnswered(page, "count.s", "COUNTER0: L 1 100");
    await w.goTo(page, 10, 10);
    await w.command(page, "Show or Focus Hover");
    const hover = await w.until(
      page,
      () => document.querySelector(".monaco-hover:not(.hidden) .hover-contents")?.innerText,
    );
    assert.match(hover, /\bLDA\b/);
    assert.match(hover, /L 1 100/);
    await page.keyboard.press("Escape");
  });

  test("go to definition moves from a label's use to its definition", async () => {
    const { page } = ctx;
    await openAnswered(page, "count.s", "COUNTER0: L 1 100");
    await w.goTo(page, 14, 14);
    await page.keyboard.press("F12");
    await w.until(page, () => /^Ln 10, Col [12]$/.test(cursorText()));
  });

  test("the quick fix rewrites the misspelt mnemonic, as saved", async () => {
    const { page } = ctx;
    await openAnswered(page, "fix.s");
    await w.goTo(page, 7, 9);
    await w.chord(page, "Control", "Period");
    const titles = await w.until(page, () => {
      const rows = [...document.querySelectorAll(".action-widget .monaco-list-row.action")].map((r) => r.textContent);
      return rows.length > 0 && rows;
    });
    assert.match(titles[0], /STA/);
    await page.keyboard.press("Enter");
    await w.until(page, () => document.querySelector(".tabs-container .tab.active.dirty"));
    await w.save(page);
    assert.equal(file("fix.s"), error.replace("        STR  COUNT", "        STA  COUNT"));
  });

  test("rename changes the label and its uses, as saved", async () => {
    const { page } = ctx;
    await openAnswered(page, "rename.s", "COUNTER0: L 1 100");
    await w.goTo(page, 14, 14);
    await page.keyboard.press("F2");
    await page.waitForSelector(".rename-box input", { visible: true, timeout: w.TIMEOUT });
    // The box takes the keys only once it has the focus; it holds the old
    // name, selected, so typing replaces it.
    await w.until(page, () => {
      const box = document.activeElement;
      return (
        box?.closest(".rename-box") &&
        box.value === "START" &&
        box.selectionStart === 0 &&
        box.selectionEnd === box.value.length
      );
    });
    await page.keyboard.type("BEGIN");
    await page.keyboard.press("Enter");
    await w.until(page, () => document.querySelector(".tabs-container .tab.active.dirty"));
    await w.save(page);
    assert.equal(file("rename.s"), count.replace(":START ", ":BEGIN ").replace("JT   START ", "JT   BEGIN "));
  });

  test("completion after # offers the names of the source and inserts the one taken after the #", async () => {
    const { page } = ctx;
    await openAnswered(page, "complete.s", "COUNTER0: L 1 100");
    await w.goTo(page, 16, 1);
    await page.keyboard.type("        ADDI #");
    const labels = await w.until(page, () => {
      const rows = [...document.querySelectorAll(".suggest-widget.visible .monaco-list-row .label-name")];
      return rows.length > 0 && rows.map((r) => r.textContent);
    });
    assert.ok(labels.includes("LIMIT") && labels.includes("COUNTER"), labels.join(", "));
    await page.keyboard.type("LI");
    await w.until(
      page,
      () =>
        document.querySelector(".suggest-widget.visible .monaco-list-row.focused .label-name")?.textContent === "LIMIT",
    );
    await page.keyboard.press("Enter");
    // The line as shown carries the instruction's inlay hint after the operand.
    await w.until(page, () => /^ {8}ADDI #LIMIT(\d|$)/.test(shownLines()?.[15]));
    await w.save(page);
    const lines = count.split("\n");
    lines[15] = "        ADDI #LIMIT";
    assert.equal(file("complete.s"), lines.join("\n"));
  });

  test("Format Document lays the source out and leaves vesk's object file as it was", async () => {
    const { page } = ctx;
    await openAnswered(page, "format.s", "0: L 1 100");
    await w.command(page, "Format Document");
    await w.until(page, () => document.querySelector(".tabs-container .tab.active.dirty"));
    await w.save(page);
    const formatted = file("format.s");
    assert.notEqual(formatted, untidy);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vesk-format-"));
    try {
      const object = (text, name) => {
        fs.writeFileSync(path.join(dir, `${name}.s`), text);
        execFileSync(vesk, [`${name}.s`], { cwd: dir });
        return fs.readFileSync(path.join(dir, `${name}.obj`));
      };
      assert.ok(object(formatted, "after").equals(object(untidy, "before")), "the object files differ");
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test("inlay hints go away when vesk.inlayHints.enabled is turned off in the User settings, without a reload", async () => {
    const { s, page } = ctx;
    await openAnswered(page, "count.s", "COUNTER0: L 1 100");
    const loads = starts(s).length;
    const settings = path.join(s.dirs.data, "User", "settings.json");
    const off = { ...JSON.parse(fs.readFileSync(settings, "utf8")), "vesk.inlayHints.enabled": false };
    await w.command(page, "Preferences: Open User Settings (JSON)");
    await w.until(page, () =>
      document.activeElement
        ?.closest(".monaco-editor")
        ?.querySelector(".view-lines")
        ?.textContent.includes("vesk.server.path"),
    );
    await w.chord(page, "Control", "KeyA");
    await page.keyboard.press("Delete");
    // As one line in one piece, as a paste is: typed, the editor would close
    // each bracket and quote and indent each line.
    await page.keyboard.sendCharacter(JSON.stringify(off));
    await w.chord(page, "Control", "KeyS");
    await eventually(() => /"vesk\.inlayHints\.enabled":\s*false/.test(fs.readFileSync(settings, "utf8")));
    assert.deepEqual(JSON.parse(fs.readFileSync(settings, "utf8")), off);
    await w.chord(page, "Control", "KeyW");
    await w.openFile(page, "count.s");
    await w.until(page, () => shownLines()?.[9]?.startsWith(":START  LDA  COUNTER    ;"));
    assert.equal(starts(s).length, startsAfter(loads), "a program was started");
  });
}

module.exports = { open, features, starts, toasts, openAnswered };

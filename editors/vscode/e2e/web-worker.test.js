// The packaged extension in code-server's web worker extension host, as a
// student on a machine without vesk-lsp meets it: the .vsix installed, no
// vesk-lsp anywhere (vesk.server.path names none, and the one on the PATH
// fails), and "remote.extensionKind" in the User settings moving the
// extension to the worker. It runs there (Running Extensions says "web
// worker"), starts no program, and the server's features come from its
// WebAssembly build: the feature checks that code-server.test.js makes of
// the native server, read off what the workbench shows or the file it saves.
//   VESK_LSP, VESK_VSIX: see session.js (it wants the native server for
//   its wrapper, which these settings do not name, so nothing starts it);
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

let s;
let page;
before(async () => {
  s = await session.open(
    {
      "count.s": count,
      "error.s": error,
      "fix.s": error,
      "rename.s": count,
      "format.s": untidy,
      "complete.s": count,
    },
    () => ({
      "vesk.server.path": "/nonexistent/vesk-lsp",
      "remote.extensionKind": { "vesk.vesk": ["web"] },
      "workbench.startupEditor": "none",
      "workbench.secondarySideBar.defaultVisibility": "hidden",
      "chat.disableAIFeatures": true,
      "editor.semanticHighlighting.enabled": true,
      "editor.inlayHints.enabled": "on",
      "files.autoSave": "off",
    }),
  );
  page = s.page;
  await w.install(page);
  await page.goto(s.url);
  await page.waitForSelector(".monaco-workbench", { timeout: w.TIMEOUT });
});
after(async () => {
  if (s) await s.close();
});

// Opens a file and waits until the server has answered for it: the inlay
// hint of its first instruction, or its diagnostic's squiggle.
async function openAnswered(name, hint) {
  await w.openFile(page, name);
  await w.until(
    page,
    (hint) => (hint ? shownLines()?.some((line) => line.includes(hint)) : document.querySelector(".squiggly-error")),
    hint,
  );
}

// What "Developer: Inspect Editor Tokens and Scopes" shows at a place.
async function inspect(line, column) {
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

const file = (name) => fs.readFileSync(path.join(s.dirs.workspace, name), "utf8");

test("the extension runs in the web worker host, starts no program and shows no message", async () => {
  await openAnswered("count.s", "COUNTER0: L 1 100");
  await w.command(page, "Developer: Show Running Extensions");
  const row = await w.until(page, () =>
    [...document.querySelectorAll(".runtime-extensions-editor .extension")]
      .map((e) => e.textContent)
      .find((text) => text.includes("vesk assembly")),
  );
  assert.match(row, /web worker/);
  await w.chord(page, "Control", "KeyW");
  // The PATH's vesk-lsp records every try; the worker can start none.
  assert.ok(!fs.existsSync(s.dirs.starts), "a program was started");
  const toasts = await page.evaluate(() =>
    [...document.querySelectorAll(".notifications-toasts .notification-list-item-message")].map((e) => e.textContent),
  );
  assert.deepEqual(
    toasts.filter((m) => m.includes("vesk")),
    [],
  );
});

test("the grammar's scopes, and the server's semantic tokens mapped onto the same scopes", async () => {
  await openAnswered("count.s", "COUNTER0: L 1 100");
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
    const text = await inspect(line, column);
    const where = `${line}:${column}\n${text}`;
    const row = (label, value) => new RegExp(`(^|\\n)${label}\\t${value.replace(/\./g, "\\.")}(\\n|$)`);
    assert.match(text, row("textmate scopes", textmate), where);
    assert.match(text, row("semantic token type", type), where);
    assert.match(text, row("foreground", scope), where);
  }
});

test("Problems shows the server's error once, at the token at fault", async () => {
  await openAnswered("error.s");
  await w.chord(page, "Control", "Shift", "KeyM");
  const rows = await w.until(page, () => {
    const rows = [...document.querySelectorAll(".markers-panel .monaco-list-row")].map((r) => r.textContent);
    return rows.length >= 2 && rows;
  });
  assert.equal(rows.length, 2, rows.join("\n"));
  assert.match(rows[1], /undefined op STR/);
  assert.match(rows[1], /\[Ln 7, Col 9\]/);
  await w.chord(page, "Control", "Shift", "KeyM");
});

test("hover shows the instruction and its object line", async () => {
  await openAnswered("count.s", "COUNTER0: L 1 100");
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
  await openAnswered("count.s", "COUNTER0: L 1 100");
  await w.goTo(page, 14, 14);
  await page.keyboard.press("F12");
  await w.until(page, () => /^Ln 10, Col [12]$/.test(cursorText()));
});

test("the quick fix rewrites the misspelt mnemonic, as saved", async () => {
  await openAnswered("fix.s");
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
  await openAnswered("rename.s", "COUNTER0: L 1 100");
  await w.goTo(page, 14, 14);
  await page.keyboard.press("F2");
  await page.waitForSelector(".rename-box input", { visible: true, timeout: w.TIMEOUT });
  // The box takes the keys only once it has the focus.
  await w.until(page, () => document.activeElement?.closest(".rename-box"));
  await w.chord(page, "Control", "KeyA");
  await page.keyboard.type("BEGIN");
  await page.keyboard.press("Enter");
  await w.until(page, () => document.querySelector(".tabs-container .tab.active.dirty"));
  await w.save(page);
  assert.equal(file("rename.s"), count.replace(":START ", ":BEGIN ").replace("JT   START ", "JT   BEGIN "));
});

test("completion after # offers the names of the source", async () => {
  await openAnswered("complete.s", "COUNTER0: L 1 100");
  await w.goTo(page, 16, 1);
  await page.keyboard.type("        ADDI #");
  const labels = await w.until(page, () => {
    const rows = [...document.querySelectorAll(".suggest-widget.visible .monaco-list-row .label-name")];
    return rows.length > 0 && rows.map((r) => r.textContent);
  });
  assert.ok(labels.includes("LIMIT"), labels.join(", "));
  await page.keyboard.press("Escape");
});

test("Format Document lays the source out and leaves vesk's object file as it was", async () => {
  await openAnswered("format.s", "0: L 1 100");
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
  await openAnswered("count.s", "COUNTER0: L 1 100");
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
  assert.ok(!fs.existsSync(s.dirs.starts), "a program was started");
});

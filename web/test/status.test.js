// What the page says of a source beside its text: how far the program
// got, over the object file, and how many errors and warnings it has, over
// the editor, as vesk-list counts them; and the source lines linked to an
// object line, from the first line of the source to one far down it; and
// the first object file, shown before the editor is there.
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

// The last line of vesk-list's listing: "N errors, M warnings".
function listedCount(source) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vesk-status-"));
  try {
    fs.writeFileSync(path.join(dir, "prog.s"), source);
    const run = spawnSync(vesklist, ["prog.s"], { cwd: dir });
    assert.equal(run.error, undefined, `cannot run ${vesklist}: cmake --build build --target vesk-list`);
    return run.stdout.toString("utf8").trimEnd().split("\n").pop();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test("the page says how far the program got and how many errors and warnings it has", async () => {
  const manyMistakes = fs.readFileSync(path.join(h.web, "..", "tests", "golden_list", "many_mistakes.s"), "utf8");
  const cases = [
    [".CODE 0\nNOP\n.END\n", "object file: 3 lines", false, "0 errors, 0 warnings"],
    [".CODE 0\nNOP\nJMP NOWHERE\n.END\n", "object file: 2 lines written before the pass-2 error, no end line", true],
    [".CODE 0\nJMP NOWHERE\n.END\n", "object file: 1 line written before the pass-2 error, no end line", true],
    [".END\n", "object file: 1 line", false, "0 errors, 0 warnings"],
    [".CODE 0\nLOD X\n.END\n", "no object file: pass 1 stopped at an error", true, "1 error, 0 warnings"],
    [manyMistakes, "no object file: pass 1 stopped at an error", true],
  ];
  await session.withPage("", async ({ page, log }) => {
    for (const [source, status, partial, count] of cases) {
      await page.evaluate((s) => window.vesk.setSource(s), source);
      const shown = await page.evaluate(() => ({
        status: document.getElementById("object-status").textContent,
        partial: document.getElementById("object").classList.contains("partial"),
        count: document.getElementById("diagnostic-count").textContent,
        printed: !document.getElementById("printed").hidden,
      }));
      const listed = listedCount(source);
      if (count) assert.equal(listed, count, source);
      assert.deepEqual(shown, { status, partial, count: listed, printed: partial }, source);
    }
    assert.deepEqual(log.errors, []);
  });
});

test("an object line's source lines are marked and shown, on the first line and far down", async () => {
  const nops = Array.from({ length: 400 }, () => "NOP").join("\n");
  const cases = [
    [".CODE 0 NOP .END\n", 1, [1]],
    [`.CODE 0\n${nops}\nJMP 0\n.END\n`, 401, [402]],
  ];
  await session.withPage("", async ({ page, log }) => {
    for (const [source, objectLine, lines] of cases) {
      await page.evaluate((s) => window.vesk.setSource(s), source);
      await page.evaluate((n) => window.vesk.selectObjectLine(n), objectLine);
      assert.deepEqual(await page.evaluate(() => window.vesk.linkedSourceLines()), lines, source.slice(0, 20));
      // The editor draws only the lines in view: the marked one is drawn.
      await page.waitForSelector("#editor >>> .cm-vesk-linked");
      const linked = await page.$$eval("#editor >>> .cm-vesk-linked", (ls) => ls.map((l) => l.textContent));
      assert.deepEqual(linked, [objectLine === 1 ? ".CODE 0 NOP .END" : "JMP 0"]);
    }
    assert.deepEqual(log.errors, []);
  });
});

// boot.js shows the first example's object file by itself, before the
// editor (app.js) is there: here app.js never comes.
test("the first object file shows before the editor loads", async () => {
  const context = await session.browser.createBrowserContext();
  const page = await context.newPage();
  try {
    await page.setRequestInterception(true);
    page.on("request", (request) => {
      if (new URL(request.url()).pathname === "/app.js") request.abort();
      else request.continue();
    });
    await page.goto(session.server.url);
    await page.waitForFunction(() => document.getElementById("object-status").textContent !== "");
    const shown = await page.$$eval("#object .object-line:not([hidden])", (ls) => ls.map((l) => l.textContent));
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vesk-status-"));
    try {
      fs.copyFileSync(path.join(h.web, "..", "examples", "count.s"), path.join(dir, "count.s"));
      assert.equal(spawnSync(h.vesk, ["count.s"], { cwd: dir }).status, 0);
      assert.equal(shown.map((l) => l + "\n").join(""), fs.readFileSync(path.join(dir, "count.obj"), "utf8"));
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
    assert.equal(await page.evaluate(() => document.body.dataset.ready), undefined);
  } finally {
    await context.close();
  }
});

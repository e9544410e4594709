// Beside the object file: the explanation of an object line names each
// field and the token it came from, and the listing and the names by name
// and by value say what the analysis says, as vesk-list prints it.
//   VESK_LIST_BINARY: the native vesk-list (default: build/vesk-list)
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const h = require("./harness.js");

const examples = path.join(h.web, "..", "examples");
const vesklist = process.env.VESK_LIST_BINARY
  ? path.resolve(process.env.VESK_LIST_BINARY)
  : path.join(path.dirname(h.vesk), "vesk-list");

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

const summary = (e) => e.parts.map((p) => [p.field, p.tokenText, p.meaning]);

test("an object line's explanation names each field and the token it came from", async () => {
  const { page } = await h.open(browser, server.url);
  try {
    const source = fs.readFileSync(path.join(examples, "table_sum.s"), "utf8");
    await page.evaluate((s) => window.vesk.setSource(s), source);
    const explainLine = async (i) => {
      await page.evaluate((n) => window.vesk.selectObjectLine(n), i);
      return page.evaluate(() => window.vesk.explained());
    };
    assert.deepEqual(summary(await explainLine(0)), [
      ["a", ".CODE", "address line: a section starts"],
      ["0", "0", "origin 0"],
    ]);
    assert.deepEqual(summary(await explainLine(1)), [
      ["R 13", "CLR", "register form, one register"],
      ["0", "CLR", "function CLR"],
      ["2", "R2", "operand R2 = 2"],
    ]);
    const lda = await explainLine(2);
    assert.deepEqual(summary(lda), [
      ["L 1", "LDA", "plain form: opcode 1, LDA"],
      ["200", "TABLE", "operand TABLE = 200"],
    ]);
    assert.deepEqual(lda.parts.map((p) => p.at), ["12:9", "12:14"]);
    // The tokens are marked in the editor in their fields' colours and
    // underlines, and the explanation says the same in words.
    assert.deepEqual(await page.evaluate(() => window.vesk.fieldMarks()), [
      { text: "LDA", className: "cm-vesk-field cm-vesk-field-1" },
      { text: "TABLE", className: "cm-vesk-field cm-vesk-field-2" },
    ]);
    const words = await page.$eval("#explain", (e) => e.textContent);
    assert.match(words, /L 1: plain form: opcode 1, LDA \(from "LDA" at 12:9\)/);
    assert.match(words, /200: operand TABLE = 200 \(from "TABLE" at 12:14\)/);
    const fields = await page.$$eval("#explain .field", (es) => es.map((e) => [e.textContent, e.className]));
    assert.deepEqual(fields, [["L 1", "field field-1"], ["200", "field field-2"]]);
    const inLine = await page.$$eval("#object .object-line.selected .field", (es) => es.map((e) => [e.textContent, e.className]));
    assert.deepEqual(inLine, fields);
    assert.equal(await page.$eval("#object .object-line.selected", (e) => e.textContent), "L 1 200");
    assert.deepEqual(summary(await explainLine(5)), [
      ["R 14", "ADD", "register form"],
      ["0", "ADD", "function ADD"],
      ["2", "R2", "operand R2 = 2"],
    ]);
    assert.deepEqual(summary(await explainLine(9)), [
      ["I 15", "LTI", "immediate form"],
      ["6", "LTI", "function LTI"],
      ["205", "#PAST", "operand #PAST = 205"],
    ]);
    assert.deepEqual(summary(await explainLine(18)), [["w", "3", "data word"], ["3", "3", "word 3"]]);
    assert.deepEqual(summary(await explainLine(23)), [["e", ".END", "end: the object file is complete"]]);
    // Pointing at a line explains it too.
    await page.hover("#object .object-line:nth-child(11)");
    assert.deepEqual(summary(await page.evaluate(() => window.vesk.explained())), [
      ["L 4", "JT", "plain form: opcode 4, JT"],
      ["3", "NEXT", "operand NEXT = 3"],
    ]);
  } finally {
    await page.close();
  }
});

// vesk-list's sections: the rows of "Names by name" and "Names by value".
function listed(file) {
  const run = spawnSync(vesklist, [file]);
  assert.equal(run.error, undefined, `cannot run ${vesklist}: cmake --build build --target vesk-list`);
  const out = run.stdout.toString("utf8");
  const section = (title) => {
    const start = out.indexOf(`\n${title}\n\n`) + title.length + 3;
    const end = out.indexOf("\n\n", start);
    const lines = out.slice(start, end).split("\n");
    return lines[0] === "(none)" ? [] : lines.slice(1).map((l) => l.split(/ {2,}/));
  };
  return { byName: section("Names by name"), byValue: section("Names by value") };
}

for (const name of fs.readdirSync(examples).filter((f) => f.endsWith(".s")).sort()) {
  test(`${name}: the listing and the names agree with the analysis`, async () => {
    const { page, log } = await h.open(browser, server.url);
    try {
      const file = path.join(examples, name);
      const source = fs.readFileSync(file, "utf8");
      await page.evaluate((s) => window.vesk.setSource(s), source);
      const rows = async (view) => {
        await page.select("#view", view);
        return page.$$eval(`#${view} tbody tr`, (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
      };
      const byName = await rows("by-name");
      const byValue = await rows("by-value");
      // The program's own names and the predefined ones that it uses, once
      // each, sorted; and, where vesk-list is built, as it lists them.
      const names = await page.evaluate((s) => {
        const r = window.vesk.library(new TextEncoder().encode(s));
        return r.names.filter((n) => (n.kind !== "mnemonic" && n.kind !== "register") || n.uses.length).map((n) => n.name);
      }, source);
      assert.deepEqual(byName.map((r) => r[0]), [...names].sort());
      assert.deepEqual(byValue.map((r) => r[0]).sort(), [...names].sort());
      const values = byValue.map((r) => r[2]).filter((v) => v !== "-").map(Number);
      assert.deepEqual(values, [...values].sort((a, b) => a - b));
      if (fs.existsSync(vesklist)) {
        const expected = listed(file);
        assert.deepEqual(byName, expected.byName);
        assert.deepEqual(byValue, expected.byValue);
      }
      // The listing: every source line once, in order, and the object file
      // in its object column.
      const listing = await rows("listing");
      const numbered = listing.filter((r) => r[2] !== "").map((r) => [Number(r[2]), r[3]]);
      const lines = source.replace(/\n$/, "").split("\n");
      assert.deepEqual(numbered, lines.map((l, i) => [i + 1, l]));
      const now = await page.evaluate(() => window.vesk.current());
      const object = Buffer.from(now.object).toString("utf8");
      assert.equal(listing.filter((r) => r[1] !== "").map((r) => r[1] + "\n").join(""), object);
      assert.equal(await page.$eval("#object", (e) => e.hidden), true);
      await page.select("#view", "object");
      assert.equal(await page.$eval("#listing", (e) => e.hidden), true);
      assert.deepEqual(log.errors, []);
    } finally {
      await page.close();
    }
  });
}

test("the example picker offers every examples/*.s, built into the page", async () => {
  const { page, log } = await h.open(browser, server.url);
  try {
    const names = fs.readdirSync(examples).filter((f) => f.endsWith(".s")).sort();
    const offered = await page.$$eval("#example option", (os) => os.map((o) => o.value).filter((v) => v));
    assert.deepEqual(offered, names);
    for (const name of names) {
      await page.select("#example", name);
      assert.equal(await page.evaluate(() => window.vesk.view.state.doc.toString()), fs.readFileSync(path.join(examples, name), "utf8"));
    }
    // ?example=NAME starts with it; nothing was fetched for any of them.
    const other = await h.open(browser, `${server.url}?example=forward.s`);
    assert.equal(await other.page.evaluate(() => window.vesk.view.state.doc.toString()), fs.readFileSync(path.join(examples, "forward.s"), "utf8"));
    assert.deepEqual(other.log.requests.map((r) => new URL(r).pathname).sort(), ["/", "/app.js", "/boot.js", "/style.css", "/vesk.js"]);
    await other.page.close();
    assert.deepEqual(log.errors, []);
  } finally {
    await page.close();
  }
});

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

// vesk-list's JSON document for a file.
function listedJson(file) {
  const run = spawnSync(vesklist, ["--json", file]);
  assert.equal(run.error, undefined, `cannot run ${vesklist}: cmake --build build --target vesk-list`);
  return JSON.parse(run.stdout.toString("utf8"));
}

test("an object line's explanation names each field and the token it came from", async () => {
  const { page, log } = await h.open(browser, server.url);
  try {
    const file = path.join(examples, "table_sum.s");
    const source = fs.readFileSync(file, "utf8");
    await page.evaluate((s) => window.vesk.setSource(s), source);
    const explainLine = async (i) => {
      await page.evaluate((n) => window.vesk.selectObjectLine(n), i);
      return page.evaluate(() => window.vesk.explained());
    };
    // In the library's words, each starting with its field.
    assert.deepEqual(summary(await explainLine(0)), [
      ["a", ".CODE", "a: object-line kind a, a .CODE section starts"],
      ["0", "0", "0: origin 0"],
    ]);
    const lda = await explainLine(2);
    assert.deepEqual(summary(lda), [
      ["L", "LDA", "L: object-line kind L, an instruction"],
      ["1", "LDA", "1: function 1, LDA"],
      ["200", "TABLE", "200: operand TABLE = 200 (plain, a symbol)"],
    ]);
    assert.deepEqual(
      lda.parts.map((p) => p.at),
      ["12:9", "12:9", "12:14"],
    );
    // The tokens are marked in the editor in their fields' colours and
    // underlines, and the explanation and the object line say the same.
    assert.deepEqual(await page.evaluate(() => window.vesk.fieldMarks()), [
      { text: "LDA", className: "cm-vesk-field cm-vesk-field-1" },
      { text: "TABLE", className: "cm-vesk-field cm-vesk-field-2" },
    ]);
    const words = await page.$eval("#explain", (e) => e.textContent);
    assert.match(words, /^Object line L 1 200:/);
    assert.match(words, /L: object-line kind L, an instruction \(from "LDA" at 12:9\)/);
    assert.match(words, /200: operand TABLE = 200 \(plain, a symbol\) \(from "TABLE" at 12:14\)/);
    const classes = async (selector) => page.$$eval(selector, (es) => es.map((e) => [e.textContent, e.className]));
    assert.deepEqual(await classes("#explain .field"), [
      ["L: object-line kind L, an instruction", "field field-1"],
      ["1: function 1, LDA", "field field-1"],
      ["200: operand TABLE = 200 (plain, a symbol)", "field field-2"],
    ]);
    assert.deepEqual(await classes("#object .object-line.selected .field"), [
      ["L", "field field-1"],
      ["1", "field field-1"],
      ["200", "field field-2"],
    ]);
    assert.equal(await page.$eval("#object .object-line.selected", (e) => e.textContent), "L 1 200");
    // Every object line's fields, meanings and places as vesk-list gives them.
    if (fs.existsSync(vesklist)) {
      const doc = listedJson(file);
      for (let i = 0; i < doc.object_lines.length; i++) {
        const shown = await explainLine(i);
        const expected = doc.object_lines[i].fields.map((f) => {
          const t = f.token === null ? null : doc.tokens[f.token];
          return [f.text, f.meaning, t ? `${t.lf_line}:${t.column}` : "-"];
        });
        assert.deepEqual(
          shown.parts.map((p) => [p.field, p.meaning, p.at]),
          expected,
          `object line ${i}`,
        );
      }
    }
    // Pointing at a line explains it too, and the line marked before is
    // plain again.
    await page.hover("#object .object-line:nth-child(11)");
    assert.deepEqual(summary(await page.evaluate(() => window.vesk.explained())), [
      ["L", "JT", "L: object-line kind L, an instruction"],
      ["4", "JT", "4: function 4, JT"],
      ["3", "NEXT", "3: operand NEXT = 3 (plain, a label)"],
    ]);
    assert.deepEqual(await classes("#object .object-line .field"), [
      ["L", "field field-1"],
      ["4", "field field-1"],
      ["3", "field field-2"],
    ]);
    assert.deepEqual(log.errors, []);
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

for (const name of fs
  .readdirSync(examples)
  .filter((f) => f.endsWith(".s"))
  .sort()) {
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
        return r.names
          .filter((n) => (n.kind !== "mnemonic" && n.kind !== "register") || n.uses.length)
          .map((n) => n.name);
      }, source);
      assert.deepEqual(
        byName.map((r) => r[0]),
        [...names].sort(),
      );
      assert.deepEqual(byValue.map((r) => r[0]).sort(), [...names].sort());
      const values = byValue
        .map((r) => r[2])
        .filter((v) => v !== "-")
        .map(Number);
      assert.deepEqual(
        values,
        [...values].sort((a, b) => a - b),
      );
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
      assert.deepEqual(
        numbered,
        lines.map((l, i) => [i + 1, l]),
      );
      const now = await page.evaluate(() => window.vesk.current());
      const object = Buffer.from(now.object).toString("utf8");
      assert.equal(
        listing
          .filter((r) => r[1] !== "")
          .map((r) => r[1] + "\n")
          .join(""),
        object,
      );
      assert.equal(await page.$eval("#object", (e) => e.hidden), true);
      await page.select("#view", "object");
      assert.equal(await page.$eval("#listing", (e) => e.hidden), true);
      assert.deepEqual(log.errors, []);
    } finally {
      await page.close();
    }
  });
}

// Listings that a row could go missing from: text after .END, CR LF, two
// words from one line, a byte of no valid UTF-8 (the editor's U+F7E9 is
// the byte 0xE9), shown as vesk-list shows them.
const LISTINGS = [
  [
    ".END\n; comment",
    [
      ["", "e", "1", ".END"],
      ["", "", "2", "; comment"],
    ],
  ],
  [
    ".CODE 0\r\nNOP\r\n.END\r\n",
    [
      ["0", "a 0", "1", ".CODE 0"],
      ["0", "L 0 0", "2", "NOP"],
      ["", "e", "3", ".END"],
    ],
  ],
  [
    ".DATA 5\n1 2\n.END\n",
    [
      ["5", "a 5", "1", ".DATA 5"],
      ["5", "w 1", "2", "1 2"],
      ["6", "w 2", "", ""],
      ["", "e", "3", ".END"],
    ],
  ],
  [
    "; caf\uf7e9\n.END\n",
    [
      ["", "", "1", "; caf\ufffd"],
      ["", "e", "2", ".END"],
    ],
  ],
];

test("the listing has a row for every source line and object line", async () => {
  const { page, log } = await h.open(browser, server.url);
  try {
    await page.select("#view", "listing");
    for (const [source, expected] of LISTINGS) {
      await page.evaluate((s) => window.vesk.setSource(s), source);
      const rows = await page.$$eval("#listing tbody tr", (trs) =>
        trs.map((tr) => [...tr.cells].map((c) => c.textContent)),
      );
      assert.deepEqual(rows, expected, JSON.stringify(source));
    }
    assert.deepEqual(log.errors, []);
  } finally {
    await page.close();
  }
});

// Object files to walk with the arrow keys: complete, cut short by a
// pass-2 error, and none at all.
const WALKS = [
  [".CODE 0\nNOP\nRET\n.END\n", ["a 0", "L 0 0", "I 15 12 0", "e"]],
  [".CODE 0\nNOP\nJMP NOWHERE\n.END\n", null],
  [".CODE 0\nLDB 5\n.END\n", []],
];

test("the arrow keys move the selected object line and stop at either end", async () => {
  const { page, log } = await h.open(browser, server.url);
  try {
    const selected = () =>
      page.$$eval("#object .object-line.selected:not([hidden])", (ls) => ls.map((l) => l.textContent));
    for (const [source, known] of WALKS) {
      await page.evaluate((s) => window.vesk.setSource(s), source);
      const lines = known ?? (await page.evaluate(() => window.vesk.current().shown.split("\n").slice(0, -1)));
      await page.mouse.move(1, 1);
      await page.focus("#object");
      const at = JSON.stringify(source);
      // Up from none is the last line; down from the last stays there.
      await page.keyboard.press("ArrowUp");
      for (let k = 0; k < 2; k++) {
        await page.keyboard.press("ArrowDown");
        assert.deepEqual(await selected(), lines.slice(-1), `${at}: down from the last line`);
      }
      for (let k = lines.length - 2; k >= -1; k--) {
        await page.keyboard.press("ArrowUp");
        assert.deepEqual(await selected(), lines.slice(Math.max(k, 0), Math.max(k, 0) + 1), `${at}: up to ${k}`);
      }
      await page.keyboard.press("Escape");
      assert.deepEqual(await selected(), [], `${at}: Escape`);
      assert.equal(await page.evaluate(() => window.vesk.explained()), null);
      assert.deepEqual(log.errors, [], at);
    }
  } finally {
    await page.close();
  }
});

test("the example picker offers every examples/*.s, built into the page", async () => {
  const { page, log } = await h.open(browser, server.url);
  try {
    const names = fs
      .readdirSync(examples)
      .filter((f) => f.endsWith(".s"))
      .sort();
    const offered = await page.$$eval("#example option", (os) => os.map((o) => o.value).filter((v) => v));
    assert.deepEqual(offered, names);
    for (const name of names) {
      await page.select("#example", name);
      assert.equal(
        await page.evaluate(() => window.vesk.view.state.doc.toString()),
        fs.readFileSync(path.join(examples, name), "utf8"),
      );
    }
    // ?example=NAME starts with it; nothing was fetched for any of them.
    const other = await h.open(browser, `${server.url}?example=forward.s`);
    assert.equal(
      await other.page.evaluate(() => window.vesk.view.state.doc.toString()),
      fs.readFileSync(path.join(examples, "forward.s"), "utf8"),
    );
    assert.deepEqual(other.log.requests.map((r) => new URL(r).pathname).sort(), [
      "/",
      "/app.js",
      "/boot.js",
      "/style.css",
      "/vesk.js",
    ]);
    await other.page.close();
    assert.deepEqual(log.errors, []);
  } finally {
    await page.close();
  }
});

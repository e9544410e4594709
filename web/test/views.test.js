// Beside the object file: the explanation of an object line names each
// field and the token it came from, and the listing and the names by name
// and by value say what the analysis says, as vesk-list prints it.
//   VESK_LIST_BINARY: the native vesk-list (default: build/vesk-list)
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const h = require("./harness.js");

const examples = path.join(h.web, "..", "examples");
const vesklist = process.env.VESK_LIST_BINARY
  ? path.resolve(process.env.VESK_LIST_BINARY)
  : path.join(path.dirname(h.vesk), "vesk-list");

const session = h.session();

const summary = (e) => e.parts.map((p) => [p.field, p.tokenText, p.meaning]);

// The rows of table view `id`, read as a user sees them: the view is
// picked, then scrolled from the top to the end a screen at a time. Also
// the row count the table gives, and the most rows it held at once.
async function scrolledRows(page, id) {
  await page.select("#view", id);
  return page.evaluate(async (id) => {
    const box = document.getElementById(id);
    const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const rows = new Map();
    let most = 0;
    box.scrollTop = 0;
    await frame();
    for (;;) {
      const drawn = box.querySelectorAll("tbody tr");
      most = Math.max(most, drawn.length);
      for (const tr of drawn)
        rows.set(
          Number(tr.getAttribute("aria-rowindex")),
          [...tr.cells].map((c) => c.textContent),
        );
      if (box.scrollTop + box.clientHeight >= box.scrollHeight - 1) break;
      box.scrollTop += box.clientHeight;
      await frame();
    }
    const table = box.querySelector("table");
    const count = table.hidden ? 0 : Number(table.getAttribute("aria-rowcount")) - 1;
    const indices = [...rows.keys()].sort((a, b) => a - b);
    return { count, most, indices, rows: indices.map((i) => rows.get(i)) };
  }, id);
}

// The rows of table view `id`, checked to be every row once, in order.
async function allRows(page, id) {
  const seen = await scrolledRows(page, id);
  assert.deepEqual(
    seen.indices,
    Array.from({ length: seen.count }, (_, i) => i + 2),
    `${id}: every row once`,
  );
  return seen.rows;
}

// vesk-list's JSON document for a file.
function listedJson(file) {
  const run = spawnSync(vesklist, ["--json", file], { maxBuffer: 1 << 28 });
  assert.equal(run.error, undefined, `cannot run ${vesklist}: cmake --build build --target vesk-list`);
  return JSON.parse(run.stdout.toString("utf8"));
}

test("an object line's explanation names each field and the token it came from", async () => {
  await session.withPage("", async ({ page, log }) => {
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
  });
});

// vesk-list's sections: the rows of "Names by name" and "Names by value".
function listed(file) {
  const run = spawnSync(vesklist, [file], { maxBuffer: 1 << 28 });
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
    await session.withPage("", async ({ page, log }) => {
      const file = path.join(examples, name);
      const source = fs.readFileSync(file, "utf8");
      await page.evaluate((s) => window.vesk.setSource(s), source);
      const rows = (view) => allRows(page, view);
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
    });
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
  await session.withPage("", async ({ page, log }) => {
    await page.select("#view", "listing");
    for (const [source, expected] of LISTINGS) {
      await page.evaluate((s) => window.vesk.setSource(s), source);
      const rows = await page.$$eval("#listing tbody tr", (trs) =>
        trs.map((tr) => [...tr.cells].map((c) => c.textContent)),
      );
      assert.deepEqual(rows, expected, JSON.stringify(source));
    }
    assert.deepEqual(log.errors, []);
  });
});

// Object files to walk with the arrow keys: complete, cut short by a
// pass-2 error, and none at all.
const WALKS = [
  [".CODE 0\nNOP\nRET\n.END\n", ["a 0", "L 0 0", "I 15 12 0", "e"]],
  [".CODE 0\nNOP\nJMP NOWHERE\n.END\n", null],
  [".CODE 0\nLDB 5\n.END\n", []],
];

test("the arrow keys move the selected object line and stop at either end", async () => {
  await session.withPage("", async ({ page, log }) => {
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
  });
});

test("the example picker offers every examples/*.s, built into the page", async () => {
  await session.withPage("", async ({ page, log }) => {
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
    const other = await session.open(`?example=forward.s`);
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
  });
});

// A program with more rows than a screen in every view: symbols, labels,
// instructions and data lines of several words.
function longProgram(symbols) {
  const lines = ["; every view of this program is longer than a screen", ".SYMBOL"];
  for (let i = 0; i < symbols; i++) lines.push(`N${i} ${i * 7}`);
  lines.push(".CODE 0");
  for (let i = 0; i < 1500; i++) {
    if (i % 10 === 0) lines.push(`:L${i} LDA N${i % symbols} ; step ${i}`);
    else lines.push(i % 3 ? "        ADDI #1" : `        JMP L${i - (i % 10)}`);
  }
  lines.push(".DATA 2000");
  for (let i = 0; i < 200; i++) lines.push(`${i} ${i + 1} N${i % symbols}`);
  lines.push(".END", "");
  return lines.join("\n");
}

// The listing's rows as vesk-list's JSON document gives them, cell by cell.
function listedRows(doc, source) {
  const lines = source.split("\n");
  return doc.listing.map((r) => {
    const o = r.object_line === null ? null : doc.object_lines[r.object_line];
    return [
      o && o.kind !== "end" ? String(o.address) : "",
      o ? o.text : "",
      r.first ? String(r.lf_line) : "",
      r.first ? lines[r.lf_line - 1] : "",
    ];
  });
}

test("long views draw the rows in view, and scrolling to the end shows every row as vesk-list lists it", async (t) => {
  if (!fs.existsSync(vesklist)) {
    t.skip(`no vesk-list at ${vesklist}`);
    return;
  }
  const dir = fs.mkdtempSync(path.join(require("node:os").tmpdir(), "vesk-views-"));
  const { page, log } = await session.open();
  try {
    await page.select("#view", "listing");
    // The second source changes every row of the first while the listing
    // is shown, scrolled to its end.
    for (const symbols of [300, 299]) {
      const source = longProgram(symbols);
      const file = path.join(dir, `long${symbols}.s`);
      fs.writeFileSync(file, source);
      await page.evaluate((s) => window.vesk.setSource(s), source);
      const expected = { listing: listedRows(listedJson(file), source), ...listed(file) };
      for (const [view, rows] of [
        ["listing", expected.listing],
        ["by-name", expected.byName],
        ["by-value", expected.byValue],
      ]) {
        const seen = await scrolledRows(page, view);
        assert.ok(seen.count > 400, `${view}: ${seen.count} rows`);
        assert.ok(seen.most < 200, `${view}: ${seen.most} rows drawn at once of ${seen.count}`);
        assert.deepEqual(
          seen.indices,
          Array.from({ length: seen.count }, (_, i) => i + 2),
          `${view}: every row once`,
        );
        assert.deepEqual(seen.rows, rows, `${view} of ${symbols} symbols`);
      }
      await page.select("#view", "listing");
    }
    assert.deepEqual(log.errors, []);
  } finally {
    await page.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// What the page says of an object line, in the analysis's words: the
// object-line kind and the operand form are two things (RET is kind I 15
// with no operand), a "-" operand is 0, and a place's column counts the
// editor's characters.
const WORDS = [
  [
    "RET",
    ".CODE 0\nRET\n.END\n",
    1,
    [
      'I 15: object-line kind I 15, an instruction (from "RET" at 2:1)',
      '12: function 12, RET (from "RET" at 2:1)',
      "0: no operand, written as 0 (none)",
    ],
  ],
  [
    "NOT",
    ".CODE 0\n  NOT\n.END\n",
    1,
    [
      'I 15: object-line kind I 15, an instruction (from "NOT" at 2:3)',
      '13: function 13, NOT (from "NOT" at 2:3)',
      "0: no operand, written as 0 (none)",
    ],
  ],
  [
    "NOP",
    ".CODE 0\nNOP\n.END\n",
    1,
    [
      'L: object-line kind L, an instruction (from "NOP" at 2:1)',
      '0: function 0, NOP (from "NOP" at 2:1)',
      "0: no operand, written as 0 (none)",
    ],
  ],
  [
    "ADD",
    ".CODE 0\nADD R5\n.END\n",
    1,
    [
      'R 14: object-line kind R 14, an instruction (from "ADD" at 2:1)',
      '0: function 0, ADD (from "ADD" at 2:1)',
      '5: operand R5 = 5 (plain, a register) (from "R5" at 2:5)',
    ],
  ],
  [
    "ADDI #-",
    ".CODE 0\nADDI #-\n.END\n",
    1,
    [
      'I 15: object-line kind I 15, an instruction (from "ADDI" at 2:1)',
      '0: function 0, ADDI (from "ADDI" at 2:1)',
      '0: operand #- = 0 (immediate, a number) (from "#-" at 2:6)',
    ],
  ],
  [
    "a column after café",
    ".SYMBOL\nCAFÉ 7\n.CODE 0\n:é LDA CAFÉ ; café\n.END\n",
    1,
    [
      'L: object-line kind L, an instruction (from "LDA" at 4:4)',
      '1: function 1, LDA (from "LDA" at 4:4)',
      '7: operand CAFÉ = 7 (plain, a symbol) (from "CAFÉ" at 4:8)',
    ],
  ],
];

test("an object line's explanation reads as the language's documentation words it", async () => {
  const dir = fs.mkdtempSync(path.join(require("node:os").tmpdir(), "vesk-words-"));
  const { page, log } = await session.open();
  try {
    for (const [what, source, line, words] of WORDS) {
      await page.evaluate((s) => window.vesk.setSource(s), source);
      await page.click(`#object .object-line:nth-child(${line + 1})`);
      const shown = await page.$$eval("#explain li", (ls) => ls.map((l) => l.textContent));
      assert.deepEqual(shown, words, what);
      // The same meanings as vesk-list's.
      if (fs.existsSync(vesklist)) {
        const file = path.join(dir, "prog.s");
        fs.writeFileSync(file, source);
        const meanings = listedJson(file).object_lines[line].fields.map((f) => f.meaning);
        assert.deepEqual(
          shown.map((s) => s.replace(/ \(from .*\)$/, "")),
          meanings,
          what,
        );
      }
    }
    // The column after café is the editor's: the names table says so too.
    const column = await page.evaluate(() => window.vesk.view.state.doc.line(4).text.indexOf("CAFÉ") + 1);
    assert.equal(column, 8);
    const names = await allRows(page, "by-name");
    assert.deepEqual(
      names.filter((r) => r[1] !== "mnemonic"),
      [
        ["CAFÉ", "symbol", "7", "2:1", "4:8"],
        ["é", "label", "0", "4:1", "-"],
      ],
    );
    assert.deepEqual(log.errors, []);
  } finally {
    await page.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("a hint over the object file says that a line can be clicked, and only there", async () => {
  await session.withPage("", async ({ page }) => {
    const hint = () => page.$eval("#object-hint", (e) => (e.hidden ? null : e.textContent.trim()));
    assert.match(await hint(), /^Click an object line.*to see where its fields came from\.$/);
    await page.select("#view", "listing");
    assert.equal(await hint(), null);
    await page.select("#view", "object");
    assert.notEqual(await hint(), null);
  });
});

// A listing of a million rows is higher than a browser lays out a box: its
// rows share the scroll height, and the end of the scroll is its last row.
test("a listing higher than a browser lays out still scrolls from its first row to its last", async () => {
  await session.withPage("", async ({ page, log }) => {
    const blank = 1_000_000;
    await page.evaluate((n) => window.vesk.setSource(".CODE 0\n" + "\n".repeat(n) + ".END\n"), blank);
    await page.select("#view", "listing");
    const seen = await page.evaluate(async () => {
      const box = document.getElementById("listing");
      const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      // The rows on screen, below the header: their place and their LINE.
      const onScreen = () =>
        [...box.querySelectorAll("tbody tr")]
          .filter((tr) => {
            const at = tr.getBoundingClientRect().top - box.getBoundingClientRect().top;
            return at >= box.querySelector("thead").offsetHeight && at < box.clientHeight;
          })
          .map((tr) => [Number(tr.getAttribute("aria-rowindex")), tr.cells[2].textContent]);
      const out = { count: Number(box.querySelector("table").getAttribute("aria-rowcount")) - 1 };
      out.start = onScreen();
      box.scrollTop = box.scrollHeight / 2;
      await frame();
      out.middle = onScreen();
      box.scrollTop = box.scrollHeight;
      await frame();
      out.end = onScreen();
      out.height = box.scrollHeight;
      return out;
    });
    const lines = blank + 2;
    assert.equal(seen.count, lines);
    assert.ok(seen.height < 20e6, `scroll height ${seen.height}`);
    for (const part of ["start", "middle", "end"]) {
      const rows = seen[part];
      assert.ok(rows.length > 5, `${part}: ${rows.length} rows on screen`);
      // One row a line here: row n (aria-rowindex n + 1) is line n, and the
      // rows on screen follow each other.
      rows.forEach(([index, line], k) => {
        assert.equal(line, String(index - 1), `${part}: row ${index}`);
        assert.equal(index, rows[0][0] + k, `${part}: rows in a row`);
      });
    }
    assert.equal(seen.start[0][0], 2);
    assert.ok(Math.abs(seen.middle[0][0] - lines / 2) < lines / 100, `middle: ${seen.middle[0][0]}`);
    assert.equal(seen.end.at(-1)[0], lines + 1);
    assert.deepEqual(log.errors, []);
  });
});

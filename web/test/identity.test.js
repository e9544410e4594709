// The page's assembler against the native program, byte for byte: every
// example and 1,200 generated sources give the same object text (or none)
// and the same first diagnostic; a subset goes in through the editor
// itself, set through its API and pasted.
//   VESK_BINARY: the native vesk (default: build/vesk of this checkout)
"use strict";
const { test, before } = require("node:test");
const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const h = require("./harness.js");
const { generate } = require("./generate.js");

const GENERATED = 1200;
const examples = path.join(h.web, "..", "examples");

before(() => {
  assert.ok(
    fs.existsSync(h.vesk),
    `no native vesk at ${h.vesk}: build it with the README's first command or set VESK_BINARY`,
  );
});
let page;
let log;
const session = h.session({
  tmp: "vesk-identity-",
  setUp: async (s) => {
    ({ page, log } = await s.open());
  },
});

// The program's outcome: its standard output, and its object file or null.
function native(source) {
  const obj = path.join(session.dir, "prog.obj");
  fs.rmSync(obj, { force: true });
  fs.writeFileSync(path.join(session.dir, "prog.s"), source);
  const run = spawnSync(h.vesk, ["prog.s"], { cwd: session.dir });
  assert.equal(run.error, undefined);
  return { stdout: run.stdout, object: fs.existsSync(obj) ? fs.readFileSync(obj) : null };
}

function compare(name, source, got) {
  const want = native(source);
  const label = `${name}: ${JSON.stringify(source.slice(0, 80))}`;
  assert.equal(
    Buffer.from(got.firstDiagnostic).toString("hex"),
    want.stdout.toString("hex"),
    `${label}: first diagnostic`,
  );
  if (want.object === null) {
    assert.equal(got.end, "pass1_error", `${label}: the program wrote no object file`);
    assert.equal(got.object.length, 0, label);
  } else {
    assert.notEqual(got.end, "pass1_error", `${label}: the program wrote an object file`);
    assert.equal(Buffer.from(got.object).toString("hex"), want.object.toString("hex"), `${label}: object text`);
  }
}

const sources = () => {
  const list = fs
    .readdirSync(examples)
    .filter((f) => f.endsWith(".s"))
    .sort()
    .map((f) => [f, fs.readFileSync(path.join(examples, f), "utf8")]);
  assert.ok(list.length >= 6);
  for (const s of [
    "",
    "\n",
    ".END",
    "\r",
    "\0",
    ".CODE 0\r\nNOP\r\n.END\r\n",
    ";".repeat(400),
    "é".repeat(150) + "\n.END\n",
  ]) {
    list.push([`edge ${JSON.stringify(s.slice(0, 10))}`, s]);
  }
  for (let i = 0; i < GENERATED; i++) list.push([`generated ${i}`, generate(i)]);
  return list;
};

test("every example and generated source: the page's library gives the program's bytes", async () => {
  const all = sources();
  let faulty = 0;
  for (let i = 0; i < all.length; i += 100) {
    const batch = all.slice(i, i + 100);
    const results = await page.evaluate(
      (texts) => texts.map((t) => window.vesk.analyse(t)),
      batch.map((b) => b[1]),
    );
    batch.forEach(([name, source], k) => {
      compare(name, source, results[k]);
      if (results[k].end !== "complete") faulty++;
    });
  }
  // Both kinds are well represented.
  assert.ok(faulty > 300 && all.length - faulty > 200, `${faulty} faulty of ${all.length}`);
  assert.deepEqual(log.violations, []);
});

test("a source larger than the library's first memory (20 MB of comments) is read whole", async () => {
  const make = (n) => "; a comment line\n".repeat(n) + ".CODE 0\nLDA X\n.END\n";
  const n = 1200000;
  const got = await page.evaluate((n) => {
    const source = "; a comment line\n".repeat(n) + ".CODE 0\nLDA X\n.END\n";
    return window.vesk.analyse(source);
  }, n);
  compare("20 MB", make(n), got);
  assert.match(Buffer.from(got.firstDiagnostic).toString(), /^pass 2 line 1200002 error: undefined symbol/);
});

test("a subset through the editor: set as its text, and pasted", async () => {
  const all = sources().filter((_, i) => i % 12 === 0);
  assert.ok(all.length >= 100);
  for (const [name, source] of all) {
    const got = await page.evaluate((s) => {
      window.vesk.setSource(s);
      return window.vesk.current();
    }, source);
    assert.equal(got.source, source, `${name}: the editor keeps the text as it is`);
    compare(name, source, got);
    // What the page shows: the object text line by line, and the first
    // diagnostic as it prints (decoded for display).
    assert.equal(got.shown, Buffer.from(got.object).toString(), `${name}: the object file shown`);
    assert.equal(got.printed, Buffer.from(got.firstDiagnostic).toString(), `${name}: the diagnostic shown`);
  }
  for (const [name, source] of all.slice(0, 40)) {
    const got = await page.evaluate((s) => {
      const { view } = window.vesk;
      view.focus();
      view.dispatch({ selection: { anchor: 0, head: view.state.doc.length } });
      const data = new DataTransfer();
      data.setData("text/plain", s);
      view.contentDOM.dispatchEvent(
        new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }),
      );
      return window.vesk.current();
    }, source);
    if (source === "") continue; // pasting nothing leaves the text as it was
    assert.equal(got.source, source, `${name}: pasted as it is`);
    compare(`${name} (pasted)`, source, got);
  }
  assert.deepEqual(log.violations, []);
  assert.deepEqual(log.errors, []);
});

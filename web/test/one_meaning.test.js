// One meaning: what vesk-list prints and what the playground's glue returns
// say the same of a program, field for field: the listing's rows, the
// names tables in both orders, each object line's explanation, each
// token's place and each diagnostic's proven fixes. Over the examples,
// sources of both generators (the suite's tests/generate.h, through
// vesk_write_programs, and ./generate.js) and a few byte-level shapes that
// neither makes (bytes of no valid UTF-8 in names, CR LF, text after
// .END). The glue runs in node, from the built site's vesk.js; vesk-list
// is the real program.
//   VESK_LIST_BINARY: the native vesk-list (default: build/vesk-list of this
//     checkout; the test is skipped where there is none)
//   VESK_WRITE_PROGRAMS: the suite's vesk_write_programs (default:
//     build/tests/vesk_write_programs; its sources are left out without it)
//   VESK_SITE: the built site (default: web/dist)
"use strict";
const { test, before } = require("node:test");
const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const vm = require("node:vm");
const { generate } = require("./generate.js");

const GENERATED = 300;
// The diagnostics whose fixes the glue proves on each edit.
const PROVEN_IN_THE_PAGE = 8;
const web = path.resolve(__dirname, "..");
const site = path.resolve(process.env.VESK_SITE || path.join(web, "dist"));
// A program from the environment, else from this checkout's build/ where it is built.
function program(variable, built) {
  if (process.env[variable]) return path.resolve(process.env[variable]);
  const file = path.join(web, "..", "build", built);
  return fs.existsSync(file) ? file : null;
}
const list = program("VESK_LIST_BINARY", "vesk-list");
const writePrograms = program("VESK_WRITE_PROGRAMS", path.join("tests", "vesk_write_programs"));
const WRITTEN = 400;
const examples = path.join(web, "..", "examples");

// Byte-level sources, as Latin-1 strings: one character a byte.
const SHAPES = [
  ".END\n; comment",
  ".CODE 0\nNOP\n.END\n; after\n",
  ".SYMBOL\nB\xff 7\n\x80A 1\n\xc3\xa9 2\nA 3\nC\xe2\x82 4\n.CODE 0\nLDA B\xff\nLDA \x80A\nLDA \xc3\xa9\nLDA C\xe2\x82\n.END\n",
  ".CODE 0\r\nLDA X\r\nSTR X\r\n.DATA 10\r\nX: 5\r\n.END\r\n",
  ".CODE 0\nLDA NOWHERE\n",
  ".CODE 0\nLDA N\xe2\x82\n.END\n",
  ".CODE 0\nJMP\n\n",
  "",
  "\n\n\n",
  ".CODE 0\n:L NOP\n:L NOP\nJMP L\n.END\nNOP\n",
  ".DATA 0\n1\n2\n.CODE 0\nADDI 1\n.END",
];

let analyse;
let text;
before(async () => {
  if (!list) return;
  assert.ok(fs.existsSync(path.join(site, "vesk.js")), `no vesk.js in ${site}: build it with web/build.sh first`);
  // vesk.js is built for the page: it starts the library on `window`.
  globalThis.window = globalThis;
  vm.runInThisContext(fs.readFileSync(path.join(site, "vesk.js"), "utf8"));
  const analysis = await import(path.join(web, "src", "analysis.js"));
  analyse = analysis.analyser(await globalThis.veskLibrary);
  text = analysis.text;
});

function sources(dir) {
  const all = [];
  if (writePrograms) {
    const written = path.join(dir, "written");
    fs.mkdirSync(written);
    const run = spawnSync(writePrograms, [written, String(WRITTEN)]);
    assert.equal(run.status, 0, `vesk_write_programs: ${run.stderr}`);
    for (let n = 1; n <= WRITTEN; n++) all.push([`written ${n}`, fs.readFileSync(path.join(written, `${n}.s`))]);
  }
  for (const f of fs
    .readdirSync(examples)
    .filter((n) => n.endsWith(".s"))
    .sort()) {
    all.push([f, fs.readFileSync(path.join(examples, f))]);
  }
  for (let seed = 1; seed <= GENERATED; seed++) all.push([`generated ${seed}`, Buffer.from(generate(seed), "utf8")]);
  SHAPES.forEach((s, i) => all.push([`shape ${i}`, Buffer.from(s, "latin1")]));
  return all;
}

// The source's lines as vesk-list counts them (by LF), each without its
// LF or CR LF: the oracle for the rows' text ranges.
function lineTexts(bytes) {
  const lines = [];
  let start = 0;
  for (let i = 0; i <= bytes.length; i++) {
    if (i === bytes.length || bytes[i] === 10) {
      let end = i;
      if (i < bytes.length && end > start && bytes[end - 1] === 13) end--;
      lines.push(bytes.subarray(start, end));
      start = i + 1;
    }
  }
  return lines;
}

const orMinus = (v) => (v === null ? -1 : v);
// decodeSource's text as the document shows it: each byte of no valid
// UTF-8 (kept as U+F700 + byte) as U+FFFD.
const shown = (s) => s.replace(/[\uf780-\uf7ff]/g, "\ufffd");

test(
  "vesk-list and the glue give the same rows, names and explanations",
  { skip: !list && "no vesk-list: set VESK_LIST_BINARY" },
  (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vesk-one-meaning-"));
    const counts = { programs: 0, objectLines: 0, fields: 0, rows: 0, names: 0, tokens: 0, fixes: 0 };
    try {
      for (const [name, bytes] of sources(dir)) {
        const file = path.join(dir, "prog.s");
        fs.writeFileSync(file, bytes);
        const run = spawnSync(list, ["--json", file], { maxBuffer: 1 << 30 });
        assert.ok(run.status === 0 || run.status === 1, `${name}: vesk-list exited ${run.status}: ${run.stderr}`);
        const doc = JSON.parse(run.stdout.toString("utf8"));
        const page = analyse(new Uint8Array(bytes));
        const at = (what) => `${name}: ${what}`;

        assert.equal(page.tokens.length, doc.tokens.length, at("tokens"));
        page.tokens.forEach((t, i) => {
          assert.deepEqual([t.lineNumber, t.column], [doc.tokens[i].lf_line, doc.tokens[i].column], at(`token ${i}`));
        });

        assert.equal(page.objectLines.length, doc.object_lines.length, at("object lines"));
        page.objectLines.forEach((l, i) => {
          const fields = doc.object_lines[i].fields.map((f) => ({
            begin: f.begin,
            end: f.end,
            token: orMinus(f.token),
            meaning: f.meaning,
          }));
          assert.deepEqual(l.fields, fields, at(`object line ${i}`));
          l.fields.forEach((f, k) => {
            const written = text(page.object.subarray(f.begin, f.end));
            assert.equal(written, doc.object_lines[i].fields[k].text, at(`object line ${i} field ${k}`));
          });
          counts.fields += l.fields.length;
        });

        const lines = lineTexts(bytes);
        const rows = doc.listing.map((r) => ({ line: r.lf_line, first: r.first, objectLine: orMinus(r.object_line) }));
        assert.deepEqual(
          page.listing.map(({ line, first, objectLine }) => ({ line, first, objectLine })),
          rows,
          at("rows"),
        );
        for (const r of page.listing) {
          const expected = lines[r.line - 1] ?? new Uint8Array();
          assert.deepEqual(
            bytes.subarray(r.textBegin, r.textEnd),
            Buffer.from(expected),
            at(`row text of line ${r.line}`),
          );
        }

        assert.deepEqual(page.namesByName, doc.names_by_name, at("names by name"));
        assert.deepEqual(page.namesByValue, doc.names_by_value, at("names by value"));
        assert.deepEqual(
          page.names.map((n) => n.name),
          doc.names.map((n) => n.name),
          at("names' spelling"),
        );

        assert.equal(page.diagnostics.length, doc.diagnostics.length, at("diagnostics"));
        page.diagnostics.forEach((d, i) => assert.equal(d.message, doc.diagnostics[i].message, at(`diagnostic ${i}`)));
        // The help names the proven fixes, and the page proves fewer.
        page.diagnostics.slice(0, PROVEN_IN_THE_PAGE).forEach((d, i) => {
          assert.equal(d.help, doc.diagnostics[i].help, at(`help of diagnostic ${i}`));
          // An edit's text is the editor's, its bytes exact; the document shows it.
          const fixes = d.fixes.map((f) => ({ ...f, edits: f.edits.map((e) => ({ ...e, text: shown(e.text) })) }));
          assert.deepEqual(fixes, doc.diagnostics[i].fixes, at(`fixes of diagnostic ${i}`));
          counts.fixes += d.fixes.length;
        });

        counts.programs += 1;
        counts.objectLines += page.objectLines.length;
        counts.rows += page.listing.length;
        counts.names += page.namesByName.length;
        counts.tokens += page.tokens.length;
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
    t.diagnostic(`compared ${JSON.stringify(counts)}`);
  },
);

// The fields of a result read after a newer analysis are still its own,
// and the newer result's after that.
test(
  "object lines explain themselves after a newer analysis",
  { skip: !list && "no vesk-list: set VESK_LIST_BINARY" },
  () => {
    const documents = [];
    const results = [];
    for (const f of ["count.s", "registers.s", "table_sum.s"]) {
      const file = path.join(examples, f);
      documents.push(JSON.parse(spawnSync(list, ["--json", file]).stdout.toString("utf8")));
      results.push(analyse(new Uint8Array(fs.readFileSync(file))));
    }
    for (const k of [0, 2, 1, 0]) {
      const meanings = results[k].objectLines.map((l) => l.fields.map((f) => f.meaning));
      const expected = documents[k].object_lines.map((l) => l.fields.map((f) => f.meaning));
      assert.ok(meanings.length > 3, `result ${k}`);
      assert.deepEqual(meanings, expected, `result ${k}`);
    }
  },
);

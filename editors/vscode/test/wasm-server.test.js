// The WebAssembly server answers as the native one does: for generated
// programs and the examples, one script of requests (open, hover and the
// other position requests at every word, symbols, semantic tokens, folding,
// formatting, code actions and inlay hints on every line, rename, an edit,
// the same again, shutdown and exit) goes to both, and what comes back is
// the same, message for message and byte for byte.
// The one difference, in docs/editors.md: a native vesk-lsp installed
// beside its share/doc/vesk/language.md links each diagnostic's code to it
// (codeDescription); the module has no such file and never links. The
// native server here runs from the build directory, which holds none, so
// that it answers exactly as the module does; the last test shows the
// difference itself.
//   VESK_LSP: the native server (default: build/src/lsp/vesk-lsp)
//   VESK_LSP_WASM: the module for Node (default: dist/vesk-lsp.node.js)
//   VESK_WRITE_PROGRAMS: the suite's program writer (default:
//     build/tests/vesk_write_programs; only the examples without it)
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { WasmServer, frame, unframe } = require("../src/wasm-server.js");

const here = path.resolve(__dirname, "..");
const root = path.resolve(here, "..", "..");
const PROGRAMS = 30;
// A file from the environment, else the default if it exists; null if none.
function file(variable, fallback) {
  const named = process.env[variable] ? path.resolve(process.env[variable]) : fallback;
  return fs.existsSync(named) ? named : null;
}
const native = file("VESK_LSP", path.join(root, "build", "src", "lsp", "vesk-lsp"));
const wasm = file("VESK_LSP_WASM", path.join(here, "dist", "vesk-lsp.node.js"));
const writePrograms = file("VESK_WRITE_PROGRAMS", path.join(root, "build", "tests", "vesk_write_programs"));
const skip =
  (!native && "no native vesk-lsp: build it (cmake --build build) or set VESK_LSP") ||
  (!wasm && "no WebAssembly module: run build-wasm.sh or set VESK_LSP_WASM");

let instance;
let dir;
let sources = [];
// The process's handlers of uncaught errors, before and after the module
// was loaded and started.
const HANDLED = ["uncaughtException", "unhandledRejection", "exit"];
let handlers;
before(async () => {
  if (skip) return;
  const count = () => HANDLED.map((event) => process.listenerCount(event));
  const beforeLoading = count();
  instance = await require(wasm)();
  handlers = { before: beforeLoading, after: count() };
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "vesk-wasm-"));
  const examples = path.join(root, "examples");
  for (const name of fs
    .readdirSync(examples)
    .filter((f) => f.endsWith(".s"))
    .sort()) {
    sources.push({ name, bytes: fs.readFileSync(path.join(examples, name)) });
  }
  if (writePrograms) {
    const written = path.join(dir, "programs");
    fs.mkdirSync(written);
    await run(writePrograms, [written, String(PROGRAMS)], new Uint8Array());
    for (let seed = 1; seed <= PROGRAMS; seed++) {
      sources.push({ name: `${seed}.s`, bytes: fs.readFileSync(path.join(written, `${seed}.s`)) });
    }
  }
});
after(() => {
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// Runs a program with `input` on its standard input; resolves to its
// standard output and exit status.
function run(program, args, input) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { stdio: ["pipe", "pipe", "pipe"] });
    const out = [];
    child.stdout.on("data", (chunk) => out.push(chunk));
    child.stderr.resume();
    child.on("error", reject);
    child.on("close", (status) => resolve({ bytes: Buffer.concat(out), status }));
    child.stdin.on("error", () => {});
    child.stdin.end(input);
  });
}

// The module's answers to the same bytes, fed in pieces of varying size so
// that messages also arrive split; resolves as run() does.
function runWasm(input, seed) {
  const server = new WasmServer(instance);
  const out = [];
  let at = 0;
  for (let piece = 1; at < input.length && server.exitStatus === null; piece++) {
    const size = 1 + ((seed * 7919 + piece * 104729) % 4096);
    out.push(server.feed(input.subarray(at, at + size)));
    at += size;
  }
  return { bytes: Buffer.concat(out), status: server.exitStatus ?? 1 };
}

// The places a request is asked at: the start of every word of every line,
// and each line's end.
function places(lines) {
  const at = [];
  lines.forEach((line, number) => {
    for (const word of line.matchAll(/\S+/g)) at.push({ line: number, character: word.index });
    at.push({ line: number, character: line.length });
  });
  return at;
}

// The requests for one text of a document, given as its lines.
function requests(uri, lines, next) {
  const textDocument = { uri };
  const whole = { start: { line: 0, character: 0 }, end: { line: lines.length, character: 0 } };
  const list = [];
  const ask = (method, params) => list.push({ jsonrpc: "2.0", id: next(), method, params });
  for (const position of places(lines)) {
    for (const method of ["hover", "definition", "documentHighlight", "completion", "signatureHelp", "prepareRename"]) {
      ask(`textDocument/${method}`, { textDocument, position });
    }
    ask("textDocument/references", {
      textDocument,
      position,
      context: { includeDeclaration: position.line % 2 === 0 },
    });
  }
  for (const method of ["documentSymbol", "semanticTokens/full", "foldingRange", "formatting"]) {
    ask(`textDocument/${method}`, { textDocument, options: { tabSize: 8, insertSpaces: false } });
  }
  lines.forEach((line, number) => {
    const range = { start: { line: number, character: 0 }, end: { line: number, character: line.length } };
    ask("textDocument/codeAction", { textDocument, range, context: { diagnostics: [] } });
  });
  ask("textDocument/codeAction", { textDocument, range: whole, context: { diagnostics: [] } });
  ask("textDocument/inlayHint", { textDocument, range: whole });
  for (const position of places(lines).filter((_, i) => i % 5 === 0)) {
    ask("textDocument/rename", { textDocument, position, newName: "renamed_1" });
  }
  return list;
}

// The whole script for one source: its messages, framed, as one byte string.
// Every third source asks for UTF-8 positions.
function script(source, index) {
  let id = 0;
  const next = () => ++id;
  const uri = `file:///work/${source.name}`;
  const text = source.bytes.toString("utf8");
  const lines = text.split("\n");
  const encodings = index % 3 === 2 ? ["utf-8"] : ["utf-16"];
  const changed = lines.slice();
  const middle = Math.floor(lines.length / 2);
  changed.splice(middle, 1, "        LDA COUNT_1 ; edited", changed[middle] ?? "");
  const messages = [
    {
      jsonrpc: "2.0",
      id: next(),
      method: "initialize",
      params: { processId: null, rootUri: null, capabilities: { general: { positionEncodings: encodings } } },
    },
    { jsonrpc: "2.0", method: "initialized", params: {} },
    {
      jsonrpc: "2.0",
      method: "textDocument/didOpen",
      params: { textDocument: { uri, languageId: "vesk", version: 1, text } },
    },
    ...requests(uri, lines, next),
    {
      jsonrpc: "2.0",
      method: "textDocument/didChange",
      params: {
        textDocument: { uri, version: 2 },
        contentChanges: [
          {
            range: { start: { line: middle, character: 0 }, end: { line: middle, character: 0 } },
            text: "        LDA COUNT_1 ; edited\n",
          },
        ],
      },
    },
    ...requests(uri, changed, next),
    { jsonrpc: "2.0", method: "textDocument/didClose", params: { textDocument: { uri } } },
    { jsonrpc: "2.0", id: next(), method: "shutdown", params: null },
    { jsonrpc: "2.0", method: "exit", params: null },
  ];
  return { messages, bytes: Buffer.concat(messages.map(frame)) };
}

// The first message where two answer streams part, for the failure's text.
function firstDifference(nativeBytes, wasmBytes) {
  const a = unframe(nativeBytes);
  const b = unframe(wasmBytes);
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    const x = JSON.stringify(a[i]);
    const y = JSON.stringify(b[i]);
    if (x !== y)
      return `message ${i + 1} of ${a.length} (native) and ${b.length} (wasm):\n  native ${x}\n  wasm   ${y}`;
  }
  return "the same messages in different bytes";
}

test("the module answers every request of every script as the native vesk-lsp does", { skip }, async (t) => {
  if (!writePrograms) t.diagnostic("no vesk_write_programs (set VESK_WRITE_PROGRAMS): the examples only");
  let requestCount = 0;
  let answerCount = 0;
  let resultCount = 0;
  for (const [index, source] of sources.entries()) {
    const { messages, bytes } = script(source, index);
    const expected = await run(native, ["--stdio"], bytes);
    const got = runWasm(bytes, index + 1);
    assert.equal(expected.status, 0, `${source.name}: the native server exited with ${expected.status}`);
    assert.equal(got.status, expected.status, `${source.name}: exit status`);
    if (!got.bytes.equals(expected.bytes)) {
      assert.fail(`${source.name}: ${firstDifference(expected.bytes, got.bytes)}`);
    }
    requestCount += messages.filter((m) => m.id !== undefined).length;
    const answers = unframe(got.bytes);
    answerCount += answers.length;
    resultCount += answers.filter((m) => m.result && !(Array.isArray(m.result) && m.result.length === 0)).length;
  }
  t.diagnostic(
    `${sources.length} programs, ${requestCount} requests, ${answerCount} messages back ` +
      `(${resultCount} non-empty results), 0 differences`,
  );
});

// Every key `codeDescription` taken out, at any depth.
function withoutLinks(value) {
  if (Array.isArray(value)) return value.map(withoutLinks);
  if (value === null || typeof value !== "object") return value;
  return Object.fromEntries(
    Object.entries(value)
      .filter(([key]) => key !== "codeDescription")
      .map(([key, inner]) => [key, withoutLinks(inner)]),
  );
}

test("an installed native vesk-lsp differs only in linking the codes to its reference", { skip }, async () => {
  // The layout an installation has: bin/vesk-lsp and share/doc/vesk/language.md.
  const prefix = path.join(dir, "prefix");
  fs.mkdirSync(path.join(prefix, "bin"), { recursive: true });
  fs.mkdirSync(path.join(prefix, "share", "doc", "vesk"), { recursive: true });
  fs.copyFileSync(native, path.join(prefix, "bin", "vesk-lsp"));
  fs.chmodSync(path.join(prefix, "bin", "vesk-lsp"), 0o755);
  fs.writeFileSync(path.join(prefix, "share", "doc", "vesk", "language.md"), "# vesk\n");
  const source = sources.find((s) => s.name === "error.s");
  const { bytes } = script(source, 0);
  const installed = unframe((await run(path.join(prefix, "bin", "vesk-lsp"), ["--stdio"], bytes)).bytes);
  const got = unframe(runWasm(bytes, 1).bytes);
  const linked = JSON.stringify(installed).match(/"codeDescription":\{"href":"file:[^"]*language.md#[^"]*"\}/g) ?? [];
  assert.ok(linked.length > 0, "the installed server links no code to its reference");
  assert.doesNotMatch(JSON.stringify(got), /codeDescription/);
  assert.deepEqual(got, withoutLinks(installed));
});

test(
  "the module leaves the process's handlers of errors and exit alone, as a guest in the extension host",
  { skip },
  () => {
    assert.deepEqual(handlers.after, handlers.before, HANDLED.join(", "));
  },
);

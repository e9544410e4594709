// The worker bundle that the browser entry starts (dist/worker.js, built by
// npm run build:wasm), run as a classic script in a global shaped like a web
// worker's: it answers the client's messages, posted as objects, exactly as
// the native vesk-lsp answers the same messages framed on its standard
// input, and closes the worker after exit.
//   VESK_LSP: the native server (default: build/src/lsp/vesk-lsp)
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { frame, unframe } = require("../src/wasm-server.js");
const { startWorker } = require("./worker-global.js");
const { here, root, native, missing, opening } = require("./common.js");

const bundle = path.join(here, "dist", "worker.js");
const skip = missing.worker() || missing.native();

// Resolves once `predicate` holds, checking between turns of the event loop.
async function until(predicate) {
  for (let turn = 0; turn < 1000 && !predicate(); turn++) await new Promise((resolve) => setTimeout(resolve, 5));
  assert.ok(predicate(), "the worker did not answer");
}

test("the worker answers the client's messages as the native vesk-lsp does", { skip }, async () => {
  const uri = "file:///work/error.s";
  const text = fs.readFileSync(path.join(root, "examples", "error.s"), "utf8");
  const textDocument = { uri };
  const line = { start: { line: 4, character: 0 }, end: { line: 5, character: 0 } };
  const messages = [
    ...opening(uri, text),
    {
      jsonrpc: "2.0",
      id: 2,
      method: "textDocument/hover",
      params: { textDocument, position: { line: 4, character: 9 } },
    },
    { jsonrpc: "2.0", id: 3, method: "textDocument/semanticTokens/full", params: { textDocument } },
    {
      jsonrpc: "2.0",
      id: 4,
      method: "textDocument/codeAction",
      params: { textDocument, range: line, context: { diagnostics: [] } },
    },
    { jsonrpc: "2.0", id: 5, method: "shutdown", params: null },
    { jsonrpc: "2.0", method: "exit", params: null },
  ];
  const run = spawnSync(native, ["--stdio"], { input: Buffer.concat(messages.map(frame)) });
  assert.equal(run.status, 0);
  const expected = unframe(run.stdout);

  const worker = startWorker(bundle);
  // Posted at once, before the module is ready, as the client does.
  for (const message of messages) worker.deliver(message);
  await until(() => worker.closed);
  assert.deepEqual(worker.posted, expected);
  assert.ok(expected.some((m) => m.method === "textDocument/publishDiagnostics" && m.params.diagnostics.length > 0));
});

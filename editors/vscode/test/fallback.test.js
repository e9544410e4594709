// The desktop extension's fallback: the bundle with the WebAssembly build
// beside it (dist/extension.js and dist/vesk-lsp.node.js, as the .vsix
// holds them), activated by test/start-client.js with the stand-in for
// `vscode`. Where vesk.server.path names no program, the module serves the
// same features with the same answers, one message says so, and the output
// says which server runs; where the program is there, it runs and the module
// is never loaded.
//   VESK_LSP: the native server (default: build/src/lsp/vesk-lsp)
"use strict";
const { test, before } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const {
  manifest,
  packaged,
  native: server,
  missing,
  clientOptions,
  runClient,
  assertProviders,
} = require("./common.js");

const skip = missing.wasm() || missing.native();

// The bundle with the WebAssembly build beside it, as the .vsix holds them.
const scratch = packaged("vesk-fallback-", skip, manifest.main, ["dist/vesk-lsp.node.js"]);
// An empty directory, for the PATH.
before(() => {
  if (!skip) fs.mkdirSync(path.join(scratch.dir, "empty"));
});

// Runs the extension in a process of its own with an empty PATH; resolves
// to what it saw.
function run(serverPath, message) {
  const settings = { "vesk.server.path": serverPath, "vesk.inlayHints.enabled": true };
  const { dir, bundle } = scratch;
  return runClient(bundle, clientOptions({ settings, message }), {
    cwd: dir,
    env: { ...process.env, HOME: dir, PATH: path.join(dir, "empty") },
  });
}

// What both servers show for the example, which the report must hold.
function assertFeatures(report) {
  assertProviders(report);
  // The misspelt STR of line 7; the message is the server's to word.
  assert.deepEqual(
    report.diagnostics.map(({ line, character, code }) => ({ line, character, code })),
    [{ line: 6, character: 8, code: "E01" }],
  );
  assert.match(report.hover, /`L 1 100`/);
}

test(
  "without the program, the WebAssembly build serves the same features and one message says so",
  { skip },
  async () => {
    const missing = "/nonexistent/vesk-lsp";
    const [fallback, native] = await Promise.all([run(missing, true), run(server, false)]);
    assertFeatures(fallback);
    assert.deepEqual(fallback.providers, native.providers);
    assert.deepEqual(fallback.diagnostics, native.diagnostics);
    assert.equal(fallback.hover, native.hover);
    assert.ok(fallback.hints?.length > 0, "no inlay hints");
    assert.deepEqual(fallback.hints, native.hints);
    assert.equal(fallback.messages.length, 1, JSON.stringify(fallback.messages));
    const [message] = fallback.messages;
    for (const part of [`"${missing}"`, "WebAssembly", "vesk.server.path"]) {
      assert.ok(message.includes(part), `the message does not say ${part}: ${message}`);
    }
    assert.ok(
      fallback.output.includes(`vesk: ${missing} did not start; the language server is its WebAssembly build`),
      fallback.output.join("\n"),
    );
    assert.ok(fallback.requires.some((name) => name.endsWith("vesk-lsp.node.js")));
  },
);

test(
  "with the program, the native server runs, the output names it and the module stays unloaded",
  { skip },
  async () => {
    const report = await run(server, false);
    assertFeatures(report);
    assert.deepEqual(report.messages, []);
    assert.ok(report.output.includes(`vesk: the language server is ${server}`), report.output.join("\n"));
    assert.ok(!report.requires.some((name) => name.endsWith("vesk-lsp.node.js")), report.requires.join(" "));
  },
);

// The browser entry (package.json's `browser`, dist/browser.js) with its
// worker (dist/worker.js) beside it, activated by test/start-client.js with
// the stand-in for `vscode` and test/browser-host.js for what the web
// worker extension host adds: the client starts the worker from the URL
// that fetching it ends at, and the WebAssembly server in it serves the
// features and answers as the native server does through the desktop
// bundle (dist/extension.js) in the same runner.
//   VESK_LSP: the native server (default: build/src/lsp/vesk-lsp)
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const { isBuiltin } = require("node:module");
const path = require("node:path");
const { here, manifest, packaged, native, missing, clientOptions, runClient, assertProviders } = require("./common.js");

const skip =
  (!fs.existsSync(path.join(here, manifest.browser)) && `no ${manifest.browser}: build it with npm run build`) ||
  missing.worker() ||
  missing.native();

// The browser entry with its worker beside it, and the desktop's bundle,
// as the .vsix holds them.
const scratch = packaged("vesk-browser-", skip, manifest.browser, ["dist/worker.js", manifest.main]);

// Runs the browser bundle (or with `desktop` the desktop's) in a process
// of its own, with no PATH at all; resolves to what it saw.
function run(settings, desktop) {
  const preload = desktop ? [] : [path.join(__dirname, "browser-host.js")];
  const { dir, bundle } = scratch;
  const file = desktop ? path.join(dir, "extension", manifest.main) : bundle;
  return runClient(file, clientOptions({ settings }), { cwd: dir, env: { ...process.env, PATH: "" }, preload });
}

test("the browser entry runs the server in its worker and shows its answers", { skip }, async () => {
  const settings = { "vesk.inlayHints.enabled": true };
  const [report, desktop] = await Promise.all([run(settings), run({ ...settings, "vesk.server.path": native }, true)]);
  assert.deepEqual(report.exports, ["activate", "deactivate"]);
  const foreign = report.requires.filter((name) => name !== "vscode");
  assert.deepEqual(foreign.filter(isBuiltin), [], "the browser bundle asks for Node's modules");
  assert.deepEqual(foreign, [], "the bundle asks for modules that a packaged extension does not have");
  assert.deepEqual(report.messages, []);
  assertProviders(report);
  assert.deepEqual(report.providers, desktop.providers);
  assert.equal(report.diagnostics.length, 1);
  assert.deepEqual(report.diagnostics, desktop.diagnostics);
  assert.match(report.hover, /`L 1 100`/);
  assert.equal(report.hover, desktop.hover);
  assert.ok(report.hints?.length > 0, "no inlay hints");
  assert.deepEqual(report.hints, desktop.hints);
  assert.ok(
    report.output.includes("vesk: the language server is vesk-lsp's WebAssembly build, in a web worker"),
    report.output.join("\n"),
  );
});

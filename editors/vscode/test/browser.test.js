// The browser entry (package.json's `browser`, dist/browser.js) with its
// worker (dist/worker.js) beside it, activated by test/start-client.js with
// the stand-in for `vscode` and test/browser-host.js for what the web
// worker extension host adds: the client starts the worker from the URL
// that fetching it ends at, and the WebAssembly server in it serves the
// features and answers as the native server does through the desktop
// bundle (dist/extension.js) in the same runner.
//   VESK_LSP: the native server (default: build/src/lsp/vesk-lsp)
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const { isBuiltin } = require("node:module");
const os = require("node:os");
const path = require("node:path");
const semver = require("semver");

const here = path.resolve(__dirname, "..");
const root = path.resolve(here, "..", "..");
const manifest = JSON.parse(fs.readFileSync(path.join(here, "package.json"), "utf8"));
const example = path.join(root, "examples", "error.s");
// A source that assembles, for its inlay hints.
const counted = path.join(root, "examples", "count.s");
const worker = path.join(here, "dist", "worker.js");
const native = process.env.VESK_LSP
  ? path.resolve(process.env.VESK_LSP)
  : path.join(root, "build", "src", "lsp", "vesk-lsp");
const skip =
  (!fs.existsSync(path.join(here, manifest.browser)) && `no ${manifest.browser}: build it with npm run build`) ||
  (!fs.existsSync(worker) && "no dist/worker.js: build it with npm run build:wasm") ||
  (!fs.existsSync(native) && "no native vesk-lsp: build it (cmake --build build) or set VESK_LSP");

let dir;
let bundle;
before(() => {
  if (skip) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "vesk-browser-"));
  bundle = path.join(dir, "extension", manifest.browser);
  fs.mkdirSync(path.dirname(bundle), { recursive: true });
  fs.copyFileSync(path.join(here, manifest.browser), bundle);
  fs.copyFileSync(worker, path.join(path.dirname(bundle), "worker.js"));
  fs.copyFileSync(path.join(here, manifest.main), path.join(dir, "extension", manifest.main));
});
after(() => {
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// Runs the browser bundle (or with `desktop` the desktop's) in a process
// of its own, with no PATH at all; resolves to what it saw.
function run(settings, desktop) {
  const options = {
    version: semver.minVersion(manifest.engines.vscode).version,
    settings,
    file: example,
    source: fs.readFileSync(example, "utf8"),
    hoverAt: [4, 9], // LDA on line 5
    hinted: { file: counted, source: fs.readFileSync(counted, "utf8") },
  };
  const host = desktop ? [] : ["--require", path.join(__dirname, "browser-host.js")];
  const file = desktop ? path.join(dir, "extension", manifest.main) : bundle;
  const args = [...host, path.join(__dirname, "start-client.js"), file, JSON.stringify(options)];
  const child = spawn(process.execPath, args, {
    cwd: dir,
    env: { ...process.env, PATH: "" },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (chunk) => (stdout += chunk));
  child.stderr.on("data", (chunk) => (stderr += chunk));
  return new Promise((resolve, reject) => {
    child.on("error", reject);
    child.on("close", (code) => {
      if (code !== 0) reject(new Error(`start-client.js exited with ${code}:\n${stderr}`));
      else resolve(JSON.parse(stdout));
    });
  });
}

test("the browser entry runs the server in its worker and shows its answers", { skip }, async () => {
  const settings = { "vesk.inlayHints.enabled": true };
  const [report, desktop] = await Promise.all([run(settings), run({ ...settings, "vesk.server.path": native }, true)]);
  assert.deepEqual(report.exports, ["activate", "deactivate"]);
  const foreign = report.requires.filter((name) => name !== "vscode");
  assert.deepEqual(foreign.filter(isBuiltin), [], "the browser bundle asks for Node's modules");
  assert.deepEqual(foreign, [], "the bundle asks for modules that a packaged extension does not have");
  assert.deepEqual(report.messages, []);
  for (const feature of [
    "hover",
    "definition",
    "references",
    "completion",
    "rename",
    "formatting",
    "codeActions",
    "semanticTokens",
    "inlayHints",
  ]) {
    assert.ok(report.providers.includes(feature), `no ${feature} provider in ${report.providers}`);
  }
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

// What the tests of the extension share: where the extension, the checkout
// and the native server are, why a test cannot run yet, and running the
// bundle in test/start-client.js in a process of its own.
//   VESK_LSP: the native server (default: build/src/lsp/vesk-lsp of this
//   checkout); a relative path is taken from the working directory
"use strict";
const { before, after } = require("node:test");
const assert = require("node:assert/strict");
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const semver = require("semver");

const here = path.resolve(__dirname, "..");
const root = path.resolve(here, "..", "..");
const manifest = JSON.parse(fs.readFileSync(path.join(here, "package.json"), "utf8"));
const native = process.env.VESK_LSP
  ? path.resolve(process.env.VESK_LSP)
  : path.join(root, "build", "src", "lsp", "vesk-lsp");
const example = path.join(root, "examples", "error.s");
// A source that assembles, for its inlay hints.
const counted = path.join(root, "examples", "count.s");

// Why a test of what needs these built cannot run, or false when it can.
const missing = {
  worker: () =>
    !fs.existsSync(path.join(here, "dist", "worker.js")) && "no dist/worker.js: build it with npm run build:wasm",
  wasm: () =>
    !fs.existsSync(path.join(here, "dist", "vesk-lsp.node.js")) &&
    "no dist/vesk-lsp.node.js: build it with npm run build:wasm",
  native: () => !fs.existsSync(native) && "no native vesk-lsp: build it (cmake --build build) or set VESK_LSP",
};

// The options of test/start-client.js for the example, over `extra`: the
// oldest VS Code the manifest admits (the client checks it on start), a
// hover on LDA of line 5, and count.s's inlay hints.
function clientOptions(extra) {
  return {
    version: semver.minVersion(manifest.engines.vscode).version,
    file: example,
    source: fs.readFileSync(example, "utf8"),
    hoverAt: [4, 9],
    hinted: { file: counted, source: fs.readFileSync(counted, "utf8") },
    ...extra,
  };
}

// Runs `bundle` in test/start-client.js in a process of its own, after the
// modules of `preload`, with `env` and in `cwd`; resolves to what it saw.
function runClient(bundle, options, { cwd, env, preload = [] }) {
  const args = [
    ...preload.flatMap((file) => ["--require", file]),
    path.join(__dirname, "start-client.js"),
    bundle,
    JSON.stringify(options),
  ];
  const child = spawn(process.execPath, args, { cwd, env, stdio: ["ignore", "pipe", "pipe"] });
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

// The features that a client registers from the server's capabilities,
// so that it holds them only once the server has answered initialize.
const FEATURES = [
  "hover",
  "definition",
  "references",
  "completion",
  "rename",
  "formatting",
  "codeActions",
  "semanticTokens",
  "inlayHints",
];

function assertProviders(report, features = FEATURES) {
  for (const feature of features) {
    assert.ok(report.providers.includes(feature), `no ${feature} provider in ${report.providers}`);
  }
}

// A packaged extension in a scratch directory for the tests of this file,
// unless `skip`: the built file `entry` at its place under extension/, and
// each of `beside` (built files) next to it. The result's dir and bundle
// are set before the tests run.
function packaged(prefix, skip, entry, beside) {
  const scratch = { dir: null, bundle: null };
  before(() => {
    if (skip) return;
    scratch.dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
    scratch.bundle = path.join(scratch.dir, "extension", entry);
    fs.mkdirSync(path.dirname(scratch.bundle), { recursive: true });
    fs.copyFileSync(path.join(here, entry), scratch.bundle);
    for (const file of beside) {
      fs.copyFileSync(path.join(here, file), path.join(path.dirname(scratch.bundle), path.basename(file)));
    }
  });
  after(() => {
    if (scratch.dir) fs.rmSync(scratch.dir, { recursive: true, force: true });
  });
  return scratch;
}

// A client's first messages to a server: initialize, initialized, and the
// opening of one document.
function opening(uri, text) {
  return [
    { jsonrpc: "2.0", id: 1, method: "initialize", params: { processId: null, capabilities: {} } },
    { jsonrpc: "2.0", method: "initialized", params: {} },
    {
      jsonrpc: "2.0",
      method: "textDocument/didOpen",
      params: { textDocument: { uri, languageId: "vesk", version: 1, text } },
    },
  ];
}

module.exports = {
  packaged,
  opening,
  here,
  root,
  manifest,
  native,
  example,
  counted,
  missing,
  clientOptions,
  runClient,
  FEATURES,
  assertProviders,
};

// The bundle that package.json's `main` names, copied on its own into an
// empty directory as a packaged extension is, activated by
// test/start-client.js with a stand-in for VS Code's `vscode` module: it
// starts the real vesk-lsp named by vesk.server.path, shows the diagnostics
// and a hover of an example, stops the server, and needs no module but
// `vscode` and Node's own.
//   VESK_LSP: the language server (default: build/src/lsp/vesk-lsp of this checkout)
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
// A relative path in the environment is taken from the working directory.
const server = process.env.VESK_LSP
  ? path.resolve(process.env.VESK_LSP)
  : path.join(root, "build", "src", "lsp", "vesk-lsp");
const manifest = JSON.parse(fs.readFileSync(path.join(here, "package.json"), "utf8"));
const defaults = Object.fromEntries(
  Object.entries(manifest.contributes.configuration.properties).map(([key, property]) => [key, property.default]),
);
const example = path.join(root, "examples", "error.s");

let dir;
let bundle;
before(() => {
  const built = path.join(here, manifest.main);
  assert.ok(fs.existsSync(built), `no ${manifest.main}: build it with npm run build`);
  assert.ok(
    fs.existsSync(server),
    `no vesk-lsp at ${server}: build it with cmake --build build --target vesk-lsp or set VESK_LSP`,
  );
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "vesk-vscode-"));
  bundle = path.join(dir, "extension", manifest.main);
  fs.mkdirSync(path.dirname(bundle), { recursive: true });
  fs.copyFileSync(built, bundle);
  // vesk-lsp by that name in a directory of its own, for PATH and for ~/.
  fs.mkdirSync(path.join(dir, "empty"));
  for (const bin of ["path/vesk-lsp", "home/bin/vesk-lsp"]) {
    fs.mkdirSync(path.join(dir, path.dirname(bin)), { recursive: true });
    fs.symlinkSync(server, path.join(dir, bin));
  }
});
after(() => {
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// Runs the extension in a process of its own, which ends once the client
// and its server have; resolves to what it saw. Its PATH holds vesk-lsp
// only when asked, so that every other case starts the program its
// setting names or none.
function run(settings, onPath) {
  const options = {
    // The oldest VS Code the manifest admits: the client checks it on start.
    version: semver.minVersion(manifest.engines.vscode).version,
    settings: { ...defaults, ...settings },
    file: example,
    source: fs.readFileSync(example, "utf8"),
    hoverAt: [4, 9], // LDA on line 5
  };
  const env = { ...process.env, HOME: path.join(dir, "home"), PATH: path.join(dir, onPath ? "path" : "empty") };
  const child = spawn(process.execPath, [path.join(__dirname, "start-client.js"), bundle, JSON.stringify(options)], {
    cwd: dir,
    env,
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

// The setting as a user may write it, and whether the server starts.
const cases = [
  { name: "the default, vesk-lsp on the PATH", settings: {}, onPath: true, starts: true },
  { name: "a path under ~/", settings: { "vesk.server.path": "~/bin/vesk-lsp" }, starts: true },
  { name: "a full path", settings: { "vesk.server.path": server }, starts: true },
  { name: "a program that is not there", settings: { "vesk.server.path": "/nonexistent/vesk-lsp" }, starts: false },
];

for (const c of cases) {
  test(`vesk.server.path set to ${c.name}: the bundle alone ${c.starts ? "starts vesk-lsp and shows its answers" : "says what it could not start"}`, async () => {
    const report = await run(c.settings, c.onPath);
    assert.deepEqual(report.exports, ["activate", "deactivate"]);
    assert.equal(report.activated, true);
    const foreign = report.requires.filter((name) => name !== "vscode" && !isBuiltin(name));
    assert.deepEqual(foreign, [], "the bundle asks for modules that a packaged extension does not have");
    assert.ok(report.requires.includes("vscode"));
    if (c.starts) {
      assert.deepEqual(report.messages, []);
      // Registered from the server's capabilities, so the server answered initialize.
      for (const feature of [
        "hover",
        "definition",
        "references",
        "completion",
        "rename",
        "formatting",
        "codeActions",
      ]) {
        assert.ok(report.providers.includes(feature), `no ${feature} provider in ${report.providers}`);
      }
      assert.deepEqual(report.diagnostics, [
        {
          line: 6,
          character: 8,
          message: "undefined op STR\nCheck the spelling; NOP, RET and NOT take no operand. Hover for more.",
          severity: 0,
          code: "E01",
          source: "vesk",
        },
      ]);
      assert.match(report.hover, /\bLDA\b/);
      assert.match(report.hover, /`L 1 100`/);
    } else {
      assert.deepEqual(report.providers, []);
      assert.ok(
        report.messages.some((m) => m.includes('"/nonexistent/vesk-lsp"') && m.includes("vesk.server.path")),
        `no message names the program and the setting: ${JSON.stringify(report.messages)}`,
      );
    }
  });
}

// The bundle that package.json's `main` names, copied on its own into an
// empty directory as a packaged extension is, activated by
// test/start-client.js with a stand-in for VS Code's `vscode` module: it
// starts the real vesk-lsp named by vesk.server.path (again when the
// setting changes), shows the diagnostics and a hover of an example, says
// once what it could not start, stops the server, and needs no module but
// `vscode` and Node's own.
//   VESK_LSP: the language server (default: build/src/lsp/vesk-lsp of this checkout)
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const { isBuiltin } = require("node:module");
const os = require("node:os");
const path = require("node:path");
const { here, manifest, native: server, clientOptions, runClient, FEATURES, assertProviders } = require("./common.js");

const defaults = Object.fromEntries(
  Object.entries(manifest.contributes.configuration.properties).map(([key, property]) => [key, property.default]),
);

let dir;
let bundle;
const starts = () => path.join(dir, "starts");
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
  // Two servers that say which of them started.
  for (const name of ["first", "second"]) {
    const wrapper = path.join(dir, "home", "bin", name);
    fs.writeFileSync(wrapper, `#!/bin/sh\necho ${name} >>"${starts()}"\nexec "${server}" "$@"\n`, { mode: 0o755 });
  }
});
after(() => {
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// Runs the extension in a process of its own, which ends once the client
// and its server have; resolves to what it saw. Its PATH holds vesk-lsp
// only when asked, so that every other case starts the program its
// setting names or none.
async function run(settings, onPath, later, refresh) {
  fs.rmSync(starts(), { force: true });
  const options = clientOptions({
    settings: { ...defaults, ...settings },
    later: later && { ...defaults, ...later },
    refresh,
  });
  const env = { ...process.env, HOME: path.join(dir, "home"), PATH: path.join(dir, onPath ? "path" : "empty") };
  const report = await runClient(bundle, options, { cwd: dir, env });
  const started = fs.existsSync(starts()) ? fs.readFileSync(starts(), "utf8").split("\n").filter(Boolean) : [];
  return { ...report, started };
}

// The setting as a user may write it, and whether the server starts; `later`
// is the settings after activation, in an event whose affectsConfiguration
// names no section, and `started` the wrappers that ran, in order.
const cases = [
  { name: "the default, vesk-lsp on the PATH", settings: {}, onPath: true, starts: true },
  { name: "a path under ~/", settings: { "vesk.server.path": "~/bin/vesk-lsp" }, starts: true },
  { name: "a full path", settings: { "vesk.server.path": server }, starts: true },
  { name: "a program that is not there", settings: { "vesk.server.path": "/nonexistent/vesk-lsp" }, starts: false },
  {
    name: "the default, not on the PATH, then a path that arrives after activation",
    settings: {},
    later: { "vesk.server.path": "~/bin/second" },
    starts: true,
    started: ["second"],
  },
  {
    name: "one server, then another",
    settings: { "vesk.server.path": "~/bin/first" },
    later: { "vesk.server.path": "~/bin/second" },
    starts: true,
    started: ["first", "second"],
  },
  {
    name: "a full path, with inlay hints off",
    settings: { "vesk.server.path": server, "vesk.inlayHints.enabled": false },
    starts: true,
    inlayHints: false,
  },
  {
    name: "a wrapper, then inlay hints turned off, which needs no new server",
    settings: { "vesk.server.path": "~/bin/first" },
    later: { "vesk.server.path": "~/bin/first", "vesk.inlayHints.enabled": false },
    refresh: true,
    starts: true,
    started: ["first"],
    inlayHints: false,
  },
];

for (const c of cases) {
  test(`vesk.server.path set to ${c.name}: the bundle alone ${c.starts ? "starts vesk-lsp and shows its answers" : "says once what it could not start"}`, async () => {
    const report = await run(c.settings, c.onPath, c.later, c.refresh);
    assert.deepEqual(report.exports, ["activate", "deactivate"]);
    assert.equal(report.activated, true);
    const foreign = report.requires.filter((name) => name !== "vscode" && !isBuiltin(name));
    assert.deepEqual(foreign, [], "the bundle asks for modules that a packaged extension does not have");
    assert.ok(report.requires.includes("vscode"));
    if (c.started) assert.deepEqual(report.started, c.started);
    if (c.starts) {
      assert.deepEqual(report.messages, []);
      // Registered from the server's capabilities, so the server answered initialize.
      assertProviders(
        report,
        FEATURES.filter((feature) => feature !== "inlayHints"),
      );
      // count.s's hints: LDA COUNTER at 0 is "L 1 100"; none when they are off.
      assert.equal(report.hints.includes("0: L 1 100"), c.inlayHints ?? true, JSON.stringify(report.hints));
      if (c.inlayHints === false) assert.deepEqual(report.hints, []);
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
      // The client's own toast would have come first: one message for one cause.
      assert.equal(report.messages.length, 1, JSON.stringify(report.messages));
      assert.ok(
        report.messages[0].includes('"/nonexistent/vesk-lsp"') && report.messages[0].includes("vesk.server.path"),
        `the message does not name the program and the setting: ${report.messages[0]}`,
      );
    }
  });
}

test("every semantic token type of the server's legend is mapped to the grammar's scope for the same thing", async () => {
  const { legend } = await run({ "vesk.server.path": server });
  const grammar = fs.readFileSync(path.join(here, "syntaxes", "vesk.tmLanguage.json"), "utf8");
  const [{ scopes }] = manifest.contributes.semanticTokenScopes.filter((s) => s.language === "vesk");
  for (const type of legend.tokenTypes) {
    assert.ok(scopes[type], `no scope for the server's token type ${type}`);
  }
  // Those that the grammar also finds get its scope, so a colour stays when the server answers.
  for (const type of ["label", "keyword", "macro", "number", "comment"]) {
    assert.ok(
      grammar.includes(`"name": "${scopes[type][0]}"`),
      `${type}: ${scopes[type][0]} is no scope of the grammar`,
    );
  }
  assert.ok(grammar.includes(`"name": "${scopes["variable.defaultLibrary"][0]}"`), "registers");
  const standard = ["declaration", "readonly", "defaultLibrary"];
  const contributed = manifest.contributes.semanticTokenModifiers.map((m) => m.id);
  assert.deepEqual(
    legend.tokenModifiers.filter((m) => !standard.includes(m) && !contributed.includes(m)),
    [],
  );
});

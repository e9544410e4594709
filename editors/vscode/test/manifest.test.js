// What package.json promises: the language client runs in every VS Code
// that the manifest admits, and the packages are the exact versions the
// lock file installed.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const semver = require("semver");

const here = path.resolve(__dirname, "..");
const manifest = JSON.parse(fs.readFileSync(path.join(here, "package.json"), "utf8"));
const installed = (name) => JSON.parse(fs.readFileSync(path.join(here, "node_modules", name, "package.json"), "utf8"));

test("vscode-languageclient's engines.vscode admits every VS Code that the manifest's engines.vscode does", () => {
  const client = installed("vscode-languageclient").engines.vscode;
  const ours = manifest.engines.vscode;
  assert.ok(semver.validRange(ours), `engines.vscode ${ours}`);
  assert.ok(semver.subset(ours, client), `the manifest admits VS Code ${ours}, the client needs ${client}`);
});

test("every dependency is pinned to an exact version, and that version is the one installed", () => {
  for (const [name, version] of Object.entries({ ...manifest.dependencies, ...manifest.devDependencies })) {
    assert.equal(semver.valid(version), version, `${name} ${version} is not an exact version`);
    assert.equal(installed(name).version, version, `${name}: node_modules holds another version; run npm ci`);
  }
});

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

// JSON.parse keeps the last of two members of one name, so a second
// "capabilities" (as a merge can leave) would drop the first without a word.
test("every object in package.json names each member once", () => {
  const text = fs.readFileSync(path.join(here, "package.json"), "utf8");
  const open = [];
  const twice = [];
  for (const [token] of text.matchAll(/"(?:[^"\\]|\\.)*"\s*:?|[{}[\]]/g)) {
    if (token === "{") open.push(new Set());
    else if (token === "[") open.push(null);
    else if (token === "}" || token === "]") open.pop();
    else if (token.endsWith(":")) {
      const name = JSON.parse(token.slice(0, -1).trim());
      if (open.at(-1).has(name)) twice.push(name);
      open.at(-1).add(name);
    }
  }
  assert.deepEqual(twice, []);
  assert.equal(manifest.capabilities.virtualWorkspaces, true);
  assert.equal(manifest.capabilities.untrustedWorkspaces.supported, "limited");
});

test("every dependency is pinned to an exact version, and that version is the one installed", () => {
  for (const [name, version] of Object.entries({ ...manifest.dependencies, ...manifest.devDependencies })) {
    assert.equal(semver.valid(version), version, `${name} ${version} is not an exact version`);
    assert.equal(installed(name).version, version, `${name}: node_modules holds another version; run npm ci`);
  }
});

// Every pattern that VS Code compiles as a JavaScript RegExp, with where it
// stands: the languages' firstLine and the language configuration's.
function javascriptPatterns() {
  const found = manifest.contributes.languages
    .filter((l) => l.firstLine)
    .map((l) => [`${l.id} firstLine`, l.firstLine]);
  const walk = (value, where) => {
    if (typeof value === "string") found.push([where, value]);
    else if (value && typeof value === "object") {
      for (const [key, inner] of Object.entries(value)) {
        if (key !== "comments" && key !== "brackets") walk(inner, `${where}.${key}`);
      }
    }
  };
  for (const language of manifest.contributes.languages.filter((l) => l.configuration)) {
    const configuration = JSON.parse(fs.readFileSync(path.join(here, language.configuration), "utf8"));
    for (const key of ["wordPattern", "indentationRules", "folding", "onEnterRules"]) {
      if (key in configuration) walk(configuration[key], `${language.configuration} ${key}`);
    }
  }
  return found.filter(([where]) => !/\.(action|flags)\b/.test(where));
}

// The groups that every engine since ES2018 reads: plain, look-ahead,
// look-behind and named. Inline flags such as (?i:...) came to V8 years after
// the Electron of the oldest VS Code admitted, which then drops the pattern.
const PORTABLE_GROUP = /^\(\?(?::|=|!|<=|<!|<[A-Za-z_$][\w$]*>)/;

test("every pattern VS Code compiles as a JavaScript RegExp uses only syntax that the oldest VS Code admitted reads", () => {
  const patterns = javascriptPatterns();
  assert.ok(
    patterns.some(([where]) => where.endsWith("firstLine")),
    "no firstLine found",
  );
  assert.ok(
    patterns.some(([where]) => where.includes("wordPattern")),
    "no wordPattern found",
  );
  for (const [where, pattern] of patterns) {
    assert.doesNotThrow(() => new RegExp(pattern), `${where}: ${pattern}`);
    for (let i = pattern.indexOf("(?"); i !== -1; i = pattern.indexOf("(?", i + 1)) {
      if (pattern[i - 1] === "\\") continue;
      assert.match(pattern.slice(i), PORTABLE_GROUP, `${where}: ${pattern} at ${i}`);
    }
    assert.doesNotMatch(
      pattern,
      /\\[pP]\{/,
      `${where}: a Unicode property needs the u flag, which VS Code does not set`,
    );
  }
});

test("a source is vesk by its first line when it starts with .CODE or .SYMBOL, in any case, or with a ; comment", () => {
  const firstLine = new RegExp(manifest.contributes.languages.find((l) => l.id === "vesk").firstLine);
  const lines = [
    [".CODE", true],
    ["  .code 0", true],
    [".Symbol", true],
    ["\t.SYMBOL ; names", true],
    ["; counts to ten", true],
    ["   ;", true],
    [".DATA", false],
    [".END", false],
    ["LDA COUNTER", false],
    [".CODEX", false],
    [".symbols", false],
    ["", false],
  ];
  for (const [line, vesk] of lines) assert.equal(firstLine.test(line), vesk, JSON.stringify(line));
});

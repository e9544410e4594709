// What `vsce package` makes of this folder, as a fresh clone has it: it asks
// nothing, builds the bundles and the WebAssembly server itself, and the
// .vsix holds the bundles (the desktop's, the browser's and its worker),
// the server for the desktop's fallback, the grammar, the language
// configuration, the README, the LICENSE and the manifest, and nothing else.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");

const here = path.resolve(__dirname, "..");

// The entries of a zip archive, by name, read off its central directory.
function unzip(file) {
  const zip = fs.readFileSync(file);
  const end = zip.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  assert.notEqual(end, -1, `${file} is no zip archive`);
  const entries = new Map();
  let at = zip.readUInt32LE(end + 16);
  for (let n = zip.readUInt16LE(end + 10); n > 0; --n) {
    const method = zip.readUInt16LE(at + 10);
    const size = zip.readUInt32LE(at + 20);
    const nameLength = zip.readUInt16LE(at + 28);
    const extra = zip.readUInt16LE(at + 30) + zip.readUInt16LE(at + 32);
    const local = zip.readUInt32LE(at + 42);
    const name = zip.toString("utf8", at + 46, at + 46 + nameLength);
    const start = local + 30 + zip.readUInt16LE(local + 26) + zip.readUInt16LE(local + 28);
    const data = zip.subarray(start, start + size);
    entries.set(name, method === 8 ? zlib.inflateRawSync(data) : data);
    at += 46 + nameLength + extra;
  }
  return entries;
}

test("vsce package, without a terminal, makes a .vsix of the bundle and the declarative files only", () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vesk-vsix-"));
  try {
    const vsix = path.join(dir, "vesk.vsix");
    execFileSync("npx", ["--no-install", "vsce", "package", "--no-dependencies", "--out", vsix], {
      cwd: here,
      stdio: ["ignore", "pipe", "pipe"],
    });
    const entries = unzip(vsix);
    assert.deepEqual([...entries.keys()].sort(), [
      "[Content_Types].xml",
      "extension.vsixmanifest",
      "extension/LICENSE.txt",
      "extension/dist/browser.js",
      "extension/dist/extension.js",
      "extension/dist/vesk-lsp.node.js",
      "extension/dist/worker.js",
      "extension/language-configuration.json",
      "extension/package.json",
      "extension/readme.md",
      "extension/syntaxes/vesk.tmLanguage.json",
    ]);
    const same = (inside, outside) =>
      assert.ok(entries.get(inside).equals(fs.readFileSync(path.join(here, outside))), `${inside} is not ${outside}`);
    same("extension/LICENSE.txt", "../../LICENSE");
    same("extension/syntaxes/vesk.tmLanguage.json", "syntaxes/vesk.tmLanguage.json");
    same("extension/language-configuration.json", "language-configuration.json");
    for (const file of ["extension.js", "browser.js", "worker.js", "vesk-lsp.node.js"]) {
      same(`extension/dist/${file}`, `dist/${file}`);
    }
    assert.match(entries.get("extension/readme.md").toString(), /vesk\.server\.path/);
    // The bundle is minified: no line of it is a comment of the client's source.
    assert.doesNotMatch(entries.get("extension/dist/extension.js").toString(), /^\s*\/\/ /m);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

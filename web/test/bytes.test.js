// The page's own text and bytes, in Node: the bytes of a text that is not
// all UTF-8 read back as the same characters, and the map from byte
// offsets to UTF-16 positions, character by character.
"use strict";
const { test, before } = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");

let A;
before(async () => {
  A = await import(path.join(__dirname, "..", "src", "analysis.js"));
});

const raw = (b) => String.fromCharCode(0xf700 + b);

// Bytes with a bad byte among them, so read one by one: every well-formed
// character kept whole, each byte of no character as its own raw one.
test("bytes that are not all UTF-8 read back as their characters and raw bytes", () => {
  const cases = [
    [[0xff, 0x41], raw(0xff) + "A"],
    [[0xff, 0xc3, 0xa9], raw(0xff) + "\u00e9"],
    [[0xff, 0xe2, 0x82, 0xac], raw(0xff) + "\u20ac"],
    [[0xff, 0xf0, 0x9f, 0x98, 0x80], raw(0xff) + "\u{1f600}"],
    [[0xf0, 0x9f, 0x98, 0x80, 0x80], "\u{1f600}" + raw(0x80)],
    [[0xff, 0xf4, 0x8f, 0xbf, 0xbf], raw(0xff) + "\u{10ffff}"],
    [[0xff, 0xf4, 0x90, 0x80, 0x80], raw(0xff) + raw(0xf4) + raw(0x90) + raw(0x80) + raw(0x80)],
    [[0xff, 0xef, 0x9d, 0xbf], raw(0xff) + "\uf77f"],
    [[0xff, 0xef, 0x9e, 0x80], raw(0xff) + raw(0xef) + raw(0x9e) + raw(0x80)],
  ];
  for (const [bytes, expected] of cases) {
    const s = A.decodeSource(Uint8Array.from(bytes));
    assert.equal(s, expected, JSON.stringify(bytes));
    assert.deepEqual(Array.from(A.encodeSource(s)), bytes, JSON.stringify(bytes));
  }
});

// Each byte offset maps to the UTF-16 position of the character it is in;
// the offset past the end to the text's length.
test("byte offsets map to the UTF-16 position of their character", () => {
  const cases = [
    ["A\u00e9B", [0, 1, 1, 2, 3]],
    ["\uf77fA", [0, 0, 0, 1, 2]], // a private-use character next to the raw ones: three bytes
    [raw(0x80) + "A", [0, 1, 2]], // a raw byte: one
    ["\u{1f600}A", [0, 0, 0, 0, 2, 3]],
    ["\ud800\udbffA", [0, 0, 0, 1, 1, 1, 2, 3]], // two lone high surrogates: U+FFFD each
    ["\udc00A", [0, 0, 0, 1, 2]],
  ];
  for (const [s, map] of cases) {
    const bytes = A.encodeSource(s);
    assert.equal(bytes.length + 1, map.length, JSON.stringify(s));
    assert.deepEqual(Array.from(A.byteToCharMap(s, bytes.length)), map, JSON.stringify(s));
  }
});

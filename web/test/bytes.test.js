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

// What the editor keeps of typed or pasted text: a U+F780 to U+F7FF as the
// three kept bytes of its UTF-8, so that it goes to the library as those
// bytes and is not taken for one kept byte; all else as it is. A byte
// order mark read from bytes stays.
test("typed text keeps U+F780 to U+F7FF as their UTF-8, and a byte order mark stays", () => {
  const cases = [
    ["abc", "abc"],
    ["\uf7a0", raw(0xef) + raw(0x9e) + raw(0xa0)],
    ["x\uf780\uf7ffy", "x" + raw(0xef) + raw(0x9e) + raw(0x80) + raw(0xef) + raw(0x9f) + raw(0xbf) + "y"],
    ["\uf77f\uf800", "\uf77f\uf800"],
  ];
  for (const [typed, kept] of cases) {
    assert.equal(A.typedText(typed), kept, JSON.stringify(typed));
    assert.deepEqual(Buffer.from(A.encodeSource(A.typedText(typed))), Buffer.from(typed), JSON.stringify(typed));
  }
  for (const bytes of [
    [0xef, 0xbb, 0xbf, 0x41],
    [0xef, 0xbb, 0xbf, 0xff],
  ]) {
    const s = A.decodeSource(Uint8Array.from(bytes));
    assert.equal(s[0], "\ufeff", JSON.stringify(bytes));
    assert.deepEqual(Array.from(A.encodeSource(s)), bytes);
  }
});

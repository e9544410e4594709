// Reads the block that vesk_analyse returns (web/src/vesk_web.cpp says
// its layout) and keeps every text as its bytes; `text` decodes them only
// for display, with U+FFFD for a sequence that a piece cut in two. A byte
// order mark is a character like any other, as vesk reads it.
const decoder = new TextDecoder("utf-8", { ignoreBOM: true });

export const ROLES = [
  "directive",
  "origin",
  "symbol name",
  "symbol value",
  "label",
  "mnemonic",
  "operand",
  "data word",
  "unknown",
];
export const LINE_KINDS = ["address", "instruction", "word", "end"];
export const NAME_KINDS = ["label", "symbol", "mnemonic", "register", "undefined"];
export const ENDS = ["complete", "pass1_error", "pass2_error"];

// The largest source the page analyses, in bytes; a larger one is refused
// before the library sees it, by every way in (a link, a file, a paste, the
// kept source). The page's time for an edit grows with the source, and
// with its errors up to the diagnostics' cap: 4 MB keeps it below a
// second.
export const LARGEST_SOURCE = 4 << 20;

// The message that refuses `what`, of `size` bytes (or more, when
// `beyond`), as too large.
export function sizeRefusal(what, size, beyond = false) {
  const most = `${LARGEST_SOURCE >> 20} MB (${LARGEST_SOURCE.toLocaleString("en")} bytes)`;
  const bytes = `${beyond ? "more than " : ""}${size.toLocaleString("en")} bytes`;
  return `${what} is too large for this page: ${bytes}, and the page opens at most ${most}. Nothing of it was opened.`;
}

// What the page says after the count of diagnostics when the library
// stopped at the most it was asked for; else nothing.
export function cutNote(result) {
  return result.diagnosticsCut ? `: the analysis stopped after these ${result.diagnostics.length}, the most shown` : "";
}

export function text(bytes) {
  return decoder.decode(bytes);
}

// A reader of the block at `at` that a call of the library returned.
function reader(module, at) {
  at >>>= 2;
  // Views are taken after the call: memory may have grown during it.
  const u32 = module.HEAPU32;
  const words = module.HEAP32.subarray(u32[at] >>> 2, (u32[at] >>> 2) + u32[at + 1]);
  const blobStart = u32[at + 2];
  const blob = module.HEAPU8.slice(blobStart, blobStart + u32[at + 3]);
  let i = 0;
  const next = () => words[i++];
  const bytes = () => {
    const offset = next();
    const length = next();
    return blob.subarray(offset, offset + length);
  };
  const list = (one) => {
    const items = [];
    for (let n = next(); n > 0; n--) items.push(one());
    return items;
  };
  return { next, bytes, list };
}

// An object line of a result. Its `fields`, the explanation of each of
// its fields, are asked of the library when first read (a getter, so not
// among the line's own keys): explaining every line of a large program on
// each edit would take longer than all the rest.
class ObjectLine {
  #explain;
  #index;
  #fields = null;

  constructor(explain, index) {
    this.#explain = explain;
    this.#index = index;
  }

  get fields() {
    this.#fields ??= this.#explain(this.#index);
    return this.#fields;
  }
}

// The library, ready to analyse: `module` is what createVesk resolved to.
// The library explains an object line of its last analysis, so a result
// whose fields are read after a newer analysis has its source analysed
// again first, which gives the same analysis.
export function analyser(module) {
  let capacity = 0;
  let buffer = 0;
  let latest = null; // the source of the library's last analysis
  const run = (source) => {
    if (source.length + 1 > capacity) {
      capacity = Math.max(source.length + 1, capacity * 2, 4096);
      buffer = module._vesk_source_buffer(capacity);
    }
    module.HEAPU8.set(source, buffer);
    latest = source;
    return module._vesk_analyse(buffer, source.length);
  };
  const explain = (source, line) => {
    if (latest !== source) run(source);
    const { next, bytes, list } = reader(module, module._vesk_explain(line));
    return list(() => ({ begin: next(), end: next(), token: next(), meaning: text(bytes()) }));
  };
  return function analyse(source) {
    const kept = source.slice(); // the caller may change its bytes after
    const { next, bytes, list } = reader(module, run(kept));
    const fixes = () =>
      list(() => ({
        title: text(bytes()),
        // The editor's text of the bytes the edit puts in, exact as decodeSource keeps them.
        edits: list(() => ({ begin: next(), end: next(), text: decodeSource(bytes()) })),
      }));
    const indices = () => list(next);
    const result = { end: ENDS[next()], object: bytes(), firstDiagnostic: bytes() };
    result.tokens = [];
    for (let n = next(); n > 0; n--) {
      result.tokens.push({
        begin: next(),
        end: next(),
        line: next(),
        role: ROLES[next()],
        symbol: next(),
        lineNumber: next(),
        column: next(),
      });
    }
    result.objectLines = [];
    const explainLine = (index) => explain(kept, index);
    for (let n = next(); n > 0; n--) {
      const line = new ObjectLine(explainLine, result.objectLines.length);
      line.kind = LINE_KINDS[next()];
      line.begin = next();
      line.end = next();
      line.address = next();
      line.token = next();
      line.valueToken = next();
      line.opcode = next();
      line.function = next();
      line.value = next();
      result.objectLines.push(line);
    }
    result.diagnostics = [];
    for (let n = next(); n > 0; n--) {
      result.diagnostics.push({
        code: next(),
        severity: next() === 0 ? "error" : "warning",
        begin: next(),
        end: next(),
        line: next(),
        message: text(bytes()),
        help: text(bytes()),
        name: text(bytes()),
        title: text(bytes()),
        fixes: fixes(),
      });
    }
    result.diagnosticsCut = next() === 1;
    result.names = [];
    for (let n = next(); n > 0; n--) {
      const name = { symbol: next(), kind: NAME_KINDS[next()] };
      const hasValue = next();
      const value = next();
      name.value = hasValue ? value : null;
      name.definition = next();
      name.name = text(bytes());
      name.uses = [];
      for (let u = next(); u > 0; u--) name.uses.push(next());
      result.names.push(name);
    }
    result.listing = [];
    for (let n = next(); n > 0; n--) {
      result.listing.push({
        line: next(),
        first: next() === 1,
        objectLine: next(),
        textBegin: next(),
        textEnd: next(),
      });
    }
    result.namesByName = indices();
    result.namesByValue = indices();
    return result;
  };
}

// Where token `token` of `result` is, as vesk-list prints a place:
// "LINE:COLUMN" (lines counted by LF, byte columns), or "-" for none.
export function place(result, token) {
  const t = token >= 0 && token < result.tokens.length ? result.tokens[token] : null;
  return t ? `${t.lineNumber}:${t.column}` : "-";
}

// The source's bytes as the editor's text and back. Valid UTF-8 is its
// characters (a byte order mark included); any other byte (128 to 255,
// from an opened file or a link) is the character U+F700 + byte, which
// goes back as that byte, so that the library gets the bytes exactly as
// they were. So that this never mixes with text, a U+F780 to U+F7FF is
// never a character of the editor's text: one in the bytes is taken as its
// three bytes, each kept the same way, and one typed or pasted becomes the
// same three (typedText), so that it reaches the library as its UTF-8.
const encoder = new TextEncoder();
const strict = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });
const RAW = /[\uf780-\uf7ff]/;
const RAW_ALL = /[\uf780-\uf7ff]+/g;

export function encodeSource(s) {
  if (!RAW.test(s)) return encoder.encode(s);
  const parts = [];
  let last = 0;
  let size = 0;
  for (const m of s.matchAll(RAW_ALL)) {
    const before = encoder.encode(s.slice(last, m.index));
    const raw = Uint8Array.from(m[0], (c) => c.charCodeAt(0) - 0xf700);
    parts.push(before, raw);
    size += before.length + raw.length;
    last = m.index + m[0].length;
  }
  const rest = encoder.encode(s.slice(last));
  parts.push(rest);
  size += rest.length;
  const out = new Uint8Array(size);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

// Text typed or pasted, as the editor keeps it: each U+F780 to U+F7FF as
// the three kept bytes of its UTF-8, so that it is not taken for one byte.
export function typedText(s) {
  if (!RAW.test(s)) return s;
  return s.replace(RAW_ALL, (run) => {
    let out = "";
    for (const c of run) {
      const code = c.charCodeAt(0);
      for (const b of [0xe0 | (code >> 12), 0x80 | ((code >> 6) & 0x3f), 0x80 | (code & 0x3f)]) {
        out += String.fromCharCode(0xf700 + b);
      }
    }
    return out;
  });
}

export function decodeSource(bytes) {
  try {
    const s = strict.decode(bytes);
    if (!RAW.test(s)) return s;
  } catch {
    // Not UTF-8: byte by byte below.
  }
  let out = "";
  let run = 0; // where the valid UTF-8 since the last raw byte starts
  const flush = (to) => {
    if (to > run) out += strict.decode(bytes.subarray(run, to));
  };
  let i = 0;
  while (i < bytes.length) {
    const b = bytes[i];
    let n = 0;
    let min = 0;
    if (b < 0x80) n = 1;
    else if (b >= 0xc2 && b <= 0xdf) [n, min] = [2, 0x80];
    else if (b >= 0xe0 && b <= 0xef) [n, min] = [3, 0x800];
    else if (b >= 0xf0 && b <= 0xf4) [n, min] = [4, 0x10000];
    let cp = n === 1 ? b : b & (0xff >> (n + 1));
    let ok = n > 0 && i + n <= bytes.length;
    for (let k = 1; ok && k < n; k++) {
      const c = bytes[i + k];
      if ((c & 0xc0) !== 0x80) ok = false;
      else cp = (cp << 6) | (c & 0x3f);
    }
    if (ok && n > 1)
      ok = cp >= min && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff) && !(cp >= 0xf780 && cp <= 0xf7ff);
    if (ok) {
      i += n;
      continue;
    }
    flush(i);
    out += String.fromCharCode(0xf700 + b);
    i += 1;
    run = i;
  }
  flush(bytes.length);
  return out;
}

// UTF-16 positions of byte offsets into the UTF-8 encoding of `s`, as
// encodeSource encodes it (a lone surrogate as the three bytes of U+FFFD,
// U+F780 to U+F7FF as one byte each).
// A byte inside a character maps to that character's start.
export function byteToCharMap(s, byteLength) {
  const map = new Int32Array(byteLength + 1);
  let b = 0;
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    let n = c < 0x80 || (c >= 0xf780 && c <= 0xf7ff) ? 1 : c < 0x800 ? 2 : 3;
    let units = 1;
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < s.length) {
      const d = s.charCodeAt(i + 1);
      if (d >= 0xdc00 && d <= 0xdfff) {
        n = 4;
        units = 2;
      }
    }
    for (let k = 0; k < n && b < byteLength; k++) map[b++] = i;
    i += units - 1;
  }
  while (b <= byteLength) map[b++] = s.length;
  return map;
}

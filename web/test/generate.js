// A deterministic generator of vesk sources, valid and faulty: sections of
// symbols, code and data with names, numbers and immediates, and the faults
// that the diagnostics are about (misspelt mnemonics, missing "#", undefined
// and duplicate names, long names, numbers out of range, a missing .END,
// text after it), and the shapes of text that vesk reads its own way: lines
// longer than a piece (with multi-byte characters across the cut), CR LF and
// lone CR line ends, tabs, NUL bytes and non-ASCII names. Every source is
// valid UTF-8 (JavaScript strings without lone surrogates).
"use strict";

// mulberry32: a small seeded generator, the same numbers everywhere.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const PLAIN = "LDA STA JMP JT JF CALL ADD SUB AND OR XOR EQ LT LE GT GE MVA MVR LDX STX CLR INC DEC".split(" ");
const IMMEDIATE = "ADDI SUBI ANDI ORI XORI EQI LTI LEI GTI GEI MVI TRAP".split(" ");
const NONE = ["NOP", "RET", "NOT"];
const REGISTERS = "R0 R1 R2 R3 R7 R12 R15 BP".split(" ");
const WIDE = ["é", "ü", "日本", "€", "😀", "ß", "Ωmega"];

function generate(seed) {
  const r = random(seed * 7919 + 17);
  const pick = (list) => list[Math.floor(r() * list.length)];
  const chance = (p) => r() < p;
  const int = (lo, hi) => lo + Math.floor(r() * (hi - lo + 1));
  const faulty = chance(0.45);
  const fault = (p) => faulty && chance(p);

  const names = [];
  const name = () => {
    let n = pick(["COUNT", "loop", "Tab", "x", "LIMIT", "end_", "v", "Ptr", "q"]) + int(0, 40);
    if (chance(0.08)) n += pick(WIDE);
    if (fault(0.03)) n = "N".repeat(int(30, 34));
    return n;
  };
  const number = () => {
    if (fault(0.02)) return pick(["2147483648", "-2147483649", "99999999999", "-2147483648"]);
    return String(pick([0, 1, 5, 10, 100, -1, -5, 255, 2147483647, int(0, 999)]));
  };
  const blank = () => (chance(0.2) ? "\t" : " ".repeat(int(1, 3)));
  const eol = () => (chance(0.1) ? "\r\n" : fault(0.03) ? "\r" : "\n");
  const comment = () => {
    if (!chance(0.3)) return "";
    const words = ["note", "ça", "x;y", "<b>", "LDA", "#1", "日本語", "😀", "&amp;", ""];
    return blank() + "; " + Array.from({ length: int(1, 4) }, () => pick(words)).join(" ");
  };
  const lines = [];
  const line = (text) => lines.push(text + comment());

  if (chance(0.3)) lines.push("; generated source " + seed);
  if (chance(0.8)) {
    line(".SYMBOL");
    for (let i = int(0, 5); i > 0; i--) {
      const n = fault(0.05) && names.length ? pick(names) : name();
      names.push(n);
      line(blank() + n + blank() + (fault(0.04) ? "ten" : number()));
    }
  }
  const sections = int(1, 4);
  for (let s = 0; s < sections; s++) {
    const data = chance(0.35);
    line((data ? ".DATA" : ".CODE") + " " + (fault(0.03) ? pick(["x", "2147483647", "1e3"]) : String(int(0, 60) * 10)));
    for (let i = int(0, 12); i > 0; i--) {
      if (data) {
        const words = Array.from({ length: int(1, 3) }, () =>
          chance(0.7) ? number() : chance(0.5) && names.length ? pick(names) : pick([...NONE, ...REGISTERS, name()]),
        );
        line(blank() + words.join(blank()));
        continue;
      }
      let text = blank();
      if (chance(0.25)) {
        const n = fault(0.05) && names.length ? pick(names) : name();
        names.push(n);
        text = ":" + n + blank();
      }
      const kind = r();
      const operand = () => (chance(0.6) && names.length ? pick(names) : chance(0.3) ? name() : number());
      if (kind < 0.5) {
        let m = pick(PLAIN);
        if (fault(0.05)) m = m.slice(0, -1) + "X";
        if (chance(0.3)) m = m.toLowerCase();
        text += m + blank() + (fault(0.03) ? "#" + operand() : operand());
      } else if (kind < 0.8) {
        text += pick(IMMEDIATE) + blank() + (fault(0.05) ? operand() : "#" + operand());
      } else if (kind < 0.93) {
        text += pick(NONE) + (fault(0.05) ? blank() + operand() : "");
      } else {
        text += pick(REGISTERS) + blank() + operand();
      }
      if (fault(0.03)) text += "\0" + "junk";
      line(text);
    }
  }
  // A line longer than a piece, sometimes with characters of several bytes
  // across the cut, so that a diagnostic may show a piece that ends or
  // starts inside one.
  if (chance(0.1)) {
    const fill = chance(0.5) ? "é" : pick(["日", "😀", "a"]);
    lines.splice(int(0, lines.length), 0, "; " + fill.repeat(int(60, 220)) + (chance(0.5) ? " LDA X" : ""));
  }
  if (chance(0.06)) {
    lines.splice(int(0, lines.length), 0, "        " + pick(["lda", "STA", "jt"]) + " " + "W".repeat(int(185, 230)));
  }
  if (!fault(0.1)) line(".END");
  if (chance(0.1)) lines.push(pick(["after the end", "LDA X", "; done"]));
  const end = chance(0.9) ? "\n" : "";
  let source = "";
  for (let i = 0; i < lines.length; i++) source += lines[i] + (i + 1 < lines.length ? eol() : end);
  return source;
}

module.exports = { generate, random };

// vesk's syntax highlighting for CodeMirror: the same word lists and token
// rules as the Vim syntax file (editors/vim/syntax/vesk.vim). Tokens are
// split at blanks only; case does not matter; a ";" standing alone starts a
// comment, while ";x" is an ordinary token.
import { StreamLanguage, HighlightStyle, syntaxHighlighting } from "@codemirror/language";
import { tags } from "@lezer/highlight";

const MNEMONICS = new Set(
  (
    "nop lda sta jmp jt jf call add sub and or xor eq lt le gt ge addi subi andi ori xori eqi lti lei gti " +
    "gei mva mvr ldx stx mvi ret not trap clr inc dec"
  ).split(" "),
);
const REGISTERS = new Set("r0 r1 r2 r3 r4 r5 r6 r7 r8 r9 r10 r11 r12 r13 r14 r15 bp".split(" "));
const DIRECTIVES = new Set([".symbol", ".code", ".data", ".end"]);
const NUMBER = /^-?\d+$/;

function isBlank(ch) {
  return ch === " " || ch === "\t";
}

export const veskLanguage = StreamLanguage.define({
  name: "vesk",
  token(stream) {
    if (stream.eatWhile(isBlank)) return null;
    // One token: everything up to the next blank.
    const start = stream.pos;
    stream.eatWhile((ch) => !isBlank(ch));
    const word = stream.string.slice(start, stream.pos);
    if (word === ";") {
      stream.skipToEnd();
      return "comment";
    }
    const lower = word.replace(/[A-Z]/g, (c) => c.toLowerCase());
    if (DIRECTIVES.has(lower)) return "keyword";
    if (word.length > 1 && word[0] === ":") return "labelName";
    if (word[0] === "#") {
      // The "#" alone, then its number or name as a token of its own style.
      stream.pos = start + 1;
      return "operator";
    }
    if (NUMBER.test(word)) return "number";
    if (MNEMONICS.has(lower)) return "operatorKeyword";
    if (REGISTERS.has(lower)) return "atom";
    return "variableName";
  },
  languageData: { commentTokens: { line: ";" } },
});

// Colours as rules of the editor's own style sheet (the editor lives in a
// shadow root, which the page's style.css does not reach).
const style = HighlightStyle.define([
  { tag: tags.comment, color: "var(--hl-comment)", fontStyle: "italic" },
  { tag: tags.keyword, color: "var(--hl-keyword)", fontWeight: "bold" },
  { tag: tags.labelName, color: "var(--hl-label)" },
  { tag: tags.number, color: "var(--hl-number)" },
  { tag: tags.operator, color: "var(--hl-operator)" },
  { tag: tags.operatorKeyword, color: "var(--hl-directive)", fontWeight: "bold" },
  { tag: tags.atom, color: "var(--hl-atom)" },
]);

export const vesk = [veskLanguage, syntaxHighlighting(style)];

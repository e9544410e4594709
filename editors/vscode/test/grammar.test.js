// The TextMate grammar through vscode-textmate and vscode-oniguruma, the
// tokenizer and regular-expression engine that VS Code itself runs: every
// example source tokenises line by line, a `;` comment is scoped as the
// language reference says one is, every mnemonic of the reference is a
// mnemonic, and chosen lines get the scopes a theme colours them by.
"use strict";
const { test, before } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const vsctm = require("vscode-textmate");
const oniguruma = require("vscode-oniguruma");

const here = path.resolve(__dirname, "..");
const root = path.resolve(here, "..", "..");
const grammarFile = path.join(here, "syntaxes", "vesk.tmLanguage.json");

let grammar;
before(async () => {
  const wasm = fs.readFileSync(path.join(path.dirname(require.resolve("vscode-oniguruma")), "onig.wasm"));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new vsctm.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scopeName) =>
      scopeName === "source.vesk" ? vsctm.parseRawGrammar(fs.readFileSync(grammarFile, "utf8"), grammarFile) : null,
  });
  grammar = await registry.loadGrammar("source.vesk");
  assert.ok(grammar, "the grammar of source.vesk did not load");
});

// Each line of a text with its tokens, the state carried from line to line
// as VS Code does.
function tokenise(text) {
  let state = vsctm.INITIAL;
  return text.split(/\r?\n/).map((line) => {
    const result = grammar.tokenizeLine(line, state);
    state = result.ruleStack;
    return { line, tokens: result.tokens };
  });
}

// The scope that a theme colours a span by: the innermost one, or null for
// plain source.
const scopeOf = (token) => (token.scopes.length > 1 ? token.scopes.at(-1) : null);

// The sources the repository shows as examples: examples/*.s, and the
// ```vesk blocks of the README and the documents in docs/.
function exampleSources() {
  const sources = [];
  const examples = path.join(root, "examples");
  for (const name of fs
    .readdirSync(examples)
    .filter((f) => f.endsWith(".s"))
    .sort()) {
    sources.push({ name: `examples/${name}`, text: fs.readFileSync(path.join(examples, name), "utf8") });
  }
  const documents = [
    "README.md",
    ...fs
      .readdirSync(path.join(root, "docs"))
      .filter((f) => f.endsWith(".md"))
      .map((f) => `docs/${f}`),
  ];
  for (const document of documents) {
    const text = fs.readFileSync(path.join(root, document), "utf8");
    let n = 0;
    for (const block of text.matchAll(/^```vesk\n([\s\S]*?)^```$/gm)) {
      sources.push({ name: `${document}, vesk block ${++n}`, text: block[1] });
    }
  }
  return sources;
}

// Where the reference's comment starts: the first `;` with a blank or the
// line's start before it and a blank or the line's end after it.
function commentStart(line) {
  for (let i = line.indexOf(";"); i !== -1; i = line.indexOf(";", i + 1)) {
    if ((i === 0 || " \t".includes(line[i - 1])) && (i + 1 === line.length || " \t".includes(line[i + 1]))) return i;
  }
  return -1;
}

test("every example source tokenises on every line, and its comments are where the reference puts them", () => {
  const sources = exampleSources();
  assert.ok(
    sources.some((s) => s.name === "examples/count.s"),
    "examples/count.s was not found",
  );
  assert.ok(
    sources.some((s) => s.name.startsWith("docs/language.md")),
    "no vesk block in docs/language.md",
  );
  for (const { name, text } of sources) {
    tokenise(text).forEach(({ line, tokens }, i) => {
      const where = `${name}:${i + 1}: ${JSON.stringify(line)}`;
      // The tokens cover the line from start to end, each inside source.vesk.
      let at = 0;
      for (const token of tokens) {
        assert.equal(token.startIndex, at, where);
        assert.equal(token.scopes[0], "source.vesk", where);
        at = token.endIndex;
      }
      assert.ok(at >= line.length, where);
      const comment = commentStart(line);
      for (const token of tokens.filter((t) => t.startIndex < line.length)) {
        const inComment = comment !== -1 && token.startIndex >= comment;
        assert.equal(scopeOf(token) === "comment.line.semicolon.vesk", inComment, `${where} at ${token.startIndex}`);
      }
    });
  }
});

// Lines with the scope of each of their spans, in order; null is plain source.
// Most are lines of the examples.
const lines = [
  [
    ":START  LDA  COUNTER    ; START names address 0; L 1 100",
    [
      [":START", "entity.name.function.label.vesk"],
      ["LDA", "keyword.other.mnemonic.vesk"],
      ["COUNTER", null],
      ["; START names address 0; L 1 100", "comment.line.semicolon.vesk"],
    ],
  ],
  [
    "        ADDI #1         ; an immediate operand: I 15 0 1",
    [
      ["ADDI", "keyword.other.mnemonic.vesk"],
      ["#", "keyword.operator.immediate.vesk"],
      ["1", "constant.numeric.decimal.vesk"],
      ["; an immediate operand: I 15 0 1", "comment.line.semicolon.vesk"],
    ],
  ],
  [
    "        LTI  #LIMIT     ; a name as immediate operand: I 15 6 10",
    [
      ["LTI", "keyword.other.mnemonic.vesk"],
      ["#", "keyword.operator.immediate.vesk"],
      ["LIMIT", null],
      ["; a name as immediate operand: I 15 6 10", "comment.line.semicolon.vesk"],
    ],
  ],
  [
    "        mvi  #-1        ; immediate operands start with #",
    [
      ["mvi", "keyword.other.mnemonic.vesk"],
      ["#", "keyword.operator.immediate.vesk"],
      ["-1", "constant.numeric.decimal.vesk"],
      ["; immediate operands start with #", "comment.line.semicolon.vesk"],
    ],
  ],
  [
    ":DOUBLE MVA  BP         ; BP is register 15: R 14 10 15",
    [
      [":DOUBLE", "entity.name.function.label.vesk"],
      ["MVA", "keyword.other.mnemonic.vesk"],
      ["BP", "variable.language.register.vesk"],
      ["; BP is register 15: R 14 10 15", "comment.line.semicolon.vesk"],
    ],
  ],
  [
    "        eq   r10",
    [
      ["eq", "keyword.other.mnemonic.vesk"],
      ["r10", "variable.language.register.vesk"],
    ],
  ],
  [
    ".code 0                 ; directives and mnemonics may be lower case",
    [
      [".code", "keyword.control.directive.vesk"],
      ["0", "constant.numeric.decimal.vesk"],
      ["; directives and mnemonics may be lower case", "comment.line.semicolon.vesk"],
    ],
  ],
  [".SYMBOL", [[".SYMBOL", "keyword.control.directive.vesk"]]],
  [
    "LATER    -7",
    [
      ["LATER", null],
      ["-7", "constant.numeric.decimal.vesk"],
    ],
  ],
  [
    ".DATA 100",
    [
      [".DATA", "keyword.control.directive.vesk"],
      ["100", "constant.numeric.decimal.vesk"],
    ],
  ],
  [".end", [[".end", "keyword.control.directive.vesk"]]],
  // A `;` glued to other characters is part of a token, not a comment.
  [
    "lda count;load it",
    [
      ["lda", "keyword.other.mnemonic.vesk"],
      ["count;load", null],
      ["it", null],
    ],
  ],
  [";note", [[";note", null]]],
  // Names that only begin like a mnemonic, register, number or directive.
  [
    "ORIGIN R16 0x10 .ENDS LDA:",
    [
      ["ORIGIN", null],
      ["R16", null],
      ["0x10", null],
      [".ENDS", null],
      ["LDA:", null],
    ],
  ],
];

test("chosen lines get the scope of a label, mnemonic, immediate #, register, number, directive and comment", () => {
  for (const [line, spans] of lines) {
    const [{ tokens }] = tokenise(line);
    let from = 0;
    for (const [text, scope] of spans) {
      const start = line.indexOf(text, from);
      assert.notEqual(start, -1, `${text} in ${line}`);
      from = start + text.length;
      const where = `${JSON.stringify(text)} in ${JSON.stringify(line)}`;
      const covering = tokens.filter((t) => t.endIndex > start && t.startIndex < from);
      assert.deepEqual(
        covering.map(scopeOf),
        covering.map(() => scope),
        where,
      );
      // A scoped span is exactly its tokens; plain text runs on into the blanks.
      if (scope !== null) {
        assert.equal(covering[0].startIndex, start, `${where}: where the scope starts`);
        assert.equal(covering.at(-1).endIndex, from, `${where}: where the scope ends`);
      }
    }
  }
});

test("every mnemonic of the language reference, in either case, and every register is scoped as one", () => {
  const reference = fs.readFileSync(path.join(root, "docs", "language.md"), "utf8");
  const mnemonics = [...reference.matchAll(/^\| `([A-Z]+)` \| \d+ \| (?:none|plain|immediate) \|/gm)].map((m) => m[1]);
  assert.ok(mnemonics.includes("NOP") && mnemonics.includes("DEC"), "the instruction table was not found");
  const registers = [...Array.from({ length: 16 }, (_, n) => `R${n}`), "BP"];
  for (const [names, scope] of [
    [mnemonics, "keyword.other.mnemonic.vesk"],
    [registers, "variable.language.register.vesk"],
  ]) {
    for (const name of names.flatMap((n) => [n, n.toLowerCase()])) {
      const line = `        ${name}`;
      const [{ tokens }] = tokenise(line);
      const token = tokens.find((t) => t.startIndex === 8);
      assert.equal(token?.endIndex, line.length, line);
      assert.equal(scopeOf(token), scope, line);
    }
  }
});

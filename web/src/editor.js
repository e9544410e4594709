// The editor: CodeMirror 6 in a shadow root, with vesk's highlighting, the
// lint markers, the source lines linked to the object file and the tokens
// of the explained object line marked in their fields' colours.
//
// CodeMirror keeps line ends as typed (a lone CR included) when told that
// only LF separates lines, its lint markers and line decorations take the
// analysis's ranges directly, it needs no eval and, inside a shadow root,
// no inline styles, so the page keeps a strict Content-Security-Policy.
import { EditorSelection, EditorState, StateEffect, StateField, countColumn } from "@codemirror/state";
import {
  EditorView,
  Decoration,
  keymap,
  lineNumbers,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  drawSelection,
} from "@codemirror/view";
import { defaultKeymap, history, historyKeymap, indentLess, indentMore } from "@codemirror/commands";
import { indentUnit } from "@codemirror/language";
import { linter, lintGutter, lintKeymap, setDiagnostics } from "@codemirror/lint";
import { vesk } from "./vesk-lang.js";
import { panelFixes } from "./lint.js";

// Source lines shown as linked to object lines: one line decoration each.
const setLinked = StateEffect.define();
const linkedLine = Decoration.line({ class: "cm-vesk-linked" });
const linkedLines = StateField.define({
  create: () => Decoration.none,
  update(value, tr) {
    value = value.map(tr.changes);
    for (const e of tr.effects) {
      if (!e.is(setLinked)) continue;
      const marks = [...e.value].filter((n) => n >= 1 && n <= tr.state.doc.lines).sort((a, b) => a - b);
      value = Decoration.set(marks.map((n) => linkedLine.range(tr.state.doc.line(n).from)));
    }
    return value;
  },
  provide: (f) => EditorView.decorations.from(f),
});

// The tokens that the explained object line's fields came from, each in
// its field's colour and underline. One mark per colour, made once; each
// tells its class back to the tests.
const setFields = StateEffect.define();
const classOfFieldMark = new Map();
const fieldMarkOf = new Map();
function fieldMark(colour) {
  if (!fieldMarkOf.has(colour)) {
    const className = `cm-vesk-field cm-vesk-field-${colour}`;
    const mark = Decoration.mark({ class: className });
    fieldMarkOf.set(colour, mark);
    classOfFieldMark.set(mark, className);
  }
  return fieldMarkOf.get(colour);
}
const fieldMarks = StateField.define({
  create: () => Decoration.none,
  update(value, tr) {
    value = value.map(tr.changes);
    for (const e of tr.effects) {
      if (!e.is(setFields)) continue;
      const len = tr.state.doc.length;
      const marks = e.value
        .map((m) => ({ from: Math.min(m.from, len), to: Math.min(m.to, len), colour: m.colour }))
        .filter((m) => m.to > m.from)
        .sort((a, b) => a.from - b.from);
      value = Decoration.set(marks.map((m) => fieldMark(m.colour).range(m.from, m.to)));
    }
    return value;
  },
  provide: (f) => EditorView.decorations.from(f),
});

// Tab's indent: up to the next multiple of 8 columns, where the examples
// put their instructions.
const INDENT = 8;

// Tab: blanks up to the next indent column at each cursor; with a
// selection, the selected lines indented. (Escape, then Tab, leaves the
// editor: CodeMirror's own way out.)
function insertIndent(target) {
  const { state, dispatch } = target;
  if (state.selection.ranges.some((r) => !r.empty)) return indentMore(target);
  const change = state.changeByRange((range) => {
    const line = state.doc.lineAt(range.from);
    const column = countColumn(line.text.slice(0, range.from - line.from), state.tabSize);
    const insert = " ".repeat(INDENT - (column % INDENT));
    return { changes: { from: range.from, insert }, range: EditorSelection.cursor(range.from + insert.length) };
  });
  dispatch(state.update(change, { scrollIntoView: true, userEvent: "input.indent" }));
  return true;
}

// Enter: a new line that starts with the current line's leading blanks and
// no more; the blanks after the cursor go, as they would add to them.
function newlineKeepingIndent({ state, dispatch }) {
  const change = state.changeByRange((range) => {
    const indent = /^[ \t]*/.exec(state.doc.lineAt(range.from).text)[0];
    const end = state.doc.lineAt(range.to).to;
    let to = range.to;
    while (to < end && /[ \t]/.test(state.sliceDoc(to, to + 1))) to++;
    const insert = state.lineBreak + indent;
    return { changes: { from: range.from, to, insert }, range: EditorSelection.cursor(range.from + insert.length) };
  });
  dispatch(state.update(change, { scrollIntoView: true, userEvent: "input" }));
  return true;
}

const typing = [
  { key: "Tab", run: insertIndent, shift: indentLess },
  { key: "Enter", run: newlineKeepingIndent },
];

const theme = EditorView.theme({
  ".cm-scroller": { fontFamily: "monospace" },
  "&.cm-focused": { outline: "2px solid var(--focus)", outlineOffset: "-2px" },
  // The colours are the page's (style.css), for the light and the dark scheme.
  "&": { height: "100%", color: "var(--fg)", backgroundColor: "var(--bg)" },
  ".cm-gutters": { backgroundColor: "var(--gutter)", color: "var(--muted)", borderRightColor: "var(--line)" },
  ".cm-activeLine": { backgroundColor: "var(--active)" },
  ".cm-activeLineGutter": { backgroundColor: "var(--active-gutter)" },
  ".cm-cursor": { borderLeftColor: "var(--fg)" },
  "&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground": {
    backgroundColor: "var(--selection)",
  },
  ".cm-tooltip": { backgroundColor: "var(--tooltip)", color: "var(--fg)", borderColor: "var(--line)" },
  ".cm-vesk-raw": { color: "var(--hl-label)", border: "1px solid currentColor", borderRadius: "2px" },
  ".cm-vesk-linked": { backgroundColor: "var(--linked)" },
  ".cm-vesk-field-1": { backgroundColor: "var(--field-1)", textDecoration: "underline solid 2px" },
  ".cm-vesk-field-2": { backgroundColor: "var(--field-2)", textDecoration: "underline dashed 2px" },
  ".cm-vesk-field-3": { backgroundColor: "var(--field-3)", textDecoration: "underline dotted 2px" },
  ".vesk-diag-code": { fontWeight: "bold", marginRight: "0.5em" },
  ".vesk-diag-help": { color: "var(--muted)", marginTop: "0.25em", maxWidth: "40em", whiteSpace: "normal" },
  // The lint panel and its fixes in the page's colours, each target at
  // least 24 px.
  // The panel's list shows a diagnostic with its help whole, beside the
  // close button.
  ".cm-panel.cm-panel-lint": { backgroundColor: "var(--bg)", color: "var(--fg)" },
  ".cm-panel.cm-panel-lint ul": { maxHeight: "12em", marginRight: "28px" },
  ".cm-panel.cm-panel-lint ul:focus-visible": { outline: "2px solid var(--focus)", outlineOffset: "-2px" },
  ".cm-panel.cm-panel-lint ul [aria-selected], .cm-panel.cm-panel-lint ul:focus [aria-selected]": {
    backgroundColor: "var(--panel-selected)",
    color: "var(--fg)",
  },
  ".cm-panel.cm-panel-lint [name=close]": {
    minWidth: "24px",
    minHeight: "24px",
    fontSize: "1.2em",
    color: "var(--fg)",
    cursor: "pointer",
  },
  ".cm-diagnosticAction": {
    display: "inline-block",
    minHeight: "24px",
    minWidth: "24px",
    lineHeight: "20px",
    boxSizing: "border-box",
    backgroundColor: "var(--action)",
    color: "var(--action-fg)",
  },
  ".cm-lintRange-active": { backgroundColor: "var(--lint-active)" },
  ".vesk-sr": {
    position: "absolute",
    width: "1px",
    height: "1px",
    overflow: "hidden",
    clipPath: "inset(50%)",
    whiteSpace: "nowrap",
  },
});

// A byte that is not UTF-8 (decodeSource) is shown as \xHH; the other
// special characters (a byte order mark, a NUL) as CodeMirror shows them.
const rawBytes = highlightSpecialChars({
  addSpecialChars: /[\uf780-\uf7ff]/,
  render(code) {
    if (code < 0xf780 || code > 0xf7ff) return null;
    const hex = (code - 0xf700).toString(16).toUpperCase();
    const span = document.createElement("span");
    span.className = "cm-vesk-raw";
    span.textContent = `\\x${hex}`;
    span.title = `the byte 0x${hex}, which is not UTF-8`;
    return span;
  },
});

// The editor in `host`, holding `doc`. `onEdit(view)` runs after each
// change of the text, `onSelect(view)` after a move of the selection alone.
// It lives in a shadow root: there CodeMirror's styles are constructed
// style sheets, not the <style> elements that it adds to a document,
// which the page's policy (style-src 'self') would refuse.
export function createEditor(host, doc, { onEdit, onSelect }) {
  const root = host.attachShadow({ mode: "open" });
  const parent = document.createElement("div");
  parent.style.height = "100%";
  root.append(parent);
  return new EditorView({
    parent,
    root,
    state: EditorState.create({ doc, extensions: extensions() }),
    dispatchTransactions(trs, view) {
      view.update(trs);
      if (trs.some((tr) => tr.docChanged)) onEdit(view);
      else if (trs.some((tr) => tr.selection)) onSelect(view);
    },
  });
}

function extensions() {
  return [
    // Lines end only at LF: a CR LF or a lone CR stays in the text, as
    // vesk reads it.
    EditorState.lineSeparator.of("\n"),
    lineNumbers(),
    highlightActiveLineGutter(),
    rawBytes,
    history(),
    drawSelection(),
    highlightActiveLine(),
    EditorState.tabSize.of(INDENT),
    indentUnit.of(" ".repeat(INDENT)),
    keymap.of([...typing, ...defaultKeymap, ...historyKeymap, ...lintKeymap]),
    // The lint state from the start, so that the first markers do not
    // reconfigure the editor; the markers come from each analysis.
    vesk,
    linter(null),
    lintGutter(),
    panelFixes,
    linkedLines,
    fieldMarks,
    theme,
    // tabindex: the contenteditable is in the tab order anyway; tools that
    // look for a focusable element in the scroller see it so.
    EditorView.contentAttributes.of({ "aria-label": "vesk source", tabindex: "0" }),
  ];
}

// Replaces the editor's whole text.
export function setText(view, source) {
  view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: source } });
}

// The effects that show `diagnostics` (CodeMirror's lint form) as markers.
export const diagnosticsEffects = (view, diagnostics) => [setDiagnostics(view.state, diagnostics).effects].flat();
// The effect that marks source lines `lines` (numbers from 1) as linked.
export const linkedEffect = (lines) => setLinked.of(lines);
// The effect that marks `marks` ({ from, to, colour }) as explained fields.
export const fieldsEffect = (marks) => setFields.of(marks);

// The first and the last line of the selection.
export function selectedLines(view) {
  const { from, to } = view.state.selection.main;
  return [view.state.doc.lineAt(from).number, view.state.doc.lineAt(to).number];
}

// The line under the page point (x, y), or 0 for none.
export function lineAtPoint(view, x, y) {
  const pos = view.posAtCoords({ x, y });
  return pos == null ? 0 : view.state.doc.lineAt(pos).number;
}

// Scrolls the editor so that line `n` shows.
export function showLine(view, n) {
  view.dispatch({ effects: EditorView.scrollIntoView(view.state.doc.line(n).from, { y: "nearest" }) });
}

// The field marks in the editor: the text under each and its classes.
export function fieldMarksOf(view) {
  const out = [];
  view.state.field(fieldMarks).between(0, view.state.doc.length, (from, to, d) => {
    out.push({ text: view.state.doc.sliceString(from, to), className: classOfFieldMark.get(d) });
  });
  return out;
}

// The numbers of the lines marked as linked.
export function linkedLinesOf(view) {
  const lines = [];
  view.state.field(linkedLines).between(0, view.state.doc.length, (from) => {
    lines.push(view.state.doc.lineAt(from).number);
  });
  return lines;
}

// One live example, for the embed page and for the script that teachers
// put in static pages: the source in the editor beside its object file,
// with the playground's markers, explanations and colours (state.js,
// editor.js, lint.js, views.js), and a link that opens the source in the
// playground. It lives in a shadow root of its own, styled by the
// playground's style.css as a constructed style sheet (which no page's
// style-src refuses), and keeps nothing: no storage, no autosave.
import css from "../style.css";
import { text } from "./analysis.js";
import { shareFragment } from "./share.js";
import * as S from "./state.js";
import * as E from "./editor.js";
import { lintDiagnostics, diagnosticCount } from "./lint.js";
import { explain, renderExplanation, markObjectLine } from "./views.js";

// The playground's colours on the example's host, and a frame small
// enough for a page's column: the panes side by side, stacked when narrow.
const EMBED_CSS = `
:host { display: block; container-type: inline-size; font-size: 0.95rem; }
.example { border: 1px solid var(--line); padding: 0.4em; }
.example .panes { display: flex; gap: 0.4em; }
.example .pane { flex: 1; min-width: 0; }
.example .editor, .example .object { height: 14em; border: 1px solid var(--line); box-sizing: border-box; }
.example .explain { min-height: 0; font-size: 0.9em; }
.example .printed { background: var(--diag); padding: 0.3em; margin: 0.3em 0 0; white-space: pre-wrap; overflow-wrap: anywhere; }
.example .foot { display: flex; flex-wrap: wrap; gap: 0.3em 1em; align-items: center; margin: 0.3em 0 0; font-size: 0.9em; }
.example .foot a { color: var(--focus); }
.example .address { flex: 1 1 16em; min-width: 0; font-family: monospace; }
@container (max-width: 34em) { .example .panes { flex-direction: column; } }
`;

let sheet = null;
// The one style sheet that every example's shadow root adopts.
function styleSheet() {
  if (!sheet) {
    sheet = new CSSStyleSheet();
    sheet.replaceSync(css.replace(/:root\b/g, ":host") + EMBED_CSS);
  }
  return sheet;
}

// `tag` with class `className` and the attributes `attrs`.
function element(tag, className, attrs = {}) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  return e;
}

// The example's elements in `root`.
function build(root) {
  const parts = {
    box: element("div", "example"),
    editor: element("div", "editor"),
    object: element("div", "object", {
      role: "group",
      tabindex: "0",
      "aria-label": "object file: the arrow keys select a line",
    }),
    explain: element("div", "explain", { "aria-live": "polite" }),
    printed: element("pre", "printed"),
    status: element("span", "note status"),
    link: element("a", "open", { target: "_blank", rel: "noopener" }),
    address: element("input", "address", { type: "text", readonly: "", "aria-label": "the playground's address" }),
  };
  const panes = element("div", "panes");
  const left = element("div", "pane");
  const right = element("div", "pane");
  left.append(parts.editor);
  right.append(parts.object);
  panes.append(left, right);
  parts.link.textContent = "Open in the playground";
  parts.printed.hidden = true;
  parts.address.hidden = true;
  const foot = element("p", "foot");
  foot.append(parts.status, parts.link, parts.address);
  parts.box.append(panes, parts.explain, parts.printed, foot);
  root.append(parts.box);
  return parts;
}

// A live example in `host` holding `source`: `analyse` is the library (the
// analyser of analysis.js) and `playground` the playground's address.
// Returns the example; `example.current()` is the analysis on screen.
export function createExample(host, { analyse, source, playground }) {
  const root = host.attachShadow({ mode: "open" });
  root.adoptedStyleSheets = [styleSheet()];
  const ex = { parts: build(root), state: S.createState(analyse), nodes: [], marked: -1, explained: null };
  ex.parts.link.href = playground;
  ex.view = E.createEditor(ex.parts.editor, source, {
    onEdit: () => assembleEditor(ex),
    onSelect: () => linkObject(ex),
  });
  listenToObjectView(ex);
  listenToLink(ex, playground);
  assembleEditor(ex);
  ex.current = () => ex.state.current;
  return ex;
}

// After an edit: assemble, show the object file, the markers and the
// explanation, and point the link at the new source.
function assembleEditor(ex) {
  const current = S.assemble(ex.state, ex.view.state.doc.toString());
  showObject(ex, current.result);
  ex.parts.status.textContent = diagnosticCount(current);
  const markers = E.diagnosticsEffects(ex.view, lintDiagnostics(current));
  ex.view.dispatch({ effects: [...markers, ...explainEffects(ex)] });
  linkObject(ex);
  updateLink(ex, current);
}

// The object file line by line, and the first diagnostic; line elements
// are kept from edit to edit, as the playground keeps them.
function showObject(ex, result) {
  const { nodes } = ex;
  const lines = result.objectLines;
  while (nodes.length < lines.length) {
    const node = element("div", "object-line", { "data-index": String(nodes.length) });
    ex.parts.object.append(node);
    nodes.push(node);
  }
  nodes.forEach((node, i) => {
    node.hidden = i >= lines.length;
    const t = node.hidden ? "" : text(result.object.subarray(lines[i].begin, lines[i].end));
    if (!node.hidden && node.textContent !== t) node.textContent = t;
  });
  ex.parts.object.classList.toggle("partial", result.end !== "complete");
  ex.parts.printed.textContent = text(result.firstDiagnostic);
  ex.parts.printed.hidden = result.firstDiagnostic.length === 0;
}

// The explained object line in words, on its line and on its tokens.
function explainEffects(ex) {
  const { result, bytes } = ex.state.current;
  const i = S.explainedLine(ex.state);
  ex.explained = i >= 0 ? explain(result, bytes, i) : null;
  renderExplanation(ex.parts.explain, ex.explained);
  if (ex.marked >= 0 && ex.nodes[ex.marked]) ex.nodes[ex.marked].replaceChildren(ex.nodes[ex.marked].textContent);
  ex.marked = ex.explained ? i : -1;
  if (ex.explained) markObjectLine(ex.nodes[i], result, ex.explained);
  const marks = new Map();
  for (const p of ex.explained ? ex.explained.parts : []) {
    const t = result.tokens[p.token];
    if (!t || marks.has(p.token)) continue;
    const from = S.charAt(ex.state.current, t.begin);
    marks.set(p.token, { from, to: S.charAt(ex.state.current, t.end), colour: p.colour });
  }
  return [E.linkedEffect(S.linkedSourceLines(ex.state)), E.fieldsEffect([...marks.values()])];
}

// Marks the object lines of the editor's selection and the selected one.
function linkObject(ex) {
  const wanted = S.objectLinesOf(ex.state, ...E.selectedLines(ex.view));
  ex.nodes.forEach((node, i) => {
    node.classList.toggle("from-source", wanted.has(i));
    node.classList.toggle("selected", i === ex.state.selected);
  });
}

// Selects object line `index` (-1 for none) and explains it.
function selectObjectLine(ex, index) {
  const i = S.select(ex.state, index);
  ex.view.dispatch({ effects: explainEffects(ex) });
  linkObject(ex);
  const lines = [...S.sourceLinesOf(ex.state.current.result, i)];
  if (lines.length) E.showLine(ex.view, Math.min(...lines));
}

// A click on an object line selects and explains it; the arrows move the
// selection, Escape clears it.
function listenToObjectView(ex) {
  const view = ex.parts.object;
  const lineOf = (event) => {
    const node = event.target.closest && event.target.closest(".object-line");
    return node ? Number(node.dataset.index) : -1;
  };
  view.addEventListener("click", (event) => selectObjectLine(ex, lineOf(event)));
  view.addEventListener("keydown", (event) => {
    const i = S.selectionAfterKey(ex.state, event.key);
    if (i === null) return;
    event.preventDefault();
    selectObjectLine(ex, i);
  });
}

// The link carries the source as a share link. A frame sandboxed without
// allow-popups opens no new window, so a click also shows the address to
// copy.
function listenToLink(ex, playground) {
  ex.playground = playground.replace(/#.*$/, "");
  ex.parts.link.addEventListener("click", () => {
    const field = ex.parts.address;
    field.value = ex.parts.link.href;
    field.hidden = false;
    field.select();
  });
}

// Points the link at analysis `current`'s source, unless a newer edit
// came first.
async function updateLink(ex, current) {
  const href = ex.playground + (await shareFragment(current.bytes));
  if (ex.state.current !== current) return;
  ex.parts.link.href = href;
  if (!ex.parts.address.hidden) ex.parts.address.value = href;
}

// The object text on screen, for the tests.
export const shownObject = (ex) =>
  ex.nodes
    .filter((n) => !n.hidden)
    .map((n) => n.textContent + "\n")
    .join("");

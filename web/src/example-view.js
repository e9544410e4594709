// The part of a live example that needs no editor, so that the embed page
// shows the object file before the editor's code has loaded: the example's
// shadow root, styled by the playground's style.css as a constructed style
// sheet (which no page's style-src refuses), its elements, the first
// analysis with its object file, and the source as plain text. Every text
// reaches the page through textContent.
import css from "../style.css";
import { text } from "./analysis.js";
import * as S from "./state.js";
import { diagnosticCount } from "./lint.js";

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

// An example in `host` showing `source`'s object file and the source as
// plain text, until startEditor (example.js) puts the editor in: `analyse`
// is the library (the analyser of analysis.js), `playground` the
// playground's address. `example.current()` is the analysis on screen.
export function createView(host, { analyse, source, playground }) {
  const root = host.attachShadow({ mode: "open" });
  root.adoptedStyleSheets = [styleSheet()];
  const ex = { parts: build(root), state: S.createState(analyse), nodes: [], marked: -1, explained: null };
  ex.current = () => ex.state.current;
  ex.source = source;
  ex.playground = playground.replace(/#.*$/, "");
  ex.parts.link.href = ex.playground;
  const first = S.assemble(ex.state, source);
  showObject(ex, first.result);
  ex.parts.status.textContent = diagnosticCount(first);
  ex.preview = element("pre", "preview");
  ex.preview.textContent = source;
  ex.parts.editor.append(ex.preview);
  return ex;
}

// The object file line by line, and the first diagnostic; line elements
// are kept from edit to edit, as the playground keeps them.
export function showObject(ex, result) {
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

// The object text on screen, for the tests.
export const shownObject = (ex) =>
  ex.nodes
    .filter((n) => !n.hidden)
    .map((n) => n.textContent + "\n")
    .join("");

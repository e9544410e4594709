// The playground's editor, loaded by boot.js once the first object file is
// on screen: it makes the page's state, the editor and the views, and
// links them, so that every edit is assembled by the library (compiled to
// WebAssembly) and shown. The pieces, each in its module: state.js (what
// is assembled, selected and pointed at), editor.js (CodeMirror), lint.js
// (the markers and their fixes), views.js (the explanation, the listing,
// the names), keep.js (the work kept, links, files). Every text that comes
// from the source, the library or a share link reaches the page as text
// (textContent, or CodeMirror's own text nodes), never as HTML; esbuild
// bundles all of it into one classic script, which file:// pages can load
// where modules are refused.
import { forEachDiagnostic } from "@codemirror/lint";
import { encodeSource, cutNote } from "./analysis.js";
import * as S from "./state.js";
import * as E from "./editor.js";
import { lintDiagnostics, diagnosticCount } from "./lint.js";
import { explain, renderExplanation, markObjectLine, createTableView, showListing, showNames } from "./views.js";
import { createKeeper, edited } from "./keep.js";
import { listenToEmbedCode } from "./embed-code.js";
import { registerOffline } from "./offline.js";

const $ = (id) => document.getElementById(id);
const VIEWS = ["object", "listing", "by-name", "by-value"];

// What start() builds, shared by the functions below: the state, the
// editor, boot.js's object view, the keeper, the explanation on screen
// and the table views by id.
const page = { state: null, view: null, boot: null, keeper: null, explained: null, marked: -1, tables: {} };

// After an edit: assemble, then show the object file, the chosen view, the
// markers, the links and the explanation.
function assembleEditor(view) {
  const current = S.assemble(page.state, view.state.doc.toString());
  page.boot.showObject(current.result);
  $("download-object").disabled = current.result.end !== "complete";
  $("diagnostic-count").textContent = diagnosticCount(current) + cutNote(current.result);
  renderView();
  const markers = E.diagnosticsEffects(view, lintDiagnostics(current));
  view.dispatch({ effects: [...markers, ...explainEffects()] });
  linkObject();
}

// The view beside the editor that the picker names: the object file, the
// listing or the names.
function renderView() {
  const which = $("view").value;
  for (const id of VIEWS) $(id).hidden = id !== which;
  $("explain").hidden = which !== "object";
  $("object-hint").hidden = which !== "object";
  const { current } = page.state;
  if (which === "listing") showListing(page.tables.listing, current);
  else if (which === "by-name") showNames(page.tables["by-name"], current, false);
  else if (which === "by-value") showNames(page.tables["by-value"], current, true);
}

// The listing and the names tables, each drawn where its box scrolls to.
function createTables() {
  const names = ["NAME", "KIND", "VALUE", "DEFINED", "USED"];
  page.tables = {
    listing: createTableView($("listing"), ["ADDR", "OBJECT", "LINE", "SOURCE"], [0, 2]),
    "by-name": createTableView($("by-name"), names, [2]),
    "by-value": createTableView($("by-value"), names, [2]),
  };
}

// Marks the object lines that came from the editor's selection and from
// the source line under the pointer, and the selected one.
function linkObject() {
  const { state, view } = page;
  const wanted = S.objectLinesOf(state, ...E.selectedLines(view));
  const hovered = S.objectLinesOf(state, state.hoveredSource);
  page.boot.objectNodes.forEach((node, i) => {
    if (node.hidden) return;
    node.classList.toggle("from-source", wanted.has(i));
    node.classList.toggle("hovered-source", hovered.has(i));
    node.classList.toggle("selected", i === state.selected);
  });
}

// The explanation of the object line to explain, in words and on the
// object line, and the editor's effects that link and mark its tokens.
function explainEffects() {
  const { state } = page;
  const i = S.explainedLine(state);
  page.explained = i >= 0 ? explain(state.current, i) : null;
  renderExplanation($("explain"), page.explained);
  markFields();
  return [E.linkedEffect(S.linkedSourceLines(state)), E.fieldsEffect(tokenMarks(state.current, page.explained))];
}

// The editor's ranges of an explanation's tokens, each in its field's
// colour: one per token, though several fields may come from it.
function tokenMarks(current, explanation) {
  const marks = new Map();
  for (const p of explanation ? explanation.parts : []) {
    const t = current.result.tokens[p.token];
    if (!t || marks.has(p.token)) continue;
    marks.set(p.token, { from: S.charAt(current, t.begin), to: S.charAt(current, t.end), colour: p.colour });
  }
  return [...marks.values()];
}

// The explained object line's fields in their colours; the line marked
// before gets its plain text back (its text is the same, so showObject
// keeps it).
function markFields() {
  const nodes = page.boot.objectNodes;
  if (page.marked >= 0) nodes[page.marked].replaceChildren(nodes[page.marked].textContent);
  page.marked = page.explained ? page.explained.index : -1;
  if (page.explained) markObjectLine(nodes[page.marked], page.state.current.result, page.explained);
}

// After the selected or the pointed-at object line changed.
function linkSource() {
  page.view.dispatch({ effects: explainEffects() });
  linkObject();
}

// Selects object line `index` (-1 for none) and scrolls its source into view.
function selectObjectLine(index) {
  const { state, view } = page;
  const i = S.select(state, index);
  linkSource();
  const lines = [...S.sourceLinesOf(state.current.result, i)];
  if (lines.length) E.showLine(view, Math.min(...lines));
  if (i >= 0) page.boot.objectNodes[i].scrollIntoView({ block: "nearest" });
}

// The index of the object line that `event` happened on, or -1.
function objectLineOf(event) {
  const node = event.target.closest && event.target.closest(".object-line");
  return node ? Number(node.dataset.index) : -1;
}

// The object view: pointing links and explains a line, a click selects it;
// the arrows move the selection, Escape clears it.
function listenToObjectView() {
  const objectView = $("object");
  const hover = (i) => S.hoverObject(page.state, i) && linkSource();
  objectView.addEventListener("mouseover", (event) => hover(objectLineOf(event)));
  objectView.addEventListener("mouseleave", () => hover(-1));
  objectView.addEventListener("click", (event) => selectObjectLine(objectLineOf(event)));
  objectView.addEventListener("keydown", (event) => {
    const i = S.selectionAfterKey(page.state, event.key);
    if (i === null) return;
    event.preventDefault();
    selectObjectLine(i);
  });
}

// The editor: the source line under the pointer links its object lines.
function listenToEditor() {
  const { view } = page;
  const hover = (n) => S.hoverSource(page.state, n) && linkObject();
  view.contentDOM.addEventListener("mousemove", (e) => hover(E.lineAtPoint(view, e.clientX, e.clientY)));
  view.contentDOM.addEventListener("mouseleave", () => hover(0));
}

function start(boot) {
  page.boot = boot;
  page.state = S.createState(boot.analyse);
  boot.preview.remove();
  page.view = E.createEditor($("editor"), boot.initial, {
    onEdit(view) {
      assembleEditor(view);
      edited(page.keeper);
    },
    onSelect: linkObject,
  });
  page.keeper = createKeeper({ view: page.view, current: () => page.state.current, boot });
  createTables();
  $("view").addEventListener("change", renderView);
  listenToObjectView();
  listenToEditor();
  listenToEmbedCode(() => page.state.current.bytes);
  assembleEditor(page.view);
  registerOffline();
  window.vesk = testingInterface();
  // When the first object text was on screen (boot.js), and when the
  // editor is.
  window.vesk.firstObjectMs = boot.firstObjectMs;
  requestAnimationFrame(() => {
    window.vesk.editorReadyMs = performance.now();
    document.body.dataset.ready = "true";
  });
}

// For the tests and the console: the editor, the library, and what the
// page shows.
function testingInterface() {
  const { view, state, boot } = page;
  const bytesOf = (r) => ({ object: Array.from(r.object), firstDiagnostic: Array.from(r.firstDiagnostic) });
  return {
    view,
    setSource: (source) => E.setText(view, source),
    selectObjectLine,
    // The library's outcome for a text, as the page would show it.
    analyse(source) {
      const r = state.analyse(typeof source === "string" ? encodeSource(source) : source);
      return { end: r.end, ...bytesOf(r) };
    },
    // The bytes that the library gets for the editor's text.
    sourceBytes: () => Array.from(state.current.bytes),
    // The library's whole analysis of a text's bytes, as the page reads it
    // after every edit (web/bench/measure.js times it).
    library: state.analyse,
    // The outcome of the editor's own text, as bytes.
    current() {
      const { source, result } = state.current;
      return {
        source,
        end: result.end,
        ...bytesOf(result),
        shown: boot
          .shownNodes()
          .map((node) => node.textContent + "\n")
          .join(""),
        printed: $("first-diagnostic").textContent,
      };
    },
    // The markers in the editor: line and column from 1, the message and
    // the names of their fixes.
    diagnostics() {
      const out = [];
      forEachDiagnostic(view.state, (d, from, to) => {
        const line = view.state.doc.lineAt(from);
        const { severity, message } = d;
        const fixes = (d.actions || []).map((a) => a.name);
        out.push({ line: line.number, column: from - line.from + 1, from, to, severity, message, fixes });
      });
      return out;
    },
    // The explained object line's fields, and the editor's text under each
    // field mark.
    explained: () => page.explained,
    fieldMarks: () => E.fieldMarksOf(view),
    linkedSourceLines: () => E.linkedLinesOf(view),
  };
}

start(window.veskBoot);

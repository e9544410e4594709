// One live example, for the embed page and for the script that teachers
// put in static pages: the source in the editor beside its object file,
// with the playground's markers, explanations and colours (state.js,
// editor.js, lint.js, views.js), and a link that opens the source in the
// playground. It lives in a shadow root of its own (example-view.js) and
// keeps nothing: no storage, no autosave.
import { shareFragment } from "./share.js";
import * as S from "./state.js";
import * as E from "./editor.js";
import { lintDiagnostics, diagnosticCount } from "./lint.js";
import { explain, renderExplanation, markObjectLine } from "./views.js";
import { createView, showObject } from "./example-view.js";

// A live example in `host` holding `source` (see createView). The object
// file is on screen when this returns; the editor, slower to start,
// replaces the plain text after the next frame, and `example.ready`
// resolves then.
export function createExample(host, options) {
  const ex = createView(host, options);
  ex.ready = new Promise((resolve) => {
    requestAnimationFrame(() =>
      setTimeout(() => {
        startEditor(ex);
        resolve(ex);
      }),
    );
  });
  return ex;
}

// The editor in place of example `ex`'s plain text, and everything that
// listens.
export function startEditor(ex) {
  ex.preview.remove();
  ex.view = E.createEditor(ex.parts.editor, ex.source, {
    onEdit: () => assembleEditor(ex),
    onSelect: () => linkObject(ex),
  });
  listenToObjectView(ex);
  listenToLink(ex);
  assembleEditor(ex);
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

// The explained object line in words, on its line and on its tokens.
function explainEffects(ex) {
  const { result } = ex.state.current;
  const i = S.explainedLine(ex.state);
  ex.explained = i >= 0 ? explain(ex.state.current, i) : null;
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
function listenToLink(ex) {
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

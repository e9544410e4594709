// The playground's editor, loaded by boot.js once the first object file is
// on screen: the object file assembled on every edit by the library
// compiled to WebAssembly, and the links between the two. Every text that comes from the source, the library or a share link
// reaches the page as text (textContent, or CodeMirror's own text nodes),
// never as HTML.
//
// The editor is CodeMirror 6: it keeps line ends as typed (a lone CR
// included) when told that only LF separates lines, its lint markers and
// line decorations take the analysis's ranges directly, it needs no eval
// and, inside a shadow root, no inline styles, so the page keeps a strict
// Content-Security-Policy; and esbuild bundles it into one classic script,
// which file:// pages can load where modules are refused.
import { EditorState, StateEffect, StateField } from "@codemirror/state";
import {
  EditorView, Decoration, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter,
  highlightSpecialChars, drawSelection,
} from "@codemirror/view";
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { linter, lintGutter, lintKeymap, setDiagnostics, forEachDiagnostic } from "@codemirror/lint";
import { vesk } from "./vesk-lang.js";
import { byteToCharMap, encodeSource, decodeSource } from "./analysis.js";
import { shareFragment } from "./share.js";
import { explain, renderExplanation, renderListing, renderNames, lineStarts } from "./views.js";

const $ = (id) => document.getElementById(id);

// Source lines shown as linked to object lines: one line decoration each.
const setLinked = StateEffect.define();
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
const linkedLine = Decoration.line({ class: "cm-vesk-linked" });

// The tokens that the explained object line's fields came from, each in
// its field's colour and underline.
const setFields = StateEffect.define();
// One mark per colour, made once; each tells its class back to the tests.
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

const theme = EditorView.theme({
  ".cm-scroller": { fontFamily: "monospace" },
  // The colours are the page's (style.css), for the light and the dark scheme.
  "&": { height: "100%", color: "var(--fg)", backgroundColor: "var(--bg)" },
  ".cm-gutters": { backgroundColor: "var(--gutter)", color: "var(--muted)", borderRightColor: "var(--line)" },
  ".cm-activeLine": { backgroundColor: "var(--active)" },
  ".cm-activeLineGutter": { backgroundColor: "var(--active-gutter)" },
  ".cm-cursor": { borderLeftColor: "var(--fg)" },
  "&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground": { backgroundColor: "var(--selection)" },
  ".cm-tooltip": { backgroundColor: "var(--tooltip)", color: "var(--fg)", borderColor: "var(--line)" },
  ".cm-vesk-raw": { color: "var(--hl-label)", border: "1px solid currentColor", borderRadius: "2px" },
  ".cm-vesk-linked": { backgroundColor: "var(--linked)" },
  ".cm-vesk-field-1": { backgroundColor: "var(--field-1)", textDecoration: "underline solid 2px" },
  ".cm-vesk-field-2": { backgroundColor: "var(--field-2)", textDecoration: "underline dashed 2px" },
  ".cm-vesk-field-3": { backgroundColor: "var(--field-3)", textDecoration: "underline dotted 2px" },
  ".vesk-diag-code": { fontWeight: "bold", marginRight: "0.5em" },
  ".vesk-diag-help": { color: "var(--muted)", marginTop: "0.25em", maxWidth: "40em", whiteSpace: "normal" },
});

// A byte that is not UTF-8 (decodeSource) is shown as \xHH.
const rawBytes = highlightSpecialChars({
  addSpecialChars: /[\uf780-\uf7ff]/,
  render(code) {
    const span = document.createElement("span");
    span.className = "cm-vesk-raw";
    span.textContent = "\\x" + (code - 0xf700).toString(16).toUpperCase();
    span.title = `the byte 0x${(code - 0xf700).toString(16).toUpperCase()}, which is not UTF-8`;
    return span;
  },
});

// Offers bytes as a file to save.
function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url));
}

function start(boot) {
  const { analyse, showObject, objectNodes, EXAMPLES } = boot;
  let current = null; // the analysis of the editor's text and what maps it
  let selectedObject = -1;
  let hoveredObject = -1;
  let hoveredSource = 0;

  const objectView = $("object");
  const printed = $("first-diagnostic");

  // The editor's lines that an object line came from.
  function sourceLinesOf(index) {
    const line = current.result.objectLines[index];
    const lines = new Set();
    for (const t of [line.token, line.valueToken]) {
      if (t >= 0) lines.add(current.lineOfByte(current.result.tokens[t].begin));
    }
    return lines;
  }

  function assemble(view) {
    const source = view.state.doc.toString();
    const bytes = encodeSource(source);
    const result = analyse(bytes);
    const map = byteToCharMap(source, bytes.length);
    const doc = view.state.doc;
    const lineOfByte = (b) => doc.lineAt(map[Math.min(b, bytes.length)]).number;
    current = { source, bytes, result, map, lineOfByte };
    const bySource = new Map();
    current.bySource = bySource;
    result.objectLines.forEach((_, i) => {
      for (const n of sourceLinesOf(i)) {
        if (!bySource.has(n)) bySource.set(n, []);
        bySource.get(n).push(i);
      }
    });
    current.starts = lineStarts(bytes);
    showObject(result);
    if ($("download-object")) $("download-object").disabled = result.end !== "complete";
    if (selectedObject >= result.objectLines.length) selectedObject = -1;
    hoveredObject = -1;
    renderView();
    // The markers, the linked lines and the explained fields in one update
    // of the editor.
    const markers = setDiagnostics(view.state, renderDiagnostics());
    view.dispatch({ effects: [...[markers.effects].flat(), linkedEffect(), explainEffect()] });
    linkObject(view);
  }

  function renderDiagnostics() {
    const { result, map, bytes } = current;
    const at = (b) => map[Math.min(b, bytes.length)];
    const diagnostics = result.diagnostics.map((d) => ({
      from: at(d.begin),
      to: Math.max(at(d.begin), at(d.end)),
      severity: d.severity,
      message: `${d.message} (${d.name} ${d.title}): ${d.help}`,
      renderMessage() {
        const box = document.createElement("div");
        const head = document.createElement("div");
        head.className = "vesk-diag-head";
        const code = document.createElement("span");
        code.className = "vesk-diag-code";
        code.textContent = `${d.name} ${d.title}`;
        const message = document.createElement("span");
        message.className = "vesk-diag-message";
        message.textContent = d.message;
        head.append(code, message);
        const help = document.createElement("div");
        help.className = "vesk-diag-help";
        help.textContent = d.help;
        box.append(head, help);
        return box;
      },
    }));
    const errors = result.diagnostics.filter((d) => d.severity === "error").length;
    $("diagnostic-count").textContent =
      `${errors} error${errors === 1 ? "" : "s"}, ${result.diagnostics.length - errors} warning` +
      (result.diagnostics.length - errors === 1 ? "" : "s");
    return diagnostics;
  }

  // Object lines linked to the editor's selection, or to the line under the
  // pointer.
  function linkObject(view) {
    const sel = view.state.selection.main;
    const doc = view.state.doc;
    const wanted = new Set();
    const first = doc.lineAt(sel.from).number;
    const last = doc.lineAt(sel.to).number;
    for (let n = first; n <= last; n++) for (const i of current.bySource.get(n) || []) wanted.add(i);
    const hovered = new Set(current.bySource.get(hoveredSource) || []);
    objectNodes.forEach((node, i) => {
      if (node.hidden) return;
      node.classList.toggle("from-source", wanted.has(i));
      node.classList.toggle("hovered-source", hovered.has(i));
      node.classList.toggle("selected", i === selectedObject);
    });
  }

  // Source lines linked to the selected object line and the one under the
  // pointer.
  function linkedEffect() {
    const lines = new Set();
    for (const i of [selectedObject, hoveredObject]) if (i >= 0) for (const n of sourceLinesOf(i)) lines.add(n);
    return setLinked.of(lines);
  }

  // The object line explained: the one under the pointer, or the selected one.
  let explained = null;
  function explainEffect() {
    const i = hoveredObject >= 0 ? hoveredObject : selectedObject;
    explained = i >= 0 && i < current.result.objectLines.length ? explain(current.result, current.bytes, current.starts, i) : null;
    renderExplanation($("explain"), explained);
    markFields(i);
    const at = (b) => current.map[Math.min(b, current.bytes.length)];
    const marks = [];
    for (const p of explained ? explained.parts : []) {
      if (p.token < 0) continue;
      const t = current.result.tokens[p.token];
      marks.push({ from: at(t.begin), to: at(t.end), colour: p.colour });
    }
    return setFields.of(marks);
  }

  // The explained object line's fields in their colours and underlines, as
  // in the explanation; its text stays the same, so showObject keeps it.
  let marked = -1;
  function markFields(i) {
    if (marked >= 0 && objectNodes[marked]) objectNodes[marked].textContent = objectNodes[marked].textContent;
    marked = explained ? i : -1;
    if (!explained) return;
    const node = objectNodes[i];
    node.textContent = "";
    explained.parts.forEach((p, k) => {
      if (k > 0) node.append(" ");
      const span = document.createElement("span");
      span.className = `field field-${p.colour}`;
      span.textContent = p.field;
      node.append(span);
    });
  }

  function linkSource(view) {
    view.dispatch({ effects: [linkedEffect(), explainEffect()] });
  }

  // The view beside the editor: the object file, the listing or the names.
  const viewPicker = $("view");
  function renderView() {
    const which = viewPicker.value;
    for (const id of ["object", "listing", "by-name", "by-value"]) $(id).hidden = id !== which;
    $("explain").hidden = which !== "object";
    if (which === "listing") renderListing($("listing"), current.result, current.bytes, current.starts);
    else if (which === "by-name") renderNames($("by-name"), current.result, current.starts, false);
    else if (which === "by-value") renderNames($("by-value"), current.result, current.starts, true);
  }
  viewPicker.addEventListener("change", renderView);


  // The editor lives in a shadow root: there CodeMirror's styles are
  // constructed style sheets, not the <style> elements that it adds to a
  // document, which the page's policy (style-src 'self') would refuse.
  const host = $("editor");
  const root = host.attachShadow({ mode: "open" });
  const parent = document.createElement("div");
  parent.style.height = "100%";
  root.append(parent);
  boot.preview.remove();

  const view = new EditorView({
    parent,
    root,
    state: EditorState.create({
      doc: boot.initial,
      extensions: [
        // Lines end only at LF: a CR LF or a lone CR stays in the text, as
        // vesk reads it.
        EditorState.lineSeparator.of("\n"),
        lineNumbers(), highlightActiveLineGutter(), rawBytes, history(), drawSelection(),
        highlightActiveLine(), keymap.of([...defaultKeymap, ...historyKeymap, ...lintKeymap]),
        // The lint state from the start, so that the first markers do not
        // reconfigure the editor; the markers come from assemble().
        vesk, linter(null), lintGutter(), linkedLines, fieldMarks, theme,
        // tabindex: the contenteditable is in the tab order anyway; tools that
        // look for a focusable element in the scroller see it so.
        EditorView.contentAttributes.of({ "aria-label": "vesk source", tabindex: "0" }),
      ],
    }),
    dispatchTransactions(trs, view) {
      view.update(trs);
      if (trs.some((tr) => tr.docChanged)) {
        assemble(view);
        save();
      }
      else if (trs.some((tr) => tr.selection)) linkObject(view);
    },
  });

  view.contentDOM.addEventListener("mousemove", (event) => {
    const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
    const n = pos == null ? 0 : view.state.doc.lineAt(pos).number;
    if (n !== hoveredSource) {
      hoveredSource = n;
      linkObject(view);
    }
  });
  view.contentDOM.addEventListener("mouseleave", () => {
    hoveredSource = 0;
    linkObject(view);
  });

  const lineIndex = (event) => {
    const node = event.target.closest && event.target.closest(".object-line");
    return node ? Number(node.dataset.index) : -1;
  };
  objectView.addEventListener("mouseover", (event) => {
    const i = lineIndex(event);
    if (i !== hoveredObject) {
      hoveredObject = i;
      linkSource(view);
    }
  });
  objectView.addEventListener("mouseleave", () => {
    hoveredObject = -1;
    linkSource(view);
  });
  objectView.addEventListener("click", (event) => selectObjectLine(lineIndex(event)));
  // From the keyboard: the arrows move the selected object line, Escape
  // clears it.
  objectView.addEventListener("keydown", (event) => {
    const count = current.result.objectLines.length;
    let i = selectedObject;
    if (event.key === "ArrowDown") i = Math.min(count - 1, i + 1);
    else if (event.key === "ArrowUp") i = i < 0 ? count - 1 : Math.max(0, i - 1);
    else if (event.key === "Escape") i = -1;
    else return;
    event.preventDefault();
    selectObjectLine(i);
    if (i >= 0) objectNodes[i].scrollIntoView({ block: "nearest" });
  });

  function selectObjectLine(i) {
    selectedObject = i;
    linkSource(view);
    linkObject(view);
    const lines = i >= 0 ? [...sourceLinesOf(i)] : [];
    if (lines.length) {
      const pos = view.state.doc.line(Math.min(...lines)).from;
      view.dispatch({ effects: EditorView.scrollIntoView(pos, { y: "nearest" }) });
    }
  }

  const picker = $("example");
  for (const name of Object.keys(EXAMPLES)) {
    const option = document.createElement("option");
    option.value = name;
    option.textContent = name;
    picker.append(option);
  }
  picker.value = boot.exampleName;
  picker.addEventListener("change", () => setSource(EXAMPLES[picker.value] ?? ""));

  $("share").addEventListener("click", async () => {
    const link = location.href.replace(/#.*$/, "") + (await shareFragment(current.bytes));
    const field = $("share-link");
    // Chromium opens no address longer than 2 MB.
    const box = $("message");
    box.hidden = link.length <= 2 * 1024 * 1024;
    box.textContent = box.hidden ? "" : `This source is too long for a share link (${link.length} characters; at most 2 MB open): download it instead.`;
    field.value = link;
    field.hidden = false;
    field.select();
    window.history.replaceState(null, "", link);
    document.body.dataset.shared = String(link.length);
  });

  // The source is kept as it is typed, and the next visit starts with it.
  function save() {
    try {
      localStorage.setItem(boot.SAVED, current.source);
    } catch {
      // No storage, or full: the source is only in the page.
    }
  }

  // A local file is read as bytes, so that bytes that are not UTF-8 reach
  // the library as they are.
  const opener = $("open");
  $("open-button").addEventListener("click", () => opener.click());
  opener.addEventListener("change", async () => {
    const file = opener.files[0];
    if (!file) return;
    setSource(decodeSource(new Uint8Array(await file.arrayBuffer())));
    fileName = file.name.replace(/\.s$/i, "");
    picker.value = "";
    opener.value = "";
    document.body.dataset.opened = file.name;
  });
  let fileName = boot.exampleName ? boot.exampleName.replace(/\.s$/, "") : "program";
  picker.addEventListener("change", () => {
    if (picker.value) fileName = picker.value.replace(/\.s$/, "");
  });
  $("download-source").addEventListener("click", () => download(current.bytes, `${fileName}.s`, "text/plain"));
  $("download-object").addEventListener("click", () => download(current.result.object, `${fileName}.obj`, "text/plain"));
  function setSource(source) {
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: source } });
  }

  assemble(view);

  // For the tests and the console: the editor, the library, and what the
  // page shows.
  window.vesk = {
    view,
    setSource,
    selectObjectLine,
    // The library's outcome for a text, as the page would show it.
    analyse(source) {
      const r = analyse(typeof source === "string" ? encodeSource(source) : source);
      return { end: r.end, object: Array.from(r.object), firstDiagnostic: Array.from(r.firstDiagnostic) };
    },
    // The bytes that the library gets for the editor's text.
    sourceBytes: () => Array.from(current.bytes),
    // The library's whole analysis of a text's bytes, as the page reads it
    // after every edit (web/bench/measure.js times it).
    library: analyse,
    // The outcome of the editor's own text, as bytes.
    current() {
      return {
        source: current.source,
        end: current.result.end,
        object: Array.from(current.result.object),
        firstDiagnostic: Array.from(current.result.firstDiagnostic),
        shown: boot.shownNodes().map((node) => node.textContent + "\n").join(""),
        printed: printed.textContent,
      };
    },
    // The markers in the editor: line and column from 1, and the message.
    diagnostics() {
      const out = [];
      forEachDiagnostic(view.state, (d, from, to) => {
        const line = view.state.doc.lineAt(from);
        out.push({ line: line.number, column: from - line.from + 1, from, to, severity: d.severity, message: d.message });
      });
      return out;
    },
    // The explained object line's fields, and the editor's text under each
    // field mark.
    explained: () => explained,
    fieldMarks() {
      const out = [];
      view.state.field(fieldMarks).between(0, view.state.doc.length, (from, to, d) => {
        out.push({ text: view.state.doc.sliceString(from, to), className: classOfFieldMark.get(d) });
      });
      return out;
    },
    linkedSourceLines() {
      const lines = [];
      view.state.field(linkedLines).between(0, view.state.doc.length, (from) => {
        lines.push(view.state.doc.lineAt(from).number);
      });
      return lines;
    },
  };
  // When the first object text was on screen (boot.js), and when the
  // editor is.
  window.vesk.firstObjectMs = boot.firstObjectMs;
  requestAnimationFrame(() => {
    window.vesk.editorReadyMs = performance.now();
    document.body.dataset.ready = "true";
  });
}

start(window.veskBoot);

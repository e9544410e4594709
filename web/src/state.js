// The page's state, each piece written by one function here: the analysis
// of the editor's text (assemble, after every edit), the selected object
// line (select) and what the pointer is over (hoverObject, hoverSource).
// Everything on screen is drawn from these; the functions are passed the
// state first, so that a test or a second editor could make another.
import { byteToCharMap, encodeSource } from "./analysis.js";

// A fresh state for the library's `analyse`; nothing is assembled yet.
export function createState(analyse) {
  return {
    analyse, // the library: source bytes to their analysis
    current: null, // the analysis of the editor's text, and its maps (assemble)
    selected: -1, // the selected object line, -1 for none
    hoveredObject: -1, // the object line under the pointer, -1 for none
    hoveredSource: 0, // the source line under the pointer, 0 for none
  };
}

// Analyses the editor's text `source`: its bytes, the analysis, the
// editor's position of each byte, and the object lines of each source
// line. A selection past the new object file is dropped.
export function assemble(state, source) {
  const bytes = encodeSource(source);
  const result = state.analyse(bytes);
  const map = byteToCharMap(source, bytes.length);
  state.current = { source, bytes, result, map, bySource: objectLinesBySource(result) };
  if (state.selected >= result.objectLines.length) state.selected = -1;
  state.hoveredObject = -1;
  return state.current;
}

// The editor's lines (LF-counted, as the analysis counts them) that object
// line `index` of `result` came from: its token's and its value's.
export function sourceLinesOf(result, index) {
  const line = result.objectLines[index];
  const lines = new Set();
  if (!line) return lines;
  for (const t of [line.token, line.valueToken]) {
    if (t >= 0 && t < result.tokens.length) lines.add(result.tokens[t].lineNumber);
  }
  return lines;
}

// Each source line's object lines, in order.
function objectLinesBySource(result) {
  const bySource = new Map();
  result.objectLines.forEach((_, i) => {
    for (const n of sourceLinesOf(result, i)) {
      if (!bySource.has(n)) bySource.set(n, []);
      bySource.get(n).push(i);
    }
  });
  return bySource;
}

// The object lines that came from source lines `first` to `last`.
export function objectLinesOf(state, first, last = first) {
  const lines = new Set();
  for (let n = first; n <= last; n++) for (const i of state.current.bySource.get(n) || []) lines.add(i);
  return lines;
}

// The editor's position of byte `offset` of the source that `current`
// (what assemble returned) analysed.
export function charAt(current, offset) {
  const { map, bytes } = current;
  return map[Math.min(Math.max(offset, 0), bytes.length)];
}

// The number of object lines of the current analysis.
export const objectLineCount = (state) => state.current.result.objectLines.length;

// Selects object line `index` (-1 for none; one past either end is the
// nearest end); returns the line selected.
export function select(state, index) {
  const count = objectLineCount(state);
  state.selected = count === 0 || index < 0 ? -1 : Math.min(index, count - 1);
  return state.selected;
}

// The object line that key `key` moves the selection to, or null when the
// key does not move it: down and up by one, stopping at the ends (up from
// none is the last line), Escape to none.
export function selectionAfterKey(state, key) {
  const count = objectLineCount(state);
  const i = state.selected;
  if (key === "ArrowDown") return count === 0 ? -1 : Math.min(count - 1, i + 1);
  if (key === "ArrowUp") return i < 0 ? count - 1 : Math.max(0, i - 1);
  if (key === "Escape") return -1;
  return null;
}

// Records the object line under the pointer; true when it changed.
export function hoverObject(state, index) {
  if (index === state.hoveredObject) return false;
  state.hoveredObject = index;
  return true;
}

// Records the source line under the pointer; true when it changed.
export function hoverSource(state, line) {
  if (line === state.hoveredSource) return false;
  state.hoveredSource = line;
  return true;
}

// The object line to explain: the one under the pointer, or the selected one.
export function explainedLine(state) {
  const i = state.hoveredObject >= 0 ? state.hoveredObject : state.selected;
  return i < objectLineCount(state) ? i : -1;
}

// The source lines linked to the object file: those of the selected object
// line and of the one under the pointer.
export function linkedSourceLines(state) {
  const lines = new Set();
  for (const i of [state.selected, state.hoveredObject]) {
    for (const n of sourceLinesOf(state.current.result, i)) lines.add(n);
  }
  return lines;
}

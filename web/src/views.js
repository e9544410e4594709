// What the page shows beside the object file, drawn from the analysis
// alone: an object line's fields with what each means and the token it
// came from, the listing's rows and the names tables in their two orders,
// in the words and the order that vesk-list gives them. The page counts no
// lines and knows no mnemonic. Every text reaches the page through
// textContent.
import { text, decodeSource } from "./analysis.js";
import { charAt } from "./state.js";

// A source's bytes as the tools show them: each byte of no valid UTF-8
// (which decodeSource keeps as U+F700 + byte) as one U+FFFD.
const shown = (bytes) => decodeSource(bytes).replace(/[\uf780-\uf7ff]/g, "\ufffd");

// The text of object line `index` of `result`.
export const objectLineText = (result, index) => {
  const l = result.objectLines[index];
  return text(result.object.subarray(l.begin, l.end));
};

// The number of characters (code points, as the editor shows them) in
// `s` from `from` to `to`.
function characters(s, from, to) {
  const isHigh = (c) => c >= 0xd800 && c <= 0xdbff;
  const isLow = (c) => c >= 0xdc00 && c <= 0xdfff;
  let n = 0;
  for (let i = from; i < to; i++) {
    // The second half of a surrogate pair is no character of its own.
    if (!(isLow(s.charCodeAt(i)) && i > from && isHigh(s.charCodeAt(i - 1)))) n++;
  }
  return n;
}

// Where token `token` of the analysis `current` (what assemble returned)
// is, "LINE:COLUMN" with the analysis's LF-counted line and the column in
// the editor's characters, or "-" for none. The analysis gives the
// column in bytes; the line starts that many bytes before the token.
export function place(current, token) {
  const t = token >= 0 && token < current.result.tokens.length ? current.result.tokens[token] : null;
  if (!t) return "-";
  const from = charAt(current, t.begin - (t.column - 1));
  const to = charAt(current, t.begin);
  const column = to - from === t.column - 1 ? t.column : characters(current.source, from, to) + 1;
  return `${t.lineNumber}:${column}`;
}

// Object line `index` of the analysis `current` explained: its text and,
// per field, the field's text, what it means, the token it came from (-1
// for none) with its text and place, and its colour (one per token, in
// the order they come; 0 for none).
export function explain(current, index) {
  const { result, bytes } = current;
  const colours = new Map();
  const parts = result.objectLines[index].fields.map((f) => {
    const t = f.token >= 0 && f.token < result.tokens.length ? result.tokens[f.token] : null;
    if (t && !colours.has(f.token)) colours.set(f.token, colours.size + 1);
    return {
      field: text(result.object.subarray(f.begin, f.end)),
      begin: f.begin,
      end: f.end,
      meaning: f.meaning,
      token: t ? f.token : -1,
      tokenText: t ? shown(bytes.subarray(t.begin, t.end)) : "",
      at: place(current, f.token),
      colour: t ? colours.get(f.token) : 0,
    };
  });
  return { index, line: objectLineText(result, index), parts };
}

// A field's text in its colour and underline.
function fieldSpan(part, content) {
  const span = document.createElement("span");
  span.className = `field field-${part.colour}`;
  span.textContent = content;
  return span;
}

// The explanation in `box`: each field's meaning, as the library words it
// (it starts with the field), in the field's colour, and where its token is.
export function renderExplanation(box, explanation) {
  box.textContent = "";
  if (!explanation) return;
  const head = document.createElement("div");
  head.textContent = `Object line ${explanation.line}:`;
  const list = document.createElement("ul");
  for (const p of explanation.parts) {
    const item = document.createElement("li");
    item.append(fieldSpan(p, p.meaning));
    if (p.token >= 0) item.append(` (from ${JSON.stringify(p.tokenText)} at ${p.at})`);
    list.append(item);
  }
  box.append(head, list);
}

// Object line `node` with the explained fields in their colours: the text
// between the fields stays as it is.
export function markObjectLine(node, result, explanation) {
  const line = result.objectLines[explanation.index];
  const piece = (from, to) => text(result.object.subarray(from, to));
  node.textContent = "";
  let at = line.begin;
  for (const p of explanation.parts) {
    if (p.begin > at) node.append(piece(at, p.begin));
    node.append(fieldSpan(p, p.field));
    at = Math.max(at, p.end);
  }
  if (line.end > at) node.append(piece(at, line.end));
}

// Rows drawn above and below those in view, so that a short scroll shows
// rows already there.
const MARGIN = 30;

// A table in `box` whose rows are drawn only where the box shows them,
// between two spacers as high as the rows not drawn: the listing of a large
// source has more rows than a page can lay out on each keystroke. The rows
// are of one height (a cell never wraps). Find in page sees only the rows
// drawn; the table tells assistive technology its row count and each row's
// place (aria-rowcount, aria-rowindex).
export function createTableView(box, headings, numeric) {
  const table = document.createElement("table");
  const head = table.createTHead().insertRow();
  head.setAttribute("aria-rowindex", "1");
  headings.forEach((h, i) => {
    const th = document.createElement("th");
    th.scope = "col";
    th.textContent = h;
    if (numeric.includes(i)) th.className = "num";
    head.append(th);
  });
  const spacer = () => Object.assign(document.createElement("div"), { className: "spacer" });
  const none = Object.assign(document.createElement("p"), { textContent: "(none)", hidden: true });
  const tv = { box, table, body: table.createTBody(), before: spacer(), after: spacer(), none, numeric };
  Object.assign(tv, { columns: headings.length, count: 0, cellsOf: null, rowHeight: 0 });
  box.append(tv.before, table, tv.after, none);
  box.addEventListener("scroll", () => drawRows(tv), { passive: true });
  return tv;
}

// Shows `count` rows, row i's cells being `cellsOf(i)`, in table view `tv`.
// `widths` are the widest cell of each column but the last, in
// characters: the columns keep their width as other rows are drawn.
function showRows(tv, count, cellsOf, widths) {
  tv.count = count;
  tv.cellsOf = cellsOf;
  tv.table.setAttribute("aria-rowcount", String(count + 1));
  tv.table.hidden = count === 0 && !tv.none.hidden;
  widths.forEach((w, i) => {
    const width = `${w}ch`;
    const th = tv.table.tHead.rows[0].cells[i];
    if (th.style.minWidth !== width) th.style.minWidth = width;
  });
  drawRows(tv);
}

// The length of the longest of `numbers` written out (a minus sign too).
const digits = (numbers) => numbers.reduce((most, n) => Math.max(most, String(n).length), 1);

// A new row of the table view's columns.
function newRow(tv) {
  const tr = document.createElement("tr");
  for (let i = 0; i < tv.columns; i++) {
    const td = tr.insertCell();
    if (tv.numeric.includes(i)) td.className = "num";
  }
  return tr;
}

// Browsers lay out no box higher than some 17 million pixels (Firefox;
// Chromium 33 million): rows past this height share it, in proportion, so
// that the scroll bar's length still goes from the first row to the last,
// and a scroll of one screen moves more than a screen of rows.
const MOST_HEIGHT = 15e6;

// Draws the rows that the box shows, and the margins about them; a row
// element is kept from draw to draw and its cells written only when they
// change.
function drawRows(tv) {
  const { box, body } = tv;
  if (box.hidden || !tv.cellsOf) return;
  const height = tv.rowHeight || 20;
  // Read before the rows change: a shorter table would clamp the scroll.
  const { scrollTop, clientHeight } = box;
  const shown = Math.ceil(clientHeight / height);
  const scaled = tv.count * height > MOST_HEIGHT;
  const rowsHeight = scaled ? MOST_HEIGHT : tv.count * height;
  // The row at the top of the box, as far down the rows as the scroll is.
  const top = scaled
    ? Math.min(1, scrollTop / (rowsHeight - clientHeight)) * Math.max(0, tv.count - shown)
    : scrollTop / height;
  const first = Math.min(tv.count, Math.max(0, Math.floor(top) - MARGIN));
  const last = Math.min(tv.count, Math.ceil(top) + shown + MARGIN);
  while (body.rows.length < last - first) body.append(newRow(tv));
  while (body.rows.length > last - first) body.lastChild.remove();
  for (let i = first; i < last; i++) {
    const tr = body.rows[i - first];
    const cells = tv.cellsOf(i);
    tr.setAttribute("aria-rowindex", String(i + 2));
    for (let k = 0; k < cells.length; k++) {
      if (tr.cells[k].textContent !== cells[k]) tr.cells[k].textContent = cells[k];
    }
  }
  // Unscaled, the rows stay where they are as the box scrolls; scaled, the
  // rows drawn are moved to where the box shows them.
  const drawn = (last - first) * height;
  const before = scaled
    ? Math.min(Math.max(0, scrollTop - (top - first) * height), rowsHeight - drawn)
    : first * height;
  tv.before.style.height = `${Math.round(before)}px`;
  tv.after.style.height = `${Math.max(0, Math.round(rowsHeight - before - drawn))}px`;
  // The first drawing measures the rows and draws again at their height.
  if (!tv.rowHeight && body.rows.length) {
    tv.rowHeight = body.rows[0].getBoundingClientRect().height;
    if (tv.rowHeight) drawRows(tv);
  }
}

// One listing row's cells: address, object line, and on a line's first
// row its number and its text.
function listingCells(result, bytes, row) {
  const o = row.objectLine >= 0 ? result.objectLines[row.objectLine] : null;
  return [
    o && o.kind !== "end" ? String(o.address) : "",
    o ? objectLineText(result, row.objectLine) : "",
    row.first ? String(row.line) : "",
    row.first ? shown(bytes.subarray(row.textBegin, row.textEnd)) : "",
  ];
}

// The listing of the analysis `current` in table view `tv`.
export function showListing(tv, current) {
  const { result, bytes } = current;
  const lines = result.objectLines;
  const widths = [
    digits(lines.map((l) => l.address)),
    lines.reduce((most, l) => Math.max(most, l.end - l.begin), 0),
    digits([result.listing.length ? result.listing[result.listing.length - 1].line : 0]),
  ];
  showRows(tv, result.listing.length, (i) => listingCells(result, bytes, result.listing[i]), widths);
}

// One name's cells: name, kind, value, where it is defined and used.
// The uses only when `withUses`.
function nameCells(current, n, withUses) {
  return [
    n.name,
    n.kind,
    n.value === null ? "-" : String(n.value),
    place(current, n.definition),
    !withUses ? "" : n.uses.length ? n.uses.map((u) => place(current, u)).join(", ") : "-",
  ];
}

// The names worth listing, by name or by value, as the analysis orders
// them, in table view `tv`; "(none)" when there are none.
export function showNames(tv, current, byValue) {
  const { result } = current;
  const order = byValue ? result.namesByValue : result.namesByName;
  tv.none.hidden = order.length > 0;
  const widths = [0, 0, 0, 0];
  for (const i of order) {
    nameCells(current, result.names[i], false).forEach((cell, k) => {
      if (k < widths.length) widths[k] = Math.max(widths[k], cell.length);
    });
  }
  showRows(tv, order.length, (i) => nameCells(current, result.names[order[i]], true), widths);
}

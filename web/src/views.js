// What the page shows beside the object file, drawn from the analysis
// alone: an object line's fields with what each means and the token it
// came from, the listing's rows and the names tables in their two orders,
// in the words and the order that vesk-list gives them. The page counts no
// lines and knows no mnemonic. Every text reaches the page through
// textContent.
import { text, decodeSource, place } from "./analysis.js";

// A source's bytes as the tools show them: each byte of no valid UTF-8
// (which decodeSource keeps as U+F700 + byte) as one U+FFFD.
const shown = (bytes) => decodeSource(bytes).replace(/[\uf780-\uf7ff]/g, "\ufffd");

// The text of object line `index` of `result`.
export const objectLineText = (result, index) => {
  const l = result.objectLines[index];
  return text(result.object.subarray(l.begin, l.end));
};

// Object line `index` explained: its text and, per field, the field's
// text, what it means, the token it came from (-1 for none) with its text
// and place, and its colour (one per token, in the order they come; 0 for
// none).
export function explain(result, bytes, index) {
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
      at: place(result, f.token),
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

function table(headings, rows, numeric) {
  const t = document.createElement("table");
  const head = t.createTHead().insertRow();
  headings.forEach((h, i) => {
    const th = document.createElement("th");
    th.scope = "col";
    th.textContent = h;
    if (numeric.includes(i)) th.className = "num";
    head.append(th);
  });
  const body = t.createTBody();
  for (const row of rows) {
    const tr = body.insertRow();
    row.forEach((cell, i) => {
      const td = tr.insertCell();
      td.textContent = cell;
      if (numeric.includes(i)) td.className = "num";
    });
  }
  return t;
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

export function renderListing(box, result, bytes) {
  box.textContent = "";
  const rows = result.listing.map((row) => listingCells(result, bytes, row));
  box.append(table(["ADDR", "OBJECT", "LINE", "SOURCE"], rows, [0, 2]));
}

// One name's cells: name, kind, value, where it is defined and used.
function nameCells(result, n) {
  return [
    n.name,
    n.kind,
    n.value === null ? "-" : String(n.value),
    place(result, n.definition),
    n.uses.length ? n.uses.map((u) => place(result, u)).join(", ") : "-",
  ];
}

// The names worth listing, by name or by value, as the analysis orders them.
export function renderNames(box, result, byValue) {
  box.textContent = "";
  const order = byValue ? result.namesByValue : result.namesByName;
  if (order.length === 0) box.textContent = "(none)";
  else
    box.append(
      table(
        ["NAME", "KIND", "VALUE", "DEFINED", "USED"],
        order.map((i) => nameCells(result, result.names[i])),
        [2],
      ),
    );
}

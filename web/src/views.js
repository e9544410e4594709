// What the page shows beside the object file, from the analysis alone: the
// explanation of one object line (each field and the token it came from),
// the listing (each source line with its addresses and object lines) and
// the names by name and by value, as vesk-list prints them. Every text
// reaches the page through textContent.
import { text } from "./analysis.js";

// The mnemonics by opcode (docs/language.md, "Instructions").
const MNEMONICS = [];
"NOP LDA STA JMP JT JF CALL".split(" ").forEach((m, i) => (MNEMONICS[i] = m));
"ADD SUB AND OR XOR EQ LT LE GT GE ADDI SUBI ANDI ORI XORI EQI LTI LEI GTI GEI MVA MVR LDX STX MVI TRAP RET NOT CLR INC DEC"
  .split(" ")
  .forEach((m, i) => (MNEMONICS[10 + i] = m));
export const mnemonicOf = (opcode) => MNEMONICS[opcode] ?? `opcode ${opcode}`;

// Lines and byte columns from 1, counted by LF, as vesk-list counts them.
export function lineStarts(bytes) {
  const starts = [0];
  for (let i = 0; i < bytes.length; i++) if (bytes[i] === 10) starts.push(i + 1);
  return starts;
}
function lineOf(starts, offset) {
  let lo = 0;
  let hi = starts.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid] <= offset) lo = mid;
    else hi = mid - 1;
  }
  return lo + 1;
}
export function place(result, starts, token) {
  if (token < 0 || token >= result.tokens.length) return "-";
  const begin = result.tokens[token].begin;
  const line = lineOf(starts, begin);
  return `${line}:${begin - starts[line - 1] + 1}`;
}

const tokenText = (bytes, t) => text(bytes.subarray(t.begin, t.end));
const NUMBER = /^#?-?[0-9]*$/;

// The fields of object line `index`: each with its text, the token it came
// from (-1 for none), the line of that token and what it means.
export function explain(result, bytes, starts, index) {
  const l = result.objectLines[index];
  const fields = text(result.object.subarray(l.begin, l.end)).split(" ");
  const tok = (t) => (t >= 0 && t < result.tokens.length ? result.tokens[t] : null);
  const name = (t) => (tok(t) ? tokenText(bytes, tok(t)) : "");
  const value = (word) => {
    const t = l.valueToken;
    if (!tok(t)) return `no operand, ${l.value}`;
    const written = name(t);
    const what = word ? "word" : "operand";
    return NUMBER.test(written) ? `${what} ${written}` : `${what} ${written} = ${l.value}`;
  };
  let parts;
  if (l.kind === "address") {
    parts = [
      { field: fields[0], token: l.token, meaning: "address line: a section starts" },
      { field: fields.slice(1).join(" "), token: l.valueToken, meaning: `origin ${l.value}` },
    ];
  } else if (l.kind === "word") {
    parts = [
      { field: fields[0], token: l.token, meaning: "data word" },
      { field: fields.slice(1).join(" "), token: l.valueToken, meaning: value(true) },
    ];
  } else if (l.kind === "end") {
    parts = [{ field: fields[0], token: l.token, meaning: "end: the object file is complete" }];
  } else if (fields[0] === "L") {
    parts = [
      { field: `L ${fields[1]}`, token: l.token, meaning: `plain form: opcode ${fields[1]}, ${mnemonicOf(l.opcode)}` },
      { field: fields.slice(2).join(" "), token: l.valueToken, meaning: value(false) },
    ];
  } else {
    const form = fields[0] === "I" ? "immediate form" : fields[1] === "13" ? "register form, one register" : "register form";
    parts = [
      { field: `${fields[0]} ${fields[1]}`, token: l.token, meaning: form },
      { field: fields[2], token: l.token, meaning: `function ${mnemonicOf(l.opcode)}` },
      { field: fields.slice(3).join(" "), token: l.valueToken, meaning: value(false) },
    ];
  }
  // One colour (and underline style) per token, in the order they come.
  const colours = new Map();
  for (const p of parts) {
    p.tokenText = name(p.token);
    p.at = place(result, starts, p.token);
    if (p.token >= 0 && !colours.has(p.token)) colours.set(p.token, colours.size + 1);
    p.colour = p.token >= 0 ? colours.get(p.token) : 0;
  }
  return { line: fields.join(" "), parts };
}

// The explanation as elements.
export function renderExplanation(box, explanation) {
  box.textContent = "";
  if (!explanation) return;
  const head = document.createElement("div");
  head.textContent = `Object line ${explanation.line}:`;
  const list = document.createElement("ul");
  for (const p of explanation.parts) {
    const item = document.createElement("li");
    const field = document.createElement("span");
    field.className = `field field-${p.colour}`;
    field.textContent = p.field;
    item.append(field, `: ${p.meaning}`);
    if (p.token >= 0) item.append(` (from ${JSON.stringify(p.tokenText)} at ${p.at})`);
    list.append(item);
  }
  box.append(head, list);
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

// The listing's rows: address, object line, source line number (only on a
// line's first row) and source text. An object line goes with the line of
// its token, or the line before it when it has none.
export function listingRows(result, bytes, starts) {
  const count = bytes.length && bytes[bytes.length - 1] === 10 ? starts.length - 1 : starts.length;
  const objects = Array.from({ length: count + 2 }, () => []);
  let previous = 1;
  result.objectLines.forEach((o, i) => {
    const t = o.token >= 0 ? o.token : o.valueToken;
    if (t >= 0 && t < result.tokens.length) previous = lineOf(starts, result.tokens[t].begin);
    objects[Math.min(Math.max(previous, 1), count + 1)].push(i);
  });
  const lineText = (n) => {
    if (n > starts.length) return "";
    let end = n < starts.length ? starts[n] - 1 : bytes.length;
    if (end > starts[n - 1] && bytes[end - 1] === 13) end--;
    return text(bytes.subarray(starts[n - 1], end));
  };
  const rows = [];
  for (let n = 1; n <= count + 1; n++) {
    const here = objects[n];
    if (n > count && here.length === 0) break;
    const source = lineText(n);
    if (here.length === 0) rows.push(["", "", String(n), source]);
    here.forEach((i, k) => {
      const o = result.objectLines[i];
      rows.push([
        o.kind === "end" ? "" : String(o.address),
        text(result.object.subarray(o.begin, o.end)),
        k === 0 ? String(n) : "",
        k === 0 ? source : "",
      ]);
    });
  }
  return rows;
}

// The names worth listing, by name or by value (those without one last).
export function nameRows(result, starts, byValue) {
  const names = result.names.filter((n) => (n.kind !== "mnemonic" && n.kind !== "register") || n.uses.length > 0);
  names.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  if (byValue) {
    names.sort((a, b) => {
      if ((a.value === null) !== (b.value === null)) return a.value === null ? 1 : -1;
      return a.value === null ? 0 : a.value - b.value;
    });
  }
  return names.map((n) => [
    n.name, n.kind, n.value === null ? "-" : String(n.value), place(result, starts, n.definition),
    n.uses.length ? n.uses.map((u) => place(result, starts, u)).join(", ") : "-",
  ]);
}

export function renderListing(box, result, bytes, starts) {
  box.textContent = "";
  box.append(table(["ADDR", "OBJECT", "LINE", "SOURCE"], listingRows(result, bytes, starts), [0, 2]));
}

export function renderNames(box, result, starts, byValue) {
  box.textContent = "";
  const rows = nameRows(result, starts, byValue);
  if (rows.length === 0) box.textContent = "(none)";
  else box.append(table(["NAME", "KIND", "VALUE", "DEFINED", "USED"], rows, [2]));
}

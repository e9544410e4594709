// The student's work kept and carried. The work is what the student last
// typed: kept for this tab (sessionStorage, which a reload starts with)
// and as the newest of all tabs (localStorage, which a new visit starts
// with). A share link, an example or a kept draft is only an offer: it is
// shown, and the work stays as it was until the offer is edited, when the
// work before it is kept as a draft that the Example list brings back.
// Also here: share links, a local file opened as bytes, the downloads,
// and the size limit on every way in. The file name that downloads take
// is kept here and nowhere else.
import { EditorSelection, EditorState, StateEffect, ChangeSet, Transaction } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { decodeSource, encodeSource, typedText, LARGEST_SOURCE, sizeRefusal } from "./analysis.js";
import { shareFragment, readFragment } from "./share.js";

const $ = (id) => document.getElementById(id);

// Chromium opens no address longer than this.
const LONGEST_LINK = 2 * 1024 * 1024;
// Kept drafts, the oldest dropped first.
const MOST_DRAFTS = 6;
const WORK = { kind: "work", name: "" };

// The keeper of the page's source. `view` is the editor, `current()` the
// analysis on screen, `boot` what boot.js picked: the work, what is shown
// (`shown`: the work, an example, a link) and the storage keys.
export function createKeeper({ view, current, boot }) {
  const keeper = {
    view,
    current,
    keys: boot.KEYS,
    examples: boot.EXAMPLES,
    work: boot.work, // the student's newest text in this tab, or null
    shown: boot.shown, // what the editor shows while it is not edited
    quiet: false, // true while the page itself sets the editor's text
    otherTab: false, // another tab kept a newer source since this one saved
    page: Math.random().toString(36).slice(2), // this page's name in storage
    fileName: baseName(boot.exampleName) || "program",
    refused: boot.refused ?? null, // a source that could not be kept, to download
  };
  view.dispatch({ effects: StateEffect.appendConfig.of(guards(keeper)) });
  $("share").addEventListener("click", () => share(keeper));
  $("open-button").addEventListener("click", () => $("open").click());
  $("open").addEventListener("change", () => openFile(keeper));
  $("download-source").addEventListener("click", () => downloadSource(keeper));
  $("download-object").addEventListener("click", () => downloadObject(keeper));
  $("example").addEventListener("change", () => pick(keeper, $("example").value));
  $("download-kept").addEventListener("click", () => download(encodeSource(keeper.refused ?? ""), "kept.s"));
  window.addEventListener("hashchange", () => openLink(keeper));
  window.addEventListener("storage", (e) => {
    if (e.key === keeper.keys.newest) keeper.otherTab = true;
  });
  fillPicker(keeper);
  if (keeper.shown.kind !== "work") noteOffer(keeper);
  return keeper;
}

// "prog" of "prog.s".
const baseName = (name) => (name || "").replace(/\.s$/i, "");

// Shows `text` in a message box: `id` is "message" (an alert) or "note".
function say(id, text) {
  const box = $(id);
  box.textContent = text;
  box.hidden = !text;
}

// After every edit of the editor's text. The first edit of an offer makes
// it the work, and keeps the work before it as a draft; the address then
// drops the link or example it was opened with, so that a reload shows
// what was typed.
export function edited(keeper) {
  if (keeper.quiet) return;
  const source = keeper.current().source;
  if (keeper.shown.kind !== "work") {
    if (keeper.work) keepDraft(keeper, keeper.work, `your source before ${describe(keeper.shown)}`);
    keeper.shown = WORK;
    say("note", "");
    fillPicker(keeper);
  }
  dropOffer();
  keeper.work = source;
  save(keeper);
}

// Takes the link or the example out of the address.
function dropOffer() {
  if (location.hash || location.search) window.history.replaceState(null, "", location.pathname);
}

// What an offer is called in the page's messages.
function describe(shown) {
  if (shown.kind === "link") return "a share link";
  if (shown.kind === "draft") return "a kept draft";
  return shown.name;
}

// Keeps the work for this tab and as the newest of all tabs; says so when
// the browser's storage refuses it. A newer source that another tab kept
// is kept as that tab's draft before it is replaced.
function save(keeper) {
  const { keys, work } = keeper;
  const failed = [];
  const put = (storage, key, value) => {
    try {
      storage().setItem(key, value);
    } catch {
      failed.push(key);
    }
  };
  put(() => sessionStorage, keys.tab, work);
  if (keeper.otherTab) {
    keeper.otherTab = false;
    const theirs = read(() => localStorage, keys.newest);
    const by = read(() => localStorage, keys.by);
    if (theirs && theirs !== work) keepDraft(keeper, theirs, "the source of another tab", `tab:${by}`);
  }
  put(() => localStorage, keys.newest, work);
  put(() => localStorage, keys.by, keeper.page);
  if (failed.length) {
    say(
      "message",
      `Your source could not be kept in this browser (${work.length} characters, and its storage is full or off): it is only in this page. Download it to keep it.`,
    );
  } else if ($("message").dataset.kept === "failed") {
    say("message", "");
  }
  $("message").dataset.kept = failed.length ? "failed" : "";
}

// The value kept under `key`, or null when there is none or no storage.
function read(storage, key) {
  try {
    return storage().getItem(key);
  } catch {
    return null;
  }
}

// The kept drafts, newest first: { key, name, source, time }.
function drafts(keeper) {
  try {
    const list = JSON.parse(read(() => localStorage, keeper.keys.drafts) || "[]");
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

// Keeps `source` as a draft named `name` (one per `key`: a later one of
// the same key replaces it); the oldest drafts make room when the storage
// is full, and the page says when even then it cannot be kept.
function keepDraft(keeper, source, name, key = `draft:${Date.now()}`) {
  let list = drafts(keeper).filter((d) => d.key !== key && d.source !== source);
  list.unshift({ key, name, source, time: Date.now() });
  list = list.slice(0, MOST_DRAFTS);
  for (;;) {
    try {
      localStorage.setItem(keeper.keys.drafts, JSON.stringify(list));
      break;
    } catch {
      if (list.length <= 1) {
        say(
          "message",
          `Your earlier source (${source.length} characters) could not be kept as a draft: this browser's storage is full or off. Download it to keep it.`,
        );
        keeper.refused = source;
        $("download-kept").hidden = false;
        break;
      }
      list.pop();
    }
  }
  fillPicker(keeper);
}

// The Example list: the work ("your source"), a link's source while it is
// shown, every example and the kept drafts; its value names what is shown.
function fillPicker(keeper) {
  const picker = $("example");
  const option = (value, text, disabled = false) => {
    const o = document.createElement("option");
    o.value = value;
    o.textContent = text;
    o.disabled = disabled;
    return o;
  };
  const usable = keeper.work !== null && fits(keeper.work);
  const options = [option("", "your source", !usable)];
  if (keeper.shown.kind === "link") options.push(option("link", "the share link's source"));
  for (const name of Object.keys(keeper.examples)) options.push(option(name, name));
  const list = drafts(keeper);
  if (list.length) {
    const group = document.createElement("optgroup");
    group.label = "kept drafts";
    const clock = (t) => new Date(t).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });
    group.append(...list.map((d) => option(d.key, `${d.name} (${clock(d.time)})`)));
    options.push(group);
  }
  picker.replaceChildren(...options);
  picker.value = keeper.shown.kind === "work" ? "" : keeper.shown.kind === "link" ? "link" : keeper.shown.name;
}

// The Example list's choice: the work, an example or a draft. It answers
// the address's link or example, which a reload then no longer offers.
function pick(keeper, value) {
  dropOffer();
  if (value === "" && keeper.work !== null) return show(keeper, keeper.work, WORK);
  if (Object.hasOwn(keeper.examples, value)) {
    nameAfter(keeper, value);
    offer(keeper, keeper.examples[value], { kind: "example", name: value });
    return;
  }
  const draft = drafts(keeper).find((d) => d.key === value);
  if (draft) return offer(keeper, draft.source, { kind: "draft", name: draft.key });
  // Nothing to show for it: the list names what is shown again.
  fillPicker(keeper);
}

// Shows an offer; the work stays as it is until the offer is edited, and
// the page says where the work is. An offer of the work's own text is the
// work.
function offer(keeper, source, shown) {
  show(keeper, source, source === keeper.work ? WORK : shown);
  if (keeper.shown.kind !== "work") noteOffer(keeper);
}

function noteOffer(keeper) {
  if (keeper.work === null) return say("note", "");
  say(
    "note",
    `This is ${describe(keeper.shown)}; your own source is kept: choose "your source" in the Example list to go back to it. Editing this makes it your source, and keeps the one before as a draft.`,
  );
}

// Puts `source` in the editor as the page's own change, not an edit, once
// it is known to fit.
function show(keeper, source, shown) {
  if (!fits(source)) {
    say("message", sizeRefusal("This source", encodeSource(source).length));
    fillPicker(keeper);
    return;
  }
  keeper.shown = shown;
  keeper.quiet = true;
  try {
    keeper.view.dispatch({ changes: { from: 0, to: keeper.view.state.doc.length, insert: source } });
  } finally {
    keeper.quiet = false;
  }
  if (shown.kind === "work") say("note", "");
  fillPicker(keeper);
}

// True when the page analyses `source`: at most LARGEST_SOURCE bytes.
function fits(source) {
  if (source.length > LARGEST_SOURCE) return false;
  return source.length * 3 <= LARGEST_SOURCE || encodeSource(source).length <= LARGEST_SOURCE;
}

// A link opened in the page after it started (the address's fragment
// changed): an offer, as at the start.
async function openLink(keeper) {
  const shared = await readFragment(location.hash);
  if (!shared) return;
  if (shared.error) return say("message", shared.error);
  say("message", "");
  offer(keeper, decodeSource(shared.bytes), { kind: "link", name: "" });
}

// The editor's guards: nothing makes the text larger than the page
// analyses (a paste or a drop is refused before CodeMirror reads it in),
// and a U+F780 to U+F7FF typed or pasted is kept as its UTF-8.
function guards(keeper) {
  const refused = (size, beyond) => {
    say("message", sizeRefusal("This text", size, beyond));
    return true;
  };
  // True, and said, when text of `length` UTF-16 units, whose bytes
  // `bytes()` counts, is above the limit: only text near it is counted.
  const tooLarge = (length, bytes) => {
    if (length <= LARGEST_SOURCE / 3) return false;
    if (length > LARGEST_SOURCE) return refused(LARGEST_SOURCE, true);
    const size = bytes();
    return size > LARGEST_SOURCE && refused(size, false);
  };
  const refuse = (event, data) => {
    const text = data ? data.getData("text/plain") : "";
    if (!tooLarge(text.length, () => encodeSource(text).length)) return false;
    event.preventDefault();
    return true;
  };
  return [
    EditorView.domEventHandlers({
      paste: (event) => refuse(event, event.clipboardData),
      drop: (event) => refuse(event, event.dataTransfer),
    }),
    EditorState.transactionFilter.of((tr) => {
      if (!tr.docChanged) return tr;
      const rewritten = typed(tr);
      const after = rewritten ? tr.startState.update({ ...rewritten, filter: false }) : tr;
      if (tooLarge(after.newDoc.length, () => bytesAfter(keeper, after))) return [];
      return rewritten || tr;
    }),
  ];
}

// The bytes of the text after transaction `tr`: from the bytes of the
// text analysed last, which is the one before it, and the bytes changed.
function bytesAfter(keeper, tr) {
  const current = keeper.current();
  const before = tr.startState.doc;
  if (!current || current.source.length !== before.length) return encodeSource(tr.newDoc.toString()).length;
  let size = current.bytes.length;
  tr.changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    size += encodeSource(inserted.toString()).length - encodeSource(before.sliceString(fromA, toA)).length;
  });
  return size;
}

// For text typed, pasted or dropped that holds a U+F780 to U+F7FF: the
// same change with each such character as its UTF-8 (typedText); else null.
function typed(tr) {
  if (!["input.type", "input.paste", "input.drop", "input.complete"].some((e) => tr.isUserEvent(e))) return null;
  const changes = [];
  let raw = false;
  tr.changes.iterChanges((from, to, _fromB, _toB, inserted) => {
    const text = inserted.toString();
    const kept = typedText(text);
    raw ||= kept !== text;
    changes.push({ from, to, insert: kept });
  });
  if (!raw) return null;
  const set = ChangeSet.of(changes, tr.startState.doc.length, "\n");
  let head = 0;
  set.iterChanges((_fromA, _toA, _fromB, toB) => (head = toB));
  return {
    changes: set,
    selection: EditorSelection.cursor(head),
    userEvent: tr.annotation(Transaction.userEvent),
    scrollIntoView: true,
  };
}

// Downloads are named after `name` (an example or a file) from now on;
// an empty name keeps the one before.
export function nameAfter(keeper, name) {
  if (name) keeper.fileName = baseName(name);
}

// Puts the source's share link in the address bar and in the link field,
// and says so when it is too long to open.
async function share(keeper) {
  const link = location.href.replace(/#.*$/, "") + (await shareFragment(keeper.current().bytes));
  const box = $("message");
  box.hidden = link.length <= LONGEST_LINK;
  box.textContent = box.hidden
    ? ""
    : `This source is too long for a share link (${link.length} characters; at most 2 MB open): download it instead.`;
  const field = $("share-link");
  field.value = link;
  field.hidden = false;
  field.select();
  window.history.replaceState(null, "", link);
  document.body.dataset.shared = String(link.length);
}

// Reads the chosen file as bytes, so that bytes that are not UTF-8 reach
// the library as they are. The file becomes the work; the work before it
// is kept as a draft.
async function openFile(keeper) {
  const opener = $("open");
  const file = opener.files[0];
  if (!file) return;
  opener.value = "";
  if (file.size > LARGEST_SOURCE) {
    say("message", sizeRefusal(`The file ${file.name}`, file.size));
    return;
  }
  const source = decodeSource(new Uint8Array(await file.arrayBuffer()));
  if (keeper.work && keeper.work !== source) keepDraft(keeper, keeper.work, `your source before ${file.name}`);
  keeper.shown = WORK;
  say("note", "");
  say("message", "");
  nameAfter(keeper, file.name);
  keeper.view.dispatch({ changes: { from: 0, to: keeper.view.state.doc.length, insert: source } });
  fillPicker(keeper);
  document.body.dataset.opened = file.name;
}

const downloadSource = (keeper) => download(keeper.current().bytes, `${keeper.fileName}.s`);
const downloadObject = (keeper) => download(keeper.current().result.object, `${keeper.fileName}.obj`);

// Offers bytes as a file to save.
function download(bytes, name) {
  const url = URL.createObjectURL(new Blob([bytes], { type: "text/plain" }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url));
}

// The student's work kept and carried: the source saved as it is typed
// (the next visit starts with it), share links, a local file opened as
// bytes, and the source and the object file downloaded. The file name
// that downloads take is kept here and nowhere else.
import { decodeSource } from "./analysis.js";
import { shareFragment } from "./share.js";

const $ = (id) => document.getElementById(id);

// Chromium opens no address longer than this.
const LONGEST_LINK = 2 * 1024 * 1024;

// The keeper of the page's source: `current()` is the analysis on screen,
// `setSource(text)` replaces the editor's text, `saved` is the storage
// key that boot.js reads, `name` the file name to start with (an
// example's, or none).
export function createKeeper({ current, setSource, saved, name }) {
  const keeper = { current, setSource, saved, fileName: baseName(name) || "program" };
  $("share").addEventListener("click", () => share(keeper));
  $("open-button").addEventListener("click", () => $("open").click());
  $("open").addEventListener("change", () => openFile(keeper));
  $("download-source").addEventListener("click", () => downloadSource(keeper));
  $("download-object").addEventListener("click", () => downloadObject(keeper));
  return keeper;
}

// "prog" of "prog.s".
const baseName = (name) => (name || "").replace(/\.s$/i, "");

// Downloads are named after `name` (an example or a file) from now on;
// an empty name keeps the one before.
export function nameAfter(keeper, name) {
  if (name) keeper.fileName = baseName(name);
}

// Keeps the editor's text for the next visit.
export function save(keeper) {
  try {
    localStorage.setItem(keeper.saved, keeper.current().source);
  } catch {
    // No storage, or full: the source is only in the page.
  }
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
// the library as they are.
async function openFile(keeper) {
  const opener = $("open");
  const file = opener.files[0];
  if (!file) return;
  keeper.setSource(decodeSource(new Uint8Array(await file.arrayBuffer())));
  nameAfter(keeper, file.name);
  $("example").value = "";
  opener.value = "";
  document.body.dataset.opened = file.name;
}

const downloadSource = (keeper) => download(keeper.current().bytes, `${keeper.fileName}.s`, "text/plain");
const downloadObject = (keeper) => download(keeper.current().result.object, `${keeper.fileName}.obj`, "text/plain");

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

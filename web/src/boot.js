// The page's first script, small and classic: it picks the source to start
// with (a share link's or ?example=NAME's as an offer, else the work kept
// for this tab or the newest of all tabs, else count.s), shows it as plain
// text, and as soon as the library has compiled shows its object file and
// first diagnostic; only then does it load the editor (app.js), whose code
// takes longer to start than the library. Everything it shows is text
// (textContent), never HTML.
import { analyser, text, encodeSource, decodeSource, LARGEST_SOURCE, sizeRefusal } from "./analysis.js";
import { readFragment } from "./share.js";
// Every examples/*.s by name, put in by web/build.sh.
import EXAMPLES from "vesk-examples";

const $ = (id) => document.getElementById(id);

const PREVIEW_LINES = 200;
const PREVIEW_CHARACTERS = 20000;
const asked = new URLSearchParams(location.search).get("example");
// Where keep.js keeps the work: this tab's (sessionStorage), the newest of
// all tabs and the page that kept it (localStorage), and the drafts.
const KEYS = { tab: "vesk-source", newest: "vesk-source", by: "vesk-source-by", drafts: "vesk-drafts" };

function say(message) {
  const box = $("message");
  box.textContent = message;
  box.hidden = false;
}

// The work kept from before: this tab's, else the newest of all tabs; null
// when none was kept (a file:// page may have no storage).
function keptWork() {
  for (const storage of [() => sessionStorage, () => localStorage]) {
    try {
      const kept = storage().getItem(KEYS.tab);
      if (kept != null) return kept;
    } catch {
      // No storage here: nothing was kept in it.
    }
  }
  return null;
}

// The source to start with, what it is (`shown`: the work, a link or an
// example) and the work. A link or an example asked for is shown, and the
// work stays kept (keep.js offers it back); a broken or too large link,
// or a kept source too large to open, says so and is not opened.
async function pick() {
  const work = keptWork();
  const shared = await readFragment(location.hash);
  if (shared && shared.error) say(shared.error);
  if (shared && shared.bytes) {
    return { initial: decodeSource(shared.bytes), shown: { kind: "link", name: "" }, work, exampleName: "" };
  }
  if (!Object.hasOwn(EXAMPLES, asked) && work != null) {
    const size = work.length > LARGEST_SOURCE / 3 ? encodeSource(work).length : 0;
    if (size <= LARGEST_SOURCE) return { initial: work, shown: { kind: "work", name: "" }, work, exampleName: "" };
    say(sizeRefusal("Your kept source", size) + " It is still kept in this browser: download it to keep it.");
    boot.refused = work;
    $("download-kept").hidden = false;
  }
  const exampleName = Object.hasOwn(EXAMPLES, asked) ? asked : "count.s";
  const shown = { kind: "example", name: exampleName };
  return {
    initial: EXAMPLES[exampleName],
    shown: work === EXAMPLES[exampleName] ? { kind: "work", name: "" } : shown,
    work,
    exampleName,
  };
}

const objectView = $("object");
const objectNodes = [];
const boot = { EXAMPLES, KEYS, showObject, objectNodes, shownNodes: () => objectNodes.filter((node) => !node.hidden) };
window.veskBoot = boot;

// Shows an analysis's object file, line by line, and its first diagnostic.
// Line elements are kept from edit to edit, and those not needed are only
// hidden, so that a keystroke rewrites only the lines that changed, also
// when an error empties the object file for a moment.
function showObject(result) {
  const lines = result.objectLines;
  while (objectNodes.length < lines.length) {
    const node = document.createElement("div");
    node.className = "object-line";
    node.dataset.index = String(objectNodes.length);
    objectView.append(node);
    objectNodes.push(node);
  }
  objectNodes.forEach((node, i) => {
    const shown = i < lines.length;
    if (node.hidden === shown) node.hidden = !shown;
    if (!shown) return;
    const t = text(result.object.subarray(lines[i].begin, lines[i].end));
    if (node.textContent !== t) node.textContent = t;
  });
  const status = $("object-status");
  const count = `${lines.length} line${lines.length === 1 ? "" : "s"}`;
  if (result.end === "complete") {
    status.textContent = `object file: ${count}`;
  } else if (result.end === "pass2_error") {
    status.textContent = `object file: ${count} written before the pass-2 error, no end line`;
  } else {
    status.textContent = "no object file: pass 1 stopped at an error";
  }
  objectView.classList.toggle("partial", result.end !== "complete");
  $("first-diagnostic").textContent = text(result.firstDiagnostic);
  $("printed").hidden = result.firstDiagnostic.length === 0;
}

// vesk.js started compiling the library as it loaded (web/src/start.js).
pick()
  .then((picked) => {
    Object.assign(boot, picked);
    // The source's first lines as plain text until the editor replaces
    // it: more than a screen shows, and the layout of a long source's every
    // line would hold the editor back by seconds.
    const preview = document.createElement("pre");
    preview.className = "preview";
    preview.textContent = boot.initial.slice(0, PREVIEW_CHARACTERS).split("\n", PREVIEW_LINES).join("\n");
    $("editor").append(preview);
    boot.preview = preview;
    return window.veskLibrary;
  })
  .then(
    (module) => {
      boot.analyse = analyser(module);
      showObject(boot.analyse(encodeSource(boot.initial)));
      performance.mark("vesk-first-object");
      // After the frame that shows it, the editor.
      requestAnimationFrame(() => {
        boot.firstObjectMs = performance.now();
        setTimeout(() => {
          const script = document.createElement("script");
          script.src = "app.js";
          document.body.append(script);
        });
      });
    },
    (failure) => {
      $("object-status").textContent = "the assembler could not be loaded: " + String(failure);
    },
  );

// The page's first script, small and classic: it picks the source to start
// with (a share link, the source kept from the last visit, ?example=NAME,
// or count.s), shows it as plain text,
// and as soon as the library has compiled shows its object file and first
// diagnostic; only then does it load the editor (app.js), whose code takes
// longer to start than the library. Everything it shows is text
// (textContent), never HTML.
import { analyser, text, encodeSource, decodeSource } from "./analysis.js";
import { readFragment } from "./share.js";
// Every examples/*.s by name, put in by web/build.sh.
import EXAMPLES from "vesk-examples";

const $ = (id) => document.getElementById(id);

const asked = new URLSearchParams(location.search).get("example");
const SAVED = "vesk-source";

// The source to start with: a share link's, or the one kept from the last
// visit, or the example asked for, or count.s. A broken share link says so
// and is left alone.
async function pick() {
  const shared = await readFragment(location.hash);
  if (shared && shared.error) {
    const box = $("message");
    box.textContent = shared.error;
    box.hidden = false;
  }
  if (shared && shared.bytes) return { initial: decodeSource(shared.bytes), shared: true, exampleName: "" };
  let saved = null;
  try {
    saved = asked ? null : localStorage.getItem(SAVED);
  } catch {
    // No storage (a file:// page may have none): nothing was kept.
  }
  if (saved != null) return { initial: saved, shared: false, exampleName: "" };
  const exampleName = Object.hasOwn(EXAMPLES, asked) ? asked : "count.s";
  return { initial: EXAMPLES[exampleName], shared: false, exampleName };
}

const objectView = $("object");
const objectNodes = [];
const boot = { EXAMPLES, SAVED, showObject, objectNodes, shownNodes: () => objectNodes.filter((node) => !node.hidden) };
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
    // The source as plain text until the editor replaces it.
    const preview = document.createElement("pre");
    preview.className = "preview";
    preview.textContent = boot.initial;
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

// The embed page's first script: the source of the share link in the
// address's fragment (#z=…, as the playground's "Share link" makes it) as
// one example, made to sit in another page's <iframe>. It shows the
// object file as soon as the library has compiled, then loads the editor
// (embed-editor.js), whose code takes longer to start. It touches no
// storage and navigates no other window, so that a frame sandboxed with
// allow-scripts alone runs it whole.
import { analyser, decodeSource } from "./analysis.js";
import { readFragment } from "./share.js";
import { createView, shownObject } from "./example-view.js";

const $ = (id) => document.getElementById(id);

// Says `words` above the example.
function tell(words) {
  $("message").textContent = words;
  $("message").hidden = false;
}

async function start() {
  document.body.style.margin = "0";
  const shared = await readFragment(location.hash);
  if (!shared) tell("This example has no source: its address ends with #z= and a share link's source.");
  else if (shared.error) tell(shared.error);
  const source = shared && shared.bytes ? decodeSource(shared.bytes) : "";
  let module;
  try {
    module = await window.veskLibrary;
  } catch (failure) {
    tell("The assembler could not be loaded: " + String(failure));
    return;
  }
  const playground = new URL("index.html", location.href).href;
  const example = createView($("example"), { analyse: analyser(module), source, playground });
  performance.mark("vesk-first-object");
  // For the tests and the benchmark: the example, when its first object
  // text was on screen, and (embed-editor.js) when its editor is.
  window.vesk = { example, shown: () => shownObject(example) };
  requestAnimationFrame(() => {
    window.vesk.firstObjectMs = performance.now();
    setTimeout(() => {
      const script = document.createElement("script");
      script.src = "embed-editor.js";
      document.body.append(script);
    });
  });
}

start();

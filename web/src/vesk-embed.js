// The script that turns a page's <pre class="vesk"> blocks into live
// examples, for course notes on any static site:
//   <script src="https://SITE/vesk-embed.js" defer></script>
// Each block's text (textContent, never its HTML) is the source of one
// example, drawn in the page in a shadow root of its own. The library
// (vesk.js, beside this script) is loaded once, when the first block
// comes near the screen, and every example shares it; a block becomes
// live when it comes near the screen. Until then the block stays as the
// page has it. Nothing is kept: no storage, no autosave.
import { analyser } from "./analysis.js";
import { createExample } from "./example.js";

// Where this script came from: vesk.js and the playground are beside it.
const base = document.currentScript ? document.currentScript.src : location.href;
let library = null;

// The library's analyser, loaded on the first call.
function load() {
  library ??= new Promise((resolve, reject) => {
    if (window.veskLibrary) {
      resolve(window.veskLibrary);
      return;
    }
    const script = document.createElement("script");
    script.src = new URL("vesk.js", base).href;
    script.onload = () => resolve(window.veskLibrary);
    script.onerror = () => reject(new Error(`${script.src} did not load`));
    document.head.append(script);
  }).then(analyser);
  return library;
}

// Block `pre` as a live example in its place.
async function makeLive(pre) {
  const source = pre.textContent;
  let analyse;
  try {
    analyse = await load();
  } catch (failure) {
    pre.dataset.veskError = String(failure);
    return;
  }
  const host = document.createElement("div");
  host.className = "vesk-example";
  pre.replaceWith(host);
  await createExample(host, { analyse, source, playground: new URL("index.html", base).href }).ready;
  host.dataset.live = "true";
}

function start() {
  const blocks = document.querySelectorAll("pre.vesk");
  if (blocks.length === 0) return;
  const observer = new IntersectionObserver(
    (entries) => {
      for (const entry of entries) {
        if (!entry.isIntersecting) continue;
        observer.unobserve(entry.target);
        makeLive(entry.target);
      }
    },
    { rootMargin: "200px" },
  );
  for (const pre of blocks) observer.observe(pre);
}

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
else start();

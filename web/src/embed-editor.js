// The embed page's editor, loaded by embed.js once the object file is on
// screen: the example becomes live.
import { startEditor } from "./example.js";

startEditor(window.vesk.example);
requestAnimationFrame(() => {
  window.vesk.editorReadyMs = performance.now();
  document.body.dataset.ready = "true";
});

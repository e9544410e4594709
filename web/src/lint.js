// The analysis's diagnostics as the editor's lint markers: each at its
// bytes, with the message, the code and its help, and a button for each
// fix that the library has proven. A fix applies its edits and nothing
// else: the page never works out a fix of its own.
import { ViewPlugin } from "@codemirror/view";
import { charAt } from "./state.js";

// The diagnostics of `current` (what assemble returned) in CodeMirror's lint form.
export function lintDiagnostics(current) {
  return current.result.diagnostics.map((d) => {
    const from = charAt(current, d.begin);
    return {
      from,
      to: Math.max(from, charAt(current, d.end)),
      severity: d.severity,
      message: `${d.message} (${d.name} ${d.title}): ${d.help}`,
      renderMessage: () => renderMessage(d),
      actions: d.fixes.map((fix) => ({ name: fix.title, apply: (view) => applyFix(current, view, fix) })),
    };
  });
}

// Puts fix `fix` of analysis `current` in: its edits, byte ranges of the
// analysed source, all in one change (each range is of the text before
// any of them).
function applyFix(current, view, fix) {
  const changes = fix.edits.map((e) => ({
    from: charAt(current, e.begin),
    to: charAt(current, e.end),
    insert: e.text,
  }));
  view.dispatch({ changes, userEvent: "input.fix" });
}

// A diagnostic's tooltip: the code, the message, then the help.
function renderMessage(d) {
  const box = document.createElement("div");
  const head = document.createElement("div");
  head.className = "vesk-diag-head";
  const code = document.createElement("span");
  code.className = "vesk-diag-code";
  code.textContent = `${d.name} ${d.title}`;
  const message = document.createElement("span");
  message.className = "vesk-diag-message";
  message.textContent = d.message;
  head.append(code, message);
  const help = document.createElement("div");
  help.className = "vesk-diag-help";
  help.textContent = d.help;
  box.append(head, help);
  return box;
}

// "N errors, M warnings" for the current analysis.
export function diagnosticCount(current) {
  const all = current.result.diagnostics;
  const errors = all.filter((d) => d.severity === "error").length;
  const warnings = all.length - errors;
  return `${errors} error${errors === 1 ? "" : "s"}, ${warnings} warning${warnings === 1 ? "" : "s"}`;
}

// In the lint panel each diagnostic is an option of a list box, whose
// content is presentational: a button there is a control that assistive
// technology cannot reach. So there each fix is text that a click applies,
// as the key of its underlined letter does from the keyboard (CodeMirror's
// panel), and says that key. Marked pure, so that a bundle that only
// counts diagnostics (the embed's first script) leaves CodeMirror out.
export const panelFixes = /* @__PURE__ */ ViewPlugin.fromClass(
  class {
    constructor(view) {
      this.observer = new MutationObserver(() => fixesAsText(view.dom));
      this.observer.observe(view.dom, { childList: true, subtree: true });
    }
    destroy() {
      this.observer.disconnect();
    }
  },
);

// Turns the lint panel's fix buttons under `dom` into text that applies them.
function fixesAsText(dom) {
  for (const button of dom.querySelectorAll(".cm-panel-lint li button.cm-diagnosticAction")) {
    const fix = document.createElement("span");
    fix.className = button.className;
    fix.append(...button.childNodes);
    fix.onclick = button.onclick;
    fix.onmousedown = button.onmousedown;
    const key = fix.querySelector("u");
    if (key) {
      const said = document.createElement("span");
      said.className = "vesk-sr";
      said.textContent = ` (key ${key.textContent})`;
      fix.append(said);
    }
    button.replaceWith(fix);
  }
}

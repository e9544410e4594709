// The packaged extension in code-server's web worker extension host, as a
// student on a machine without vesk-lsp meets it: the .vsix installed, no
// vesk-lsp anywhere (vesk.server.path names none, and the one on the PATH
// fails), and "remote.extensionKind" in the User settings moving the
// extension to the worker. It runs there (Running Extensions says "web
// worker"), starts no program, and the server's features come from its
// WebAssembly build: the feature checks of features.js, as code-server.test.js
// makes them of the native server.
//   VESK_LSP, VESK_VSIX: see session.js (it wants the native server for
//   its wrapper, which these settings do not name, so nothing starts it);
//   VESK: see features.js
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const w = require("./workbench.js");
const f = require("./features.js");

const ctx = f.open(() => ({
  "vesk.server.path": "/nonexistent/vesk-lsp",
  "remote.extensionKind": { "vesk.vesk": ["web"] },
}));

test("the extension runs in the web worker host, starts no program and shows no message", async () => {
  const { s, page } = ctx;
  await f.openAnswered(page, "count.s", "COUNTER0: L 1 100");
  await w.command(page, "Developer: Show Running Extensions");
  const row = await w.until(page, () =>
    [...document.querySelectorAll(".runtime-extensions-editor .extension")]
      .map((e) => e.textContent)
      .find((text) => text.includes("vesk assembly")),
  );
  assert.match(row, /web worker/);
  await w.chord(page, "Control", "KeyW");
  // The PATH's vesk-lsp records every try; the worker can start none.
  assert.ok(!fs.existsSync(s.dirs.starts), "a program was started");
  assert.deepEqual(
    (await f.toasts(page)).filter((m) => m.includes("vesk")),
    [],
  );
});

// The worker can start no program, then or after a settings change.
f.features(ctx, { startsAfter: () => 0 });

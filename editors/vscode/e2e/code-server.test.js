// The packaged extension as a user meets it: its .vsix installed in
// code-server (VS Code for the browser), the native vesk-lsp named in the
// User settings, and the workbench driven in Chromium by keyboard. The
// feature checks are features.js's, made of the native server here.
//   VESK_LSP, VESK_VSIX: see session.js; VESK: see features.js
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const session = require("./session.js");
const w = require("./workbench.js");
const f = require("./features.js");

const RELOADS = Number(process.env.VESK_E2E_RELOADS || 10);

const ctx = f.open((dirs) => ({ "vesk.server.path": dirs.wrapper }));

// How often the window's client tried the default vesk-lsp, read off the
// client's output logs of every extension host so far.
function defaultTries() {
  let n = 0;
  const logs = path.join(ctx.s.dirs.data, "logs");
  for (const file of fs.readdirSync(logs, { recursive: true })) {
    if (!/vesk-lsp\.log$/.test(file)) continue;
    const text = fs.readFileSync(path.join(logs, file), "utf8");
    n += text.split("Launching server using command vesk-lsp failed").length - 1;
  }
  return n;
}

test("the server at vesk.server.path in the User settings is the one running, on every window load", async () => {
  const { s, page } = ctx;
  const report = [];
  for (let load = 0; load <= RELOADS; ++load) {
    const before = f.starts(s).length;
    if (load > 0) await page.reload();
    await page.waitForSelector(".monaco-workbench", { timeout: w.TIMEOUT });
    await f.openAnswered(page, "count.s", "COUNTER0: L 1 100");
    const pids = f.starts(s);
    assert.ok(pids.length > before, `load ${load}: the wrapper at vesk.server.path did not start`);
    const pid = pids.at(-1);
    // The wrapper became vesk-lsp: the process it recorded runs the native server.
    assert.equal(fs.realpathSync(`/proc/${pid}/exe`), fs.realpathSync(session.server), `load ${load}`);
    report.push(pid);
  }
  const messages = (await f.toasts(page)).filter((m) => m.includes("vesk"));
  assert.deepEqual(messages, []);
  console.log(`# ${RELOADS + 1} window loads; the default vesk-lsp tried first on ${defaultTries()}`);
});

// A settings change restarts nothing: the server that ran goes on running.
f.features(ctx, { startsAfter: (loads) => loads });

// The worker bundle (dist/worker.js) in a real browser: Chromium, headless,
// starts it as a classic-script Worker from a page whose Content-Security-
// Policy admits WebAssembly but no eval (as VS Code's worker extension host
// does), posts a client's messages, and sends back what the worker posted;
// that must be what the native vesk-lsp answers to the same messages.
//   VESK_LSP: the native server (default: build/src/lsp/vesk-lsp)
//   VESK_CHROMIUM: the browser (default: chromium on the PATH)
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { spawn, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const { frame, unframe } = require("../src/wasm-server.js");
const { here, root, native, missing, opening } = require("./common.js");

const bundle = path.join(here, "dist", "worker.js");
const chromium =
  process.env.VESK_CHROMIUM ||
  (process.env.PATH || "")
    .split(path.delimiter)
    .map((dir) => path.join(dir, "chromium"))
    .find((file) => fs.existsSync(file));
const skip = missing.worker() || missing.native() || (!chromium && "no chromium on the PATH: set VESK_CHROMIUM");

const POLICY = "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'; connect-src 'self'";

// The page's script: starts the worker, posts the messages, and sends back
// what it posted once the answer to `last` has come, or the worker's error.
const PAGE_SCRIPT = `
const messages = ${"JSON.parse(document.getElementById('messages').textContent)"};
const last = messages.filter((m) => m.id !== undefined).at(-1).id;
const posted = [];
const report = (body) => fetch("/result", { method: "POST", body });
const started = performance.now();
let initialized;
const worker = new Worker("worker.js");
worker.onmessage = (event) => {
  posted.push(event.data);
  if (event.data.id === 1) initialized = performance.now() - started;
  if (event.data.id === last) report(JSON.stringify({ posted, initialized }));
};
worker.onerror = (event) => report("error: " + event.message);
for (const message of messages) worker.postMessage(message);
`;

// Serves the page, its script and the worker; resolves to the body posted
// to /result, the page's report.
function servePage(messages) {
  const page =
    '<!doctype html><script type="application/json" id="messages">' +
    JSON.stringify(messages).replace(/</g, "\\u003c") +
    '</script><script src="page.js"></script>';
  const files = {
    "/": ["text/html", page],
    "/page.js": ["text/javascript", PAGE_SCRIPT],
    "/worker.js": ["text/javascript", fs.readFileSync(bundle)],
  };
  let done;
  const result = new Promise((resolve) => (done = resolve));
  const server = http.createServer((request, response) => {
    if (request.url === "/result") {
      let body = "";
      request.on("data", (chunk) => (body += chunk));
      request.on("end", () => {
        response.end();
        done(body);
      });
      return;
    }
    const file = files[request.url];
    if (!file) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { "content-type": file[0], "content-security-policy": POLICY });
    response.end(file[1]);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve({ port: server.address().port, result, close: () => server.close() }));
  });
}

test(
  "in Chromium, the worker answers a client's messages as the native vesk-lsp does",
  { skip, timeout: 60000 },
  async (t) => {
    const uri = "file:///work/count.s";
    const text = fs.readFileSync(path.join(root, "examples", "count.s"), "utf8");
    const textDocument = { uri };
    const whole = { start: { line: 0, character: 0 }, end: { line: 40, character: 0 } };
    const messages = [
      ...opening(uri, `${text}STR X\n`),
      {
        jsonrpc: "2.0",
        id: 2,
        method: "textDocument/hover",
        params: { textDocument, position: { line: 9, character: 9 } },
      },
      { jsonrpc: "2.0", id: 3, method: "textDocument/documentSymbol", params: { textDocument } },
      { jsonrpc: "2.0", id: 4, method: "textDocument/inlayHint", params: { textDocument, range: whole } },
      {
        jsonrpc: "2.0",
        id: 5,
        method: "textDocument/formatting",
        params: { textDocument, options: { tabSize: 8, insertSpaces: false } },
      },
      { jsonrpc: "2.0", id: 6, method: "shutdown", params: null },
    ];
    const run = spawnSync(native, ["--stdio"], {
      input: Buffer.concat([...messages, { jsonrpc: "2.0", method: "exit", params: null }].map(frame)),
    });
    assert.equal(run.status, 0);
    const expected = unframe(run.stdout);

    const page = await servePage(messages);
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vesk-chromium-"));
    const args = ["--headless", "--disable-gpu", "--no-first-run", `--user-data-dir=${profile}`];
    // Root cannot have Chromium's sandbox.
    if (process.getuid?.() === 0) args.push("--no-sandbox");
    // In a process group of its own, so that its helpers end with it.
    const browser = spawn(chromium, [...args, `http://127.0.0.1:${page.port}/`], { stdio: "ignore", detached: true });
    const exited = new Promise((resolve) => browser.on("exit", resolve));
    try {
      const body = await page.result;
      assert.doesNotMatch(body, /^error/);
      const { posted, initialized } = JSON.parse(body);
      assert.deepEqual(posted, expected);
      t.diagnostic(`from new Worker to the answer of initialize: ${initialized.toFixed(0)} ms`);
    } finally {
      process.kill(-browser.pid);
      page.close();
      await exited;
      // A helper may still be writing its last file into the profile.
      fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10 });
    }
  },
);

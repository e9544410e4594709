// The language server in a web worker: vesk-lsp's WebAssembly module
// (embedded, see build-wasm.sh) behind the worker's messages. The client
// (vscode-languageclient/browser) posts each message as an object and takes
// each answer so; the module speaks framed bytes, which wasm-server.js
// makes and reads. Bundled as a classic script: the web extension host
// starts workers from plain URLs only.
/* global self */
"use strict";
const createVeskLsp = require("vesk-lsp-web");
const { WasmServer } = require("./wasm-server.js");

// The server's log lines go to the worker's console, as the native
// program's go to its standard error. A module that cannot start (a
// policy that refuses WebAssembly) leaves the error, for each request to
// answer with.
const ready = createVeskLsp().then(
  (module) => new WasmServer(module, (line) => console.error(line)),
  (error) => {
    console.error(`vesk-lsp: the WebAssembly module did not start: ${error}`);
    return { failed: String(error) };
  },
);

// Messages are handled in the order they come: each waits for the same
// module, and the waits resume in order.
self.onmessage = async (event) => {
  const server = await ready;
  if (server.failed) {
    const { id } = event.data;
    const message = `vesk-lsp: the WebAssembly module did not start: ${server.failed}`;
    if (id !== undefined) self.postMessage({ jsonrpc: "2.0", id, error: { code: -32603, message } });
    return;
  }
  for (const answer of server.send(event.data)) self.postMessage(answer);
  if (server.exitStatus !== null) self.close();
};

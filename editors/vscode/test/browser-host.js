// What the web worker extension host gives the browser bundle beyond the
// `vscode` stand-in, for test/start-client.js, loaded first with --require:
// a Worker that runs a script as test/worker-global.js does, a fetch that
// answers a HEAD of a file: URL with that URL (the host's fetch ends at a
// plain URL for the extension's files), and Uri.joinPath.
"use strict";
const { fileURLToPath } = require("node:url");
const vscode = require("./stand-in/vscode.js");
const { startWorker } = require("./worker-global.js");

globalThis.Worker = class {
  constructor(url) {
    this.worker = startWorker(fileURLToPath(url));
    this.worker.onmessage = (event) => this.onmessage?.(event);
    this.onmessage = null;
  }
  postMessage(message) {
    this.worker.deliver(message);
  }
  addEventListener() {}
  terminate() {}
};

const realFetch = globalThis.fetch;
globalThis.fetch = async (url, options) => {
  if (!String(url).startsWith("file:")) return realFetch(url, options);
  return { ok: true, url: String(url) };
};

vscode.Uri.joinPath ??= (base, ...parts) => new vscode.Uri(base.scheme, [base.path, ...parts].join("/"));

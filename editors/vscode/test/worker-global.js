// A web worker for the tests: a script run as a classic script in a global
// shaped like a worker's, in this process. Whatever it posts is kept in
// `posted` and passed to `onmessage`; deliver(message) is the page's
// postMessage.
"use strict";
const fs = require("node:fs");
const vm = require("node:vm");

function startWorker(script) {
  const worker = { closed: false, posted: [], onmessage: null };
  const self = {
    postMessage: (message) => {
      const copy = structuredClone(message);
      worker.posted.push(copy);
      setTimeout(() => worker.onmessage?.({ data: copy }), 0);
    },
    close: () => (worker.closed = true),
    onmessage: null,
    location: { href: "https://example.invalid/dist/worker.js" },
  };
  // What a worker has and Node's globals also give; no require, no process,
  // no document, no fetch: the script must need none of them.
  const context = vm.createContext({
    self,
    importScripts: () => {},
    console,
    setTimeout,
    clearTimeout,
    atob,
    TextDecoder,
    TextEncoder,
    WebAssembly,
  });
  vm.runInContext(fs.readFileSync(script, "utf8"), context, { filename: script });
  worker.deliver = (message) => self.onmessage({ data: structuredClone(message) });
  return worker;
}

module.exports = { startWorker };

// vesk-lsp's WebAssembly module (src/lsp/wasm_main.cpp, built by
// build-wasm.sh) as a language server in JavaScript: the same Server as the
// program, fed framed bytes or whole messages. The web worker (worker.js)
// and the desktop extension's fallback, when no vesk-lsp is installed,
// both run it; it needs nothing of Node or of the browser.
"use strict";

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const HEADER_END = encoder.encode("\r\n\r\n");

// One server on one instance of the module (what createVeskLsp resolves
// to). A second WasmServer on the same instance replaces the first.
class WasmServer {
  constructor(module, log = () => {}) {
    this.module = module;
    this.log = log; // takes each line the server logs, as vesk-lsp writes it to standard error
    module._vesk_lsp_start();
  }

  // Hands the server framed bytes; returns the framed messages it sends.
  feed(bytes) {
    const { module } = this;
    module.HEAPU8.set(bytes, module._vesk_lsp_input(bytes.length));
    // Output: bytes, size, log, log size (32-bit words).
    const at = module._vesk_lsp_feed(bytes.length) >>> 2;
    const [out, size, log, logSize] = module.HEAPU32.subarray(at, at + 4);
    if (logSize > 0) {
      for (const line of decoder.decode(module.HEAPU8.subarray(log, log + logSize)).split("\n")) {
        if (line) this.log(line);
      }
    }
    return module.HEAPU8.slice(out, out + size);
  }

  // Hands the server one message; returns the messages it answers with.
  send(message) {
    return unframe(this.feed(frame(message)));
  }

  // The status vesk-lsp would exit with once `exit` has come, else null.
  get exitStatus() {
    const status = this.module._vesk_lsp_exit_status();
    return status < 0 ? null : status;
  }
}

// A message as the protocol frames it: a Content-Length header, then the
// JSON's UTF-8 bytes.
function frame(message) {
  const body = encoder.encode(JSON.stringify(message));
  const header = encoder.encode(`Content-Length: ${body.length}\r\n\r\n`);
  const bytes = new Uint8Array(header.length + body.length);
  bytes.set(header);
  bytes.set(body, header.length);
  return bytes;
}

// The messages in bytes that hold whole framed messages only, as the
// server's answers always do.
function unframe(bytes) {
  const messages = [];
  let at = 0;
  while (at < bytes.length) {
    const end = indexOf(bytes, HEADER_END, at);
    if (end < 0) throw new Error("vesk-lsp: a message without the end of its header");
    const header = decoder.decode(bytes.subarray(at, end));
    const length = Number(/Content-Length: *(\d+)/i.exec(header)?.[1]);
    if (!Number.isInteger(length)) throw new Error(`vesk-lsp: a header without Content-Length: ${header}`);
    const body = end + HEADER_END.length;
    messages.push(JSON.parse(decoder.decode(bytes.subarray(body, body + length))));
    at = body + length;
  }
  return messages;
}

// Where `needle` first starts in `bytes` at or after `from`; -1 if nowhere.
function indexOf(bytes, needle, from) {
  for (let i = from; i + needle.length <= bytes.length; i++) {
    let j = 0;
    while (j < needle.length && bytes[i + j] === needle[j]) j++;
    if (j === needle.length) return i;
  }
  return -1;
}

// The server as the message reader and writer that vscode-languageclient's
// LanguageClient takes instead of a process: `client` is the module that
// holds AbstractMessageReader and AbstractMessageWriter
// (vscode-languageclient/node). Answers arrive after the write that asked
// for them has resolved, as they would from a process; once `exit` has come
// the reader closes.
function messageTransports(server, client) {
  let callback = () => {};
  const reader = new (class extends client.AbstractMessageReader {
    listen(listener) {
      callback = listener;
      return { dispose: () => (callback = () => {}) };
    }
  })();
  const writer = new (class extends client.AbstractMessageWriter {
    async write(message) {
      const answers = server.send(message);
      setTimeout(() => {
        for (const answer of answers) callback(answer);
        if (server.exitStatus !== null) reader.fireClose();
      }, 0);
    }
    end() {}
  })();
  return { reader, writer };
}

module.exports = { WasmServer, frame, unframe, messageTransports };

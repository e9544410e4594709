// The WebAssembly server beside the native vesk-lsp, from one Node client
// in one run (a benchmark, not a test): the time from a didChange of max.s
// (one character by range: a blank put in at its start, then taken out) to
// its publishDiagnostics, over EDITS edits each, in five alternating rounds;
// and the module's start-up, to the answer of initialize.
//   node bench/diagnostics.js MAX_S [VESK_LSP [MODULE [EDITS]]]
// MAX_S: bench/run.sh writes it (BUILD_DIR/bench-data/max.s), as does
// vesk_generate_sources DIR from a build with -DVESK_BENCH=ON.
// VESK_LSP defaults to build/src/lsp/vesk-lsp, MODULE to dist/vesk-lsp.node.js.
"use strict";
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");
const { WasmServer, frame } = require("../src/wasm-server.js");

const here = path.resolve(__dirname, "..");
const root = path.resolve(here, "..", "..");
const [maxS, nativePath, modulePath, editsArg] = process.argv.slice(2);
if (!maxS) {
  process.stderr.write("usage: node bench/diagnostics.js MAX_S [VESK_LSP [MODULE [EDITS]]]\n");
  process.exit(2);
}
const native = path.resolve(nativePath || path.join(root, "build", "src", "lsp", "vesk-lsp"));
const wasmPath = path.resolve(modulePath || path.join(here, "dist", "vesk-lsp.node.js"));
const EDITS = Number(editsArg || 200);
const ROUNDS = 5;
const text = fs.readFileSync(maxS, "utf8");
const uri = "file:///bench/max.s";

const initialize = { jsonrpc: "2.0", id: 1, method: "initialize", params: { processId: null, capabilities: {} } };
const opened = [
  { jsonrpc: "2.0", method: "initialized", params: {} },
  {
    jsonrpc: "2.0",
    method: "textDocument/didOpen",
    params: { textDocument: { uri, languageId: "vesk", version: 1, text } },
  },
];
// The n-th edit: a blank put in at the start when n is odd, taken out when even.
function edit(n) {
  const end = { line: 0, character: n % 2 === 1 ? 0 : 1 };
  return {
    jsonrpc: "2.0",
    method: "textDocument/didChange",
    params: {
      textDocument: { uri, version: n + 1 },
      contentChanges: [{ range: { start: { line: 0, character: 0 }, end }, text: n % 2 === 1 ? " " : "" }],
    },
  };
}

// The native server as a process, with a reader of its framed messages.
function startNative() {
  const child = spawn(native, ["--stdio"], { stdio: ["pipe", "pipe", "inherit"] });
  let buffer = Buffer.alloc(0);
  let waiting = null;
  child.stdout.on("data", (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    waiting?.();
  });
  // Resolves to the next message whose method or id is `wanted`.
  async function next(wanted) {
    for (;;) {
      const end = buffer.indexOf("\r\n\r\n");
      const length = end < 0 ? -1 : Number(/Content-Length: *(\d+)/i.exec(buffer.subarray(0, end).toString())[1]);
      if (end >= 0 && buffer.length >= end + 4 + length) {
        const message = JSON.parse(buffer.subarray(end + 4, end + 4 + length).toString());
        buffer = buffer.subarray(end + 4 + length);
        if (message.method === wanted || message.id === wanted) return message;
        continue;
      }
      await new Promise((resolve) => (waiting = resolve));
    }
  }
  return {
    async send(message, wanted) {
      child.stdin.write(frame(message));
      return wanted === undefined ? null : next(wanted);
    },
    async stop() {
      await this.send({ jsonrpc: "2.0", id: 2, method: "shutdown", params: null }, 2);
      child.stdin.end(frame({ jsonrpc: "2.0", method: "exit", params: null }));
      await new Promise((resolve) => child.on("close", resolve));
    },
  };
}

// The module in this process, behind the same two calls.
function startWasm(module) {
  const server = new WasmServer(module);
  return {
    async send(message, wanted) {
      const answers = server.send(message);
      return wanted === undefined ? null : answers.find((m) => m.method === wanted || m.id === wanted);
    },
    async stop() {
      server.send({ jsonrpc: "2.0", id: 2, method: "shutdown", params: null });
      server.send({ jsonrpc: "2.0", method: "exit", params: null });
    },
  };
}

// Microseconds from each of `count` edits to its diagnostics.
async function latencies(server, count, first) {
  const times = [];
  for (let n = first; n < first + count; n++) {
    const start = process.hrtime.bigint();
    const published = await server.send(edit(n), "textDocument/publishDiagnostics");
    times.push(Number(process.hrtime.bigint() - start) / 1000);
    if (published.params.version !== n + 1) throw new Error("diagnostics of another version");
  }
  return times;
}

const median = (xs) => {
  const sorted = [...xs].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

async function main() {
  const source = fs.readFileSync(wasmPath);
  const startedAt = process.hrtime.bigint();
  const module = await require(wasmPath)();
  const instantiated = Number(process.hrtime.bigint() - startedAt) / 1e6;
  const first = new WasmServer(module);
  const init = first.send(initialize);
  const initialized = Number(process.hrtime.bigint() - startedAt) / 1e6;
  if (init[0]?.id !== 1) throw new Error("no answer to initialize");
  console.log(
    `module: ${source.length} bytes, ${zlib.gzipSync(source, { level: 9 }).length} gzipped; ` +
      `start-up ${instantiated.toFixed(1)} ms to instantiate, ${initialized.toFixed(1)} ms to the answer of initialize`,
  );

  const servers = { native: startNative(), wasm: startWasm(module) };
  for (const server of Object.values(servers)) {
    await server.send(initialize, 1);
    await server.send(opened[0]);
    await server.send(opened[1], "textDocument/publishDiagnostics");
    await latencies(server, 10, 1); // warm-up
  }
  const all = { native: [], wasm: [] };
  const ratios = [];
  for (let round = 0; round < ROUNDS; round++) {
    const medians = {};
    for (const name of round % 2 === 0 ? ["native", "wasm"] : ["wasm", "native"]) {
      const times = await latencies(servers[name], EDITS, 11 + round * EDITS);
      all[name].push(...times);
      medians[name] = median(times);
    }
    ratios.push(medians.wasm / medians.native);
  }
  for (const server of Object.values(servers)) await server.stop();
  console.log(`max.s, ${text.length} bytes: didChange to publishDiagnostics, ${ROUNDS} rounds of ${EDITS} edits each`);
  console.log(`  native vesk-lsp   median ${median(all.native).toFixed(0)} us`);
  console.log(`  WebAssembly       median ${median(all.wasm).toFixed(0)} us`);
  const ratio = median(ratios);
  console.log(`  ratio (median of the rounds' ratios) ${ratio.toFixed(2)}, target 3: ${ratio <= 3 ? "met" : "MISSED"}`);
}

main().catch((error) => {
  process.stderr.write(`${error.stack}\n`);
  process.exitCode = 1;
});

// The extension's one job beyond what package.json declares: start vesk-lsp
// over stdio for vesk documents, and start it again when vesk.server.path
// changes. Where that program cannot be started, the same server's
// WebAssembly build (dist/vesk-lsp.node.js) runs in this process instead.
// Everything else (diagnostics, hover, completion, rename,
// formatting...) is the server's and reaches VS Code through
// vscode-languageclient.
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const vscode = require("vscode");
const languageClient = require("vscode-languageclient/node");
const { WasmServer, messageTransports } = require("./wasm-server.js");

const { LanguageClient, TransportKind } = languageClient;

// How long a failed start waits before it says so. Settings of machine scope
// can reach a remote window (code-server, SSH) a moment after activation,
// and the start that read the default then fails; the change that follows
// starts the right server, and the message would have blamed a value the
// user never set.
const REPORT_DELAY_MS = 2000;

let client; // the running client, or the one that failed to start
let command; // the program that client was started with
let failed = false; // whether that start failed
let pending = Promise.resolve(); // restarts run one after another
let report; // the timer of a failure's message, not yet shown
let wasm; // whether the running client's server is the WebAssembly build
let channel; // the output of every client, and which server runs
let instance; // the WebAssembly module, once loaded: a promise

// The program named by vesk.server.path. A leading ~/ is the home directory,
// as in a shell: the setting is typed by hand and nothing expands it later.
function serverCommand() {
  const setting = vscode.workspace.getConfiguration("vesk").get("server.path") || "vesk-lsp";
  return setting.startsWith("~/") ? path.join(os.homedir(), setting.slice(2)) : setting;
}

// The options the server reads at initialize; the same values reach it
// later through workspace/didChangeConfiguration ("vesk" below).
function initializationOptions() {
  const enabled = vscode.workspace.getConfiguration("vesk").get("inlayHints.enabled", true) !== false;
  return { vesk: { inlayHints: { enabled } } };
}

// A client that leaves a failed start to the extension to report: the
// client's own toast says only that it could not connect, and would be a
// second message for one cause.
class VeskClient extends LanguageClient {
  error(message, data, showNotification) {
    super.error(message, data, this.starting ? false : showNotification);
  }
}

// The module beside the bundle, instantiated once; null in a package
// without it. Read at run time, not bundled: most users never need it.
function wasmModule() {
  const file = path.join(__dirname, "vesk-lsp.node.js");
  if (!instance && fs.existsSync(file)) instance = require(file)();
  return instance ?? null;
}

// Starts a client on `serverOptions`; resolves to whether its server
// answered initialize.
async function startClient(serverOptions) {
  const next = new VeskClient("vesk-lsp", "vesk-lsp", serverOptions, {
    documentSelector: [{ language: "vesk" }],
    initializationOptions: initializationOptions(),
    synchronize: { configurationSection: "vesk" },
    outputChannel: channel,
  });
  client = next;
  next.starting = true;
  try {
    await next.start();
    return true;
  } catch {
    return false;
  } finally {
    next.starting = false;
  }
}

// Starts the native server that vesk.server.path names, or where it cannot
// be started the WebAssembly build; resolves once one has answered
// initialize or both have failed.
async function startServer() {
  command = serverCommand();
  wasm = false;
  failed = !(await startClient({ command, transport: TransportKind.stdio }));
  if (failed && wasmModule()) {
    const log = (line) => channel.appendLine(line);
    wasm = await startClient(async () => messageTransports(new WasmServer(await wasmModule(), log), languageClient));
  }
  if (!failed) channel.appendLine(`vesk: the language server is ${command}`);
  else if (wasm) channel.appendLine(`vesk: ${command} did not start; the language server is its WebAssembly build`);
  if (failed) scheduleReport(command);
}

// Says, once, that the program could not be started, unless a later start
// has been asked for by then.
function scheduleReport(tried) {
  clearTimeout(report);
  report = setTimeout(() => {
    report = undefined;
    if (!failed || command !== tried) return;
    if (serverCommand() !== tried) return void configurationChanged();
    vscode.window.showErrorMessage(
      wasm
        ? `vesk: could not start the language server "${tried}", so its WebAssembly build runs instead; ` +
            "set vesk.server.path to the vesk-lsp program to use it"
        : `vesk: could not start the language server "${tried}"; set vesk.server.path to the vesk-lsp program`,
    );
  }, REPORT_DELAY_MS);
}

// Stops the client if its server runs. A client whose server never started
// cannot be stopped: stop() throws.
async function stopServer() {
  const stopping = client;
  client = undefined;
  if (stopping?.isRunning()) await stopping.stop();
}

// Any change may carry vesk.server.path, even one whose affectsConfiguration
// does not say so (a remote window's first settings), so each one reads it
// again; the client itself passes vesk.* on to the running server.
function configurationChanged() {
  pending = pending.then(async () => {
    if (serverCommand() === command) return;
    clearTimeout(report);
    await stopServer();
    await startServer();
  });
  return pending;
}

async function activate(context) {
  channel = vscode.window.createOutputChannel("vesk-lsp");
  context.subscriptions.push(vscode.workspace.onDidChangeConfiguration(configurationChanged));
  pending = startServer();
  await pending;
  // The value may have arrived while the first start was failing.
  if (failed && serverCommand() !== command) await configurationChanged();
}

function deactivate() {
  clearTimeout(report);
  return stopServer();
}

module.exports = { activate, deactivate };

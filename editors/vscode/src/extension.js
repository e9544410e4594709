// The extension's one job beyond what package.json declares: start vesk-lsp
// over stdio for vesk documents, and start it again when vesk.server.path
// changes. Everything else (diagnostics, hover, completion, rename,
// formatting...) is the server's and reaches VS Code through
// vscode-languageclient.
"use strict";
const os = require("node:os");
const path = require("node:path");
const vscode = require("vscode");
const { LanguageClient, TransportKind } = require("vscode-languageclient/node");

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

// Starts the native server that vesk.server.path names; resolves once it
// has answered initialize or failed to start.
async function startServer() {
  command = serverCommand();
  const next = new VeskClient(
    "vesk-lsp",
    "vesk-lsp",
    { command, transport: TransportKind.stdio },
    {
      documentSelector: [{ language: "vesk" }],
      initializationOptions: initializationOptions(),
      synchronize: { configurationSection: "vesk" },
    },
  );
  client = next;
  next.starting = true;
  try {
    await next.start();
    failed = false;
  } catch {
    failed = true;
    scheduleReport(command);
  } finally {
    next.starting = false;
  }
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
      `vesk: could not start the language server "${tried}"; set vesk.server.path to the vesk-lsp program`,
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

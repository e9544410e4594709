// The extension's one job beyond what package.json declares: start vesk-lsp
// over stdio for vesk documents. Everything else (diagnostics, hover,
// completion, rename, formatting...) is the server's and reaches VS Code
// through vscode-languageclient.
"use strict";
const os = require("node:os");
const path = require("node:path");
const vscode = require("vscode");
const { LanguageClient, TransportKind } = require("vscode-languageclient/node");

let client;

// The program named by vesk.server.path. A leading ~/ is the home directory,
// as in a shell: the setting is typed by hand and nothing expands it later.
function serverCommand() {
  const setting = vscode.workspace.getConfiguration("vesk").get("server.path") || "vesk-lsp";
  return setting.startsWith("~/") ? path.join(os.homedir(), setting.slice(2)) : setting;
}

async function activate() {
  const command = serverCommand();
  client = new LanguageClient(
    "vesk-lsp",
    "vesk-lsp",
    { command, transport: TransportKind.stdio },
    { documentSelector: [{ language: "vesk" }] },
  );
  try {
    await client.start();
  } catch {
    // The client has shown its own error, with the details in its output;
    // most often the program is not there, so say which one was tried and
    // where to name another.
    vscode.window.showErrorMessage(
      `vesk: could not start the language server "${command}"; set vesk.server.path to the vesk-lsp program`,
    );
  }
}

// A client whose server never started cannot be stopped: stop() throws.
function deactivate() {
  const stopping = client;
  client = undefined;
  return stopping?.isRunning() ? stopping.stop() : undefined;
}

module.exports = { activate, deactivate };

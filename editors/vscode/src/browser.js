// The extension in VS Code for the Web and wherever it runs in the web
// worker extension host: the same language server as the desktop's, its
// WebAssembly build (dist/worker.js), in a worker of its own. Everything the
// editor shows comes from that server through vscode-languageclient.
/* global Worker */
"use strict";
const vscode = require("vscode");
const { LanguageClient } = require("vscode-languageclient/browser");

let client;

// The worker that runs the server. The host refuses a Worker made from an
// extension's own URI when the extension is installed remotely
// (code-server); the URL that fetching it ends at is a plain one, which it
// accepts. Where nothing answers the fetch, the URI is tried as it is.
async function startWorker(extensionUri) {
  const script = vscode.Uri.joinPath(extensionUri, "dist", "worker.js").toString();
  const url = await fetch(script, { method: "HEAD" }).then(
    (response) => response.url || script,
    () => script,
  );
  return new Worker(url);
}

async function activate(context) {
  const worker = await startWorker(context.extensionUri);
  const enabled = vscode.workspace.getConfiguration("vesk").get("inlayHints.enabled", true) !== false;
  client = new LanguageClient(
    "vesk-lsp",
    "vesk-lsp",
    {
      documentSelector: [{ language: "vesk" }],
      // As the desktop's client sends them: the server reads them at
      // initialize and then from workspace/didChangeConfiguration.
      initializationOptions: { vesk: { inlayHints: { enabled } } },
      synchronize: { configurationSection: "vesk" },
    },
    worker,
  );
  client.outputChannel.appendLine("vesk: the language server is vesk-lsp's WebAssembly build, in a web worker");
  await client.start();
}

function deactivate() {
  const stopping = client;
  client = undefined;
  return stopping?.isRunning() ? stopping.stop() : undefined;
}

module.exports = { activate, deactivate };

// Runs the bundled extension as VS Code would, in a process of its own, with
// the stand-in as `vscode`: activate, change the settings if asked, wait for
// a server's features or a message, open a source, wait for its
// diagnostics, ask for a hover, deactivate. Prints what it saw as JSON and
// then ends by itself, which it can only do once the server is gone.
//   node start-client.js BUNDLE OPTIONS_JSON
// OPTIONS_JSON: { version, settings, later?, refresh?, file, source, hoverAt: [line, character], hinted, message? }
//   hinted: { file, source } of a document whose inlay hints are asked for
//   later: the settings after activation, sent in a change event that names
//   no section; or, with refresh, one that names them, after which the
//   server is to ask for the inlay hints again rather than restart
//   message: wait for a message to be shown before deactivating
"use strict";
const Module = require("node:module");
const path = require("node:path");
const vscode = require("./stand-in/vscode.js");

const [bundle, optionsJson] = process.argv.slice(2);
const options = JSON.parse(optionsJson);
vscode.version = options.version;
vscode.configure(options.settings);

// Every module that the bundle asks for, and the stand-in for `vscode`.
const requires = new Set();
const load = Module._load;
Module._load = function (request, parent, ...rest) {
  if (parent?.filename === path.resolve(bundle)) {
    requires.add(request);
    if (request === "vscode") return vscode;
  }
  return load.call(this, request, parent, ...rest);
};

const report = {
  requires: [],
  exports: [],
  activated: false,
  providers: [],
  legend: null,
  diagnostics: null,
  hover: null,
};

// Resolves once a client registers its hover (its server has answered
// initialize) or a message is shown, whichever comes first from now on.
function started() {
  return new Promise((resolve) => {
    const done = () => {
      hovers.dispose();
      messages.dispose();
      resolve();
    };
    const hovers = vscode.seen.providerAdded.event((name) => name === "hover" && done());
    const messages = vscode.seen.messageShown.event(done);
  });
}

async function main() {
  const extension = require(path.resolve(bundle));
  report.exports = Object.keys(extension).sort();
  const first = started();
  // The extension's folder, where the bundle's dist/ is.
  await extension.activate({ subscriptions: [], extensionUri: vscode.Uri.file(path.resolve(bundle, "..", "..")) });
  report.activated = true;
  if (options.later && !options.refresh) {
    const next = started();
    vscode.reconfigure(options.later, false);
    await next;
  } else {
    await first;
  }
  if (vscode.seen.providers.some((p) => p.name === "hover")) {
    const uri = vscode.Uri.file(options.file);
    const document = {
      uri,
      fileName: options.file,
      languageId: "vesk",
      version: 1,
      isClosed: false,
      getText: () => options.source,
    };
    const published = new Promise((resolve) => {
      vscode.seen.diagnosticsSet.event((key) => key === uri.toString() && resolve());
    });
    vscode.workspace.textDocuments.push(document);
    vscode.events.onDidOpenTextDocument.fire(document);
    await published;
    report.diagnostics = vscode.seen.diagnostics.get(uri.toString()).map((d) => ({
      line: d.range.start.line,
      character: d.range.start.character,
      message: d.message,
      severity: d.severity,
      code: d.code,
      source: d.source,
    }));
    const hover = vscode.seen.providers.find((p) => p.name === "hover");
    const answer = await hover.provider.provideHover(
      document,
      new vscode.Position(...options.hoverAt),
      new vscode.CancellationTokenSource().token,
    );
    report.hover = answer ? answer.contents.map((c) => c.value ?? c).join("\n") : null;
    const inlay = vscode.seen.providers.find((p) => p.name === "inlayHints")?.provider;
    if (inlay && options.refresh) {
      const refreshed = new Promise((resolve) => inlay.onDidChangeInlayHints(resolve));
      vscode.reconfigure(options.later, true);
      await refreshed;
    }
    const hinted = {
      uri: vscode.Uri.file(options.hinted.file),
      fileName: options.hinted.file,
      languageId: "vesk",
      version: 1,
      isClosed: false,
      getText: () => options.hinted.source,
    };
    vscode.workspace.textDocuments.push(hinted);
    vscode.events.onDidOpenTextDocument.fire(hinted);
    const lines = options.hinted.source.split("\n").length;
    const token = new vscode.CancellationTokenSource().token;
    const hints = inlay ? await inlay.provideInlayHints(hinted, new vscode.Range(0, 0, lines, 0), token) : null;
    report.hints = hints?.map((h) => (typeof h.label === "string" ? h.label : h.label.map((p) => p.value).join("")));
  }
  if (options.message && vscode.seen.messages.length === 0) {
    await new Promise((resolve) => vscode.seen.messageShown.event(resolve));
  }
  report.providers = [...new Set(vscode.seen.providers.map((p) => p.name))].sort();
  report.legend = vscode.seen.legend;
  await extension.deactivate();
  report.requires = [...requires].sort();
  report.messages = vscode.seen.messages;
  report.output = vscode.seen.output;
  process.stdout.write(JSON.stringify(report));
}

main().catch((error) => {
  process.stderr.write(`${error.stack}\n${vscode.seen.output.join("\n")}\n`);
  // The server may still run and keep the process alive.
  process.exit(1);
});

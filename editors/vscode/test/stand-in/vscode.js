// A stand-in for the `vscode` module with only what vscode-languageclient
// touches to start a server, open a document, show its diagnostics and a
// hover, and stop: VS Code itself cannot run where the tests do. Whatever a
// part of it receives (output lines, notifications, registered providers,
// diagnostics) is kept in `seen` for the test to read.
"use strict";

class Disposable {
  constructor(onDispose) {
    this.onDispose = onDispose;
  }
  static from(...disposables) {
    return new Disposable(() => disposables.forEach((d) => d.dispose()));
  }
  dispose() {
    this.onDispose?.();
    this.onDispose = undefined;
  }
}

class EventEmitter {
  listeners = new Set();
  event = (listener, thisArg) => {
    const bound = listener.bind(thisArg);
    this.listeners.add(bound);
    return new Disposable(() => this.listeners.delete(bound));
  };
  fire(value) {
    for (const listener of this.listeners) listener(value);
  }
  dispose() {
    this.listeners.clear();
  }
}

const seen = {
  output: [],
  messages: [],
  messageShown: new EventEmitter(),
  providers: [],
  providerAdded: new EventEmitter(),
  legend: null,
  diagnostics: new Map(),
  diagnosticsSet: new EventEmitter(),
};

class CancellationTokenSource {
  token = { isCancellationRequested: false, onCancellationRequested: () => new Disposable() };
  cancel() {
    this.token.isCancellationRequested = true;
  }
  dispose() {}
}

class Uri {
  constructor(scheme, path) {
    this.scheme = scheme;
    this.path = path;
    this.fsPath = path;
  }
  static file(path) {
    return new Uri("file", path);
  }
  static parse(text) {
    const url = new URL(text);
    return new Uri(url.protocol.slice(0, -1), decodeURIComponent(url.pathname));
  }
  toString() {
    return `${this.scheme}://${encodeURI(this.path)}`;
  }
}

class Position {
  constructor(line, character) {
    this.line = line;
    this.character = character;
  }
}

class Range {
  constructor(startLine, startCharacter, endLine, endCharacter) {
    [this.start, this.end] =
      startLine instanceof Position
        ? [startLine, startCharacter]
        : [new Position(startLine, startCharacter), new Position(endLine, endCharacter)];
  }
}

class Location {
  constructor(uri, range) {
    this.uri = uri;
    this.range = range;
  }
}

class Diagnostic {
  constructor(range, message, severity) {
    this.range = range;
    this.message = message;
    this.severity = severity;
  }
}

class DiagnosticRelatedInformation {
  constructor(location, message) {
    this.location = location;
    this.message = message;
  }
}

class MarkdownString {
  constructor(value = "") {
    this.value = value;
  }
  appendText(text) {
    this.value += text;
    return this;
  }
  appendMarkdown(text) {
    this.value += text;
    return this;
  }
  appendCodeblock(code, language = "") {
    this.value += `\n\`\`\`${language}\n${code}\n\`\`\`\n`;
    return this;
  }
}

class Hover {
  constructor(contents, range) {
    this.contents = Array.isArray(contents) ? contents : [contents];
    this.range = range;
  }
}

// The client maps the protocol's kinds onto these and builds others with
// append().
class CodeActionKind {
  constructor(value) {
    this.value = value;
  }
  append(part) {
    return new CodeActionKind(this.value ? `${this.value}.${part}` : part);
  }
}
CodeActionKind.Empty = new CodeActionKind("");
for (const [name, value] of [
  ["QuickFix", "quickfix"],
  ["Refactor", "refactor"],
  ["RefactorExtract", "refactor.extract"],
  ["RefactorInline", "refactor.inline"],
  ["RefactorRewrite", "refactor.rewrite"],
  ["Source", "source"],
  ["SourceOrganizeImports", "source.organizeImports"],
]) {
  CodeActionKind[name] = new CodeActionKind(value);
}

// Base classes that the client's own item classes extend when it loads.
class Item {}

const events = {};
const event = (name) => (events[name] = new EventEmitter()).event;

// A provider is kept under the name of the call that registered it.
const registrar = (name) => (selector, provider, legend) => {
  if (name === "semanticTokens") seen.legend = legend;
  const entry = { name, selector, provider };
  seen.providers.push(entry);
  seen.providerAdded.fire(name);
  return new Disposable(() => seen.providers.splice(seen.providers.indexOf(entry), 1));
};

// Settings by their full dotted names; a section reads as the object that
// VS Code builds from them.
let settings = {};
function setting(key) {
  if (key in settings) return settings[key];
  const prefix = `${key}.`;
  const inside = Object.keys(settings).filter((k) => k.startsWith(prefix));
  if (inside.length === 0) return undefined;
  const value = {};
  for (const k of inside) {
    const parts = k.slice(prefix.length).split(".");
    let at = value;
    for (const part of parts.slice(0, -1)) at = at[part] ??= {};
    at[parts.at(-1)] = settings[k];
  }
  return value;
}

module.exports = {
  // For the test, not VS Code's.
  seen,
  events,
  configure: (values) => (settings = values),
  // Changes the settings as VS Code does: with an event that names the
  // sections whose keys changed, or, as a remote window's first settings
  // arrive, none.
  reconfigure(values, named) {
    const changed = Object.keys({ ...settings, ...values }).filter((key) => settings[key] !== values[key]);
    settings = values;
    const affectsConfiguration = (section) => named && changed.some((key) => `${key}.`.startsWith(`${section}.`));
    events.onDidChangeConfiguration.fire({ affectsConfiguration });
  },

  version: "",
  env: { appName: "stand-in", language: "en" },
  Disposable,
  EventEmitter,
  CancellationTokenSource,
  Uri,
  Position,
  Range,
  Location,
  Diagnostic,
  DiagnosticRelatedInformation,
  DiagnosticSeverity: { Error: 0, Warning: 1, Information: 2, Hint: 3 },
  DiagnosticTag: { Unnecessary: 1, Deprecated: 2 },
  MarkdownString,
  Hover,
  CodeActionKind,
  CancellationError: class CancellationError extends Error {},
  CallHierarchyItem: class extends Item {},
  CodeAction: class extends Item {},
  CodeLens: class extends Item {},
  CompletionItem: class extends Item {},
  DocumentLink: class extends Item {},
  InlayHint: class InlayHint extends Item {
    constructor(position, label, kind) {
      super();
      this.position = position;
      this.label = label;
      this.kind = kind;
    }
  },
  SymbolInformation: class extends Item {},
  TypeHierarchyItem: class extends Item {},
  workspace: {
    textDocuments: [],
    getConfiguration: (section) => ({
      get: (key, fallback) => setting(section ? `${section}.${key}` : key) ?? fallback,
    }),
    onDidOpenTextDocument: event("onDidOpenTextDocument"),
    onDidChangeTextDocument: event("onDidChangeTextDocument"),
    onDidCloseTextDocument: event("onDidCloseTextDocument"),
    onDidSaveTextDocument: event("onDidSaveTextDocument"),
    onWillSaveTextDocument: event("onWillSaveTextDocument"),
    onDidChangeConfiguration: event("onDidChangeConfiguration"),
  },
  window: {
    createOutputChannel: (name) => ({
      name,
      append: (text) => seen.output.push(text),
      appendLine: (text) => seen.output.push(text),
      show() {},
      dispose() {},
    }),
    showErrorMessage: async (message) => {
      seen.messages.push(message);
      seen.messageShown.fire(message);
    },
  },
  languages: {
    match: (selector, document) => (selector.some((filter) => filter.language === document.languageId) ? 10 : 0),
    createDiagnosticCollection: (name) => ({
      name,
      set: (uri, diagnostics) => {
        seen.diagnostics.set(uri.toString(), diagnostics);
        seen.diagnosticsSet.fire(uri.toString());
      },
      get: (uri) => seen.diagnostics.get(uri.toString()),
      has: (uri) => seen.diagnostics.has(uri.toString()),
      delete: (uri) => seen.diagnostics.delete(uri.toString()),
      forEach: (callback) => seen.diagnostics.forEach(callback),
      clear: () => seen.diagnostics.clear(),
      dispose() {},
    }),
    registerCodeActionsProvider: registrar("codeActions"),
    registerCompletionItemProvider: registrar("completion"),
    registerDefinitionProvider: registrar("definition"),
    registerDocumentFormattingEditProvider: registrar("formatting"),
    registerDocumentHighlightProvider: registrar("documentHighlight"),
    registerDocumentSemanticTokensProvider: registrar("semanticTokens"),
    registerDocumentSymbolProvider: registrar("documentSymbol"),
    registerFoldingRangeProvider: registrar("foldingRange"),
    registerHoverProvider: registrar("hover"),
    registerInlayHintsProvider: registrar("inlayHints"),
    registerReferenceProvider: registrar("references"),
    registerRenameProvider: registrar("rename"),
    registerSignatureHelpProvider: registrar("signatureHelp"),
  },
};

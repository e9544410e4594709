// What the browser tests share: Debian's Chromium driven by puppeteer-core,
// a static server on 127.0.0.1 for the built site, the site's directory, the
// native vesk, a page that records every request and every
// Content-Security-Policy violation, and the keys and reads that the tests
// do to the page's editor.
"use strict";
const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const puppeteer = require("puppeteer-core");

const web = path.resolve(__dirname, "..");
const site = path.resolve(process.env.VESK_SITE || path.join(web, "dist"));
// Relative paths in the environment are taken from the working directory.
const vesk = process.env.VESK_BINARY ? path.resolve(process.env.VESK_BINARY) : path.join(web, "..", "build", "vesk");
// The native vesk-list, for the tests that compare the page with it.
const vesklist = process.env.VESK_LIST_BINARY
  ? path.resolve(process.env.VESK_LIST_BINARY)
  : path.join(path.dirname(vesk), "vesk-list");
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";

function checkSite() {
  if (!fs.existsSync(path.join(site, "index.html"))) {
    throw new Error(`no site in ${site}: build it with web/build.sh first (or set VESK_SITE)`);
  }
}

async function launch() {
  checkSite();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vesk-chromium-"));
  const args = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    `--user-data-dir=${profile}`,
  ];
  // Chromium's sandbox refuses to start as root, and only there is it left out.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: chromium, args, headless: true, pipe: true });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css" };

// A static server of the site's files on 127.0.0.1, on a port the system picks.
function serve() {
  checkSite();
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, "http://x").pathname);
    const file = path.join(site, name === "/" ? "index.html" : name);
    if (!file.startsWith(site + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) });
    });
  });
}

const fileUrl = () => pathToFileURL(path.join(site, "index.html")).href;

// Opens the site at `url` in a new page that records requests, CSP
// violations, dialogs and errors, and waits until it has shown its first
// object file (and the editor is ready). Requests to any other origin are refused; `intercept: false`
// (for timing) only records them.
// Each page has a browser context of its own, so that what one page keeps
// (the source in localStorage) is not what the next one starts with.
// `bypassCSP` lets a test add a script of its own (axe-core) to the page.
async function open(browser, url, { intercept = true, bypassCSP = false } = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const closePage = page.close.bind(page);
  page.close = async () => {
    await closePage();
    await context.close();
  };
  if (bypassCSP) await page.setBypassCSP(true);
  const log = { requests: [], violations: [], dialogs: [], errors: [], console: [] };
  await page.setRequestInterception(intercept);
  page.on("request", (request) => {
    log.requests.push(request.url());
    if (!intercept) return;
    const allowed = new URL(url);
    const target = new URL(request.url());
    const sameSite = target.protocol === allowed.protocol && target.host === allowed.host;
    if (sameSite) request.continue();
    else request.abort();
  });
  page.on("dialog", async (dialog) => {
    log.dialogs.push(dialog.message());
    await dialog.dismiss();
  });
  page.on("pageerror", (error) => log.errors.push(String(error)));
  page.on("console", (message) => log.console.push(message.text()));
  await page.exposeFunction("__veskViolation", (v) => log.violations.push(v));
  await page.evaluateOnNewDocument(() => {
    document.addEventListener("securitypolicyviolation", (e) => {
      window.__veskViolation(`${e.violatedDirective} ${e.blockedURI} ${e.sourceFile}:${e.lineNumber}`);
    });
  });
  await page.goto(url);
  await page.waitForSelector("body[data-ready=true]");
  return { page, log };
}

// Hands what open(browser, url, options) gives to `use` (options may be
// left out), and closes the page however `use` ends.
async function withPage(browser, url, options, use) {
  if (use === undefined) [options, use] = [{}, options];
  const opened = await open(browser, url, options);
  try {
    return await use(opened);
  } finally {
    await opened.page.close();
  }
}

// For the test file that calls it: a browser and a server of the site,
// started before its tests and closed after them, and with `tmp` a
// directory of that prefix, removed after them; `serve: false` starts no
// server. `setUp(session)` runs once they are there: node runs a file's
// `before` hooks all at once, so one of the file's own could run before
// them. Returns what holds them once started ({ browser, server, dir }),
// `open(address)` and `withPage(address, use)`, which open the server's
// address + `address`.
function session({ tmp, serve: serving = true, setUp } = {}) {
  // Here, not at the top: the screenshot and benchmark scripts use this
  // file outside the test runner.
  const { before, after } = require("node:test");
  const s = {
    open: (address = "", options = {}) => open(s.browser, s.server.url + address, options),
    withPage: (address, options, use) => withPage(s.browser, s.server.url + address, options, use),
  };
  before(async () => {
    if (tmp) s.dir = fs.mkdtempSync(path.join(os.tmpdir(), tmp));
    s.browser = await launch();
    if (serving) s.server = await serve();
    await setUp?.(s);
  });
  after(async () => {
    await s.server?.close();
    await s.browser?.close();
    if (s.dir) fs.rmSync(s.dir, { recursive: true, force: true });
  });
  return s;
}

// The native program's outcome for a source's bytes: its standard output,
// and its object file or null.
function native(bytes) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vesk-native-"));
  try {
    fs.writeFileSync(path.join(dir, "prog.s"), bytes);
    const run = spawnSync(vesk, ["prog.s"], { cwd: dir });
    assert.equal(run.error, undefined, `cannot run ${vesk}: build it with the README's first command`);
    const obj = path.join(dir, "prog.obj");
    return { stdout: run.stdout, object: fs.existsSync(obj) ? fs.readFileSync(obj) : null };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The page's editor, as the tests use it.
const docOf = (page) => page.evaluate(() => window.vesk.view.state.doc.toString());
const ready = (page) => page.waitForSelector("body[data-ready=true]");

// Presses the last of `keys` with the others held down (modifiers).
async function chord(page, ...keys) {
  const held = keys.slice(0, -1);
  for (const key of held) await page.keyboard.down(key);
  await page.keyboard.press(keys[keys.length - 1]);
  for (const key of held.reverse()) await page.keyboard.up(key);
}

// Clicks into the editor and selects all its text.
async function selectAll(page) {
  await page.click("#editor >>> .cm-content");
  await chord(page, "Control", "a");
}

// Replaces the editor's text by typing, as a student does.
async function typeOver(page, text) {
  await selectAll(page);
  await page.keyboard.type(text);
}

// Clicks into the editor and opens the lint panel (Ctrl-Shift-M).
async function openLintPanel(page) {
  await page.click("#editor >>> .cm-content");
  await chord(page, "Control", "Shift", "KeyM");
}

module.exports = {
  web,
  site,
  vesk,
  vesklist,
  launch,
  serve,
  open,
  withPage,
  fileUrl,
  session,
  native,
  docOf,
  ready,
  chord,
  selectAll,
  typeOver,
  openLintPanel,
};

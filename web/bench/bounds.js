// Figures for the playground's bounds, measured in one run (not tests):
//   - opening share links whose sources are large or full of errors, from
//     the address to the editor ready, and one keystroke in what they open
//     (a link the page refuses opens count.s and says so);
//   - a source set as the editor's text, by size, of comments and of
//     error lines, assembled and shown: the figures that the size limit
//     (keep.js) and the diagnostics cap (vesk_web.cpp) were chosen from.
//   node web/bench/bounds.js [SITE_DIR]   (default: builds the site)
// A page that takes longer than the timeout is reported as such and
// closed.
"use strict";
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");

const web = path.resolve(__dirname, "..");
const TIMEOUT_MS = 120000;
const MB = 1 << 20;

// `count` bytes of `line` repeated, after .CODE 0.
const repeated = (line, bytes) => ".CODE 0\n" + line.repeat(Math.floor(bytes / line.length)) + ".END\n";
const link = (source) => "#z=" + zlib.deflateRawSync(Buffer.from(source), { level: 9 }).toString("base64url");

const LINKS = [
  ["16 MB of LOD lines (4 M errors)", repeated("LOD\n", 16 * MB - 16)],
  ["2.4 MB of LOD lines (600,000 errors)", repeated("LOD\n", 600000 * 4)],
  ["4 MB of comments", repeated("; a comment of the kind students write\n", 4 * MB - 16)],
  ["4 MB of one comment line", repeated(";" + "x".repeat(4 * MB - 32) + "\n", 4 * MB - 16)],
];
const SIZES = [1, 2, 4, 8];
const KINDS = [
  ["comments", "; a comment of the kind students write\n"],
  ["error lines", "LOD\n"],
];

async function main() {
  let site = process.argv[2];
  let work = null;
  if (!site) {
    work = fs.mkdtempSync(path.join(os.tmpdir(), "vesk-bounds-"));
    site = path.join(work, "site");
    execFileSync(path.join(web, "build.sh"), [site], { stdio: ["ignore", "ignore", "inherit"] });
  }
  process.env.VESK_SITE = path.resolve(site);
  const h = require(path.join(web, "test", "harness.js"));
  const browser = await h.launch();
  const server = await h.serve();
  try {
    console.log(`site ${site}\n\nshare links: to the editor ready, then one keystroke (ms)`);
    for (const [what, source] of LINKS) {
      const fragment = link(source);
      const figures = await openTimed(browser, server.url + fragment);
      console.log(`  ${what.padEnd(38)} link ${String(fragment.length).padStart(7)} chars  ${figures}`);
    }
    console.log("\na source set as the editor's text, assembled and shown (ms)");
    const { page } = await h.open(browser, server.url, { intercept: false });
    for (const [kind, line] of KINDS) {
      for (const mb of SIZES) {
        const source = repeated(line, mb * MB - 16);
        const took = await withTimeout(
          page.evaluate((s) => {
            const start = performance.now();
            window.vesk.setSource(s);
            return [performance.now() - start, window.vesk.view.state.doc.length === s.length];
          }, source),
        );
        const shown = took ? `${took[0].toFixed(0).padStart(6)}${took[1] ? "" : " (refused)"}` : "timed out";
        console.log(`  ${String(mb).padStart(2)} MB of ${kind.padEnd(12)} ${shown}`);
        await page.evaluate(() => window.vesk.setSource(""));
      }
    }
    await page.close();
  } finally {
    await server.close();
    await browser.close();
    if (work) fs.rmSync(work, { recursive: true, force: true });
  }
}

// Resolves with what `promise` resolves with, or null after the timeout.
const withTimeout = (promise) =>
  Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve(null), TIMEOUT_MS))]).catch(
    (e) => `failed: ${e.message.split("\n")[0]}`,
  );

// Opens `url` in a fresh context and times it to the editor ready and one
// keystroke; says so when the page died or took longer than the timeout.
async function openTimed(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  let crashed = false;
  page.on("error", () => (crashed = true));
  try {
    const start = Date.now();
    const opened = await withTimeout(
      page.goto(url).then(() => page.waitForSelector("body[data-ready=true]", { timeout: 0 })),
    );
    if (crashed) return `the page died after ${Date.now() - start} ms`;
    if (!opened) return `not ready after ${TIMEOUT_MS} ms`;
    const ready = Date.now() - start;
    const key = await withTimeout(
      page.evaluate(() => {
        const { view } = window.vesk;
        const start = performance.now();
        view.dispatch({ changes: { from: view.state.doc.length, insert: ";" }, userEvent: "input.type" });
        return performance.now() - start;
      }),
    );
    const refused = await page.$eval("#message", (e) => (e.hidden ? "" : ` "${e.textContent.slice(0, 60)}..."`));
    const keyText = typeof key === "number" ? key.toFixed(0) : "timed out";
    return `ready ${String(ready).padStart(6)}  keystroke ${keyText.padStart(5)}${refused}`;
  } finally {
    await context.close().catch(() => {});
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});

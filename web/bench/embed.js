// Figures for the live examples, measured in one run (not tests):
//   - the size, gzip -9, of the embed page (embed.html, vesk.js, embed.js,
//     embed-editor.js)
//     and of what a static page loads (vesk-embed.js, vesk.js);
//   - the embed in an <iframe> sandboxed with allow-scripts, on a page
//     whose browser has loaded the site before: ms from the frame's
//     navigation start to its first object text on screen;
//   - a <pre class="vesk"> block on a page that already holds the library:
//     ms from its scrolling into view to its object text on screen, and
//     the first block's, which loads the library.
//   node web/bench/embed.js    (VESK_SITE, or web/dist, built by web/build.sh)
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");
const h = require("../test/harness.js");
const e = require("../test/embedding.js");

const ROUNDS = 15;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const SOURCE = fs.readFileSync(path.join(h.web, "..", "examples", "table_sum.s"), "utf8");

function sizes() {
  const gz = (f) => zlib.gzipSync(fs.readFileSync(path.join(h.site, f)), { level: 9 }).length;
  for (const [what, files] of [
    ["embed page", ["embed.html", "vesk.js", "embed.js", "embed-editor.js"]],
    ["static page's script", ["vesk-embed.js", "vesk.js"]],
  ]) {
    const each = files.map((f) => `${f} ${gz(f)}`).join(", ");
    const total = files.reduce((n, f) => n + gz(f), 0);
    const verdict = total <= 250 * 1000 ? "met" : "MISSED";
    console.log(`${what}: ${(total / 1000).toFixed(1)} KB gzip (target 250 KB: ${verdict}): ${each}`);
  }
}

// The iframe's first object text, in a page that has loaded the site once.
async function iframeTimes(browser, site, teacher, pages) {
  const src = `${site.url}embed.html${e.fragment(SOURCE)}`;
  pages["/frame.html"] = `<!doctype html><title>notes</title><body></body>`;
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(`${teacher.url}frame.html`);
  const times = [];
  for (let i = 0; i <= ROUNDS; i++) {
    await page.evaluate((s) => {
      document.body.textContent = "";
      const frame = document.createElement("iframe");
      frame.sandbox = "allow-scripts";
      frame.src = s;
      document.body.append(frame);
    }, src);
    const frame = await (await page.waitForSelector("iframe")).contentFrame();
    await frame.waitForSelector("body[data-ready=true]");
    // The first load fills the browser's cache.
    if (i > 0) times.push(await frame.evaluate(() => window.vesk.firstObjectMs));
  }
  await context.close();
  return times;
}

// Each block's object text after it scrolls into view, on one page.
async function blockTimes(browser, site, teacher, pages) {
  const gap = `<p>${"text<br>".repeat(80)}</p>`;
  pages["/blocks.html"] =
    `<!doctype html><title>notes</title><script src="${site.url}vesk-embed.js" defer></script><body>${gap}` +
    `<pre class="vesk">${SOURCE.replace(/&/g, "&amp;").replace(/</g, "&lt;")}</pre>${gap}`.repeat(ROUNDS + 1);
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(`${teacher.url}blocks.html`);
  const times = [];
  for (let i = 0; i <= ROUNDS; i++) {
    times.push(
      await page.evaluate(
        (n) =>
          new Promise((resolve) => {
            const start = performance.now();
            const at = {};
            const look = () => {
              const host = document.querySelectorAll("pre.vesk, .vesk-example")[n];
              const root = host.shadowRoot;
              if (at.object === undefined && root && root.querySelector(".object-line"))
                at.object = performance.now() - start;
              if (host.dataset.live) at.editor = performance.now() - start;
              if (at.editor === undefined) requestAnimationFrame(look);
              else resolve(at);
            };
            document.querySelectorAll("pre.vesk, .vesk-example")[n].scrollIntoView();
            requestAnimationFrame(look);
          }),
        i,
      ),
    );
  }
  await context.close();
  return times;
}

async function main() {
  sizes();
  const pages = {};
  const browser = await h.launch();
  const site = await h.serve();
  const teacher = await e.servePages(pages);
  try {
    const frames = await iframeTimes(browser, site, teacher, pages);
    const m = median(frames);
    console.log(
      `iframe, first object text from the frame's navigation start: median ${m.toFixed(0)} ms of ${ROUNDS}` +
        ` (target 100 ms: ${m <= 100 ? "met" : "MISSED"}), range ${Math.min(...frames).toFixed(0)}-${Math.max(...frames).toFixed(0)}`,
    );
    const [first, ...rest] = await blockTimes(browser, site, teacher, pages);
    const b = median(rest.map((t) => t.object));
    console.log(
      `<pre> block, the first (loads vesk.js): object text ${first.object.toFixed(0)} ms, editor ${first.editor.toFixed(0)} ms from scrolling into view`,
    );
    console.log(
      `<pre> block, the library loaded: object text median ${b.toFixed(0)} ms of ${ROUNDS} from scrolling into view` +
        ` (target 100 ms: ${b <= 100 ? "met" : "MISSED"}), editor ${median(rest.map((t) => t.editor)).toFixed(0)} ms`,
    );
  } finally {
    await teacher.close();
    await site.close();
    await browser.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});

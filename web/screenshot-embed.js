// A picture of vesk-embed.js for docs/embed.md: a course page from another
// origin with three <pre class="vesk"> blocks, live, one object line
// explained, in headless Chromium, written to docs/embed.png.
//   node web/screenshot-embed.js [OUT.png]     (after web/build.sh)
"use strict";
const path = require("node:path");
const h = require("./test/harness.js");
const e = require("./test/embedding.js");

const BLOCKS = [
  ["A loop counts to ten. Click an object line to see where its fields come from.", "count.s"],
  ["A name used before its line defines it.", "forward.s"],
  ["A mistake: the marker and the message say what vesk says.", "error.s"],
];

async function main() {
  const out = path.resolve(process.argv[2] || path.join(h.web, "..", "docs", "embed.png"));
  const fs = require("node:fs");
  const escape = (s) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;");
  const source = (name) => fs.readFileSync(path.join(h.web, "..", "examples", name), "utf8");
  const pages = {};
  const site = await h.serve();
  const teacher = await e.servePages(pages);
  pages["/notes.html"] =
    `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Week 3: the assembler</title>` +
    `<style>body{font-family:Georgia,serif;max-width:46em;margin:1em auto;padding:0 1em}</style>` +
    `<script src="${site.url}vesk-embed.js" defer></script></head><body><h1>Week 3: the assembler</h1>` +
    BLOCKS.map(([words, name]) => `<p>${words}</p><pre class="vesk">${escape(source(name))}</pre>`).join("") +
    `</body></html>`;
  const browser = await h.launch();
  try {
    const { page, close } = await e.openPage(browser, `${teacher.url}notes.html`, [site.url, teacher.url]);
    await page.setViewport({ width: 900, height: 800 });
    await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
    await page.waitForFunction((n) => document.querySelectorAll(".vesk-example[data-live]").length === n, {}, 3);
    await (await page.$(".vesk-example >>> .object-line[data-index='2']")).click();
    await page.mouse.move(0, 0);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await page.screenshot({ path: out, fullPage: true });
    await close();
    console.log(`web/screenshot-embed.js: ${out}`);
  } finally {
    await browser.close();
    await teacher.close();
    await site.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

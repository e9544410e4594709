// A picture of the playground for the README: the built site in headless
// Chromium over file://, table_sum.s with an object line explained, written
// to docs/playground.png.
//   node web/screenshot.js [OUT.png]     (after web/build.sh)
"use strict";
const path = require("node:path");
const h = require("./test/harness.js");

async function main() {
  const out = path.resolve(process.argv[2] || path.join(h.web, "..", "docs", "playground.png"));
  const browser = await h.launch();
  try {
    const { page } = await h.open(browser, `${h.fileUrl()}?example=table_sum.s`);
    await page.setViewport({ width: 1280, height: 800 });
    await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
    await page.evaluate(() => window.vesk.selectObjectLine(2));
    await page.mouse.move(0, 0);
    // Two frames, so that the editor has drawn what the selection marks.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await page.screenshot({ path: out });
    console.log(`web/screenshot.js: ${out}`);
  } finally {
    await browser.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

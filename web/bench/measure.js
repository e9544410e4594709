// Figures for the playground, measured in one run (not tests):
//   - analysing max.s in the page (the library call and reading its result),
//     median of batches of 100 runs, against vesk::analyse natively in the
//     same run, for each build variant: the portable or the SIMD newline
//     scan, WebAssembly or JavaScript exceptions;
//   - edits in the page, assembled and shown: max.s set as the editor's
//     text, and one keystroke in it;
//   - the page's size, gzip -9, HTML, JS, WebAssembly and CSS together;
//   - the first object text on screen after page load, over http and file://,
//     and when the editor is ready after it;
//   - per view (the object file, the listing, the names by name and by
//     value): a keystroke in max.s with that view shown, assembled, drawn
//     and laid out, and opening the view on a 10 MB source.
//   node web/bench/measure.js    (from anywhere; builds what it needs)
//   node web/bench/measure.js views [SITE]    (the views' figures alone, of
//     a built site or of web/build.sh's default build)
// Needs what web/build.sh needs, and cmake, ninja and g++ for the native side.
"use strict";
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");

const web = path.resolve(__dirname, "..");
const root = path.resolve(web, "..");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "vesk-measure-"));
const BATCHES = 9;
const ROUNDS = 5;
const LOADS = 15;
const run = (cmd, args, env) =>
  execFileSync(cmd, args, {
    cwd: root,
    env: { ...process.env, ...env },
    stdio: ["ignore", "pipe", "inherit"],
  }).toString();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// max.s and big.s of 10 MB (comments and blank lines, then a short
// program) from the benchmarks' generator, in `work`.
function generateSources() {
  run("g++", ["-O2", "-std=c++20", "bench/generate_sources.cpp", "-o", path.join(work, "generate")]);
  run(path.join(work, "generate"), [work, "10"]);
  return {
    max: fs.readFileSync(path.join(work, "max.s"), "utf8"),
    big: fs.readFileSync(path.join(work, "big.s"), "utf8"),
  };
}

const VIEWS = ["object", "listing", "by-name", "by-value"];

// Per view: the median keystroke in max.s with the view shown (a comment
// grows and shrinks by a letter at the end of line 1), timed up to the
// layout of the view after it, the views in turn in each of ROUNDS rounds
// in one page, so that the machine's other load falls on each alike; and
// the time from picking the view to the end of the frame that shows it,
// with big.s in the editor.
async function measureViews(h, server, { max, big }) {
  console.log(
    `\nper view: a keystroke in max.s (${Buffer.byteLength(max)} bytes), median of ${ROUNDS} rounds of ${BATCHES * 2}, ms;`,
  );
  console.log(`opening the view on big.s (${Buffer.byteLength(big)} bytes), median of 3, ms (once when over 5 s)`);
  const keystrokes = Object.fromEntries(VIEWS.map((v) => [v, []]));
  const browser = await h.launch();
  const { page } = await h.open(browser, server.url, { intercept: false });
  await page.evaluate((source) => window.vesk.setSource(source), max);
  for (let round = 0; round < ROUNDS; round++) {
    for (const view of VIEWS) keystrokes[view].push(await keystrokeIn(page, view));
  }
  await browser.close();
  for (const view of VIEWS) {
    // A browser for each view: a page that the view freezes is closed with it.
    const browser = await h.launch();
    const { page } = await h.open(browser, server.url, { intercept: false });
    const opening = [];
    for (let i = 0; i < 3 && !(opening[0] > 5000); i++) {
      // Puppeteer gives up on a call after 180 s.
      opening.push(await openingOf(page, view, big).catch(() => Infinity));
    }
    const open = median(opening) === Infinity ? "> 180000" : median(opening).toFixed(0);
    console.log(
      `  ${view.padEnd(9)} keystroke ${median(keystrokes[view]).toFixed(1).padStart(7)}   opening on 10 MB ${open.padStart(8)}`,
    );
    await browser.close();
  }
}

// The median keystroke in the page's source with view `view` shown.
function keystrokeIn(page, view) {
  return page.evaluate(
    (view, batches) => {
      const picker = document.getElementById("view");
      picker.value = view;
      picker.dispatchEvent(new Event("change"));
      const box = document.getElementById(view);
      const { view: editor } = window.vesk;
      const at = editor.state.doc.line(1).to;
      const times = [];
      for (let b = 0; b <= batches * 2; b++) {
        const start = performance.now();
        editor.dispatch(b % 2 ? { changes: { from: at, to: at + 1 } } : { changes: { from: at, insert: "x" } });
        void box.getBoundingClientRect().height;
        if (b > 0) times.push(performance.now() - start);
      }
      return times.sort((x, y) => x - y)[Math.floor(times.length / 2)];
    },
    view,
    BATCHES,
  );
}

// From picking view `view` to the end of the frame that shows it, with
// `big` in the editor (put in with the object file shown, which is short).
function openingOf(page, view, big) {
  return page.evaluate(
    async (source, view) => {
      const picker = document.getElementById("view");
      const pick = (v) => {
        picker.value = v;
        picker.dispatchEvent(new Event("change"));
      };
      if (window.vesk.view.state.doc.length !== source.length) {
        pick("object");
        window.vesk.setSource(source);
      }
      pick(view === "object" ? "by-name" : "object");
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r)));
      const start = performance.now();
      pick(view);
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r)));
      return performance.now() - start;
    },
    big,
    view,
  );
}

async function views(siteDir) {
  const sources = generateSources();
  const dir = siteDir ? path.resolve(siteDir) : path.join(work, "site-default");
  if (!siteDir) run(path.join(web, "build.sh"), [dir]);
  const h = require(path.join(web, "test", "harness.js"));
  const server = await serveDir(h, dir);
  await measureViews(h, server, sources);
  await server.close();
}

async function main() {
  // max.s from the benchmarks' generator, and the native timer linked with
  // the library as the program's build makes it.
  run("g++", ["-O2", "-std=c++20", "bench/generate_sources.cpp", "-o", path.join(work, "generate")]);
  run(path.join(work, "generate"), [work, "1"]);
  const maxPath = path.join(work, "max.s");
  const max = fs.readFileSync(maxPath, "utf8");
  const build = path.join(work, "native");
  run("cmake", ["-S", root, "-B", build, "-G", "Ninja", "-DVESK_TESTS=OFF"]);
  run("cmake", ["--build", build, "--target", "vesk_core"]);
  const timer = path.join(work, "native_analyse");
  run("g++", [
    "-O2",
    "-std=c++20",
    "-flto=auto",
    `-I${root}/include`,
    path.join(web, "bench", "native_analyse.cpp"),
    path.join(build, "libvesk_core.a"),
    "-o",
    timer,
  ]);

  const variants = [
    ["portable", "wasm"],
    ["simd", "wasm"],
    ["portable", "js"],
    ["simd", "js"],
  ];
  const sites = {};
  for (const [scan, exceptions] of variants) {
    const out = path.join(work, `site-${scan}-${exceptions}`);
    run(path.join(web, "build.sh"), [out], { VESK_WEB_SCAN: scan, VESK_WEB_EXCEPTIONS: exceptions });
    sites[`${scan}/${exceptions}`] = out;
  }

  const h = require(path.join(web, "test", "harness.js"));
  const browser = await h.launch();
  // Timing pages load without request interception, which delays every
  // request by a round trip to this script.
  const puppeteerPage = async (url) => (await h.open(browser, url, { intercept: false })).page;
  console.log(`max.s: ${Buffer.byteLength(max)} bytes; ${os.cpus().length} cores; ${os.cpus()[0].model}`);
  // The machine's other load decides much of a short run, so each variant
  // is measured in rounds, the page and the native analysis back to back in
  // each, and the figures are the medians over the rounds.
  console.log(
    `\nanalysing max.s: the median of ${BATCHES} batches of 100 runs (us per run), median of ${ROUNDS} rounds`,
  );
  const open = [];
  for (const [name, dir] of Object.entries(sites)) {
    const server = await serveDir(h, dir);
    open.push({ name, server, page: await puppeteerPage(server.url), page_us: [], native_us: [], ratio: [] });
  }
  for (let round = 0; round < ROUNDS; round++) {
    for (const v of open) {
      const inPage = await v.page.evaluate(
        (source, batches) => {
          const bytes = new TextEncoder().encode(source);
          const times = [];
          for (let b = 0; b <= batches; b++) {
            const start = performance.now();
            for (let i = 0; i < 100; i++) window.vesk.library(bytes);
            if (b > 0) times.push(((performance.now() - start) * 1000) / 100);
          }
          return times.sort((x, y) => x - y)[Math.floor(times.length / 2)];
        },
        max,
        BATCHES,
      );
      const native = Number(run(timer, [maxPath, String(BATCHES)]).split(" ")[0]);
      v.page_us.push(inPage);
      v.native_us.push(native);
      v.ratio.push(inPage / native);
    }
  }
  for (const v of open) {
    console.log(
      `  ${v.name.padEnd(14)} page ${median(v.page_us).toFixed(0).padStart(6)}   native ${median(v.native_us).toFixed(0).padStart(6)}   page/native ${median(v.ratio).toFixed(2)}`,
    );
    await v.page.close();
    await v.server.close();
  }

  // The default build (web/build.sh with no settings) for the rest.
  const chosen = path.join(work, "site-default");
  run(path.join(web, "build.sh"), [chosen]);
  let total = 0;
  console.log("\npage size, gzip -9 (bytes): default build");
  // The playground's files (web/bench/embed.js weighs the embeds').
  for (const f of ["app.js", "boot.js", "index.html", "style.css", "sw.js", "vesk.js"]) {
    const raw = fs.readFileSync(path.join(chosen, f));
    const gz = zlib.gzipSync(raw, { level: 9 }).length;
    total += gz;
    console.log(`  ${f.padEnd(12)} ${String(raw.length).padStart(8)} raw ${String(gz).padStart(8)} gzip`);
  }
  console.log(
    `  total        ${(total / 1000).toFixed(1)} KB gzip (target 250 KB: ${total <= 250 * 1000 ? "met" : "MISSED"})`,
  );

  const server = await serveDir(h, chosen);
  const edit = await (
    await puppeteerPage(server.url)
  ).evaluate(
    (source, batches) => {
      const times = [];
      for (let b = 0; b <= batches; b++) {
        const start = performance.now();
        window.vesk.setSource(b % 2 ? source : source + " ");
        if (b > 0) times.push(performance.now() - start);
      }
      return times.sort((x, y) => x - y)[Math.floor(times.length / 2)];
    },
    max,
    BATCHES,
  );
  console.log(`\nmax.s set as the editor's text (assembled and shown): median ${edit.toFixed(1)} ms`);
  // A keystroke at the end of the first line, a comment, and one on the
  // second, ";", which makes it ";x": a name, so that the program stops at
  // an error and the object file empties and fills again.
  const keystrokePage = await puppeteerPage(server.url);
  for (const [line, what] of [
    [1, "in a comment"],
    [2, "that makes an error and mends it"],
  ]) {
    const keystroke = await keystrokePage.evaluate(
      (source, line, batches) => {
        window.vesk.setSource(source);
        const { view } = window.vesk;
        const at = view.state.doc.line(line).to;
        const times = [];
        for (let b = 0; b <= batches * 2; b++) {
          const start = performance.now();
          view.dispatch(b % 2 ? { changes: { from: at, to: at + 1 } } : { changes: { from: at, insert: "x" } });
          if (b > 0) times.push(performance.now() - start);
        }
        return times.sort((x, y) => x - y)[Math.floor(times.length / 2)];
      },
      max,
      line,
      BATCHES,
    );
    console.log(`a keystroke in max.s ${what} (assembled and shown): median ${keystroke.toFixed(1)} ms`);
  }

  console.log(
    `\nafter page load, median of ${LOADS} loads (ms from navigation start): the first object text on screen, and the editor ready`,
  );
  const indexFile = require("node:url").pathToFileURL(path.join(chosen, "index.html")).href;
  for (const [kind, url] of [
    ["http", server.url],
    ["file", indexFile],
  ]) {
    const first = [];
    const ready = [];
    for (let i = 0; i < LOADS; i++) {
      const page = await puppeteerPage(url);
      first.push(await page.evaluate(() => window.vesk.firstObjectMs));
      ready.push(await page.evaluate(() => window.vesk.editorReadyMs));
      await page.close();
    }
    const m = median(first);
    console.log(
      `  ${kind.padEnd(5)} object ${m.toFixed(0)} ms (target 100 ms: ${m <= 100 ? "met" : "MISSED"}), editor ${median(ready).toFixed(0)} ms`,
    );
  }
  await measureViews(h, server, generateSources());
  await server.close();
  await browser.close();
}

// The harness serves web/dist; this serves any built site the same way.
async function serveDir(h, dir) {
  const http = require("node:http");
  const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css" };
  const server = http.createServer((req, res) => {
    const name = new URL(req.url, "http://x").pathname;
    const file = path.join(dir, name === "/" ? "index.html" : path.basename(name));
    if (!fs.existsSync(file)) return res.writeHead(404).end();
    res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    res.end(fs.readFileSync(file));
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) };
}

(process.argv[2] === "views" ? views(process.argv[3]) : main())
  .catch((e) => {
    console.error(e);
    process.exitCode = 1;
  })
  .finally(() => fs.rmSync(work, { recursive: true, force: true }));

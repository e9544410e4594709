// The embed page (embed.html#z=…) in another site's page: in an <iframe>
// sandboxed with allow-scripts alone it shows the source and the native
// program's object text, explains a clicked object line, keeps both pages'
// policies and asks nothing of any other host; the playground's "Copy
// embed code" gives an <iframe> whose link opens the source in the
// playground; axe-core finds nothing in either colour scheme.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const h = require("./harness.js");
const e = require("./embedding.js");

const AXE = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
const TABLE_SUM = fs.readFileSync(path.join(h.web, "..", "examples", "table_sum.s"), "utf8");

const session = h.session();
let teacher;
const pages = {};
before(async () => {
  teacher = await e.servePages(pages);
});
after(async () => {
  await teacher?.close();
});

// A teacher's page on the other origin, with a strict policy of its own,
// holding `iframe`.
function teacherPage(name, iframe) {
  pages[`/${name}`] =
    `<!doctype html><html lang="en"><head><meta charset="utf-8">` +
    `<meta http-equiv="Content-Security-Policy" content="default-src 'none'; frame-src ${session.server.url}">` +
    `<title>notes</title></head><body><h1>Notes</h1>${iframe}</body></html>`;
  return teacher.url + name;
}

// The embed's frame in `page`, once it shows its first object file.
async function embedFrame(page) {
  const handle = await page.waitForSelector("iframe");
  const frame = await handle.contentFrame();
  await h.ready(frame);
  return frame;
}

// Types `words` at the start of the focused editor.
async function typeAtStart(page, words) {
  await h.chord(page, "Control", "Home");
  await page.keyboard.type(words);
}

// The link's address, once it carries `source` (it follows each edit).
async function waitForLink(link, source) {
  for (;;) {
    const href = await link.evaluate((a) => a.href);
    if (href.includes("#z=") && e.sourceOf(href) === source) return href;
    await new Promise((r) => setTimeout(r, 20));
  }
}

test("in a frame sandboxed with allow-scripts alone, the embed is live and keeps both policies", async () => {
  const src = `${session.server.url}embed.html${e.fragment(TABLE_SUM)}`;
  const url = teacherPage("sandboxed", `<iframe sandbox="allow-scripts" src="${src}" title="example"></iframe>`);
  const { page, log, close } = await e.openPage(session.browser, url, [session.server.url, teacher.url]);
  try {
    const frame = await embedFrame(page);
    // An opaque origin: no storage at all, and the embed did not need any.
    assert.equal(await frame.evaluate(() => origin), "null");
    assert.equal(
      await frame.evaluate(() => {
        try {
          return typeof localStorage.length;
        } catch {
          return "refused";
        }
      }),
      "refused",
    );
    assert.equal(await e.shownIn(frame, "#example"), e.nativeObject(TABLE_SUM));
    assert.equal(await frame.$eval("#example >>> .cm-content", (c) => c.textContent.length > 0), true);
    // A click explains an object line and marks its tokens in the editor.
    await (await frame.$("#example >>> .object-line[data-index='2']")).click();
    assert.match(await frame.$eval("#example >>> .explain", (x) => x.textContent), /^Object line /);
    const marked = await frame.$$eval("#example >>> .cm-vesk-field", (ms) => ms.length);
    assert.ok(marked > 0, "the explained line's tokens are marked");
    // Typing in the frame reassembles: an error empties the object view.
    await (await frame.$("#example >>> .cm-content")).focus();
    await typeAtStart(page, "LDB NOWHERE\n");
    await frame.waitForFunction(() => window.vesk.example.current().result.end === "pass1_error");
    assert.equal(await e.shownIn(frame, "#example"), "");
    assert.match(await frame.$eval("#example >>> .printed", (p) => p.textContent), /error/);
    // The link carries the edited source; without allow-popups a click
    // opens nothing, so it also shows the address to copy.
    const link = await frame.$("#example >>> a.open");
    const typed = await frame.evaluate(() => window.vesk.example.current().source);
    assert.match(typed, /LDB NOWHERE/);
    const href = await waitForLink(link, typed);
    assert.ok(href.startsWith(`${session.server.url}index.html#z=`), href);
    assert.equal(await link.evaluate((a) => [a.target, a.rel].join(" ")), "_blank noopener");
    const targets = session.browser.targets().length;
    await link.click();
    const address = await frame.$eval("#example >>> input.address", (i) => (i.hidden ? "" : i.value));
    assert.equal(e.sourceOf(address), typed);
    assert.equal(session.browser.targets().length, targets, "no window was opened");
    assert.deepEqual(await e.violations(page), {});
    assert.deepEqual(log.refused, [], "requests beyond the two sites");
    for (const r of log.requests) assert.ok(!r.startsWith(teacher.url) || r === url, `asked the teacher's site ${r}`);
    assert.deepEqual(log.errors, []);
  } finally {
    await close();
  }
});

test("the embed says when its address carries no source, or a broken one", async () => {
  for (const [hash, said] of [
    ["", /has no source/],
    ["#z=AAAA", /share link is broken/],
    ["#z=a*b", /share link is broken/],
  ]) {
    const { page, close } = await e.openPage(session.browser, `${session.server.url}embed.html${hash}`, [
      session.server.url,
    ]);
    try {
      await h.ready(page);
      assert.match(await page.$eval("#message", (m) => (m.hidden ? "" : m.textContent)), said, hash);
      assert.equal(await e.shownIn(page, "#example"), "", hash);
    } finally {
      await close();
    }
  }
});

test("Copy embed code gives an iframe whose link opens the source in the playground", async () => {
  const { page } = await h.open(session.browser, session.server.url);
  let code;
  try {
    await page.evaluate((s) => window.vesk.setSource(s), TABLE_SUM);
    await page.click("#embed-code");
    await page.waitForSelector("body[data-embed-copied]");
    code = await page.$eval("#embed-snippet", (f) => (f.hidden ? "" : f.value));
  } finally {
    await page.close();
  }
  assert.match(code, /^<iframe src="[^"]+" title="vesk example" [^>]*sandbox="allow-scripts [^"]*"><\/iframe>$/);
  const { page: notes, close } = await e.openPage(session.browser, teacherPage("copied", code), [
    session.server.url,
    teacher.url,
  ]);
  try {
    const frame = await embedFrame(notes);
    assert.equal(await e.shownIn(frame, "#example"), e.nativeObject(TABLE_SUM));
    await waitForLink(await frame.$("#example >>> a.open"), TABLE_SUM);
    const opened = new Promise((resolve) => session.browser.once("targetcreated", resolve));
    await (await frame.$("#example >>> a.open")).click();
    const playground = await (await opened).page();
    await h.ready(playground);
    assert.equal(await playground.evaluate(() => window.vesk.view.state.doc.toString()), TABLE_SUM);
    assert.deepEqual(await e.violations(notes), {});
    await playground.close();
  } finally {
    await close();
  }
});

for (const scheme of ["light", "dark"]) {
  test(`axe-core finds no WCAG 2.1 AA violation in the embed, ${scheme} scheme`, async () => {
    const { page, close } = await e.openPage(session.browser, "about:blank", [session.server.url]);
    try {
      await page.setBypassCSP(true);
      await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
      await page.goto(`${session.server.url}embed.html${e.fragment(TABLE_SUM)}`);
      await h.ready(page);
      await page.addScriptTag({ content: AXE });
      const axe = () =>
        page.evaluate(async () => {
          const result = await window.axe.run(document, {
            runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"] },
          });
          return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
        });
      // An explained line (its source line with a comment), then an error.
      await (await page.$("#example >>> .object-line[data-index='1']")).click();
      assert.deepEqual(await axe(), [], "explained");
      await (await page.$("#example >>> .cm-content")).focus();
      await typeAtStart(page, "LDB NOWHERE\n");
      await page.waitForFunction(() => window.vesk.example.current().result.end === "pass1_error");
      assert.deepEqual(await axe(), [], "with an error");
    } finally {
      await close();
    }
  });
}

test("the embed's panes sit side by side in a page column and stack when narrow", async () => {
  const { page, close } = await e.openPage(session.browser, `${session.server.url}embed.html${e.fragment(TABLE_SUM)}`, [
    session.server.url,
  ]);
  try {
    await h.ready(page);
    for (const [width, stacked] of [
      [720, false],
      [360, true],
    ]) {
      await page.setViewport({ width, height: 700 });
      const [source, object] = await page.$$eval("#example >>> .pane", (ps) =>
        ps.map((p) => p.getBoundingClientRect().toJSON()),
      );
      assert.equal(object.top >= source.bottom, stacked, `${width} px: ${JSON.stringify([source, object])}`);
      const wide = await page.evaluate(() => document.documentElement.scrollWidth);
      assert.ok(wide <= width, `${width} px: nothing scrolls sideways (${wide})`);
    }
  } finally {
    await close();
  }
});

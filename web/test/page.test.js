// The page in Chromium, over http from 127.0.0.1 and from a plain directory
// (file://): it assembles what is typed, marks errors at their tokens,
// links object lines and source lines both ways, shows hostile text as
// text, keeps its Content-Security-Policy and asks no other host for
// anything.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness.js");

const session = h.session();

const HOSTILE = "<img src=x onerror=alert(1)>";

// The native program's outcome for a source, as text: its standard output,
// and its object file if it wrote one.
function native(source) {
  const { stdout, object } = h.native(source);
  return { stdout: stdout.toString("utf8"), object: object === null ? null : object.toString("utf8") };
}

// The object lines shown (those that an error emptied are only hidden).
const objectText = (page) =>
  page.$$eval("#object .object-line:not([hidden])", (lines) => lines.map((l) => l.textContent).join("\n"));

// Every request went to the page's own origin, and nothing broke the policy.
function assertClean(log, url) {
  const origin = new URL(url);
  for (const r of log.requests) {
    const u = new URL(r);
    // The editor's lint markers are SVG images in data: URLs, which name no host.
    if (u.protocol === "data:" && r.startsWith("data:image/svg+xml,")) continue;
    assert.ok(u.protocol === origin.protocol && u.host === origin.host, `request to another host: ${r}`);
  }
  assert.deepEqual(log.violations, [], "securitypolicyviolation events");
  assert.deepEqual(log.dialogs, [], "dialogs opened");
  assert.deepEqual(log.errors, [], "page errors");
}

// The text of the lint tooltip, once the pointer over a marker has shown it
// (the editor's shadow root is polled: selectors do not watch inside it).
async function lintTooltip(page) {
  const tip = await page.waitForFunction(
    () => document.getElementById("editor").shadowRoot.querySelector(".cm-tooltip-lint"),
    { polling: "raf" },
  );
  return tip.evaluate((e) => e.textContent);
}

async function typeInEditor(page, text) {
  await h.selectAll(page);
  await page.keyboard.press("Backspace");
  await page.keyboard.type(text);
}

for (const [kind, url] of [
  ["http", () => session.server.url],
  ["file", () => h.fileUrl()],
]) {
  test(`${kind}: typing a program shows its object file; a typo is marked at its token`, async () => {
    await h.withPage(session.browser, url(), async ({ page, log }) => {
      await typeInEditor(page, ".CODE 0\nLDA 5\n:BACK TRAP #0\nJMP BACK\n.END\n");
      assert.equal(await objectText(page), "a 0\nL 1 5\nI 15 11 0\nL 3 1\ne");
      assert.equal(await page.$eval("#printed", (e) => e.hidden), true);

      // LDA becomes LDB on line 2: the marker is there, from column 1.
      await h.chord(page, "Control", "Home");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("ArrowRight");
      await page.keyboard.press("ArrowRight");
      await page.keyboard.press("Delete");
      await page.keyboard.type("B");
      const source = await page.evaluate(() => window.vesk.view.state.doc.toString());
      assert.equal(source, ".CODE 0\nLDB 5\n:BACK TRAP #0\nJMP BACK\n.END\n");
      const marks = await page.evaluate(() => window.vesk.diagnostics());
      const error = marks.find((d) => d.severity === "error");
      assert.ok(error, "an error marker");
      assert.equal(error.line, 2);
      assert.equal(error.column, 1);
      assert.equal(error.to - error.from, 3);
      assert.match(error.message, /^undefined op LDB \(E01 undefined op\): /);
      assert.match(error.message, /Did you mean LDA or LDX\?/);
      const marked = await page.$eval("#editor >>> .cm-lintRange-error", (e) => e.textContent);
      assert.equal(marked, "LDB");
      // The first error as the program prints it, and no object file.
      const printed = await page.$eval("#first-diagnostic", (e) => e.textContent);
      assert.equal(printed, native(source).stdout);
      assert.equal(printed, "pass 1 line 2 error: undefined op symbol LDB\nLDB 5\n");
      assert.equal(await objectText(page), "");
      // The tooltip over the marker has the message, the code and the help.
      await page.hover("#editor >>> .cm-lintRange-error");
      const tipText = await lintTooltip(page);
      assert.match(tipText, /E01 undefined op/);
      assert.match(tipText, /undefined op LDB/);
      assert.match(tipText, /Check the spelling/);
      // In that order, the code and the message on one line, each part in
      // its class, which the editor's theme styles.
      const parts = await page.$$eval("#editor >>> .cm-tooltip-lint [class^=vesk-diag-]", (es) =>
        es.map((e) => [e.className, e.textContent]),
      );
      assert.deepEqual(
        parts.map(([c]) => c),
        ["vesk-diag-head", "vesk-diag-code", "vesk-diag-message", "vesk-diag-help"],
      );
      assert.equal(parts[1][1], "E01 undefined op");
      assert.match(parts[2][1], /^undefined op LDB/);
      assert.match(parts[3][1], /Check the spelling/);
      assertClean(log, url());
    });
  });

  test(`${kind}: an object line and its source lines are linked both ways`, async () => {
    await h.withPage(session.browser, url(), async ({ page, log }) => {
      await page.evaluate(() => window.vesk.setSource(".SYMBOL\nN 7\n.CODE 10\nLDA\nN\nNOP\n.DATA 20\n1 2\n.END\n"));
      assert.equal(await objectText(page), "a 10\nL 1 7\nL 0 0\na 20\nw 1\nw 2\ne");
      // Selecting "L 1 7" marks the mnemonic's line and the operand's.
      await page.click("#object .object-line:nth-child(2)");
      assert.deepEqual(await page.evaluate(() => window.vesk.linkedSourceLines()), [4, 5]);
      const linked = await page.$$eval("#editor >>> .cm-vesk-linked", (ls) => ls.map((l) => l.textContent));
      assert.deepEqual(linked, ["LDA", "N"]);
      assert.equal(await page.$eval("#object .object-line.selected", (e) => e.textContent), "L 1 7");
      // The arrow keys move the selection: "L 0 0" came from line 6. (The
      // pointer leaves first: the line under it is linked too.)
      await page.mouse.move(1, 1);
      await page.keyboard.press("ArrowDown");
      assert.equal(await page.$eval("#object .object-line.selected", (e) => e.textContent), "L 0 0");
      assert.deepEqual(await page.evaluate(() => window.vesk.linkedSourceLines()), [6]);
      await page.keyboard.press("ArrowUp");
      // Putting the cursor on line 8 ("1 2") marks both of its words.
      await page.evaluate(() => {
        const { view } = window.vesk;
        view.dispatch({ selection: { anchor: view.state.doc.line(8).from + 1 } });
      });
      const fromSource = await page.$$eval("#object .object-line.from-source", (ls) => ls.map((l) => l.textContent));
      assert.deepEqual(fromSource, ["w 1", "w 2"]);
      // Hovering a source line marks its object lines too.
      await page.hover("#editor >>> .cm-line:nth-child(6)");
      const hovered = await page.$$eval("#object .object-line.hovered-source", (ls) => ls.map((l) => l.textContent));
      assert.deepEqual(hovered, ["L 0 0"]);
      assertClean(log, url());
    });
  });

  test(`${kind}: hostile source, diagnostics and share links are shown as text and run nothing`, async () => {
    const source = `; ${HOSTILE}\n.CODE 0\n${HOSTILE}\n.END\n`;
    const link = `${url()}#source=${Buffer.from(source).toString("base64url")}`;
    await h.withPage(session.browser, link, async ({ page, log }) => {
      assert.equal(await page.evaluate(() => window.vesk.view.state.doc.toString()), source);
      const printed = await page.$eval("#first-diagnostic", (e) => e.textContent);
      assert.equal(printed, native(source).stdout);
      assert.ok(printed.includes(HOSTILE));
      await page.hover("#editor >>> .cm-lintRange-error");
      assert.match(await lintTooltip(page), /undefined op <IMG/);
      await page.click("#share");
      await page.waitForSelector("body[data-shared]");
      const shared = await page.$eval("#share-link", (e) => e.value);
      assert.match(shared, /#z=[A-Za-z0-9_-]+$/);
      const again = await h.open(session.browser, shared);
      assert.equal(await again.page.evaluate(() => window.vesk.view.state.doc.toString()), source);
      await again.page.close();
      const images = await page.evaluate(
        () =>
          document.querySelectorAll("img").length +
          document.getElementById("editor").shadowRoot.querySelectorAll("img").length,
      );
      assert.equal(images, 0);
      const editorText = await page.$eval("#editor >>> .cm-content", (e) => e.textContent);
      assert.ok(editorText.includes(HOSTILE));
      // A hash that is no share link leaves the default example, and says nothing.
      const other = await h.open(session.browser, `${url()}#${HOSTILE}`);
      assert.match(await other.page.evaluate(() => window.vesk.view.state.doc.toString()), /^; count\.s/);
      assert.equal(await other.page.$eval("#message", (e) => e.hidden), true);
      assertClean(other.log, url());
      await other.page.close();
      assertClean(log, url());
    });
  });

  test(`${kind}: CR LF and a lone CR reach the library as typed`, async () => {
    await h.withPage(session.browser, url(), async ({ page, log }) => {
      const source = ".CODE 0\r\nLDA 5\r\nNOP\rRET\r\n.END\r\n";
      await page.evaluate((s) => window.vesk.setSource(s), source);
      const now = await page.evaluate(() => window.vesk.current());
      assert.equal(now.source, source);
      const expected = native(source);
      assert.equal(Buffer.from(now.firstDiagnostic).toString(), expected.stdout);
      assert.equal(Buffer.from(now.object).toString(), expected.object ?? "");
      // The lone CR is a warning at its byte.
      const marks = await page.evaluate(() => window.vesk.diagnostics());
      assert.ok(marks.some((d) => d.severity === "warning" && d.line === 3 && d.column === 4));
      assertClean(log, url());
    });
  });
}

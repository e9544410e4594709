// What a user does in the workbench, by keyboard as a user would, each step
// waiting for what it leads to rather than for a time.
"use strict";
const path = require("node:path");

const TIMEOUT = 30000;

// Waits until fn (run in the page with args) returns something truthy, and
// returns it.
// On a timeout, what the page showed is in VESK_E2E_SHOTS, when set.
async function until(page, fn, ...args) {
  try {
    const handle = await page.waitForFunction(fn, { timeout: TIMEOUT, polling: 100 }, ...args);
    return await handle.jsonValue();
  } catch (error) {
    if (process.env.VESK_E2E_SHOTS) {
      await page.screenshot({ path: path.join(process.env.VESK_E2E_SHOTS, `timeout-${Date.now()}.png`) });
    }
    throw error;
  }
}

async function chord(page, ...keys) {
  for (const key of keys.slice(0, -1)) await page.keyboard.down(key);
  await page.keyboard.press(keys.at(-1));
  for (const key of keys.slice(0, -1).reverse()) await page.keyboard.up(key);
}

// Waits for the quick input and picks the row whose label is `label`.
async function pick(page, text, label) {
  await page.waitForSelector(".quick-input-widget .quick-input-box input", { visible: true, timeout: TIMEOUT });
  await page.keyboard.type(text);
  await until(
    page,
    (label) => {
      const row = document.querySelector(".quick-input-list .monaco-list-row.focused");
      return row && row.querySelector(".label-name, .monaco-highlighted-label")?.textContent.trim() === label;
    },
    label,
  );
  await page.keyboard.press("Enter");
  await until(page, () => !document.querySelector(".quick-input-widget:not([style*='display: none'])"));
}

// Runs a command of the palette by its title.
async function command(page, title) {
  await page.keyboard.press("F1");
  await pick(page, title, title);
}

// Opens a file of the workspace by Quick Open and waits for its editor.
async function openFile(page, name) {
  await chord(page, "Control", "KeyP");
  await pick(page, name, name);
  await until(
    page,
    (name) =>
      document.querySelector(".tabs-container .tab.active")?.textContent.includes(name) &&
      document.querySelector(".editor-instance .monaco-editor .view-line"),
    name,
  );
}

// Puts the cursor at a line and column, counted from 1 as the status bar does.
async function goTo(page, line, column) {
  await chord(page, "Control", "KeyG");
  await page.waitForSelector(".quick-input-widget .quick-input-box input", { visible: true, timeout: TIMEOUT });
  await page.keyboard.type(`${line}:${column}`);
  await page.keyboard.press("Enter");
  await until(page, (at) => cursorText() === at, `Ln ${line}, Col ${column}`);
}

// The status bar's cursor position, "Ln 7, Col 9"; defined in the page.
async function install(page) {
  await page.evaluateOnNewDocument(() => {
    globalThis.cursorText = () =>
      [...document.querySelectorAll(".statusbar-item")]
        .map((item) => item.textContent.trim())
        .find((text) => /^Ln \d+, Col \d+/.test(text))
        ?.replace(/ \(.*$/, "");
    // The text of each line of the active editor as shown, inlay hints included.
    globalThis.shownLines = () => {
      const editor = document.querySelector(".editor-instance .monaco-editor");
      if (!editor) return null;
      const lines = [...editor.querySelectorAll(".view-lines .view-line")].map((line) => ({
        top: parseFloat(line.style.top),
        text: line.textContent.replace(/\u00a0/g, " "),
      }));
      return lines.sort((a, b) => a.top - b.top).map((line) => line.text);
    };
  });
}

// Saves the active editor and waits until its tab is no longer dirty.
async function save(page) {
  await chord(page, "Control", "KeyS");
  await until(page, () => !document.querySelector(".tabs-container .tab.active.dirty"));
}

module.exports = { until, chord, pick, command, openFile, goTo, install, save, TIMEOUT };

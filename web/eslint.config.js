// ESLint for the playground: the page's modules run in the browser, the
// emscripten pre- and post-scripts are classic scripts inside its glue,
// and the tests, benchmarks and screenshot script are CommonJS for node
// that hand functions to the page.
"use strict";
const js = require("@eslint/js");
const globals = require("globals");

module.exports = [
  { ignores: ["node_modules/", "dist/"] },
  js.configs.recommended,
  {
    files: ["src/**/*.js"],
    languageOptions: { sourceType: "module", globals: globals.browser },
  },
  {
    // Pasted into vesk.js after the emscripten glue, which defines createVesk,
    // and the WebAssembly's text, veskWasm.
    files: ["src/start.js"],
    languageOptions: {
      sourceType: "script",
      globals: { ...globals.browser, createVesk: "readonly", veskWasm: "writable" },
    },
  },
  {
    files: ["src/sw.js"],
    languageOptions: { sourceType: "script", globals: globals.serviceworker },
  },
  {
    // Node, and the browser for the functions that they hand to the page.
    files: ["eslint.config.js", "test/**/*.js", "bench/**/*.js", "screenshot.js", "screenshot-embed.js"],
    languageOptions: { sourceType: "commonjs", globals: { ...globals.node, ...globals.browser } },
  },
];

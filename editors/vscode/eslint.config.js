// ESLint for the extension: CommonJS for node, in the extension host and in
// the tests. The end-to-end test also runs functions in the workbench's page,
// with the helpers that workbench.js defines there.
"use strict";
const js = require("@eslint/js");
const globals = require("globals");

module.exports = [
  { ignores: ["node_modules/", "dist/", "e2e/node_modules/"] },
  js.configs.recommended,
  {
    files: ["**/*.js"],
    languageOptions: { sourceType: "commonjs", globals: globals.node },
  },
  {
    files: ["e2e/*.js"],
    languageOptions: {
      globals: { ...globals.node, ...globals.browser, shownLines: "readonly", cursorText: "readonly" },
    },
  },
];

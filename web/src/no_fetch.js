// Runs inside the emscripten glue's scope, before its own code: the glue
// sees no fetch, so it never asks for its WebAssembly by URL (a data: URL
// under -sSINGLE_FILE, which the page's Content-Security-Policy would
// refuse as a connection) and decodes the embedded copy instead.
// eslint-disable-next-line no-redeclare, no-unused-vars
var fetch;

// Appended to vesk.js, outside the emscripten glue: the library starts to
// compile as soon as its script has run, while the page's script is still
// being read.
window.veskLibrary = createVesk();

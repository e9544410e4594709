// Appended to vesk.js, outside the emscripten glue: the library starts to
// compile as soon as its script has run, while the page's script is still
// being read. Its WebAssembly is veskWasm, put before the glue by
// web/build.sh, one character for each byte.
window.veskLibrary = (() => {
  const binary = new Uint8Array(veskWasm.length);
  for (let i = 0; i < binary.length; i++) binary[i] = veskWasm.charCodeAt(i);
  veskWasm = undefined;
  return createVesk({ wasmBinary: binary });
})();

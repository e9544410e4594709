#!/usr/bin/env bash
# Builds the playground: the vesk library compiled to WebAssembly with
# emscripten, from the same sources as the program (VESK_CORE_SOURCES in
# CMakeLists.txt), and the page's script bundled with esbuild.
#   web/build.sh [OUT_DIR]       (default: web/dist)
# Needs em++ (Debian: apt-get install emscripten), node, and web/node_modules
# (npm ci in web/). The playground is five static files: index.html,
# style.css, vesk.js (the library, its WebAssembly embedded), boot.js (the
# first object file) and app.js (the editor); sw.js keeps them for offline
# use. embed.html with embed.js and embed-editor.js is one example for
# another page's <iframe>, and vesk-embed.js makes a static page's <pre class="vesk"> blocks live.
# VESK_WEB_SCAN=portable|simd and VESK_WEB_EXCEPTIONS=wasm|js pick the
# newline scan and the exception handling (web/bench/measure.js compares
# them); the defaults are the ones measured best.
set -euo pipefail
web=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$web/.." && pwd)
out=${1:-$web/dist}
# WebAssembly SIMD, through emscripten's SSE2 headers: the same kernels as
# the native default build, and in the page about 7% faster on max.s than
# the portable scan, and smaller. WebAssembly's own exceptions: the
# JavaScript ones make the page about twice as slow.
scan=${VESK_WEB_SCAN:-simd}
exceptions=${VESK_WEB_EXCEPTIONS:-wasm}

missing=()
command -v em++ >/dev/null || missing+=("em++ (apt-get install emscripten)")
command -v node >/dev/null || missing+=("node (apt-get install nodejs)")
[ -x "$web/node_modules/.bin/esbuild" ] || missing+=("web/node_modules (run npm ci in web/)")
if [ ${#missing[@]} -gt 0 ]; then
  printf 'web/build.sh: the site is not built: missing %s\n' "${missing[@]}" >&2
  exit 1
fi

# Debian's emscripten runs its JavaScript steps with the node on the PATH,
# and finds its modules (acorn) only through NODE_PATH when that node is
# not Debian's own.
if [ -z "${NODE_PATH:-}" ] && [ -d /usr/share/nodejs ]; then export NODE_PATH=/usr/share/nodejs; fi

case $scan in
  portable) scan_flags=(-DVESK_PORTABLE_SCAN) ;;
  simd) scan_flags=(-msimd128 -msse2) ;;
  *) echo "web/build.sh: VESK_WEB_SCAN is portable or simd" >&2; exit 1 ;;
esac
# The library raises FatalError for every error and catches it itself, so
# exceptions must be caught: WebAssembly's own, or emscripten's JavaScript
# ones.
case $exceptions in
  wasm) exception_flags=(-fwasm-exceptions) ;;
  js) exception_flags=(-sDISABLE_EXCEPTION_CATCHING=0) ;;
  *) echo "web/build.sh: VESK_WEB_EXCEPTIONS is wasm or js" >&2; exit 1 ;;
esac

mapfile -t sources < <(sed -n '/^set(VESK_CORE_SOURCES/,/^)/p' "$root/CMakeLists.txt" | sed '1d;$d' | tr -d ' ')
[ ${#sources[@]} -gt 0 ] || { echo "web/build.sh: no VESK_CORE_SOURCES in CMakeLists.txt" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cxxflags=(-std=c++20 -O3 -I"$root/include" "${scan_flags[@]}" "${exception_flags[@]}")

# Each source compiles on its own, side by side; then one link.
printf '%s\n' "${sources[@]/#/$root/}" "$web/src/vesk_web.cpp" |
  xargs -P "$(nproc)" -I{} sh -c 'f=$0 w=$1; shift; em++ "$@" -c "$f" -o "$w/$(echo "$f" | md5sum | cut -c1-12).o"' {} "$work" "${cxxflags[@]}"
mkdir "$work/glue"
em++ "${cxxflags[@]}" "$work"/*.o -o "$work/glue/vesk.js" \
  -sMODULARIZE -sEXPORT_NAME=createVesk -sENVIRONMENT=web -sFILESYSTEM=0 \
  -sALLOW_MEMORY_GROWTH=1 -sDYNAMIC_EXECUTION=0 \
  -sEXPORTED_FUNCTIONS=_vesk_analyse,_vesk_explain,_vesk_source_buffer --extern-post-js "$web/src/start.js"

# The WebAssembly goes into vesk.js, so that a page from file:// has it
# without a fetch, as a string of one character per byte (U+0000-U+00FF),
# which start.js hands to the glue as its binary. Gzipped, that is about
# the size of the gzipped .wasm; base64 (emscripten's -sSINGLE_FILE) costs
# a third more, as its 6-bit digits break up the repeats that gzip finds.
# The byte order mark makes every page read vesk.js as UTF-8, whatever the
# page's own encoding.
node -e '
const fs = require("node:fs");
const [wasm, glue, out] = process.argv.slice(1);
const escapes = { 0x22: "\\\"", 0x5c: "\\\\", 0x0a: "\\n", 0x0d: "\\r" };
let text = "";
for (const b of fs.readFileSync(wasm)) text += escapes[b] || String.fromCharCode(b);
fs.writeFileSync(out, "\ufeffvar veskWasm = \"" + text + "\";\n" + fs.readFileSync(glue, "utf8"));
' "$work/glue/vesk.wasm" "$work/glue/vesk.js" "$work/vesk.js"

# The examples, every examples/*.s, as data in boot.js (the page fetches
# nothing): one JSON object of names and texts, which boot.js imports.
node -e '
const fs = require("node:fs"), path = require("node:path");
const [dir, out] = process.argv.slice(1);
const names = fs.readdirSync(dir).filter((f) => f.endsWith(".s")).sort();
const examples = Object.fromEntries(names.map((f) => [f, fs.readFileSync(path.join(dir, f), "utf8")]));
fs.writeFileSync(out, JSON.stringify(examples));
' "$root/examples" "$work/examples.json"

# Classic scripts: boot.js shows the first object file, app.js is the
# editor, which it loads after that; embed.js and embed-editor.js are the
# embed page's two, and vesk-embed.js a static page's; they draw examples
# in style.css's colours (bundled as text).
for script in boot app embed embed-editor vesk-embed; do
  "$web/node_modules/.bin/esbuild" "$web/src/$script.js" --bundle --format=iife --minify --target=chrome100 \
    --alias:vesk-examples="$work/examples.json" --loader:.css=text \
    --legal-comments=none --log-level=warning --outfile="$work/$script.js"
done
files=(vesk.js boot.js app.js embed.js embed-editor.js vesk-embed.js)
cp "$web/index.html" "$web/embed.html" "$web/style.css" "$work/"
files+=(index.html embed.html style.css)

# The service worker's cache is named by a hash of the built files, so
# that every change makes a new version that replaces the old.
version=$(cd "$work" && cat "${files[@]}" | sha256sum | cut -c1-16)
sed "s/VESK_SITE_VERSION/$version/" "$web/src/sw.js" >"$work/sw.js"

mkdir -p "$out"
cp "${files[@]/#/$work/}" "$work/sw.js" "$out/"
echo "web/build.sh: site in $out ($scan scan, $exceptions exceptions)"

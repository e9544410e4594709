#!/usr/bin/env bash
# Builds vesk-lsp as a WebAssembly module with emscripten, from the same
# sources as the program (VESK_CORE_SOURCES in CMakeLists.txt and the
# vesk_lsp library's in src/lsp/CMakeLists.txt) and src/lsp/wasm_main.cpp,
# in two forms that embed the module (no .wasm file to fetch):
#   vesk-lsp.web.js   for the extension's web worker (no Node, no fetch)
#   vesk-lsp.node.js  CommonJS, for the desktop extension's Node fallback
#   editors/vscode/build-wasm.sh [OUT_DIR]     (default: editors/vscode/dist)
# Needs em++ (Debian: apt-get install emscripten), node, and nlohmann-json's
# header (Debian: apt-get install nlohmann-json3-dev). The compiler flags
# are the playground's (web/build.sh), measured there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$here/dist}
json=${VESK_NLOHMANN_DIR:-/usr/include/nlohmann}

missing=()
command -v em++ >/dev/null || missing+=("em++ (apt-get install emscripten)")
command -v node >/dev/null || missing+=("node (apt-get install nodejs)")
[ -f "$json/json.hpp" ] || missing+=("$json/json.hpp (apt-get install nlohmann-json3-dev)")
if [ ${#missing[@]} -gt 0 ]; then
  printf 'build-wasm.sh: the module is not built: missing %s\n' "${missing[@]}" >&2
  exit 1
fi

# Debian's emscripten finds its JavaScript modules through NODE_PATH when
# the node on the PATH is not Debian's own.
if [ -z "${NODE_PATH:-}" ] && [ -d /usr/share/nodejs ]; then export NODE_PATH=/usr/share/nodejs; fi

mapfile -t core < <(sed -n '/^set(VESK_CORE_SOURCES/,/^)/p' "$root/CMakeLists.txt" | sed '1d;$d' | tr -d ' ')
# The server's sources: the names in add_library(vesk_lsp ...), up to its ")".
mapfile -t lsp < <(sed -n '/^add_library(vesk_lsp /,/)/p' "$root/src/lsp/CMakeLists.txt" |
  tr ' ()' '\n\n\n' | grep '\.cpp$')
[ ${#core[@]} -gt 0 ] || { echo "build-wasm.sh: no VESK_CORE_SOURCES in CMakeLists.txt" >&2; exit 1; }
[ ${#lsp[@]} -gt 0 ] || { echo "build-wasm.sh: no vesk_lsp sources in src/lsp/CMakeLists.txt" >&2; exit 1; }
version=$(sed -n 's/^project(vesk VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "build-wasm.sh: no project version in CMakeLists.txt" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# nlohmann-json through a directory that holds only it, so that no other
# header of /usr/include can shadow emscripten's own.
mkdir -p "$work/include"
ln -s "$json" "$work/include/nlohmann"
# The worker has fetch, but its module is embedded: hiding fetch makes the
# glue decode the embedded copy rather than ask for a data: URL.
echo 'var fetch;' >"$work/no_fetch.js"
cxxflags=(-std=c++20 -O3 -I"$root/include" -I"$root/src" -isystem "$work/include" -msimd128 -msse2
  -fwasm-exceptions "-DVESK_LSP_VERSION=\"$version\"")

# Each source compiles on its own, side by side; then one link per form.
printf '%s\n' "${core[@]/#/$root/}" "${lsp[@]/#/$root/src/lsp/}" "$root/src/lsp/wasm_main.cpp" |
  xargs -P "$(nproc)" -I{} sh -c 'f=$0 w=$1; shift; em++ "$@" -c "$f" -o "$w/$(echo "$f" | md5sum | cut -c1-12).o"' {} "$work" "${cxxflags[@]}"
link=(em++ "${cxxflags[@]}" "$work"/*.o -sSINGLE_FILE -sMODULARIZE -sEXPORT_NAME=createVeskLsp -sFILESYSTEM=0
  -sALLOW_MEMORY_GROWTH=1 -sDYNAMIC_EXECUTION=0
  -sEXPORTED_FUNCTIONS=_vesk_lsp_start,_vesk_lsp_input,_vesk_lsp_feed,_vesk_lsp_exit_status)
"${link[@]}" -sENVIRONMENT=worker --pre-js "$work/no_fetch.js" -o "$work/vesk-lsp.web.js"
# In the extension host the module is a guest: it must not take over the
# process's handlers of uncaught errors or end the process.
"${link[@]}" -sENVIRONMENT=node -sNODEJS_CATCH_EXIT=0 -sNODEJS_CATCH_REJECTION=0 -o "$work/vesk-lsp.node.js"

# Each put in place whole, by a rename: a test may be reading the last one.
mkdir -p "$out"
for form in web node; do
  cp "$work/vesk-lsp.$form.js" "$out/.vesk-lsp.$form.js.new"
  mv -f "$out/.vesk-lsp.$form.js.new" "$out/vesk-lsp.$form.js"
done
echo "build-wasm.sh: vesk-lsp $version as WebAssembly in $out"

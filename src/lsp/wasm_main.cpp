// vesk-lsp as a WebAssembly module, for the editor extension's web worker and
// its Node fallback: the same Server as the program, fed the framed bytes
// that JavaScript hands it. Like main.cpp, only this file holds the glue;
// the module keeps one server, made by vesk_lsp_start.
//
// The calls, in order of use (editors/vscode/src/wasm-server.js makes them):
//   vesk_lsp_start()          a fresh server; the old one, if any, is gone
//   vesk_lsp_input(size)      room for `size` bytes in, filled by the caller
//   vesk_lsp_feed(size)       handles them; returns an Output block
//   vesk_lsp_exit_status()    -1 until `exit` has come, then its status
// Each Output block and its bytes stay valid until the next call.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server.h"

namespace {

// What the caller receives: the framed messages to send and the lines the
// server logged (one per line, each ended by a newline), which the native
// program writes to standard error.
struct Output {
  const char* bytes;       // the framed messages
  std::uint32_t size;      // their length in bytes
  const char* log;         // the logged lines
  std::uint32_t log_size;  // their length in bytes
};

std::optional<vesk::lsp::Server> server;
std::string input;
std::string output;
std::string log_lines;
Output block;

void log_line(std::string_view line)
{
  log_lines.append("vesk-lsp: ").append(line).append("\n");
}

}  // namespace

extern "C" {

// A server with no reference link: the web has no installed language.md.
EMSCRIPTEN_KEEPALIVE void vesk_lsp_start()
{
  server.reset();
  log_lines.clear();
  server.emplace(vesk::lsp::ServerOptions{VESK_LSP_VERSION, std::string()}, log_line);
}

// The buffer that the next vesk_lsp_feed reads, `size` bytes long.
EMSCRIPTEN_KEEPALIVE char* vesk_lsp_input(std::uint32_t size)
{
  input.resize(size);
  return input.data();
}

// Feeds the first `size` bytes of the input buffer to the server.
EMSCRIPTEN_KEEPALIVE const Output* vesk_lsp_feed(std::uint32_t size)
{
  log_lines.clear();
  output = server ? server->feed(std::string_view(input.data(), size)) : std::string();
  block = {output.data(), static_cast<std::uint32_t>(output.size()), log_lines.data(),
           static_cast<std::uint32_t>(log_lines.size())};
  return &block;
}

// The status that the program would exit with, or -1 before `exit`.
EMSCRIPTEN_KEEPALIVE std::int32_t vesk_lsp_exit_status()
{
  return server && server->exit_status() ? *server->exit_status() : -1;
}

}  // extern "C"

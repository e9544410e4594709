// libFuzzer target: the language server's message layer in-process, the
// framing, the JSON and the dispatch, and the features behind them. The
// first byte picks how the rest is sent:
//   0: as raw bytes, in two reads cut where the second byte says;
//   1: as the body of one message, after initialize;
//   2: as a document, opened after initialize, then changed, and asked
//      about at positions taken from the input.
// Crashes, sanitizer reports, leaks and output that is no framed JSON are
// the findings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "lsp/framing.h"
#include "lsp/server.h"

namespace {

using nlohmann::json;

std::string framed(const json& message)
{
  return vesk::lsp::frame(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Every message in the server's output must be framed JSON.
void check_output(std::string_view out)
{
  while (!out.empty()) {
    constexpr std::string_view name = "Content-Length: ";
    std::size_t end = out.find("\r\n\r\n");
    if (out.substr(0, name.size()) != name || end == std::string_view::npos) std::abort();
    std::size_t length = std::stoul(std::string(out.substr(name.size(), end - name.size())));
    if (end + 4 + length > out.size()) std::abort();
    if (!json::accept(out.substr(end + 4, length))) std::abort();
    out.remove_prefix(end + 4 + length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 2) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);  // NOLINT(*-reinterpret-cast)
  unsigned mode = static_cast<unsigned char>(bytes[0]) % 3U;
  std::size_t cut = static_cast<unsigned char>(bytes[1]);
  bytes.remove_prefix(2);
  vesk::lsp::Server server({"0", "file:///usr/share/doc/vesk/language.md"}, [](std::string_view) {});
  const std::string initialize =
      framed({{"jsonrpc", "2.0"},
              {"id", 0},
              {"method", "initialize"},
              {"params",
               {{"capabilities", {{"general", {{"positionEncodings", {cut % 2 == 0 ? "utf-8" : "utf-16"}}}}}}}}}) +
      framed({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", json::object()}});
  if (mode == 0) {
    cut = std::min(cut, bytes.size());
    check_output(server.feed(bytes.substr(0, cut)));
    check_output(server.feed(bytes.substr(cut)));
    return 0;
  }
  check_output(server.feed(initialize));
  if (mode == 1) {
    check_output(server.feed(vesk::lsp::frame(bytes)));
    return 0;
  }
  const std::string uri = "file:///fuzz.s";
  std::string session = framed({{"jsonrpc", "2.0"},
                                {"method", "textDocument/didOpen"},
                                {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", bytes}}}}}});
  json position = {{"line", cut % 8}, {"character", cut}};
  json here = {{"textDocument", {{"uri", uri}}}, {"position", position}};
  int id = 1;
  for (const char* method :
       {"textDocument/hover", "textDocument/definition", "textDocument/references", "textDocument/documentHighlight",
        "textDocument/documentSymbol", "textDocument/semanticTokens/full", "textDocument/foldingRange"}) {
    session += framed({{"jsonrpc", "2.0"}, {"id", id++}, {"method", method}, {"params", here}});
  }
  json range = {{"start", {{"line", 0}, {"character", 0}}}, {"end", position}};
  session += framed({{"jsonrpc", "2.0"}, {"id", id++}, {"method", "textDocument/completion"}, {"params", here}});
  session += framed({{"jsonrpc", "2.0"}, {"id", id++}, {"method", "textDocument/signatureHelp"}, {"params", here}});
  session += framed({{"jsonrpc", "2.0"}, {"id", id++}, {"method", "textDocument/prepareRename"}, {"params", here}});
  json renamed = here;
  renamed["newName"] = bytes.substr(0, std::min<std::size_t>(bytes.size(), cut % 40));
  session += framed({{"jsonrpc", "2.0"}, {"id", id++}, {"method", "textDocument/rename"}, {"params", renamed}});
  for (const char* method : {"textDocument/codeAction", "textDocument/inlayHint"}) {
    session += framed({{"jsonrpc", "2.0"},
                       {"id", id++},
                       {"method", method},
                       {"params", {{"textDocument", {{"uri", uri}}}, {"range", range}, {"context", json::object()}}}});
  }
  session += framed({{"jsonrpc", "2.0"},
                     {"id", id++},
                     {"method", "textDocument/formatting"},
                     {"params", {{"textDocument", {{"uri", uri}}}, {"options", json::object()}}}});
  json change = {{"range", {{"start", position}, {"end", {{"line", cut % 5}, {"character", cut / 3}}}}},
                 {"text", bytes.substr(0, std::min<std::size_t>(bytes.size(), cut % 7))}};
  session += framed({{"jsonrpc", "2.0"},
                     {"method", "textDocument/didChange"},
                     {"params", {{"textDocument", {{"uri", uri}, {"version", 2}}}, {"contentChanges", {change}}}}});
  session += framed({{"jsonrpc", "2.0"}, {"id", id++}, {"method", "textDocument/hover"}, {"params", here}});
  session += framed({{"jsonrpc", "2.0"}, {"id", id}, {"method", "textDocument/semanticTokens/full"}, {"params", here}});
  check_output(server.feed(session));
  return 0;
}

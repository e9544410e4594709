// libFuzzer target: the language server's message layer in-process, the
// framing, the JSON and the dispatch, and the features behind them. The
// first byte picks how the rest is sent:
//   0: as raw bytes, in two reads cut where the second byte says;
//   1: as the body of one message, after initialize, and as a long
//      string in a body, which parse_body must read as the library does;
//   2: as a session: a document (the bytes up to the first 0xFF), opened
//      after initialize, then the operations that the bytes after it spell,
//      three bytes each: changes, opens, closes and requests whose
//      versions, positions and fields are taken from a table of good and
//      malformed values (numbers out of range, negative, fractional, of
//      the wrong type, fields missing), sent whole, after noise, or with
//      their frame cut across two reads.
// Crashes, sanitizer reports, leaks and output that is no framed JSON are
// the findings; in a session, so is any request left unanswered, and after
// each operation every request that reads the analysis is asked.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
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

// Every message in the server's output must be framed JSON; the ids of the
// responses among them are added to `answered`.
void check_output(std::string_view out, std::set<std::string>* answered = nullptr)
{
  while (!out.empty()) {
    constexpr std::string_view name = "Content-Length: ";
    std::size_t end = out.find("\r\n\r\n");
    if (out.substr(0, name.size()) != name || end == std::string_view::npos) std::abort();
    std::size_t length = std::stoul(std::string(out.substr(name.size(), end - name.size())));
    if (end + 4 + length > out.size()) std::abort();
    json message = json::parse(out.substr(end + 4, length), nullptr, false);
    if (message.is_discarded()) std::abort();
    if (answered != nullptr && message.contains("id") && !message.contains("method")) {
      answered->insert(message["id"].dump());
    }
    out.remove_prefix(end + 4 + length);
  }
}

// parse_body must read every body as the library does.
void agree(std::string_view body)
{
  json expected = json::parse(body, nullptr, false);
  json got = vesk::lsp::parse_body(body);
  if (got.is_discarded() != expected.is_discarded() || (!expected.is_discarded() && got != expected)) std::abort();
}

// Numbers and other values where the protocol wants a number: good ones,
// ones out of the protocol's range, and ones of the wrong type.
json value_at(unsigned pick)
{
  static const json table = json::parse(R"([0, 1, 2, 3, 7, 40, 1000, -1, 0.5, 2.0, 1e300, -1e300,
      2147483647, 2147483648, -2147483648, -2147483649, 4294967296, 9223372036854775807,
      18446744073709551615, 18446744073709551616, "1", null, true, {}, []])");
  return table[pick % table.size()];
}

// Noise sent before a message, none of which may cost the message after it.
std::string_view noise_at(unsigned pick)
{
  static constexpr std::array<std::string_view, 8> table = {"garbage\r\n",
                                                            "Content-Length: x\r\n",
                                                            "\r\n",
                                                            "x",
                                                            "Content-Type: a\r\n",
                                                            "\r\n\r\n",
                                                            "{}\r\n\r\n",
                                                            "content-length: 99999999999999999999999\r\n"};
  return table[pick % table.size()];
}

const std::string URI = "file:///fuzz.s";

class Session {
 public:
  Session(std::string_view text, bool utf8)
      : server_({"0", "file:///usr/share/doc/vesk/language.md"}, [](auto) {}), text_(text)
  {
    send({{"jsonrpc", "2.0"},
          {"id", next_id_++},
          {"method", "initialize"},
          {"params", {{"capabilities", {{"general", {{"positionEncodings", {utf8 ? "utf-8" : "utf-16"}}}}}}}}});
    send({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", json::object()}});
    send({{"jsonrpc", "2.0"},
          {"method", "textDocument/didOpen"},
          {"params", {{"textDocument", {{"uri", URI}, {"version", 1}, {"text", text}}}}}});
    answered();
  }

  // One operation of three bytes.
  void operate(unsigned kind, unsigned a, unsigned b)
  {
    switch (kind % 9U) {
      case 0: change({{"range", range(a, b)}, {"text", piece(a)}}, value_at(a ^ b)); break;
      case 1: change({{"text", piece(b) + text_.substr(0, std::size_t{a} * 16)}}, value_at(a + b)); break;
      case 2: change_twice(a, b); break;
      case 3: reopen(a, b); break;
      case 4: close(a, b); break;
      case 5: request(a, b); break;
      case 6: send({{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", next_id_ + a % 3}}}}); break;
      case 7: noise_ = noise_at(a); break;
      default: cut_ = b + 1; break;
    }
    probe(a);
    answered();
  }

 private:
  static json position(unsigned a, unsigned b) { return {{"line", value_at(a)}, {"character", value_at(b)}}; }
  static json range(unsigned a, unsigned b) { return {{"start", position(a, b)}, {"end", position(b, a / 2)}}; }
  std::string piece(unsigned a) { return text_.substr(a % (text_.size() + 1), a % 7); }

  void change(const json& first, const json& version) { change_with(json::array({first}), version); }
  void change_with(const json& changes, const json& version)
  {
    json item = {{"uri", URI}};
    if (!version.is_array()) item["version"] = version;  // [] stands for no version
    send({{"jsonrpc", "2.0"},
          {"method", "textDocument/didChange"},
          {"params", {{"textDocument", item}, {"contentChanges", changes}}}});
  }
  // A good change, then one that may have a field missing or malformed.
  void change_twice(unsigned a, unsigned b)
  {
    json good = {{"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", a % 4}, {"character", 0}}}}},
                 {"text", piece(b)}};
    json second = {{"range", range(a, b)}, {"text", piece(a)}};
    switch (b % 5U) {
      case 0: second.erase("text"); break;
      case 1: second["text"] = value_at(a); break;
      case 2: second["range"] = value_at(a); break;
      case 3: second["range"].erase("end"); break;
      default: break;
    }
    change_with(json::array({good, second}), value_at(b % 3 == 0 ? a : 2));
  }
  void reopen(unsigned a, unsigned b)
  {
    json item = {{"uri", b % 4 == 0 ? json(URI + "x") : json(URI)}, {"version", value_at(a)}, {"text", piece(b)}};
    if (b % 5 == 1) item.erase("text");
    if (b % 5 == 2) item["uri"] = value_at(a);
    send({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"}, {"params", {{"textDocument", item}}}});
  }
  void close(unsigned a, unsigned b)
  {
    json params = {{"textDocument", {{"uri", b % 3 == 0 ? value_at(a) : json(URI + "x")}}}};
    if (b % 7 == 1) params = value_at(a);
    send({{"jsonrpc", "2.0"}, {"method", "textDocument/didClose"}, {"params", params}});
  }
  void request(unsigned a, unsigned b)
  {
    static constexpr std::array<const char*, 14> methods = {
        "textDocument/hover",          "textDocument/definition",
        "textDocument/references",     "textDocument/documentHighlight",
        "textDocument/completion",     "textDocument/signatureHelp",
        "textDocument/prepareRename",  "textDocument/rename",
        "textDocument/codeAction",     "textDocument/inlayHint",
        "textDocument/documentSymbol", "textDocument/foldingRange",
        "textDocument/formatting",     "textDocument/semanticTokens/full"};
    json params = {{"textDocument", {{"uri", URI}}},
                   {"position", position(a, b)},
                   {"range", range(b, a)},
                   {"newName", piece(a)},
                   {"context", {{"includeDeclaration", b % 2 == 0}}},
                   {"options", json::object()}};
    if (b % 11 == 3) params.erase("position");
    ask(methods[(a + b) % methods.size()], params);
  }
  // Every request that reads the whole analysis, and a hover.
  void probe(unsigned a)
  {
    json doc = {{"uri", URI}};
    json whole = {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 1000}, {"character", 0}}}};
    for (const char* method : {"textDocument/documentSymbol", "textDocument/foldingRange",
                               "textDocument/semanticTokens/full", "textDocument/formatting"}) {
      ask(method, {{"textDocument", doc}, {"options", json::object()}});
    }
    ask("textDocument/codeAction", {{"textDocument", doc}, {"range", whole}, {"context", json::object()}});
    ask("textDocument/inlayHint", {{"textDocument", doc}, {"range", whole}});
    ask("textDocument/hover", {{"textDocument", doc}, {"position", {{"line", a % 8}, {"character", a}}}});
  }
  void ask(const char* method, const json& params)
  {
    json id = next_id_++;
    asked_.insert(id.dump());
    send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  }
  // Sends a message, after the noise or cut that the last operation set.
  void send(const json& message)
  {
    std::string bytes = std::string(noise_) + framed(message);
    noise_ = {};
    std::size_t cut = std::min(cut_, bytes.size());
    cut_ = 0;
    out_ += server_.feed(std::string_view(bytes).substr(0, cut));
    out_ += server_.feed(std::string_view(bytes).substr(cut));
  }
  // Every request asked so far has its answer.
  void answered()
  {
    std::set<std::string> got;
    check_output(out_, &got);
    out_.clear();
    for (const std::string& id : asked_) {
      if (!got.contains(id)) std::abort();
    }
    asked_.clear();
  }

  vesk::lsp::Server server_;
  std::string text_;
  std::string out_;
  std::set<std::string> asked_;
  std::int64_t next_id_ = 0;
  std::string_view noise_;
  std::size_t cut_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 2) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);  // NOLINT(*-reinterpret-cast)
  unsigned mode = static_cast<unsigned char>(bytes[0]) % 3U;
  std::size_t cut = static_cast<unsigned char>(bytes[1]);
  bytes.remove_prefix(2);
  if (mode == 2) {
    std::size_t split = std::min(bytes.find('\xFF'), bytes.size());
    Session session(bytes.substr(0, split), cut % 2 == 0);
    std::string_view operations = bytes.substr(std::min(split + 1, bytes.size()));
    // A bound on the work of one input: each operation analyses the text.
    for (std::size_t at = 0; at + 3 <= operations.size() && at < std::size_t{3} * 64; at += 3) {
      auto byte = [&](std::size_t k) { return static_cast<unsigned char>(operations[at + k]); };
      session.operate(byte(0), byte(1), byte(2));
    }
    return 0;
  }
  vesk::lsp::Server server({"0", "file:///usr/share/doc/vesk/language.md"}, [](std::string_view) {});
  if (mode == 0) {
    cut = std::min(cut, bytes.size());
    check_output(server.feed(bytes.substr(0, cut)));
    check_output(server.feed(bytes.substr(cut)));
    return 0;
  }
  check_output(
      server.feed(framed({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", json::object()}}) +
                  framed({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", json::object()}})));
  check_output(server.feed(vesk::lsp::frame(bytes)));
  // parse_body's own scanner of long strings against the library: on the
  // input, and on a body whose string is the input, repeated to be long.
  agree(bytes);
  if (!bytes.empty()) {
    std::string body = R"({"text":")";
    while (body.size() < vesk::lsp::LONG_STRING + 9) body.append(bytes);
    agree(body.append(R"("})"));
  }
  return 0;
}

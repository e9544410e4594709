// The language server without its streams: bytes in, bytes out. The
// program's main feeds it what arrives on standard input and writes what it
// returns to standard output; tests and the fuzz target drive it alike.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "document.h"
#include "framing.h"
#include "text.h"

namespace vesk::lsp {

struct ServerOptions {
  std::string version;    // the server's version, for serverInfo
  std::string reference;  // the file: URI of the language reference, or empty
};

// JSON-RPC's and the protocol's error codes.
enum ErrorCode : std::int32_t {
  parse_error = -32700,
  invalid_request = -32600,
  method_not_found = -32601,
  invalid_params = -32602,
  internal_error = -32603,
  server_not_initialized = -32002,
  request_cancelled = -32800,
  request_failed = -32803,
};

class Server {
 public:
  Server(ServerOptions options, Log log);

  // Reads the bytes and handles every message they complete; returns the
  // framed messages to send. Nothing is read after `exit`. A request is
  // answered before feed returns, so only a $/cancelRequest that comes in
  // the same bytes, after it, finds it not yet started.
  std::string feed(std::string_view bytes);
  // The status to exit with once `exit` has come: 0 after `shutdown`, else 1.
  [[nodiscard]] std::optional<int> exit_status() const { return exit_status_; }

 private:
  using json = nlohmann::json;

  void request(const json& id, const std::string& method, const json& params);
  void notification(const std::string& method, json& params);
  json answer(const std::string& method, const json& params);
  // The result of initialize, as JSON text.
  std::string initialize(const json& params);
  void open(json& params);
  void change(const json& params);
  void close(const json& params);
  // A workspace/didChangeConfiguration: the inlay-hints switch.
  void configure(const json& params);
  void publish(const std::string& uri, const Document& doc);

  // The document and byte offset that a text-document position names;
  // nullptr for a document that is not open. Params without the
  // protocol's shape, or with a number out of its range, throw.
  [[nodiscard]] const Document* document(const json& params) const;
  [[nodiscard]] std::size_t offset(const Document& doc, const json& params) const;

  void send(const json& message);
  void error(const json& id, std::int32_t code, std::string_view message);

  ServerOptions options_;
  Log log_;
  MessageReader reader_;
  std::string out_;
  bool initialized_ = false;
  bool shut_down_ = false;
  bool inlay_hints_ = true;        // false while the client's options or settings turn them off
  bool inlay_refresh_ = false;     // the client takes workspace/inlayHint/refresh
  bool hover_markdown_ = true;     // false when the client prefers plain text
  std::int64_t next_request_ = 1;  // the id of the next request the server sends
  std::optional<int> exit_status_;
  Encoding encoding_ = Encoding::utf16;
  std::map<std::string, Document> documents_;
};

}  // namespace vesk::lsp

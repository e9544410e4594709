#include "server.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "answers.h"
#include "escape.h"

namespace vesk::lsp {
namespace {

using nlohmann::json;

// A request or notification id as text, to compare ids of either type.
std::string id_key(const json& id)
{
  return id.dump();
}

bool valid_id(const json& id)
{
  return id.is_string() || id.is_number_integer() || id.is_number_unsigned();
}

// A value as JSON text for the client; bytes that are not UTF-8, which
// only a client's own strings can hold, are replaced.
std::string json_text(const json& value)
{
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The protocol's integer and uinteger.
constexpr std::int64_t INTEGER_MIN = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t INTEGER_MAX = std::numeric_limits<std::int32_t>::max();

// Params without the protocol's shape: a request gets invalid_params, a
// notification is ignored, and either is logged.
struct BadParams : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The member `key` of an object.
const json& member(const json& object, const char* key)
{
  if (!object.is_object()) throw BadParams(std::string("not an object where ") + key + " should be");
  auto it = object.find(key);
  if (it == object.end()) throw BadParams(std::string("no ") + key);
  return *it;
}

const std::string& string_member(const json& object, const char* key)
{
  const json& value = member(object, key);
  if (!value.is_string()) throw BadParams(std::string(key) + " is not a string");
  return value.get_ref<const std::string&>();
}

// A number from the client as an integer in [low, high], checked before
// any conversion, which out of range would be undefined. A float that
// holds a whole number counts: some clients write every number so.
std::int64_t integer_in(const json& value, const char* key, std::int64_t low, std::int64_t high)
{
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(high)) return static_cast<std::int64_t>(n);
  } else if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    if (n >= low && n <= high) return n;
  } else if (value.is_number_float()) {
    auto n = value.get<double>();
    // NaN fails both comparisons.
    if (n >= static_cast<double>(low) && n <= static_cast<double>(high) && std::trunc(n) == n) {
      return static_cast<std::int64_t>(n);
    }
  }
  throw BadParams(std::string(key) + " is not an integer from " + std::to_string(low) + " to " + std::to_string(high) +
                  ": " + json_text(value));
}

// A position: a line and a character, each a uinteger.
Position position_of(const json& object, const char* key)
{
  const json& p = member(object, key);
  return {integer_in(member(p, "line"), "line", 0, INTEGER_MAX),
          integer_in(member(p, "character"), "character", 0, INTEGER_MAX)};
}

// A range: its start and end positions.
std::pair<Position, Position> range_of(const json& object)
{
  const json& range = member(object, "range");
  return {position_of(range, "start"), position_of(range, "end")};
}

// The member `key` of an object, or nullptr: for what a client may leave
// out. Looked up step by step: a json_pointer lookup throws for each key
// that is missing, and the first throw of a process costs more than all
// the rest of its start-up.
const json* lookup(const json* object, const char* key)
{
  if (object == nullptr || !object->is_object()) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

// Whether a client's list of MarkupKinds leaves Markdown its choice: no
// list, or one that names "markdown" and does not put "plaintext" first.
bool prefers_markdown(const json* formats)
{
  if (formats == nullptr || !formats->is_array()) return true;
  if (!formats->empty() && formats->front() == "plaintext") return false;
  return std::find(formats->begin(), formats->end(), "markdown") != formats->end();
}

// The inlay-hints switch in a setting: a boolean, or an object whose
// `enabled` is one; nullopt for any other shape.
std::optional<bool> inlay_switch(const json* value)
{
  if (value != nullptr && value->is_object()) value = lookup(value, "enabled");
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

// A document's version: an integer, or `absent` when there is none.
std::int64_t version_of(const json& item, std::int64_t absent)
{
  auto it = item.find("version");
  return it == item.end() ? absent : integer_in(*it, "version", INTEGER_MIN, INTEGER_MAX);
}

}  // namespace

Server::Server(ServerOptions options, Log log)
    : options_(std::move(options)), log_(std::move(log)), reader_([this](std::string_view line) { log_(line); })
{
}

std::string Server::feed(std::string_view bytes)
{
  if (exit_status_) return {};
  reader_.feed(bytes);
  std::vector<json> messages;
  std::vector<bool> parsed;
  while (std::optional<std::string> body = reader_.next()) {
    json message = parse_body(*body);
    parsed.push_back(!message.is_discarded());
    messages.push_back(std::move(message));
  }
  // A request that a later message of the same read cancels has not
  // started yet.
  std::map<std::string, std::size_t> cancel_at;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const json& m = messages[i];
    if (parsed[i] && m.is_object() && m.value("method", json()) == "$/cancelRequest" && m.contains("params") &&
        m["params"].is_object() && m["params"].contains("id") && valid_id(m["params"]["id"])) {
      cancel_at[id_key(m["params"]["id"])] = i;
    }
  }
  for (std::size_t i = 0; i < messages.size() && !exit_status_; ++i) {
    if (!parsed[i]) {
      error(nullptr, parse_error, "the body is not JSON");
      continue;
    }
    json& m = messages[i];
    if (!m.is_object() || m.value("jsonrpc", json()) != "2.0") {
      json id = m.is_object() && m.contains("id") && valid_id(m["id"]) ? m["id"] : json();
      error(id, invalid_request, "not a JSON-RPC 2.0 message");
      continue;
    }
    json params = m.contains("params") ? std::move(m["params"]) : json();
    if (!m.contains("method")) {
      if (m.contains("id") && (m.contains("result") || m.contains("error"))) continue;  // a response: none asked for
      error(m.contains("id") && valid_id(m["id"]) ? m["id"] : json(), invalid_request, "a message without a method");
      continue;
    }
    if (!m["method"].is_string() || (m.contains("id") && !valid_id(m["id"]))) {
      error(m.contains("id") && valid_id(m["id"]) ? m["id"] : json(), invalid_request,
            "the method must be a string and the id a number or a string");
      continue;
    }
    std::string method = m["method"].get<std::string>();
    if (!m.contains("id")) {
      notification(method, params);
      continue;
    }
    auto cancel = cancel_at.find(id_key(m["id"]));
    if (cancel != cancel_at.end() && cancel->second > i && initialized_ && !shut_down_) {
      error(m["id"], request_cancelled, "cancelled");
      continue;
    }
    request(m["id"], method, params);
  }
  return std::exchange(out_, std::string());
}

void Server::request(const json& id, const std::string& method, const json& params)
{
  if (!initialized_ && method != "initialize") {
    error(id, server_not_initialized, "the server is not initialized");
    return;
  }
  if (shut_down_) {
    error(id, invalid_request, "the server is shut down");
    return;
  }
  if (initialized_ && method == "initialize") {
    error(id, invalid_request, "the server is initialized already");
    return;
  }
  // A constant table, not a set built at the first request: start-up.
  static constexpr std::array<std::string_view, 16> methods = {
      "initialize",
      "shutdown",
      "textDocument/hover",
      "textDocument/definition",
      "textDocument/references",
      "textDocument/documentHighlight",
      "textDocument/documentSymbol",
      "textDocument/semanticTokens/full",
      "textDocument/foldingRange",
      "textDocument/completion",
      "textDocument/signatureHelp",
      "textDocument/prepareRename",
      "textDocument/rename",
      "textDocument/codeAction",
      "textDocument/inlayHint",
      "textDocument/formatting",
  };
  if (std::find(methods.begin(), methods.end(), method) == methods.end()) {
    error(id, method_not_found, "no such method: " + method);
    return;
  }
  if (method == "initialize") {
    // Written as text: as a JSON tree, built and dumped, it took most of
    // the start-up.
    std::string result = initialize(params);
    out_ += frame(R"({"jsonrpc":"2.0","id":)" + json_text(id) + R"(,"result":)" + result + "}");
    return;
  }
  json result;
  try {
    if (method == "textDocument/rename") {
      const Document* doc = document(params);
      if (doc != nullptr) {
        RenameOutcome outcome = rename(*doc, string_member(member(params, "textDocument"), "uri"), offset(*doc, params),
                                       string_member(params, "newName"), encoding_);
        if (!outcome.refusal.empty()) {
          // Some clients drop a rename's error silently: the message says it too.
          send({{"jsonrpc", "2.0"},
                {"method", "window/showMessage"},
                {"params", {{"type", 1}, {"message", outcome.refusal}}}});
          error(id, request_failed, outcome.refusal);
          return;
        }
        send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(outcome.edit)}});
        return;
      }
    }
    result = answer(method, params);
  } catch (const BadParams& e) {
    log_(method + " refused: " + e.what());
    error(id, invalid_params, std::string("invalid params: ") + e.what());
    return;
  } catch (const json::exception& e) {
    log_(method + " refused: " + e.what());
    error(id, invalid_params, std::string("invalid params: ") + e.what());
    return;
  }
  send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

json Server::answer(const std::string& method, const json& params)
{
  if (method == "shutdown") {
    shut_down_ = true;
    return nullptr;
  }
  const Document* doc = document(params);
  if (doc == nullptr) return nullptr;
  const std::string& uri = string_member(member(params, "textDocument"), "uri");
  if (method == "textDocument/documentSymbol") return document_symbols(*doc, encoding_);
  if (method == "textDocument/semanticTokens/full") return semantic_tokens(*doc, encoding_);
  if (method == "textDocument/foldingRange") return folding_ranges(*doc, encoding_);
  if (method == "textDocument/formatting") return formatting(*doc, encoding_);
  if (method == "textDocument/codeAction" || method == "textDocument/inlayHint") {
    auto [start, stop] = range_of(params);
    std::size_t begin = doc->text().offset(start, encoding_);
    std::size_t end = std::max(begin, doc->text().offset(stop, encoding_));
    if (method == "textDocument/codeAction") return code_actions(*doc, uri, begin, end, encoding_);
    if (!inlay_hints_) return json::array();
    return inlay_hints(*doc, begin, end, encoding_);
  }
  std::size_t at = offset(*doc, params);
  if (method == "textDocument/hover") return hover(*doc, at, encoding_, hover_markdown_);
  if (method == "textDocument/definition") return definition(*doc, uri, at, encoding_);
  if (method == "textDocument/documentHighlight") return highlights(*doc, at, encoding_);
  if (method == "textDocument/completion") return completion(*doc, at, encoding_);
  if (method == "textDocument/signatureHelp") return signature_help(*doc, at);
  if (method == "textDocument/prepareRename") return prepare_rename(*doc, at, encoding_);
  bool with_declaration = params.contains("context") && params["context"].value("includeDeclaration", false);
  return references(*doc, uri, at, with_declaration, encoding_);
}

std::string Server::initialize(const json& params)
{
  encoding_ = Encoding::utf16;
  const json* capabilities = lookup(&params, "capabilities");
  const json* encodings = lookup(lookup(capabilities, "general"), "positionEncodings");
  if (encodings != nullptr && encodings->is_array() &&
      std::find(encodings->begin(), encodings->end(), "utf-8") != encodings->end()) {
    encoding_ = Encoding::utf8;
  }
  const json* document = lookup(capabilities, "textDocument");
  hover_markdown_ = prefers_markdown(lookup(lookup(document, "hover"), "contentFormat"));
  const json* refresh = lookup(lookup(lookup(capabilities, "workspace"), "inlayHint"), "refreshSupport");
  inlay_refresh_ = refresh != nullptr && refresh->is_boolean() && refresh->get<bool>();
  const json* options = lookup(&params, "initializationOptions");
  std::optional<bool> flag = inlay_switch(lookup(lookup(options, "vesk"), "inlayHints"));
  if (const json* dotted = lookup(options, "vesk.inlayHints"); dotted != nullptr && dotted->is_boolean()) {
    flag = dotted->get<bool>();
  }
  if (flag) inlay_hints_ = *flag;
  initialized_ = true;
  return R"({"capabilities":{"positionEncoding":")" + std::string(encoding_ == Encoding::utf8 ? "utf-8" : "utf-16") +
         R"(","textDocumentSync":{"openClose":true,"change":2},"hoverProvider":true,"definitionProvider":true,)"
         R"("referencesProvider":true,"documentHighlightProvider":true,"documentSymbolProvider":true,)"
         R"("semanticTokensProvider":{"legend":)" +
         semantic_tokens_legend().dump() +
         R"(,"full":true},"foldingRangeProvider":true,"completionProvider":{"triggerCharacters":["#","."]},)"
         R"("signatureHelpProvider":{"triggerCharacters":[" "]},"renameProvider":{"prepareProvider":true},)"
         R"("codeActionProvider":{"codeActionKinds":["quickfix"]},"inlayHintProvider":true,)"
         R"("documentFormattingProvider":true},"serverInfo":{"name":"vesk-lsp","version":)" +
         json_text(options_.version) + "}}";
}

void Server::notification(const std::string& method, json& params)
{
  if (method == "exit") {
    exit_status_ = shut_down_ ? 0 : 1;
    return;
  }
  if (!initialized_ || shut_down_) return;
  // Each checks the params whole before it changes anything, so a refused
  // notification leaves every document and its analysis as they were.
  try {
    if (method == "textDocument/didOpen") {
      open(params);
    } else if (method == "textDocument/didChange") {
      change(params);
    } else if (method == "textDocument/didClose") {
      close(params);
    } else if (method == "workspace/didChangeConfiguration") {
      configure(params);
    }
  } catch (const BadParams& e) {
    log_("notification " + method + " ignored: " + e.what());
  }
}

void Server::configure(const json& params)
{
  std::optional<bool> flag = inlay_switch(lookup(lookup(lookup(&params, "settings"), "vesk"), "inlayHints"));
  if (!flag || *flag == inlay_hints_) return;
  inlay_hints_ = *flag;
  // The client asks again for the hints it shows; its answer says nothing.
  if (inlay_refresh_) send({{"jsonrpc", "2.0"}, {"id", next_request_++}, {"method", "workspace/inlayHint/refresh"}});
}

void Server::open(json& params)
{
  (void)member(params, "textDocument");
  json& item = params["textDocument"];
  std::string uri = string_member(item, "uri");
  (void)string_member(item, "text");
  std::int64_t version = version_of(item, 0);
  // Checked: from here on nothing throws. The text is moved, not copied.
  std::string text = std::move(item["text"].get_ref<std::string&>());
  documents_.erase(uri);
  auto [it, added] = documents_.try_emplace(uri, std::move(text), version);
  publish(uri, it->second);
}

namespace {

// One item of a didChange, checked: the range it replaces (none for the
// whole text) and the text put there.
struct ContentChange {
  std::optional<std::pair<Position, Position>> range;
  const std::string* text = nullptr;
};

std::vector<ContentChange> content_changes(const json& params)
{
  const json& changes = member(params, "contentChanges");
  if (!changes.is_array()) throw BadParams("contentChanges is not an array");
  std::vector<ContentChange> out;
  out.reserve(changes.size());
  for (const json& change : changes) {
    ContentChange c;
    c.text = &string_member(change, "text");
    if (change.contains("range")) c.range = range_of(change);
    out.push_back(c);
  }
  return out;
}

}  // namespace

void Server::change(const json& params)
{
  const json& item = member(params, "textDocument");
  const std::string& uri = string_member(item, "uri");
  std::vector<ContentChange> changes = content_changes(params);
  auto it = documents_.find(uri);
  if (it == documents_.end()) {
    log_("didChange of a document that is not open: " + uri);
    return;
  }
  Document& doc = it->second;
  std::int64_t version = version_of(item, doc.version());
  // Checked: from here on nothing throws.
  for (const ContentChange& change : changes) {
    if (change.range) {
      std::size_t begin = doc.text().offset(change.range->first, encoding_);
      std::size_t end = doc.text().offset(change.range->second, encoding_);
      doc.replace(std::min(begin, end), std::max(begin, end), *change.text);
    } else {
      doc.replace(0, doc.text().bytes().size(), *change.text);
    }
  }
  doc.set_version(version);
  doc.analyse();
  publish(uri, doc);
}

void Server::close(const json& params)
{
  const std::string& uri = string_member(member(params, "textDocument"), "uri");
  if (documents_.erase(uri) == 0) return;
  send({{"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
}

void Server::publish(const std::string& uri, const Document& doc)
{
  // Written as text: the diagnostics of a large document would take far
  // more memory as a JSON tree.
  std::string body = R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":)" +
                     json_text(uri) + R"(,"version":)" + std::to_string(doc.version()) + R"(,"diagnostics":)" +
                     diagnostics(doc, encoding_, options_.reference) + "}}";
  out_ += frame(body);
}

const Document* Server::document(const json& params) const
{
  const std::string& uri = string_member(member(params, "textDocument"), "uri");
  auto it = documents_.find(uri);
  return it == documents_.end() ? nullptr : &it->second;
}

std::size_t Server::offset(const Document& doc, const json& params) const
{
  return doc.text().offset(position_of(params, "position"), encoding_);
}

void Server::send(const json& message)
{
  out_ += frame(json_text(message));
}

void Server::error(const json& id, std::int32_t code, std::string_view message)
{
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", valid_utf8(message)}}}});
}

}  // namespace vesk::lsp

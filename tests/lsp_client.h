// A small client of the language server for the tests: it starts the real
// vesk-lsp over pipes and speaks the protocol with it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::test {

// Whether the tests run under AddressSanitizer, whose allocator makes a
// process's resident size say nothing of what it holds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool SANITIZED = true;
#else
inline constexpr bool SANITIZED = false;
#endif
#else
inline constexpr bool SANITIZED = false;
#endif

using nlohmann::json;

// How long a read waits for the server before it fails the test: long
// enough for a sanitizer build on a busy machine, short beside ctest's
// timeout, so that a lost answer is named as one.
inline constexpr int READ_TIMEOUT_MS = 20000;

class LspClient {
 public:
  // Starts `program` (vesk-lsp of this build unless told otherwise).
  explicit LspClient(const std::string& program = VESK_LSP_BINARY, const std::vector<std::string>& args = {});
  ~LspClient();
  LspClient(const LspClient&) = delete;
  LspClient& operator=(const LspClient&) = delete;
  LspClient(LspClient&&) = delete;
  LspClient& operator=(LspClient&&) = delete;

  // Sends bytes as they are, or a message framed.
  void send_raw(std::string_view bytes) const;
  void send(const json& message) const;
  void notify(const std::string& method, const json& params = json::object()) const;
  // Sends a request and returns its response, keeping the notifications
  // that came before it.
  json request(const std::string& method, const json& params = json::object());
  // The id the next request() uses.
  [[nodiscard]] std::int64_t next_id() const { return next_id_; }
  // The next message; notifications kept by request() first. Every read
  // throws when nothing comes for READ_TIMEOUT_MS.
  json read();
  // The next message that is a response with this id.
  json response(const json& id);
  // The next notification of this method, skipping others.
  json notification(const std::string& method);
  // The messages of this method that came before the last response read,
  // taken from those kept.
  std::vector<json> take_kept(const std::string& method);

  // initialize and initialized; with `utf8`, the client offers UTF-8 first.
  json initialize(bool utf8 = false);
  void open(const std::string& uri, const std::string& text, std::int64_t version = 1) const;
  // didOpen, and the diagnostics published for it.
  json open_and_diagnose(const std::string& uri, const std::string& text, std::int64_t version = 1);

  // Closes the server's input.
  void close_input();
  // Waits for the server to end; its exit status, -1 if it did not exit.
  int wait();
  // True when the server's output has ended, with nothing more to read.
  bool output_ended();
  [[nodiscard]] std::string err() const;
  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  // One framed body from the server; empty at the end of its output.
  std::string read_body();
  bool fill();

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string err_path_;
  std::string buffer_;
  std::deque<json> kept_;
  std::int64_t next_id_ = 1;
  int status_ = -2;
};

// The position of the `nth` occurrence of `needle` in `text`, plus `skip`
// bytes into it, counted as the protocol counts: lines end at LF, CR LF or
// a lone CR; characters in UTF-16 code units or in bytes.
json position_of(std::string_view text, std::string_view needle, std::size_t nth = 0, std::size_t skip = 0,
                 bool utf8 = false);

// The position of a byte offset, counted alike.
json position_at(std::string_view text, std::size_t offset, bool utf8 = false);

// The program that the real-editor tests open: a symbol, labels, and the
// undefined name TABLE on line 5, columns 13 to 17.
extern const std::string EDITOR_PROGRAM;

// "PATH=<the directory of this build's vesk-lsp>:$PATH " for a shell
// command line: the editors' set-ups start vesk-lsp by its name.
std::string path_to_server();

// Runs an editor's shell command, which writes its transcript to out.txt
// and its own output to `log`, both in `dir`: expects it to end with
// status 0, prints the transcript and returns it.
std::string run_editor(const std::string& dir, const std::string& command, const std::string& log);

// Expects what every editor's transcript shows of the hover on LDA and of
// going to START's definition.
void expect_hover_and_definition(const std::string& transcript);

// The first line of a diagnostic's message: vesk's own words.
std::string first_line(const json& message);

// A text-document position's params.
json at(const std::string& uri, const json& position);

}  // namespace vesk::test

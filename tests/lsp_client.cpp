/*
 * Runs a server as a child process and exchanges JSON-RPC messages with it over two pipes, with
 * its stderr going to a temporary file. Incoming bytes are gathered in buffer_ by fill(), cut into
 * frames by read_body() and parsed by read(), response() or notification(). The last two put
 * messages they were not asked for into kept_, which is searched before the pipe, so tests need
 * not know the order of arrival. A session begins with initialize(). The free functions turn byte
 * offsets into protocol positions and run and check the editor tests.
 */
#include "lsp_client.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "support.h"

namespace vesk::test {

// A program that cannot be started does not throw here: the child exits with 127, and the caller
// sees the output end at its first read.
LspClient::LspClient(const std::string& program, const std::vector<std::string>& args)
{
  // mkstemp writes the chosen name over the six X's, so it needs a string it may change.
  std::string tmpl = (std::filesystem::temp_directory_path() / "vesk-lsp-err-XXXXXX").string();
  int err = ::mkstemp(tmpl.data());
  if (err < 0) throw std::runtime_error("mkstemp");
  err_path_ = tmpl;
  std::array<int, 2> in{};
  std::array<int, 2> out{};
  if (::pipe(in.data()) != 0 || ::pipe(out.data()) != 0) throw std::runtime_error("pipe");
  // A server that ends early must not kill the tests with SIGPIPE.
  (void)std::signal(SIGPIPE, SIG_IGN);
  // After the fork each side closes the pipe ends it does not use. If the parent kept out[1], it
  // would never see the end of the output; if the child kept in[1], closing the input would never
  // reach the server.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[0]);
    ::close(out[1]);
    ::close(err);
    // execv wants pointers to non-const characters and a null pointer at the end, hence the
    // copies. The program's path serves as argument 0.
    std::vector<std::string> copies = args;
    std::string binary = program;
    std::vector<char*> argv{binary.data()};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err);
  to_ = in[1];
  from_ = out[0];
}

// A status_ of -2 means that wait() has not reaped the child, so it is killed and reaped here. A
// reaped child must not be signalled, since the system may have given its pid to another process.
LspClient::~LspClient()
{
  close_input();
  if (from_ >= 0) ::close(from_);
  if (status_ == -2 && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // With an error_code, remove reports a failure without throwing, which a destructor must not do.
  std::error_code ignored;
  std::filesystem::remove(err_path_, ignored);
}

// write may take only a part of the bytes, so the loop goes on with the rest. With SIGPIPE
// ignored, a server that is gone shows as a failed write and throws.
void LspClient::send_raw(std::string_view bytes) const
{
  while (!bytes.empty()) {
    ssize_t wrote = ::write(to_, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) throw std::runtime_error("the server does not read");
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

void LspClient::send(const json& message) const
{
  // The header counts the bytes of the serialized text, not its characters.
  std::string body = message.dump();
  send_raw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

void LspClient::notify(const std::string& method, const json& params) const
{
  send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

// Returns the whole message, so the caller can look at either "result" or "error".
json LspClient::request(const std::string& method, const json& params)
{
  std::int64_t id = next_id_++;
  send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  return response(id);
}

// Waits for output and appends one chunk of it to buffer_. False means the end of the output or a
// read error; a silence of READ_TIMEOUT_MS throws, with the server's stderr in the message.
bool LspClient::fill()
{
  std::array<char, 65536> chunk{};
  for (;;) {
    pollfd ready{from_, POLLIN, 0};
    int polled = ::poll(&ready, 1, READ_TIMEOUT_MS);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) {
      throw std::runtime_error("no answer from the server in " + std::to_string(READ_TIMEOUT_MS / 1000) +
                               " s; stderr: " + err());
    }
    ssize_t got = ::read(from_, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer_.append(chunk.data(), static_cast<std::size_t>(got));
    return true;
  }
}

// Returns the body of the next frame, or an empty string when the output ends cleanly between two
// frames. An end in the middle of a frame throws.
std::string LspClient::read_body()
{
  for (;;) {
    std::size_t end = buffer_.find("\r\n\r\n");
    if (end != std::string::npos) {
      std::string header = buffer_.substr(0, end);
      constexpr std::string_view name = "Content-Length: ";
      if (header.rfind(name, 0) != 0) throw std::runtime_error("bad header from the server: " + header);
      // stoul stops at the first character that is no digit, so further header lines after the
      // length do no harm.
      std::size_t length = std::stoul(header.substr(name.size()));
      // The 4 is the blank line's "\r\n\r\n". For "Content-Length: 2\r\n\r\n{}" end is 17, the
      // body starts at 21 and the frame is complete at 23 bytes.
      while (buffer_.size() < end + 4 + length) {
        if (!fill()) throw std::runtime_error("the server's output ended inside a body");
      }
      std::string body = buffer_.substr(end + 4, length);
      // Only this frame is removed: one read may have brought the start of the next one as well.
      buffer_.erase(0, end + 4 + length);
      return body;
    }
    if (!fill()) {
      if (!buffer_.empty()) throw std::runtime_error("the server's output ended inside a header");
      return {};
    }
  }
}

// Takes the oldest message of any kind, kept ones first, so that arrival order holds.
json LspClient::read()
{
  if (!kept_.empty()) {
    json message = std::move(kept_.front());
    kept_.pop_front();
    return message;
  }
  std::string body = read_body();
  if (body.empty()) throw std::runtime_error("the server's output ended; stderr: " + err());
  return json::parse(body);  // throws on invalid JSON or UTF-8
}

json LspClient::response(const json& id)
{
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    // A message with a method is a request or notification from the server, whose own ids may
    // equal one of ours. A missing id compares as null.
    if (!it->contains("method") && it->value("id", json()) == id) {
      json message = std::move(*it);
      kept_.erase(it);
      return message;
    }
  }
  for (;;) {
    std::string body = read_body();
    if (body.empty()) throw std::runtime_error("the server's output ended; stderr: " + err());
    json message = json::parse(body);
    if (!message.contains("method") && message.value("id", json()) == id) return message;
    kept_.push_back(std::move(message));
  }
}

// Returns the oldest message of this method not yet taken. One left over from an earlier step is
// therefore returned before a newer one.
json LspClient::notification(const std::string& method)
{
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->value("method", "") == method) {
      json message = std::move(*it);
      kept_.erase(it);
      return message;
    }
  }
  for (;;) {
    std::string body = read_body();
    if (body.empty()) throw std::runtime_error("the server's output ended; stderr: " + err());
    json message = json::parse(body);
    if (message.value("method", "") == method) return message;
    kept_.push_back(std::move(message));
  }
}

// Takes only what earlier calls have read and put aside; it never reads the pipe and so never
// waits.
std::vector<json> LspClient::take_kept(const std::string& method)
{
  std::vector<json> out;
  for (auto it = kept_.begin(); it != kept_.end();) {
    if (it->value("method", "") == method) {
      out.push_back(std::move(*it));
      it = kept_.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

json LspClient::initialize(bool utf8)
{
  json capabilities = json::object();
  // Without this offer the protocol's default applies, and positions count UTF-16 units.
  if (utf8) capabilities["general"] = {{"positionEncodings", {"utf-8", "utf-16"}}};
  json answer = request("initialize", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", capabilities}});
  notify("initialized");
  return answer;
}

void LspClient::open(const std::string& uri, const std::string& text, std::int64_t version) const
{
  notify("textDocument/didOpen",
         {{"textDocument", {{"uri", uri}, {"languageId", "vesk"}, {"version", version}, {"text", text}}}});
}

// Neither the URI nor the version of the notification is compared, so diagnostics from an earlier
// open have to be taken before this call.
json LspClient::open_and_diagnose(const std::string& uri, const std::string& text, std::int64_t version)
{
  open(uri, text, version);
  return notification("textDocument/publishDiagnostics")["params"];
}

// The server sees the end of its input. The -1 makes a second call harmless, as when the
// destructor follows a test that closed the input itself.
void LspClient::close_input()
{
  if (to_ >= 0) ::close(to_);
  to_ = -1;
}

// The status is stored because a child can be reaped only once; later calls return the same value.
// Death by a signal gives -1.
int LspClient::wait()
{
  if (status_ == -2) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return status_;
}

// True only if no message or byte is left and the pipe is at its end. It waits for that end, and
// bytes that arrive instead make it false.
bool LspClient::output_ended()
{
  return kept_.empty() && buffer_.empty() && !fill();
}

std::string LspClient::err() const
{
  return read_file(err_path_);
}

// Lines and characters count from 0. With utf8 each byte counts; otherwise a two-byte letter
// counts 1 and a four-byte character 2, its continuation bytes adding nothing. An offset past the
// text gives the end of the text.
json position_at(std::string_view text, std::size_t offset, bool utf8)
{
  std::int64_t line = 0;
  std::int64_t character = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
      character = 0;
    } else if (text[i] == '\r') {
      // the CR of a CR LF: the LF ends the line
    } else if (utf8) {
      ++character;
    } else if ((byte & 0xC0U) != 0x80) {
      character += byte >= 0xF0 ? 2 : 1;  // a UTF-8 lead byte: one or two UTF-16 units
    }
  }
  return {{"line", line}, {"character", character}};
}

// nth counts from 0 and skip is in bytes. Text that is not found throws, so a mistyped needle
// cannot pass as some other position.
json position_of(std::string_view text, std::string_view needle, std::size_t nth, std::size_t skip, bool utf8)
{
  std::size_t found = text.find(needle);
  for (std::size_t k = 0; k < nth && found != std::string_view::npos; ++k) found = text.find(needle, found + 1);
  if (found == std::string_view::npos) throw std::runtime_error("not in the text: " + std::string(needle));
  return position_at(text, found + skip, utf8);
}

const std::string EDITOR_PROGRAM =
    ".SYMBOL\n"
    "LIMIT 10\n"
    ".CODE 0\n"
    ":START  LDA LIMIT\n"
    "        ADD TABLE\n"
    "        JMP START\n"
    ".END\n";

// A prefix for a shell command, hence the blank at its end. "$PATH" stays outside the quoted word
// so that the shell expands it.
std::string path_to_server()
{
  return "PATH=" + shell_word(std::filesystem::path(VESK_LSP_BINARY).parent_path().string()) + ":\"$PATH\" ";
}

std::string run_editor(const std::string& dir, const std::string& command, const std::string& log)
{
  int status = std::system(command.c_str());  // NOLINT(cert-env33-c): the shell sets the environment
  std::string transcript = read_file(dir + "/out.txt");
  // A failed status is recorded without ending the function, so the transcript is still printed
  // and returned for the caller's checks.
  EXPECT_EQ(status, 0) << read_file(dir + "/" + log);
  std::cout << transcript;
  return transcript;
}

void expect_hover_and_definition(const std::string& transcript)
{
  // In Markdown or in plain text, as the editor asks for it.
  EXPECT_TRUE(transcript.find("hover **LDA**: opcode 1") != std::string::npos ||
              transcript.find("hover LDA: opcode 1") != std::string::npos)
      << transcript;
  // Each field is looked for on its own, so the layout between them may differ from editor to
  // editor.
  for (std::string_view field :
       {"L: object-line kind L, an instruction", "1: function 1, LDA", "10: operand LIMIT = 10 (plain, a symbol)"}) {
    EXPECT_NE(transcript.find(field), std::string::npos) << field << '\n' << transcript;
  }
  EXPECT_NE(transcript.find("definition line 4 column 2\n"), std::string::npos) << transcript;
}

std::string first_line(const json& message)
{
  std::string text = message.get<std::string>();
  return text.substr(0, text.find('\n'));
}

json at(const std::string& uri, const json& position)
{
  return {{"textDocument", {{"uri", uri}}}, {"position", position}};
}

}  // namespace vesk::test

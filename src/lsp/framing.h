// The protocol's base layer: messages framed by a header of
// "Name: value" lines, ended by an empty line, of which Content-Length
// gives the body's size in bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::lsp {

using Log = std::function<void(std::string_view)>;

// The largest body read; a longer one is refused and skipped.
inline constexpr std::size_t MAX_BODY = std::size_t{64} << 20U;
// The longest header read; a longer one is taken for noise.
inline constexpr std::size_t MAX_HEADER = 65536;

// Splits the byte stream into bodies. A header without a valid
// Content-Length is logged, and reading goes on at the next
// "Content-Length" (in any case) after its first byte, wherever the reads
// were cut; a body above MAX_BODY is logged and its bytes skipped.
class MessageReader {
 public:
  explicit MessageReader(Log log) : log_(std::move(log)) {}

  void feed(std::string_view bytes);
  // The next whole body, if one has arrived.
  std::optional<std::string> next();

 private:
  enum class State : std::uint8_t { header, body, skip, resync };

  void compact();
  // Goes on looking for a header after the first byte of a bad one.
  void resync();

  Log log_;
  std::string buffer_;
  std::size_t at_ = 0;  // where the unread bytes of buffer_ start
  State state_ = State::header;
  std::size_t length_ = 0;  // the body's length, or the bytes left to skip
};

// The body framed for sending.
std::string frame(std::string_view body);

// Strings at least this long are read by parse_body's own scanner.
inline constexpr std::size_t LONG_STRING = 4096;

// The body parsed as json::parse(body, nullptr, false) parses it (the
// discarded value when it is no JSON), but each string value of at least
// LONG_STRING bytes of printable ASCII and the common escapes, such as a
// whole document's text, is read by a scanner of its own: the library's
// lexer takes about 8 ns a byte, which was most of a whole-text change.
nlohmann::json parse_body(std::string_view body);

}  // namespace vesk::lsp

// A document's text as the protocol sees it: lines that end at LF, CR LF or
// a lone CR, and positions counted in UTF-8 bytes or UTF-16 code units. The
// analysis works on the same bytes; this maps its byte offsets to the
// client's positions and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::lsp {

enum class Encoding : std::uint8_t { utf8, utf16 };

struct Position {
  std::int64_t line = 0;
  std::int64_t character = 0;
};

// The length of the character that starts at `at`: 1 to 4 bytes for a
// valid UTF-8 sequence, 1 for a byte that starts none.
std::size_t char_length(std::string_view bytes, std::size_t at);

class Text {
 public:
  Text() { index(); }
  explicit Text(std::string bytes) : bytes_(std::move(bytes)) { index(); }

  [[nodiscard]] const std::string& bytes() const { return bytes_; }

  // Replaces the bytes [begin, end) with `with`.
  void replace(std::size_t begin, std::size_t end, std::string_view with);

  // Where a byte offset stands. A range's begin that falls inside a
  // character moves to its start, a range's end (`end` true) to its end;
  // an offset inside a line end moves to the end of the line's text.
  [[nodiscard]] Position position(std::size_t offset, Encoding encoding, bool end = false) const;

  // The byte offset of a position; a character past the line's text gives
  // its end, a line past the last gives the end of the text.
  [[nodiscard]] std::size_t offset(Position position, Encoding encoding) const;

  [[nodiscard]] std::size_t line_start(std::size_t line) const { return starts_[line]; }
  // One past the line's last character, before its line end.
  [[nodiscard]] std::size_t line_end(std::size_t line) const;
  // The line that holds a byte offset.
  [[nodiscard]] std::size_t line_of(std::size_t offset) const;

 private:
  void index();
  // Appends the line starts that follow the line breaks at [from, to).
  void find_breaks(std::size_t from, std::size_t to, std::vector<std::uint32_t>& starts) const;

  std::string bytes_;
  std::vector<std::uint32_t> starts_;  // documents are at most 64 MiB
  // The last position computed, to go on from when the next lies further on
  // the same line: the items of a document are asked for in order.
  // Its empty value, line 0 at its start, holds in any text.
  struct Cached {
    std::size_t line = 0;
    std::size_t offset = 0;
    std::int64_t units = 0;
    Encoding encoding = Encoding::utf16;
  };
  mutable Cached cached_;
};

}  // namespace vesk::lsp

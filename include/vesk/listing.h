// What every tool that lists a program shows the same way: where a byte is
// (lines counted by LF, byte columns), which object lines go with which
// source line, the names worth listing in their two orders, and the one
// form in which a text that may hold bytes of no valid UTF-8 is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk/analysis.h"

namespace vesk {

// Where the bytes of a source are, counted by LF: lines from 1, byte
// columns from 1. Holds four bytes a line: a source may have at most
// 4 GiB - 1 bytes (std::length_error beyond).
class LineMap {
 public:
  explicit LineMap(std::string_view source);
  // The line and the column of a byte offset; an offset at the very end of
  // a source that ends with LF is on the line after the last.
  [[nodiscard]] std::int64_t line_of(std::size_t offset) const;
  [[nodiscard]] std::int64_t column_of(std::size_t offset) const;
  // How many lines the source has: a last line without LF counts, the empty
  // rest after a final LF does not.
  [[nodiscard]] std::int64_t line_count() const;
  // The offset where a line starts, and its text without its line end (the
  // LF, and a CR just before it); the line after the last is empty, at the
  // source's end.
  [[nodiscard]] std::size_t line_start(std::int64_t line) const;
  [[nodiscard]] std::string_view line_text(std::int64_t line) const;
  // The bytes of line_text(line) in the source.
  [[nodiscard]] SourceRange line_range(std::int64_t line) const;

 private:
  std::string_view source_;
  std::vector<std::uint32_t> starts_;  // the offset of each line's first byte
};

// "LINE:COLUMN" of token `token` of the analysis, or "-" when there is none.
std::string token_place(const Analysis& analysis, const LineMap& lines, std::int32_t token);

// One row of the listing: a source line with one of its object lines, or
// with none.
struct ListingRow {
  std::int64_t line = 1;          // the source line, from 1, counted by LF
  bool first = true;              // the line's first row, which shows its number and text
  std::int32_t object_line = -1;  // an index of Analysis::object_lines, -1 for none
};

// The listing's rows in order, handed to `row` one by one: every source
// line, each with the object lines whose token is on it (a line without a
// token goes with the line of the one before it), or one row of its own.
// The line after the last is listed only for object lines or diagnostics
// at the very end of the source. Holds an index of the object lines only.
void for_each_listing_row(const Analysis& analysis, const LineMap& lines,
                          const std::function<void(const ListingRow&)>& row);
// The same rows, all at once.
std::vector<ListingRow> listing_rows(const Analysis& analysis, const LineMap& lines);

// The names worth listing (the program's own, and the predefined ones that
// it uses) as indices of Analysis::names: by name, in the byte order of
// the upper-cased name; and by value, the names without one last.
std::vector<std::size_t> names_by_name(const Analysis& analysis);
std::vector<std::size_t> names_by_value(const Analysis& analysis);

// The length of the valid UTF-8 sequence that starts at `at`: 1 for
// ASCII, 2 to 4 for a well-formed multibyte character, and 0 when the byte
// at `at` is no part of one (a stray continuation byte, an overlong form,
// a surrogate, a value past U+10FFFF, or a sequence cut short).
std::size_t utf8_length(std::string_view text, std::size_t at);

// A text as the tools show it: its valid UTF-8 as it is, and each byte
// that is no part of valid UTF-8 as one U+FFFD.
std::string display_text(std::string_view text);
// The same, appended to `out`.
void append_display_text(std::string& out, std::string_view text);

}  // namespace vesk

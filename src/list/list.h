// vesk-list: what the analysis of a program says, as a listing for people
// and as one JSON document for tools. These functions only format; the
// program's main reads the file, prints and picks the exit status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vesk/analysis.h"

namespace vesk::list {

inline constexpr std::string_view VERSION_LINE = "vesk-list 1.0.0\n";
inline constexpr std::string_view USAGE = "usage: vesk-list [--json] inputfile\n";
inline constexpr int JSON_VERSION = 1;

// Where the bytes of a source are, counted by LF: lines from 1, byte
// columns from 1.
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
  // LF, and a CR just before it).
  [[nodiscard]] std::size_t line_start(std::int64_t line) const;
  [[nodiscard]] std::string_view line_text(std::int64_t line) const;

 private:
  std::string_view source_;
  std::vector<std::size_t> starts_;  // the offset of each line's first byte
};

// True when the analysis found an error, and vesk would not write a
// complete object file.
bool has_errors(const Analysis& analysis);

// The text that vesk-list prints: the listing, the names by name and by
// value, the outcome, and every diagnostic as FILE:LINE:COLUMN.
std::string format_listing(std::string_view file, std::string_view source, const Analysis& analysis);

// The whole analysis as one JSON document, with a newline after it.
std::string format_json(std::string_view file, std::string_view source, const Analysis& analysis);

// Names for the analysis's enumerations, as both formats print them.
std::string_view role_name(TokenRole role);
std::string_view name_kind(NameKind kind);
std::string_view severity_name(Severity severity);
std::string_view end_name(RunEnd end);
std::string_view object_line_kind(ObjectLineKind kind);
std::string_view section_kind(SectionKind kind);

}  // namespace vesk::list

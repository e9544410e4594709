// vesk-list: what the analysis of a program says, as a listing for people
// and as one JSON document for tools. These functions only format, into a
// Writer that hands the text on as it goes; the program's main reads the
// file, owns the descriptor the text goes to, and picks the exit status.
#pragma once

#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk/analysis.h"
#include "vesk/listing.h"

namespace vesk::list {

inline constexpr std::string_view VERSION_LINE = "vesk-list 1.0.0\n";
inline constexpr std::string_view USAGE = "usage: vesk-list [--json] [--max-errors N] inputfile\n";
inline constexpr int JSON_VERSION = 3;
// The errors the listing shows unless --max-errors says otherwise, as a C
// compiler stops after a screenful; the JSON document has no such limit.
inline constexpr std::size_t LISTING_MAX_ERRORS = 20;
// The diagnostics whose fixes the JSON document proves, the first in its
// order: each candidate fix costs one more analysis of the program. The
// listing proves those of every diagnostic it prints.
inline constexpr std::size_t JSON_PROVEN_FIXES = 1000;

// Text on its way out: a buffer that hands what it holds to the sink
// whenever it fills, and at flush(). Once the sink fails the rest is
// dropped, and ok() turns false.
class Writer {
 public:
  using Sink = std::function<bool(std::string_view)>;
  explicit Writer(Sink sink, std::size_t capacity = std::size_t{1} << 16);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  Writer(Writer&&) = delete;
  Writer& operator=(Writer&&) = delete;
  ~Writer() = default;

  Writer& operator<<(std::string_view text);
  Writer& operator<<(char c);
  template <std::integral T>
  requires(!std::same_as<T, char> && !std::same_as<T, bool>) Writer& operator<<(T number)
  {
    std::array<char, 24> digits{};
    auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), number);
    (void)error;  // 24 digits hold any 64-bit number
    return *this << std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data()));
  }
  // `count` copies of `c`.
  Writer& repeat(char c, std::size_t count);
  // Hands on what the buffer holds; false once the sink has failed.
  bool flush();
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  Sink sink_;
  std::string buffer_;
  std::size_t capacity_;
  bool ok_ = true;
};

// Text as the listing prints it, for a terminal: control bytes other than
// a tab as cat -v shows them (^@, ^M, ^[ ...), everything else as it is.
void write_visible(Writer& out, std::string_view text);
// How many columns write_visible(text) takes: a shown control byte two, a
// tab one, each UTF-8 character one, and each byte that is no part of one
// one (terminals show such a byte as one replacement character).
std::size_t visible_width(std::string_view text);

// What to ask of the analysis for a format and the --max-errors given, if
// any (0 for no limit): the limit on errors, and which fixes to prove.
AnalysisOptions analysis_options(bool json, std::optional<std::size_t> max_errors);

// True when the analysis found an error, and vesk would not write a
// complete object file.
bool has_errors(const Analysis& analysis);

// The text that vesk-list prints: the listing, the names by name and by
// value, the outcome, and every diagnostic as FILE:LINE:COLUMN.
void write_listing(Writer& out, std::string_view file, std::string_view source, const Analysis& analysis);

// The whole analysis as one JSON document, with a newline after it.
void write_json(Writer& out, std::string_view file, std::string_view source, const Analysis& analysis);

// Names for the analysis's enumerations, as both formats print them.
std::string_view role_name(TokenRole role);
std::string_view name_kind(NameKind kind);
std::string_view severity_name(Severity severity);
std::string_view end_name(RunEnd end);
std::string_view object_line_kind(ObjectLineKind kind);
std::string_view section_kind(SectionKind kind);

}  // namespace vesk::list

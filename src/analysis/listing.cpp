// The listing's facts that every tool shows alike: lines counted by LF,
// the rows of source lines and object lines, the names tables and the
// display form of text. The tools only format them.
#include "vesk/listing.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vesk {

// Builds the table the other methods search: offset 0, then the offset just after each LF, so
// "a\nb" gives 0 and 2. The table is never empty and ascends, which line_of and line_count rely
// on.
LineMap::LineMap(std::string_view source) : source_(source)
{
  // Starts are kept as 32-bit offsets, and one after a final LF equals the size, so the size
  // itself must fit or the casts below would truncate.
  if (source.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("source over 4 GiB");
  starts_.push_back(0);
  // A view with no data skips the loop, so memchr never gets a null pointer. After a final LF the
  // length searched is 0, which finds nothing and ends the loop.
  for (const char* at = source.data(); at != nullptr;) {
    const char* end = source.data() + source.size();
    at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    if (at != nullptr) starts_.push_back(static_cast<std::uint32_t>(++at - source.data()));
  }
}

std::int64_t LineMap::line_of(std::size_t offset) const
{
  auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<std::int64_t>(after - starts_.begin());
}

std::int64_t LineMap::column_of(std::size_t offset) const
{
  // Columns count bytes from 1, so a character of several bytes takes up several columns.
  return static_cast<std::int64_t>(offset - line_start(line_of(offset))) + 1;
}

std::int64_t LineMap::line_count() const
{
  auto count = static_cast<std::int64_t>(starts_.size());
  // A start equal to the size follows a final LF, or is the 0 of an empty source, and begins no
  // line. Thus "a\n" has one line and an empty source none.
  return starts_.back() == source_.size() ? count - 1 : count;
}

std::size_t LineMap::line_start(std::int64_t line) const
{
  if (line < 1) return 0;
  if (line > static_cast<std::int64_t>(starts_.size())) return source_.size();
  return starts_[static_cast<std::size_t>(line - 1)];
}

SourceRange LineMap::line_range(std::int64_t line) const
{
  auto count = static_cast<std::int64_t>(starts_.size());
  if (line < 1 || line > count) return {source_.size(), source_.size()};
  std::size_t begin = line_start(line);
  // The next line's start less one is the offset of this line's LF, which is left out of the
  // range.
  std::size_t end = line < count ? starts_[static_cast<std::size_t>(line)] - 1 : source_.size();
  // A CR goes only when an LF follows it; one that ends the source stays. The test against begin
  // keeps an empty line from looking at the byte before it.
  if (end < source_.size() && end > begin && source_[end - 1] == '\r') --end;
  return {begin, end};
}

std::string_view LineMap::line_text(std::int64_t line) const
{
  SourceRange r = line_range(line);
  return source_.substr(r.begin, r.end - r.begin);
}

std::string token_place(const Analysis& analysis, const LineMap& lines, std::int32_t token)
{
  if (token < 0 || static_cast<std::size_t>(token) >= analysis.tokens.size()) return "-";
  std::size_t begin = analysis.tokens[static_cast<std::size_t>(token)].range.begin;
  return std::to_string(lines.line_of(begin)) + ":" + std::to_string(lines.column_of(begin));
}

namespace {

// The token an object line came from, or the one that gave its value.
std::optional<std::size_t> source_token(const Analysis& analysis, const ObjectLine& line)
{
  // The line's own token comes first; the value's token is only the fallback.
  for (std::int32_t token : {line.token, line.value_token}) {
    if (token >= 0 && static_cast<std::size_t>(token) < analysis.tokens.size()) {
      return static_cast<std::size_t>(token);
    }
  }
  return std::nullopt;
}

// Each object line's source line, in the order of the object text; one
// without a token goes with the line of the one before it. Sorted by line.
std::vector<std::pair<std::int64_t, std::int32_t>> object_rows(const Analysis& analysis, const LineMap& lines)
{
  std::vector<std::pair<std::int64_t, std::int32_t>> rows;
  rows.reserve(analysis.object_lines.size());
  std::int64_t previous = 1;
  for (std::size_t i = 0; i < analysis.object_lines.size(); ++i) {
    if (auto token = source_token(analysis, analysis.object_lines[i])) {
      previous = lines.line_of(analysis.tokens[*token].range.begin);
    }
    // The upper bound is one past the last line, the extra row that for_each_listing_row can
    // visit. It also keeps the bounds in order for an empty source, where the count is 0.
    rows.emplace_back(std::clamp<std::int64_t>(previous, 1, lines.line_count() + 1), static_cast<std::int32_t>(i));
  }
  // Stable, so that object lines of one source line stay in the order of the object text.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return rows;
}

// The names worth listing, by symbol number.
std::vector<std::size_t> listed_names(const Analysis& analysis)
{
  std::vector<std::size_t> names;
  for (std::size_t i = 0; i < analysis.names.size(); ++i) {
    const NameInfo& n = analysis.names[i];
    bool predefined = n.kind == NameKind::mnemonic || n.kind == NameKind::register_name;
    if (!predefined || !n.uses.empty()) names.push_back(i);
  }
  return names;
}

}  // namespace

void for_each_listing_row(const Analysis& analysis, const LineMap& lines,
                          const std::function<void(const ListingRow&)>& row)
{
  std::int64_t count = lines.line_count();
  std::vector<std::pair<std::int64_t, std::int32_t>> objects = object_rows(analysis, lines);
  // A diagnostic at the very end of a source that ends in LF lies on line count + 1, which then
  // needs a row even without object lines.
  bool notes_after_last = std::any_of(analysis.diagnostics.begin(), analysis.diagnostics.end(),
                                      [&](const Diagnostic& d) { return lines.line_of(d.range.begin) > count; });
  std::size_t object = 0;
  for (std::int64_t line = 1; line <= count + 1; ++line) {
    bool objects_here = object < objects.size() && objects[object].first == line;
    if (line > count && !objects_here && !notes_after_last) break;
    if (!objects_here) row(ListingRow{line, true, -1});
    // `object` carries on from line to line, which works only because the rows are sorted and none
    // lies outside the lines visited.
    for (bool first = true; object < objects.size() && objects[object].first == line; ++object, first = false) {
      row(ListingRow{line, first, objects[object].second});
    }
  }
}

std::vector<ListingRow> listing_rows(const Analysis& analysis, const LineMap& lines)
{
  std::vector<ListingRow> rows;
  for_each_listing_row(analysis, lines, [&](const ListingRow& r) { rows.push_back(r); });
  return rows;
}

std::vector<std::size_t> names_by_name(const Analysis& analysis)
{
  std::vector<std::size_t> names = listed_names(analysis);
  // std::string's order is that of its bytes as unsigned chars.
  std::stable_sort(names.begin(), names.end(),
                   [&](std::size_t a, std::size_t b) { return analysis.names[a].name < analysis.names[b].name; });
  return names;
}

std::vector<std::size_t> names_by_value(const Analysis& analysis)
{
  // Starting from name order and sorting stably leaves names of equal value, and those without
  // one, in order of name.
  std::vector<std::size_t> names = names_by_name(analysis);
  std::stable_sort(names.begin(), names.end(), [&](std::size_t a, std::size_t b) {
    const std::optional<std::int32_t>& x = analysis.names[a].value;
    const std::optional<std::int32_t>& y = analysis.names[b].value;
    // Names with a value come before those without. Two without compare as equal, as a strict
    // ordering requires.
    if (x.has_value() != y.has_value()) return x.has_value();
    return x.has_value() && *x < *y;
  });
  return names;
}

// The length in bytes of the well-formed UTF-8 character at `at`, or 0 at the end of the text or
// where none starts.
std::size_t utf8_length(std::string_view text, std::size_t at)
{
  if (at >= text.size()) return 0;
  // Past the end a byte reads as 0, which no continuation range accepts, so a sequence cut short
  // gives 0 and nothing outside the text is read.
  auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0U; };
  unsigned lead = byte(at);
  if (lead < 0x80U) return 1;
  // The second byte's range depends on the lead (no overlong forms, no
  // surrogates, nothing past U+10FFFF); later bytes are 80 to BF.
  std::size_t length = 0;
  unsigned low = 0x80U;
  unsigned high = 0xbfU;
  if (lead >= 0xc2U && lead <= 0xdfU) {
    length = 2;
  } else if (lead >= 0xe0U && lead <= 0xefU) {
    length = 3;
    if (lead == 0xe0U) low = 0xa0U;
    if (lead == 0xedU) high = 0x9fU;
  } else if (lead >= 0xf0U && lead <= 0xf4U) {
    length = 4;
    if (lead == 0xf0U) low = 0x90U;
    if (lead == 0xf4U) high = 0x8fU;
  } else {
    return 0;
  }
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80U || byte(at + i) > 0xbfU) return 0;
  }
  return length;
}

void append_display_text(std::string& out, std::string_view text)
{
  static constexpr std::string_view REPLACEMENT = "\xef\xbf\xbd";
  std::size_t done = 0;  // the bytes before this go out as they are
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = utf8_length(text, i);
    if (length > 0) {
      i += length;
      continue;
    }
    // Flushes the good bytes so far, then puts one mark for this single byte. For "a\xff" "b", i
    // is 1 here: "a" and the mark go out, `done` becomes 2, and "b" follows after the loop.
    out.append(text.substr(done, i - done)).append(REPLACEMENT);
    done = ++i;
  }
  out.append(text.substr(done));
}

std::string display_text(std::string_view text)
{
  std::string shown;
  shown.reserve(text.size());
  append_display_text(shown, text);
  return shown;
}

}  // namespace vesk

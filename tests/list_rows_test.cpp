// What every tool lists alike (vesk/listing.h): lines counted by LF, the
// listing's rows, the names tables' two orders and the display form of a
// text. Tables of small sources, each case printed on failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vesk/analysis.h"
#include "vesk/listing.h"

namespace vesk {
namespace {

struct PlaceCase {
  std::string source;
  std::size_t offset;
  std::int64_t line, column;
};

TEST(ListRows, LinesAreCountedByLineFeedAndColumnsInBytes)
{
  const std::vector<PlaceCase> cases = {
      {"", 0, 1, 1},     {"ab", 1, 1, 2},     {"ab\n", 3, 2, 1},      {"a\ncd", 3, 2, 2},    {"a\r\nb", 3, 2, 1},
      {"a\rb", 2, 1, 3}, {"\n\n\n", 2, 3, 1}, {"\xc3\xa9x", 2, 1, 3}, {"a\n\nb\n", 3, 3, 1}, {"a\n\nb\n", 2, 2, 1},
  };
  for (const PlaceCase& c : cases) {
    LineMap lines(c.source);
    EXPECT_EQ(lines.line_of(c.offset), c.line) << testing::PrintToString(c.source) << " @" << c.offset;
    EXPECT_EQ(lines.column_of(c.offset), c.column) << testing::PrintToString(c.source) << " @" << c.offset;
  }
}

struct LineCase {
  std::string source;
  std::int64_t count;              // line_count()
  std::vector<std::string> texts;  // line_text(1 ... count + 1)
};

TEST(ListRows, LineTextsLeaveOutTheLineEnd)
{
  const std::vector<LineCase> cases = {
      {"", 0, {""}},
      {"a", 1, {"a", ""}},
      {"a\n", 1, {"a", ""}},
      {"a\r\nb\r\n", 2, {"a", "b", ""}},
      {"a\r\nb\r", 2, {"a", "b\r", ""}},  // a CR without its LF is the line's
      {"\r\n", 1, {"", ""}},
      {"a\rb\nc", 2, {"a\rb", "c", ""}},
      {"\n\n", 2, {"", "", ""}},
  };
  for (const LineCase& c : cases) {
    LineMap lines(c.source);
    std::string shown = testing::PrintToString(c.source);
    EXPECT_EQ(lines.line_count(), c.count) << shown;
    for (std::int64_t n = 1; n <= c.count + 1; ++n) {
      EXPECT_EQ(lines.line_text(n), c.texts[static_cast<std::size_t>(n - 1)]) << shown << " line " << n;
      SourceRange r = lines.line_range(n);
      EXPECT_EQ(c.source.substr(r.begin, r.end - r.begin), lines.line_text(n)) << shown << " line " << n;
      EXPECT_EQ(r.begin, lines.line_start(n)) << shown << " line " << n;
    }
    EXPECT_EQ(lines.line_text(0), "") << shown;
    EXPECT_EQ(lines.line_text(c.count + 5), "") << shown;
  }
}

// A row as "LINE" for a line of its own, "LINE:OBJECT" for its first row
// with an object line, "+OBJECT" for each row after that.
std::string rows_of(const std::string& source)
{
  Analysis analysis = analyse(source);
  LineMap lines(source);
  std::string shown;
  std::int64_t previous = 0;
  for (const ListingRow& row : listing_rows(analysis, lines)) {
    if (!shown.empty()) shown += ' ';
    EXPECT_EQ(row.first, row.line != previous) << source;
    EXPECT_GE(row.line, previous) << source;
    previous = row.line;
    if (!row.first) shown += '+';
    if (row.first) shown += std::to_string(row.line);
    if (row.first && row.object_line >= 0) shown += ':';
    if (row.object_line >= 0) shown += std::to_string(row.object_line);
  }
  return shown;
}

struct RowsCase {
  std::string source;
  std::string rows;
};

TEST(ListRows, EachLineHasItsObjectLinesOrARowOfItsOwn)
{
  const std::vector<RowsCase> cases = {
      {"", "1"},
      {".END\n; comment", "1:0 2"},
      {".END\n; comment\n", "1:0 2"},
      {".CODE 0 NOP NOP\n.END\n", "1:0 +1 +2 2:3"},
      {".CODE 0\n\nNOP\n.END\n; after\n\n", "1:0 2 3:1 4:2 5 6"},
      {".CODE 0\r\nNOP\r\n.END\r\n", "1:0 2:1 3:2"},
      // Line 4 is listed only for the error at the very end of the source
      // (no .END: a pass-1 error, so no object lines).
      {".CODE 0\nNOP\nJMP\n", "1 2 3 4"},
      {".CODE 0\nNOP", "1 2"},
      // A pass-2 error: the object lines before it.
      {".CODE 0\nNOP\nJMP NOWHERE\n.END\n", "1:0 2:1 3 4"},
      // A pass-1 error: no object lines at all.
      {".CODE 0\nLOD X\n.END\n", "1 2 3"},
      // The data words after the code, in the object text's order.
      {".DATA 10\n1\n.CODE 0\nNOP\n.END\n", "1:0 2:1 3:2 4:3 5:4"},
  };
  for (const RowsCase& c : cases) EXPECT_EQ(rows_of(c.source), c.rows) << testing::PrintToString(c.source);
}

// The names of the table in order, each as display_text shows it.
std::string names_in(const Analysis& analysis, const std::vector<std::size_t>& order)
{
  std::string shown;
  for (std::size_t i : order) shown += (shown.empty() ? "" : " ") + display_text(analysis.names[i].name);
  return shown;
}

struct NamesCase {
  std::string source;
  std::string by_name, by_value;
};

TEST(ListRows, NamesAreOrderedByTheirBytesAndByValue)
{
  const std::vector<NamesCase> cases = {
      {".CODE 0 NOP .END\n", "NOP", "NOP"},
      // Byte order of the upper-cased name: digits before letters, a byte
      // past ASCII after them all, whatever UTF-16 would say.
      {".SYMBOL\nb 2\nA1 1\n\x80x 0\n\xc3\xa9 3\nA 9\n.CODE 0\n.END\n", "A A1 B \xef\xbf\xbdX \xc3\xa9",
       "\xef\xbf\xbdX A1 B \xc3\xa9 A"},
      // Equal values keep the order by name; names without one go last.
      {".SYMBOL\nZ 1\nY 1\n.CODE 0\nLDA NOWHERE\nLDA Z\nLDA Y\n.END\n", "LDA NOWHERE Y Z", "LDA Y Z NOWHERE"},
      // Registers and mnemonics only where the program uses them.
      {".CODE 0\n:L MVR R1\nJMP L\n.END\n", "JMP L MVR R1", "L R1 JMP MVR"},
  };
  for (const NamesCase& c : cases) {
    Analysis analysis = analyse(c.source);
    EXPECT_EQ(names_in(analysis, names_by_name(analysis)), c.by_name) << testing::PrintToString(c.source);
    EXPECT_EQ(names_in(analysis, names_by_value(analysis)), c.by_value) << testing::PrintToString(c.source);
  }
}

TEST(ListRows, DisplayTextShowsEachByteOfNoUtf8AsOneReplacement)
{
  const std::string R = "\xef\xbf\xbd";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"plain", "plain"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"a\x80"
       "b",
       "a" + R + "b"},
      {"\xe2\x82", R + R},                  // a sequence cut short: one a byte
      {"\xc0\xaf", R + R},                  // an overlong form
      {"\xed\xa0\x80", R + R + R},          // a surrogate
      {"\xf4\x90\x80\x80", R + R + R + R},  // past U+10FFFF
      {"\xff\xc3\xa9", R + "\xc3\xa9"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(display_text(text), shown) << testing::PrintToString(text);
    std::string appended = "x";
    append_display_text(appended, text);
    EXPECT_EQ(appended, "x" + shown) << testing::PrintToString(text);
  }
}

TEST(ListRows, TokenPlaceIsLineColonColumnOrADash)
{
  const std::string source = ".CODE 0\n  NOP\r\n\tRET\n.END\n";
  Analysis analysis = analyse(source);
  LineMap lines(source);
  std::vector<std::string> places;
  for (std::int32_t t = -1; t <= static_cast<std::int32_t>(analysis.tokens.size()); ++t) {
    places.push_back(token_place(analysis, lines, t));
  }
  EXPECT_EQ(places, (std::vector<std::string>{"-", "1:1", "1:7", "2:3", "3:2", "4:1", "-"}));
}

}  // namespace
}  // namespace vesk

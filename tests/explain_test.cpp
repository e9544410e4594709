// One object line explained field by field: each field's characters, what
// it means in the language reference's words, and the token it came from.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk/explain.h"

namespace vesk {
namespace {

// Checks the explanation of object lines at several levels. A table of expected fields pins down
// characters, meanings and tokens; other tests join the fields back into the line, take the token
// indices away, and look at the lines kept after a pass-1 error. Each test runs analyse on a
// source and passes that same source, the analysis and a line index to the explain function. Two
// kinds of offset meet here: a field's text is a range in the object text, while its token is an
// index into the analysis's tokens, whose ranges lie in the source.
std::string_view text_of(std::string_view text, SourceRange r)
{
  // Ranges are half-open, so {6, 9} yields the three characters at 6, 7 and 8. The result is a
  // view into the text passed in, which must outlive it.
  return text.substr(r.begin, r.end - r.begin);
}

struct Field {
  std::string text;
  // Opens with the field's own text and a colon. Where the source spells the value differently,
  // both are shown: 0200 gives "200: origin 0200 = 200", but 100 gives just "100: origin 100".
  std::string meaning;
  // Empty where the field comes from no token, as the 0 written for the operand that NOP lacks;
  // the test then expects a negative token index.
  std::optional<SourceRange> token;  // the token's bytes in the source
};

struct Case {
  std::string source;
  // Counts from 0 over object lines, not source lines. In NAMES the .SYMBOL section and the label
  // yield no object line, so index 0 is .CODE 0 and index 1 is the jmp.
  std::size_t line;  // an index of Analysis::object_lines
  std::vector<Field> fields;
};

// The ranges in CASES are byte offsets into these strings, so changing one character shifts every
// range after it: ".CODE 100" and its newline take 10 bytes, which puts NOP at 10..13. The strings
// must also stay above CASES, which copies them while it is initialized, in order of definition.
const std::string SECTIONS = ".CODE 100\nNOP\n.END\n";
const std::string FORMS = ".CODE 0\nRET\nADD R5\nADDI #5\nMVA BP\n.END\n";
const std::string NUMBERS = ".CODE 0\nLDA -\nADDI #-\nLDA 007\nINC 3\nSUBI #\n.END\n";
// The jmp sits at address 0, so the label after it gets 1, which is the value expected for LATER
// both as an operand and as a data word.
const std::string NAMES =
    ".SYMBOL\nlimit 10\ntable 200\n.CODE 0\njmp later\n:later ltI #Limit\nlda table\nldA ADD\nR1 table\n"
    ".DATA 0200\ntable\nlater\n-5\n.END\n";

// Object lines of every kind, instructions of every operand form.
const std::vector<Case> CASES = {
    {SECTIONS,
     0,
     {{"a", "a: object-line kind a, a .CODE section starts", SourceRange{0, 5}},
      {"100", "100: origin 100", SourceRange{6, 9}}}},
    {SECTIONS,
     1,
     {{"L", "L: object-line kind L, an instruction", SourceRange{10, 13}},
      {"0", "0: function 0, NOP", SourceRange{10, 13}},
      {"0", "0: no operand, written as 0 (none)", std::nullopt}}},
    {SECTIONS, 2, {{"e", "e: object-line kind e, the end", SourceRange{14, 18}}}},
    {FORMS,
     1,
     {{"I 15", "I 15: object-line kind I 15, an instruction", SourceRange{8, 11}},
      {"12", "12: function 12, RET", SourceRange{8, 11}},
      {"0", "0: no operand, written as 0 (none)", std::nullopt}}},
    {FORMS,
     2,
     {{"R 14", "R 14: object-line kind R 14, an instruction", SourceRange{12, 15}},
      {"0", "0: function 0, ADD", SourceRange{12, 15}},
      {"5", "5: operand R5 = 5 (plain, a register)", SourceRange{16, 18}}}},
    {FORMS,
     3,
     {{"I 15", "I 15: object-line kind I 15, an instruction", SourceRange{19, 23}},
      {"0", "0: function 0, ADDI", SourceRange{19, 23}},
      {"5", "5: operand #5 = 5 (immediate, a number)", SourceRange{24, 26}}}},
    {FORMS,
     4,
     {{"R 14", "R 14: object-line kind R 14, an instruction", SourceRange{27, 30}},
      {"10", "10: function 10, MVA", SourceRange{27, 30}},
      {"15", "15: operand BP = 15 (plain, a register)", SourceRange{31, 33}}}},
    // Numbers as the number reader reads them.
    {NUMBERS,
     1,
     {{"L", "L: object-line kind L, an instruction", SourceRange{8, 11}},
      {"1", "1: function 1, LDA", SourceRange{8, 11}},
      {"0", "0: operand - = 0 (plain, a number)", SourceRange{12, 13}}}},
    {NUMBERS,
     2,
     {{"I 15", "I 15: object-line kind I 15, an instruction", SourceRange{14, 18}},
      {"0", "0: function 0, ADDI", SourceRange{14, 18}},
      {"0", "0: operand #- = 0 (immediate, a number)", SourceRange{19, 21}}}},
    {NUMBERS,
     3,
     {{"L", "L: object-line kind L, an instruction", SourceRange{22, 25}},
      {"1", "1: function 1, LDA", SourceRange{22, 25}},
      {"7", "7: operand 007 = 7 (plain, a number)", SourceRange{26, 29}}}},
    {NUMBERS,
     4,
     {{"R 13", "R 13: object-line kind R 13, an instruction", SourceRange{30, 33}},
      {"1", "1: function 1, INC", SourceRange{30, 33}},
      {"3", "3: operand 3 (plain, a number)", SourceRange{34, 35}}}},
    {NUMBERS,
     5,
     {{"I 15", "I 15: object-line kind I 15, an instruction", SourceRange{36, 40}},
      {"1", "1: function 1, SUBI", SourceRange{36, 40}},
      {"0", "0: operand # = 0 (immediate, a number)", SourceRange{41, 42}}}},
    // Names, upper-cased, with their values; a label used before it is
    // defined; a register where a mnemonic belongs.
    {NAMES,
     1,
     {{"L", "L: object-line kind L, an instruction", SourceRange{35, 38}},
      {"3", "3: function 3, JMP", SourceRange{35, 38}},
      {"1", "1: operand LATER = 1 (plain, a label)", SourceRange{39, 44}}}},
    {NAMES,
     2,
     {{"I 15", "I 15: object-line kind I 15, an instruction", SourceRange{52, 55}},
      {"6", "6: function 6, LTI", SourceRange{52, 55}},
      {"10", "10: operand #LIMIT = 10 (immediate, a symbol)", SourceRange{56, 62}}}},
    {NAMES,
     3,
     {{"L", "L: object-line kind L, an instruction", SourceRange{63, 66}},
      {"1", "1: function 1, LDA", SourceRange{63, 66}},
      {"200", "200: operand TABLE = 200 (plain, a symbol)", SourceRange{67, 72}}}},
    {NAMES,
     4,
     {{"L", "L: object-line kind L, an instruction", SourceRange{73, 76}},
      {"1", "1: function 1, LDA", SourceRange{73, 76}},
      {"10", "10: operand ADD = 10 (plain, a mnemonic)", SourceRange{77, 80}}}},
    {NAMES,
     5,
     {{"L", "L: object-line kind L, an instruction", SourceRange{81, 83}},
      {"1", "1: function 1, LDA", SourceRange{81, 83}},
      {"200", "200: operand TABLE = 200 (plain, a symbol)", SourceRange{84, 89}}}},
    {NAMES,
     6,
     {{"a", "a: object-line kind a, a .DATA section starts", SourceRange{90, 95}},
      {"200", "200: origin 0200 = 200", SourceRange{96, 100}}}},
    {NAMES,
     7,
     {{"w", "w: object-line kind w, a data word", SourceRange{101, 106}},
      {"200", "200: data word TABLE = 200 (a symbol)", SourceRange{101, 106}}}},
    {NAMES,
     8,
     {{"w", "w: object-line kind w, a data word", SourceRange{107, 112}},
      {"1", "1: data word LATER = 1 (a label)", SourceRange{107, 112}}}},
    {NAMES,
     9,
     {{"w", "w: object-line kind w, a data word", SourceRange{113, 115}},
      {"-5", "-5: data word -5 (a number)", SourceRange{113, 115}}}},
    {NAMES, 10, {{"e", "e: object-line kind e, the end", SourceRange{116, 120}}}},
};

TEST(ExplainObjectLine, GivesEachFieldItsMeaningAndToken)
{
  for (const Case& c : CASES) {
    Analysis a = analyse(c.source);
    // Must stop the test here, since the index is used on object_lines just below.
    ASSERT_LT(c.line, a.object_lines.size()) << c.source;
    std::string at = testing::PrintToString(c.source) + ", object line " + std::to_string(c.line) + " " +
                     std::string(text_of(a.object, a.object_lines[c.line].text));
    std::vector<ObjectField> fields = explain_object_line(c.source, a, c.line);
    // Equal sizes let one index walk both lists in the loop.
    ASSERT_EQ(fields.size(), c.fields.size()) << at;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const ObjectField& got = fields[i];
      const Field& want = c.fields[i];
      EXPECT_EQ(text_of(a.object, got.text), want.text) << at << ", field " << i;
      EXPECT_EQ(got.meaning, want.meaning) << at << ", field " << i;
      // Has to be an ASSERT: a negative index that got past it would turn into a huge std::size_t
      // below.
      ASSERT_EQ(got.token >= 0, want.token.has_value()) << at << ", field " << i << ": token " << got.token;
      if (!want.token) continue;
      // at() throws for an index past the tokens, which fails the test instead of reading out of
      // bounds.
      SourceRange range = a.tokens.at(static_cast<std::size_t>(got.token)).range;
      EXPECT_EQ(range.begin, want.token->begin) << at << ", field " << i;
      EXPECT_EQ(range.end, want.token->end) << at << ", field " << i;
    }
  }
}

// The fields are the line's own characters, in order, one blank apart; a
// line the analysis does not have has none.
TEST(ExplainObjectLine, FieldsMakeUpTheLine)
{
  for (const std::string& source : {SECTIONS, FORMS, NUMBERS, NAMES}) {
    Analysis a = analyse(source);
    for (std::size_t line = 0; line < a.object_lines.size(); ++line) {
      std::string joined;
      for (const ObjectField& f : explain_object_line(source, a, line)) {
        // Kind fields may hold a blank of their own: "R 14", "0" and "5" join to "R 14 0 5".
        if (!joined.empty()) joined += ' ';
        joined += text_of(a.object, f.text);
      }
      EXPECT_EQ(joined, text_of(a.object, a.object_lines[line].text)) << testing::PrintToString(source) << ", " << line;
    }
    // The line count is the first index past the end.
    EXPECT_TRUE(explain_object_line(source, a, a.object_lines.size()).empty()) << testing::PrintToString(source);
  }
}

// A line whose tokens the analysis does not know (-1, or past its tokens)
// is explained from its values alone.
TEST(ExplainObjectLine, LineWithoutItsTokensIsExplainedFromItsValues)
{
  const std::string source = ".CODE 5\nLDA 7\n.DATA 9\n3\n.END\n";
  // Compared with the table above, what goes is the section's directive and the mnemonic:
  // "function 1" stands without ", LDA". Numeric values and their kinds stay.
  const std::vector<std::vector<std::string>> meanings = {
      {"a: object-line kind a, a section starts", "5: origin 5"},
      {"L: object-line kind L, an instruction", "1: function 1", "7: operand 7 (plain, a number)"},
      {"a: object-line kind a, a section starts", "9: origin 9"},
      {"w: object-line kind w, a data word", "3: data word 3 (a number)"},
      {"e: object-line kind e, the end"},
  };
  // The source has 29 bytes, so 1000 is past any token list it could give.
  for (std::int32_t unknown : {-1, 1000}) {
    // Analysed afresh for each value, because the loop below overwrites the indices in the
    // analysis itself.
    Analysis a = analyse(source);
    ASSERT_EQ(a.object_lines.size(), meanings.size());
    for (ObjectLine& line : a.object_lines) {
      line.token = unknown;
      line.value_token = unknown;
    }
    for (std::size_t line = 0; line < meanings.size(); ++line) {
      std::vector<ObjectField> fields = explain_object_line(source, a, line);
      std::string at = "token " + std::to_string(unknown) + ", object line " + std::to_string(line);
      ASSERT_EQ(fields.size(), meanings[line].size()) << at;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].meaning, meanings[line][i]) << at << ", field " << i;
      }
    }
  }
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

// After a pass-1 error vesk writes nothing; pass 2 still walks the
// statements as mended, and what it writes is kept apart from vesk's
// outcome, for the tools to show as what the line would assemble to.
TEST(MendedLines, APass1ErrorKeepsTheLinesOfTheMendedStatementsApart)
{
  // LOD is what fails in pass 1. The ADD line before it is index 1 of the mended lines, after the
  // origin line.
  const std::string source = ".SYMBOL\nTABLE 200\n.CODE 0\n ADD TABLE\n LOD X\n RET\n.END\n";
  Analysis a = analyse(source);
  ASSERT_EQ(a.end, RunEnd::pass1_error);
  EXPECT_EQ(a.object, "");
  EXPECT_TRUE(a.object_lines.empty());
  // back() on the next line needs at least one element.
  ASSERT_FALSE(a.mended_lines.empty());
  // At most one character, the line's newline, may follow the last line's end; with more text
  // after it the prefix would be shorter than the whole.
  EXPECT_EQ(a.mended_object.substr(0, a.mended_lines.back().text.end + 1), a.mended_object);
  std::vector<std::string> meanings;
  for (const ObjectField& f : explain_mended_line(source, a, 1)) meanings.push_back(f.meaning);
  EXPECT_EQ(meanings, (std::vector<std::string>{"R 14: object-line kind R 14, an instruction", "0: function 0, ADD",
                                                "200: operand TABLE = 200 (plain, a symbol)"}));
  EXPECT_TRUE(explain_mended_line(source, a, a.mended_lines.size()).empty());

  // A complete run, or one that stops in pass 2, has vesk's lines only.
  for (const std::string& other : {std::string(".CODE 0\n ADD 5\n.END\n"), std::string(".CODE 0\n LDA X\n.END\n")}) {
    Analysis b = analyse(other);
    // Rules out only a pass-1 error, so the same check serves the program that completes and the
    // one with the undefined X.
    EXPECT_NE(b.end, RunEnd::pass1_error) << other;
    EXPECT_TRUE(b.mended_lines.empty()) << other;
    EXPECT_EQ(b.mended_object, "") << other;
  }
}

}  // namespace
}  // namespace vesk

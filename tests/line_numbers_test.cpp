// The line number and line copy of a pass-1 diagnostic, checked against the
// piece rule applied here on its own: after runs of comment and blank lines
// of every kind (which the reader skips in bulk), and after lines that fill
// a piece and end in CR LF where the reader's block is refilled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support.h"
#include "vesk/state.h"

namespace vesk {
namespace {

using namespace std::string_literals;

// The messages as the language reference writes them.
constexpr std::string_view UNDEFINED_OP = "undefined op";
constexpr std::string_view EXPECT_IMMEDIATE = "expect immediate argument";

// The pieces that `source` is read in: a line's newline ends its piece when
// at most 198 characters come before it, or 199 of which the last is a CR;
// otherwise the piece is 199 characters and the rest of the line follows.
std::vector<std::string_view> pieces_of(std::string_view source)
{
  std::vector<std::string_view> pieces;
  while (!source.empty()) {
    std::size_t newline = source.find('\n');
    std::size_t size = std::min<std::size_t>(source.size(), MAX_PIECE);
    if (newline != std::string_view::npos &&
        (newline < MAX_PIECE || (newline == MAX_PIECE && source[MAX_PIECE - 1] == '\r'))) {
      size = newline + 1;
    }
    pieces.push_back(source.substr(0, size));
    source.remove_prefix(size);
  }
  return pieces;
}

// The diagnostic for `message` at the token that starts at byte `at`: the
// number of its piece, the token upper-cased and the piece up to a NUL.
// `lines_before` pieces come before the source, which starts a line.
std::string expected_diagnostic(std::string_view source, std::size_t at, std::string_view message,
                                std::string_view token, std::size_t lines_before = 0)
{
  std::size_t begin = 0;
  auto line = static_cast<std::int64_t>(lines_before);
  for (std::string_view piece : pieces_of(source)) {
    ++line;
    if (at < begin + piece.size()) {
      std::string upper(token);
      for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      return "pass 1 line " + std::to_string(line) + " error: " + std::string(message) + " symbol " + upper + "\n" +
             std::string(piece.substr(0, piece.find('\0')));
    }
    begin += piece.size();
  }
  return "no piece holds byte " + std::to_string(at);
}

// A comment line of n characters: every piece of it starts with "; ", so
// that each piece is a comment however the line is cut.
std::string comment_of(std::size_t n)
{
  const std::string_view words = "comment text, all of it ignored ";
  std::string line(n, ' ');
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t k = i % MAX_PIECE;
    line[i] = k == 0 ? ';' : k == 1 ? ' ' : words[i % words.size()];
  }
  return line;
}

// Lines that hold no token, without their line end.
std::vector<std::string> empty_lines()
{
  return {
      ";",
      "; a comment",
      "   ; indented",
      "\t; after a tab",
      "\t \t;\tmixed blanks around it",
      "; ;; after the comment nothing counts",
      "",
      " ",
      "\t",
      "\t\t\t",
      std::string(15, ' ') + ";",
      std::string(16, ' ') + "; past sixteen blanks",
      std::string(40, '\t'),
      "; x\0y is hidden by the NUL"s,
      "\0 LOD hidden"s,
      comment_of(62),
      comment_of(197),
      comment_of(198),
      comment_of(199),
      comment_of(200),
      comment_of(201),
      comment_of(397),
      comment_of(398),
      comment_of(399),
      std::string(198, ' '),
      std::string(199, '\t'),
      std::string(250, ' '),
  };
}

// A fixed mix of empty lines of every kind, LF and CR LF ends alike.
std::vector<std::string> mixed_run_lines(std::size_t count)
{
  const std::vector<std::string> kinds = empty_lines();
  std::vector<std::string> lines;
  std::uint32_t x = 7;
  for (std::size_t i = 0; i < count; ++i) {
    x = x * 1103515245U + 12345U;
    // Mostly short lines, as comment headers are; now and then a long one.
    std::size_t pick = (x >> 16) % (kinds.size() + 20);
    const std::string& body = pick < kinds.size() ? kinds[pick] : kinds[pick % 10];
    lines.push_back(body + ((x >> 8) % 3 == 0 ? "\r\n" : "\n"));
  }
  return lines;
}

// What comes around the run: the text before it and the line after it,
// which holds the error at `token_at`.
struct Setting {
  std::string name;
  std::string before;
  std::string error_line;
  std::size_t token_at;
};

std::vector<Setting> settings()
{
  return {
      {"run opens the source", "", "\t.code 0 lod x\n", 9},
      {"run after a line with a token", ".CODE 0\n", "lod x\n", 0},
      {"run after a comment that ends a line", ".CODE 0\nNOP ; done\n", "  Lod X\r\n", 2},
      {"error ends the source", ".CODE 0\nNOP\n", "nop lod", 4},
  };
}

struct Case {
  std::string label;
  std::string source;
  std::string expected;
};

Case make_case(const Setting& s, const std::string& run, const std::string& what)
{
  std::string source = s.before + run + s.error_line;
  std::size_t at = s.before.size() + run.size() + s.token_at;
  return {s.name + ", " + what, source, expected_diagnostic(source, at, UNDEFINED_OP, "LOD")};
}

std::string joined(const std::vector<std::string>& lines, std::size_t count)
{
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += lines[i];
  return text;
}

// Runs of one kind of line, a few lengths each, and mixed runs of every
// length from 0 to 300.
std::vector<Case> run_cases()
{
  std::vector<Case> cases;
  const std::vector<std::string> mixed = mixed_run_lines(300);
  for (const Setting& s : settings()) {
    for (std::size_t n = 0; n <= mixed.size(); ++n) {
      cases.push_back(make_case(s, joined(mixed, n), std::to_string(n) + " mixed lines"));
    }
    const std::vector<std::string> kinds = empty_lines();
    for (const std::string& kind : kinds) {
      for (const char* end : {"\n", "\r\n"}) {
        for (std::size_t n : {1U, 2U, 5U, 6U, 7U, 16U, 30U, 64U, 65U, 300U}) {
          std::vector<std::string> lines(n, kind + end);
          cases.push_back(
              make_case(s, joined(lines, n), std::to_string(n) + " lines of " + testing::PrintToString(kind + end)));
        }
      }
    }
  }
  return cases;
}

TEST(LineNumbers, AfterRunsOfCommentAndBlankLines)
{
  for (const Case& c : run_cases()) {
    EXPECT_EQ(test::assemble_text(c.source).diagnostic, c.expected) << c.label;
  }
}

TEST(LineNumbers, AfterRunsOfCommentAndBlankLinesArrivingInChunks)
{
  for (const Case& c : run_cases()) {
    for (std::size_t chunk : {1U, 7U, 199U, 4093U}) {
      EXPECT_EQ(test::assemble_text(c.source, chunk).diagnostic, c.expected) << c.label << ", chunks of " << chunk;
    }
  }
}

TEST(LineNumbers, AfterRunsOfCommentAndBlankLinesThroughTheProgram)
{
  const std::vector<std::string> mixed = mixed_run_lines(300);
  const std::vector<Case> cases = {
      make_case(settings()[0], joined(mixed, 30), "30 mixed lines"),
      make_case(settings()[1], joined(mixed, 300), "300 mixed lines"),
      make_case(settings()[2], joined(std::vector<std::string>(40, "; header\r\n"), 40), "40 CR LF comment lines"),
      make_case(settings()[3], joined(std::vector<std::string>(64, comment_of(198) + "\n"), 64),
                "64 comment lines of 198 characters"),
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    test::write_file(dir.file("prog.s"), c.source);
    test::Process p = test::run_vesk({"prog.s"}, dir.path());
    EXPECT_EQ(p.out, c.expected) << c.label;
    EXPECT_EQ(p.status, 1) << c.label;
    EXPECT_FALSE(test::file_exists(dir.file("prog.obj"))) << c.label;
  }
}

// Comment and blank lines of exactly `size` bytes in all; with
// `token_last`, the last of them is a symbol definition whose value ends
// right at its newline instead, so that the scan goes on into the next line
// from a token, without the bulk skip of comments.
std::string filler(std::size_t size, bool token_last)
{
  std::string text;
  while (size - text.size() > 103) text += comment_of(99) + "\n";
  std::size_t rest = size - text.size();
  if (token_last && rest >= 4) return text + "S" + std::string(rest - 3, ' ') + "1\n";
  if (rest == 1) return text + "\n";
  if (rest >= 2) text += ";" + std::string(rest - 2, ' ') + "\n";
  return text;
}

// A line of `size` characters: `head`, blanks, then `tail` as its last
// characters.
std::string padded_line(std::string_view head, std::string_view tail, std::size_t size)
{
  return std::string(head) + std::string(size - head.size() - tail.size(), ' ') + std::string(tail);
}

// A line that fills a piece, or nearly, and ends in CR LF, at `start`; the
// error is on it or in a piece after it.
struct FullLine {
  std::string name;
  std::string line;      // without its CR LF
  std::string after;     // what follows the CR LF
  std::size_t error_at;  // in line + "\r\n" + after
  std::string_view message;
  std::string token;
};

std::vector<FullLine> full_lines()
{
  std::vector<FullLine> lines;
  for (std::size_t n : {198U, 199U}) {
    std::string tokens = padded_line(".CODE 0 NOP", "NOP", n);
    lines.push_back(
        {std::to_string(n) + " characters of tokens, error next", tokens, "LOD X\r\n", n + 2, UNDEFINED_OP, "LOD"});
    std::string last = padded_line(".CODE 0 NOP", "lod", n);
    lines.push_back({std::to_string(n) + " characters, error last on it", last, "NOP\r\n", n - 3, UNDEFINED_OP, "LOD"});
  }
  std::string immediate = padded_line(".CODE 0", "ADDI", 198);
  lines.push_back({"operand due in the next piece", immediate, "5\r\n", 200, EXPECT_IMMEDIATE, "5"});
  std::string comment = ".CODE 0 " + comment_of(190);
  lines.push_back({"comment of 198 characters", comment, "nop lod\r\n", 204, UNDEFINED_OP, "LOD"});
  lines.push_back({"198 blanks", padded_line(".CODE 0", "", 198), "\r\nlod\n", 202, UNDEFINED_OP, "LOD"});
  return lines;
}

// Starts of the line in the first block and where the block is refilled,
// once and twice, whether the source is read whole or 199 bytes at a time.
std::vector<std::size_t> full_line_starts()
{
  std::vector<std::size_t> starts;
  for (std::size_t s = 0; s <= 270; ++s) starts.push_back(s);
  for (std::size_t s = READ_BLOCK_SIZE - 210; s <= READ_BLOCK_SIZE + 10; ++s) starts.push_back(s);
  for (std::size_t s = 2 * READ_BLOCK_SIZE - 420; s <= 2 * READ_BLOCK_SIZE + 10; ++s) starts.push_back(s);
  return starts;
}

TEST(LineNumbers, FullLineEndingInCrLfReadsAlikeWholeAndIn199ByteChunks)
{
  const std::vector<FullLine> lines = full_lines();
  for (std::size_t start : full_line_starts()) {
    for (bool token_last : {false, true}) {
      const std::string before = filler(start, token_last);
      const std::size_t lines_before = pieces_of(before).size();
      const std::string where = std::string(", starting at ") + std::to_string(start) +
                                (token_last ? " after a symbol definition" : " after comments");
      for (const FullLine& f : lines) {
        std::string rest = f.line + "\r\n" + f.after;
        std::string source = before + rest;
        std::string expected = expected_diagnostic(rest, f.error_at, f.message, f.token, lines_before);
        EXPECT_EQ(test::assemble_text(source).diagnostic, expected) << f.name << where;
        // Read 199 bytes at a time, the block never holds more than two
        // pieces, so a line far into the source meets nothing that one
        // nearer its start has not.
        if (start > 2 * READ_BLOCK_SIZE - 1000) continue;
        EXPECT_EQ(test::assemble_text(source, MAX_PIECE).diagnostic, expected)
            << f.name << where << ", in chunks of 199";
      }
    }
  }
}

}  // namespace
}  // namespace vesk

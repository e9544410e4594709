// The token reader: how lines become pieces, pieces become tokens, and what
// line_number and line_copy say about the token most recently handed out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support.h"
#include "vesk/source.h"

namespace vesk {
namespace {

struct Seen {
  std::string token;
  std::int64_t line;
  std::string copy;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s)
{
  return os << "{" << testing::PrintToString(s.token) << " line " << s.line << " copy "
            << testing::PrintToString(s.copy) << "}";
}

// Every token of `source` with the line number and line copy seen with it.
std::vector<Seen> read_all(std::string_view source, std::size_t chunk = 0)
{
  auto as = test::fresh_state();
  MemoryInput input(source, chunk);
  read_source(*as, input);
  std::vector<Seen> seen;
  for (Token t = next_token(*as); !t.empty(); t = next_token(*as)) {
    seen.push_back({std::string(t.text()), as->line_number, std::string(line_copy(*as))});
  }
  return seen;
}

std::vector<std::string> tokens_of(std::string_view source)
{
  std::vector<std::string> tokens;
  for (const Seen& s : read_all(source)) tokens.push_back(s.token);
  return tokens;
}

TEST(TokenReader, SplitsAtBlanksAndDropsStandaloneSemicolonComments)
{
  struct Case {
    std::string line;
    std::vector<std::string> tokens;
  };
  const std::vector<Case> cases = {
      {"lda count ; load it\n", {"LDA", "COUNT"}},
      {"lda count;load it\n", {"LDA", "COUNT;LOAD", "IT"}},
      {";note\n", {";NOTE"}},
      {"; note\n", {}},
      {"x;y\n", {"X;Y"}},
      {";\n", {}},
      {"a ;\n", {"A"}},
      {"\t lda\t\t  x   \n", {"LDA", "X"}},
      {"   \t \n", {}},
      {"\n", {}},
      {"a,b\fc\vd\n", {"A,B\fC\vD"}},
      {"MiXeD café é\n", {"MIXED", "CAFé", "é"}},
      {"[z]{a}@`\n", {"[Z]{A}@`"}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens_of(c.line), c.tokens) << testing::PrintToString(c.line);
}

TEST(TokenReader, CountsEveryLineAndKeepsItsCopyAsRead)
{
  std::string source = "\n  \n; only a comment\nLda X ; c\n\tnop\nLAST";
  std::vector<Seen> expected = {
      {"LDA", 4, "Lda X ; c\n"},
      {"X", 4, "Lda X ; c\n"},
      {"NOP", 5, "\tnop\n"},
      {"LAST", 6, "LAST"},
  };
  EXPECT_EQ(read_all(source), expected);
}

TEST(TokenReader, ReadsLongLinesInPiecesOf199Characters)
{
  std::string a250(250, 'a');
  std::vector<Seen> seen = read_all(a250 + "\nnext\n");
  ASSERT_EQ(seen.size(), 3U);
  EXPECT_EQ(seen[0], (Seen{std::string(199, 'A'), 1, std::string(199, 'a')}));
  EXPECT_EQ(seen[1], (Seen{std::string(51, 'A'), 2, std::string(51, 'a') + "\n"}));
  EXPECT_EQ(seen[2], (Seen{"NEXT", 3, "next\n"}));

  // 198 characters and the newline fit one piece; 199 do not.
  EXPECT_EQ(read_all(std::string(198, 'b') + "\nx\n").back().line, 2);
  EXPECT_EQ(read_all(std::string(199, 'b') + "\nx\n").back().line, 3);
}

TEST(TokenReader, CommentInOnePieceSkipsOnlyThatPiece)
{
  std::string line = "a ;" + std::string(196, ' ') + "b c\n";  // "b" starts the second piece
  std::vector<Seen> seen = read_all(line);
  ASSERT_EQ(seen.size(), 3U);
  EXPECT_EQ(seen[0].token, "A");
  EXPECT_EQ(seen[1], (Seen{"B", 2, "b c\n"}));
}

TEST(TokenReader, CarriageReturnBeforeNewlineBelongsToNoToken)
{
  EXPECT_EQ(tokens_of("lda x\r\nsta y\r\n"), (std::vector<std::string>{"LDA", "X", "STA", "Y"}));
  EXPECT_EQ(read_all("lda x\r\n")[0].copy, "lda x\r\n");
  // Anywhere else a carriage return is an ordinary byte.
  EXPECT_EQ(tokens_of("a\rb \r \r\n"), (std::vector<std::string>{"A\rB", "\r"}));
  EXPECT_EQ(tokens_of("x\r"), (std::vector<std::string>{"X\r"}));
  EXPECT_EQ(tokens_of("x\r\r\n"), (std::vector<std::string>{"X\r"}));
}

TEST(TokenReader, CrLfSourceReadsExactlyAsLfSource)
{
  // Lines around the piece size are where a counted CR would shift numbers.
  std::string lf;
  for (std::size_t n : {195U, 196U, 197U, 198U, 199U, 200U, 395U, 396U, 397U, 1U, 0U}) {
    lf += std::string(n, 'q') + " z\n";
  }
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::vector<Seen> a = read_all(lf);
  std::vector<Seen> b = read_all(crlf);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].token, b[i].token) << i;
    EXPECT_EQ(a[i].line, b[i].line) << i;
  }
}

TEST(TokenReader, NulByteEndsTheTextOfItsPiece)
{
  using namespace std::string_literals;
  std::vector<Seen> seen = read_all("ab\0cd ef\nnext\n"s);
  ASSERT_EQ(seen.size(), 2U);
  EXPECT_EQ(seen[0], (Seen{"AB", 1, "ab"}));
  EXPECT_EQ(seen[1], (Seen{"NEXT", 2, "next\n"}));
  // The NUL still counts toward the piece size.
  EXPECT_EQ(read_all("\0"s + std::string(250, 'x') + "\n")[0].line, 2);
}

TEST(TokenReader, ResultDoesNotDependOnHowTheInputArrives)
{
  std::string source;
  for (int i = 0; i < 3000; ++i) {
    source += std::string(static_cast<std::size_t>(i * 37 % 420), i % 3 == 0 ? ' ' : 'k');
    source += i % 5 == 0 ? " ; c\r\n" : " t\n";
  }
  std::vector<Seen> whole = read_all(source);
  EXPECT_EQ(read_all(source, 1), whole);
  EXPECT_EQ(read_all(source, 199), whole);
  EXPECT_EQ(read_all(source, 4097), whole);
}

// The reader's rules applied one byte at a time, with nothing scanned ahead
// or kept between lines: what every faster way of reading must agree with.
std::vector<Seen> model_read_all(std::string_view source)
{
  std::vector<Seen> seen;
  std::int64_t line = 0;
  while (!source.empty()) {
    // A piece is its line when at most 198 characters come before the
    // newline, or 199 of which the last is a CR; otherwise 199 characters.
    std::size_t newline = source.find('\n');
    std::size_t size = std::min<std::size_t>(source.size(), 199);
    if (newline != std::string_view::npos && (newline < 199 || (newline == 199 && source[198] == '\r'))) {
      size = newline + 1;
    }
    std::string_view piece = source.substr(0, size);
    source.remove_prefix(size);
    ++line;
    std::string_view text = piece;
    if (text.ends_with('\n')) text.remove_suffix(text.ends_with("\r\n") ? 2 : 1);
    text = text.substr(0, text.find('\0'));
    std::string copy(piece.substr(0, piece.find('\0')));
    std::string token;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] != ' ' && text[i] != '\t') {
        token += text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
        continue;
      }
      if (token == ";") break;
      if (!token.empty()) seen.push_back({token, line, copy});
      token.clear();
    }
  }
  return seen;
}

// Lines of lengths around the 16-byte chunks, the 64-byte spans and the
// piece size, of tokens, blank runs, comments, stray CRs and NULs, some with
// CR LF; over 300 KB, so that the reader's block is refilled too.
std::string mixed_source(std::uint32_t seed)
{
  std::mt19937 random(seed);
  auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::array<std::size_t, 20> lengths = {0,  1,  2,   15,  16,  17,  23,  40,  62,  63,
                                               64, 65, 127, 128, 197, 198, 199, 200, 263, 420};
  const std::string_view pieces[] = {"lda", " ", "\t", "x1", "; c", ";", "  ", "#Loop", "-12", "MiXed_42"};
  const std::string_view rare[] = {"\r", std::string_view("\0", 1)};
  std::string source;
  while (source.size() < 300'000) {
    std::size_t length = lengths[pick(lengths.size())];
    std::string line;
    while (line.size() < length) line += pick(64) == 0 ? rare[pick(2)] : pieces[pick(std::size(pieces))];
    line.resize(length);
    source += line;
    source += pick(4) == 0 ? "\r\n" : "\n";
  }
  return source;
}

// Runs of 0 to 300 comment and blank lines of every kind, each followed by
// a line with a token, whose line number tells whether the run was counted
// right; the runs that are skipped in bulk are the ones this is about.
std::string comment_runs_source(std::uint32_t seed)
{
  std::mt19937 random(seed);
  auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // Comment lines of 196 to 205 characters, around the piece's 198.
  const std::string long_comment = "; " + std::string(190, 'c');
  const std::vector<std::string> kinds = {
      "; comment",
      "        ; indented",
      "\t; after a tab",
      "",
      "   ",
      "\t\t",
      ";",
      "  ;",
      long_comment + "1234",
      long_comment + "12345",
      long_comment + "123456",
      long_comment + "1234567",
      long_comment + "12345678",
      long_comment + "1234567890123",
      std::string(15, ' ') + ";",
      std::string(16, ' ') + "; x",
  };
  std::string source;
  while (source.size() < 300'000) {
    std::size_t run = pick(8) == 0 ? pick(301) : pick(12);
    bool cr_lf = pick(3) == 0;
    for (std::size_t i = 0; i < run; ++i) {
      source += kinds[pick(kinds.size())];
      source += cr_lf || pick(8) == 0 ? "\r\n" : "\n";
    }
    source += pick(2) == 0 ? "lda x" : "  NOP ; then a comment";
    source += cr_lf ? "\r\n" : "\n";
  }
  return source;
}

TEST(TokenReader, CountsRunsOfCommentAndBlankLinesAsTheRulesDo)
{
  for (std::uint32_t seed : {1U, 2U, 3U}) {
    std::string source = comment_runs_source(seed);
    std::vector<Seen> expected = model_read_all(source);
    ASSERT_GT(expected.size(), 200U);
    EXPECT_EQ(read_all(source), expected) << "seed " << seed;
    EXPECT_EQ(read_all(source, 4093), expected) << "seed " << seed << " in blocks of 4093";
    EXPECT_EQ(read_all(source, 199), expected) << "seed " << seed << " in blocks of 199";
  }
}

TEST(TokenReader, AgreesWithTheRulesReadOneByteAtATime)
{
  for (std::uint32_t seed : {1U, 2U, 3U}) {
    std::string source = mixed_source(seed);
    std::vector<Seen> expected = model_read_all(source);
    ASSERT_GT(expected.size(), 10'000U);
    EXPECT_EQ(read_all(source), expected) << "seed " << seed;
    EXPECT_EQ(read_all(source, 4093), expected) << "seed " << seed << " in blocks of 4093";
    // Without its last newline the source ends in a piece of its own.
    source.pop_back();
    EXPECT_EQ(read_all(source, 199), model_read_all(source)) << "seed " << seed << " cut short";
  }
}

TEST(TokenReader, EndOfSourceKeepsTheLastPiece)
{
  auto as = test::fresh_state();
  MemoryInput input("x\n\n");
  read_source(*as, input);
  ASSERT_EQ(next_token(*as), "X");
  EXPECT_EQ(next_token(*as), "");
  EXPECT_EQ(next_token(*as), "");
  EXPECT_EQ(as->line_number, 2);
  EXPECT_EQ(line_copy(*as), "\n");
}

// A CR that ends the source, with no newline after it, is an ordinary byte
// of its token, whatever the block held there before: after many lines, and
// with the input arriving in pieces, the bytes past the end of what was
// read are those of earlier lines, newlines among them.
TEST(TokenReader, CarriageReturnAtTheEndOfTheSourceIsPartOfItsToken)
{
  for (std::size_t lines : {0U, 1U, 300U, 100'000U}) {
    for (std::size_t size : {1U, 2U, 197U, 198U}) {
      std::string source;
      for (std::size_t i = 0; i < lines; ++i) source += i % 16 == 1 ? "t\n" : "\n";
      source += std::string(size, 'c') + "\r";
      std::string token = std::string(size, 'C') + "\r";
      for (std::size_t chunk : {0U, 1U, 7U, 199U, 4096U}) {
        std::vector<Seen> seen = read_all(source, chunk);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), (Seen{token, static_cast<std::int64_t>(lines) + 1, std::string(size, 'c') + "\r"}))
            << lines << " lines, then " << size << " characters and a CR, in chunks of " << chunk;
      }
    }
  }
}

// MemoryInput hands out its bytes in order, at most `chunk` of them at a
// time when chunk is nonzero, and never more than asked for.
TEST(MemoryInput, HandsOutAtMostChunkBytesAtATime)
{
  struct Case {
    std::size_t chunk;
    std::size_t capacity;
    std::vector<std::size_t> reads;
  };
  const auto cases = std::to_array<Case>({
      {0, 100, {10}},
      {0, 4, {4, 4, 2}},
      {3, 100, {3, 3, 3, 1}},
      {3, 2, {2, 2, 2, 2, 2}},
      {10, 10, {10}},
      {1, 5, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  });
  const std::string bytes = "0123456789";
  for (const Case& c : cases) {
    MemoryInput input(bytes, c.chunk);
    std::string got;
    std::vector<std::size_t> reads;
    std::vector<char> buffer(c.capacity);
    for (std::size_t n = 0; (n = input.read(buffer.data(), buffer.size())) != 0;) {
      reads.push_back(n);
      got.append(buffer.data(), n);
    }
    EXPECT_EQ(reads, c.reads) << "chunk " << c.chunk << ", capacity " << c.capacity;
    EXPECT_EQ(got, bytes) << "chunk " << c.chunk << ", capacity " << c.capacity;
    EXPECT_EQ(input.read(buffer.data(), buffer.size()), 0U) << "chunk " << c.chunk << ", capacity " << c.capacity;
  }
}

}  // namespace
}  // namespace vesk

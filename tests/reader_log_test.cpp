// The reader's log: what the reader passes over that no token shows, as
// source offsets, in the order it meets it; and that keeping the log
// changes nothing of what the reader hands out.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "generate.h"
#include "support.h"
#include "vesk/source.h"

namespace vesk {

bool operator==(const ReaderEvent& a, const ReaderEvent& b)
{
  return a.kind == b.kind && a.begin == b.begin && a.end == b.end;
}

std::ostream& operator<<(std::ostream& os, const ReaderEvent& e)
{
  const std::array<const char*, 4> names = {"comment", "piece_cut", "nul_byte", "lone_cr"};
  return os << names.at(static_cast<std::size_t>(e.kind)) << " [" << e.begin << ", " << e.end << ")";
}

namespace {

using Kind = ReaderEventKind;
using namespace std::string_literals;

struct ReadToken {
  std::string text;
  std::size_t offset = 0;
  std::int64_t line = 0;
  bool operator==(const ReadToken&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ReadToken& t)
{
  return os << testing::PrintToString(t.text) << " at " << t.offset << " line " << t.line;
}

struct Read {
  std::vector<ReadToken> tokens;
  std::vector<ReaderEvent> events;
};

// Every token of `source`, read with a log when `log` is given, the input
// arriving `chunk` bytes at a time (0: all at once).
Read read_all(std::string_view source, std::size_t chunk, ReaderLog* log)
{
  auto as = test::fresh_state();
  MemoryInput input(source, chunk);
  read_source(*as, input);
  Read read;
  for (;;) {
    Token t = log != nullptr ? next_token(*as, *log) : next_token(*as);
    if (t.empty()) break;
    read.tokens.push_back({std::string(t.text()), token_offset(*as, t), as->line_number});
  }
  if (log != nullptr) read.events = log->events;
  return read;
}

Read read_logged(std::string_view source, std::size_t chunk = 0)
{
  ReaderLog log;
  return read_all(source, chunk, &log);
}

std::vector<ReadToken> read_quietly(std::string_view source, std::size_t chunk = 0)
{
  return read_all(source, chunk, nullptr).tokens;
}

TEST(ReaderLog, NotesWhatNoTokenShows)
{
  struct Case {
    std::string source;
    std::vector<ReaderEvent> events;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"lda x\n", {}},
      {"; a comment\n", {{Kind::comment, 0, 11}}},
      {"lda x ; load it\n", {{Kind::comment, 6, 15}}},
      {"a ;\n", {{Kind::comment, 2, 3}}},
      {"a ; b", {{Kind::comment, 2, 5}}},
      {"; ; nested ;\n", {{Kind::comment, 0, 12}}},
      // A ";" glued to a token is part of it.
      {"lda x;load\n", {}},
      {";note\n", {}},
      {"x; y\n", {}},
      // Comment lines in a run, which the program's reader skips in bulk.
      {"; a\n\n  ; b\r\n\t;\nnop\n", {{Kind::comment, 0, 3}, {Kind::comment, 7, 10}, {Kind::comment, 13, 14}}},
      // A line of 250 characters: the comment ends where its piece does.
      {"lda x ; " + std::string(191, 'c') + " ; more\n",
       {{Kind::comment, 6, 199}, {Kind::piece_cut, 199, 199}, {Kind::comment, 200, 206}}},
      {"; " + std::string(197, 'c') + "tail\n", {{Kind::comment, 0, 199}, {Kind::piece_cut, 199, 199}}},
      {std::string(250, ' ') + "\n", {{Kind::piece_cut, 199, 199}}},
      {std::string(199, ' ') + "\n", {{Kind::piece_cut, 199, 199}}},
      {std::string(398, 'k'), {{Kind::piece_cut, 199, 199}}},
      // CR LF: the CR belongs to no token, also where it is a piece's last.
      {"lda x ; c\r\n", {{Kind::comment, 6, 9}}},
      {"lda x\r\n;\r\n", {{Kind::comment, 7, 8}}},
      {std::string(198, 'q') + "\r\n; c\n", {{Kind::comment, 200, 203}}},
      {std::string(196, 'q') + " ;\r\n", {{Kind::comment, 197, 198}}},
      {"; " + std::string(196, 'c') + "\r\n", {{Kind::comment, 0, 198}}},
      {std::string(197, 'q') + " ;\r\n", {{Kind::comment, 198, 199}, {Kind::piece_cut, 199, 199}}},
      {std::string(199, 'q') + "\r\n", {{Kind::piece_cut, 199, 199}}},
      // Any other CR is part of a token or a comment.
      {"a\rb c\n", {{Kind::lone_cr, 1, 2}}},
      {"x\r\r\n", {{Kind::lone_cr, 1, 2}}},
      {" \r \r\n", {{Kind::lone_cr, 1, 2}}},
      {"x\r", {{Kind::lone_cr, 1, 2}}},
      {std::string(198, 'a') + "\rb\n", {{Kind::lone_cr, 198, 199}, {Kind::piece_cut, 199, 199}}},
      {"; a\rb\n", {{Kind::comment, 0, 5}, {Kind::lone_cr, 3, 4}}},
      {"; a\r\r\n", {{Kind::comment, 0, 4}, {Kind::lone_cr, 3, 4}}},
      {"; \rx\nnop\n", {{Kind::comment, 0, 4}, {Kind::lone_cr, 2, 3}}},
      // A NUL hides the rest of its piece's text, CRs and NULs included.
      {"ab\0cd ef\nnext\n"s, {{Kind::nul_byte, 2, 3}}},
      {"\0\0\n"s, {{Kind::nul_byte, 0, 1}}},
      {"; c\0d\n"s, {{Kind::comment, 0, 3}, {Kind::nul_byte, 3, 4}}},
      {";\0\n"s, {{Kind::comment, 0, 1}, {Kind::nul_byte, 1, 2}}},
      {"; \0x\nnop\n"s, {{Kind::comment, 0, 2}, {Kind::nul_byte, 2, 3}}},
      {"a\0\r b\n"s, {{Kind::nul_byte, 1, 2}}},
      {"; x\0\r\n"s, {{Kind::comment, 0, 3}, {Kind::nul_byte, 3, 4}}},
      {"a\rb\0\rc\n"s, {{Kind::lone_cr, 1, 2}, {Kind::nul_byte, 3, 4}}},
      {"\0"s + std::string(250, 'x') + "\n", {{Kind::nul_byte, 0, 1}, {Kind::piece_cut, 199, 199}}},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {0U, 1U, 7U}) {
      Read logged = read_logged(c.source, chunk);
      EXPECT_EQ(logged.events, c.events) << testing::PrintToString(c.source) << " in chunks of " << chunk;
      EXPECT_EQ(logged.tokens, read_quietly(c.source, chunk)) << testing::PrintToString(c.source);
    }
  }
}

// The reader notes only what it has read: as far as the token it handed
// out last, and the text after it up to the next token when it looked for
// one.
TEST(ReaderLog, NotesOnlyWhatTheReaderRead)
{
  const std::string source = "a ; one\nb ; two\r\n; three\nc\n";
  struct Case {
    std::size_t tokens;  // how many are asked for
    std::vector<ReaderEvent> events;
  };
  const std::vector<Case> cases = {
      {0, {}},
      {1, {}},
      {2, {{Kind::comment, 2, 7}}},
      {3, {{Kind::comment, 2, 7}, {Kind::comment, 10, 15}, {Kind::comment, 17, 24}}},
  };
  for (const Case& c : cases) {
    auto as = test::fresh_state();
    MemoryInput input(source);
    read_source(*as, input);
    ReaderLog log;
    for (std::size_t i = 0; i < c.tokens; ++i) ASSERT_FALSE(next_token(*as, log).empty()) << i;
    EXPECT_EQ(log.events, c.events) << c.tokens << " tokens";
  }
}

// take_token and read_number note what they pass over as next_token does.
TEST(ReaderLog, TakingATokenOrANumberNotesToo)
{
  auto as = test::fresh_state();
  MemoryInput input("; c\n  42 ; d\nx\r\n");
  read_source(*as, input);
  ReaderLog log;
  EXPECT_EQ(read_number(*as, log), 42);
  EXPECT_EQ(log.events, (std::vector<ReaderEvent>{{Kind::comment, 0, 3}}));
  EXPECT_EQ(take_token(*as, log), "X");
  EXPECT_EQ(log.events, (std::vector<ReaderEvent>{{Kind::comment, 0, 3}, {Kind::comment, 9, 12}}));
}

// Sources in odd shapes, from programs of every form, some larger than the
// reader's block: the log is the rules' own, and keeping it changes no
// token, offset or line, however the input arrives.
TEST(ReaderLog, AgreesWithTheRulesOnOddShapes)
{
  std::array<bool, 4> met{};  // each kind of event, somewhere
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    std::string source = test::reshape(test::generate_program(seed).source, seed);
    if (seed % 8 == 0) source = test::reshape(test::inflate(source, 3 * READ_BLOCK_SIZE / 2, seed), seed + 1);
    std::vector<ReaderEvent> expected = test::model_reader_events(source);
    std::vector<ReadToken> model;
    for (const test::ModelToken& t : test::model_tokens(source)) model.push_back({t.text, t.range.begin, t.line});
    for (const ReaderEvent& e : expected) met.at(static_cast<std::size_t>(e.kind)) = true;
    for (std::size_t chunk : {0U, 13U, 199U, 4093U}) {
      Read logged = read_logged(source, chunk);
      EXPECT_EQ(logged.events, expected) << "seed " << seed << " in chunks of " << chunk;
      EXPECT_EQ(logged.tokens, model) << "seed " << seed << " in chunks of " << chunk;
      EXPECT_EQ(read_quietly(source, chunk), model) << "seed " << seed << " in chunks of " << chunk;
    }
  }
  EXPECT_EQ(met, (std::array<bool, 4>{true, true, true, true})) << "comment, piece_cut, nul_byte, lone_cr";
}

}  // namespace
}  // namespace vesk

// Pass 2: the encoding of every instruction, and what it does with streams
// that pass 1 never builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "support.h"
#include "vesk/driver.h"
#include "vesk/pass2.h"

namespace vesk {
namespace {

TEST(Pass2, EncodesEveryMnemonic)
{
  struct Case {
    const char* source;
    const char* line;
  };
  const auto cases = std::to_array<Case>({
      {"NOP", "L 0 0"},         {"LDA 5", "L 1 5"},      {"STA 5", "L 2 5"},
      {"JMP 5", "L 3 5"},       {"JT 5", "L 4 5"},       {"JF 5", "L 5 5"},
      {"CALL 5", "L 6 5"},      {"ADD 5", "R 14 0 5"},   {"SUB 5", "R 14 1 5"},
      {"AND 5", "R 14 2 5"},    {"OR 5", "R 14 3 5"},    {"XOR 5", "R 14 4 5"},
      {"EQ 5", "R 14 5 5"},     {"LT 5", "R 14 6 5"},    {"LE 5", "R 14 7 5"},
      {"GT 5", "R 14 8 5"},     {"GE 5", "R 14 9 5"},    {"ADDI #5", "I 15 0 5"},
      {"SUBI #5", "I 15 1 5"},  {"ANDI #5", "I 15 2 5"}, {"ORI #5", "I 15 3 5"},
      {"XORI #5", "I 15 4 5"},  {"EQI #5", "I 15 5 5"},  {"LTI #5", "I 15 6 5"},
      {"LEI #5", "I 15 7 5"},   {"GTI #5", "I 15 8 5"},  {"GEI #5", "I 15 9 5"},
      {"MVA 5", "R 14 10 5"},   {"MVR 5", "R 14 11 5"},  {"LDX 5", "R 14 12 5"},
      {"STX 5", "R 14 13 5"},   {"MVI #5", "I 15 10 5"}, {"TRAP #5", "I 15 11 5"},
      {"RET", "I 15 12 0"},     {"NOT", "I 15 13 0"},    {"CLR 5", "R 13 0 5"},
      {"INC 5", "R 13 1 5"},    {"DEC 5", "R 13 2 5"},   {"STX -2147483647", "R 14 13 -2147483647"},
      {"R1 7", "L 1 7"},        {"R0", "L 0 0"},         {"BP 3", "R 14 5 3"},
      {"MVA BP", "R 14 10 15"}, {"LDA ADD", "L 1 10"},   {"ADDI #-1", "I 15 0 -1"},
      {"ADDI #", "I 15 0 0"},   {"CLR R3", "R 13 0 3"},
  });
  for (const Case& c : cases) {
    test::Outcome o = test::assemble_text(std::string(".CODE 0\n") + c.source + "\n.END\n");
    EXPECT_EQ(o.object, std::string("a 0\n") + c.line + "\ne\n") << c.source << o.diagnostic;
  }
}

// The diagnostic that `step` fails with, or "" if it does not fail.
template <typename Step>
std::string diagnostic_of(const Assembler& as, Step step)
{
  try {
    step();
  } catch (const FatalError& e) {
    return format_diagnostic(as, e.message());
  }
  return "";
}

// Runs pass 2 over a hand-made stream and returns its diagnostic.
std::string pass2_diagnostic(const std::vector<StreamRecord>& stream)
{
  auto as = test::fresh_state();
  for (std::size_t i = 0; i < stream.size(); ++i) as->record_stream[i] = stream[i];
  return diagnostic_of(*as, [&] { run_pass2(*as); });
}

TEST(Pass2, RejectsOpcodesWithoutEncodingNamingTheNextRecordsLine)
{
  for (std::int32_t opcode : {7, 8, 9, -1, 41}) {
    EXPECT_EQ(pass2_diagnostic({{TAG_CODE, 0, 1}, {TAG_OP, opcode, 3}, {TAG_NUMBER, 1, 4}, {TAG_END, 0, 5}}),
              "pass 2 line 4 error: undefine op\n")
        << opcode;
  }
}

TEST(Pass2, OperandRecordOfAnotherTagHasNoValue)
{
  EXPECT_EQ(pass2_diagnostic({{TAG_CODE, 0, 1}, {TAG_OP, 1, 2}, {TAG_OP, 1, 6}, {TAG_END, 0, 7}}),
            "pass 2 line 6 error: undefined symbol\n");
}

// The three line formats, and writing the line: small function numbers
// and every other value alike, each line after the ones before.
TEST(Pass2, FormatsLinesAndWritesThemInTurn)
{
  struct Case {
    void (*format)(Assembler&, std::int32_t, std::int32_t);
    std::int32_t a;
    std::int32_t b;
    const char* line;
  };
  const auto cases = std::to_array<Case>({
      {format_l_line, 0, 0, "L 0 0"},
      {format_l_line, 6, -5, "L 6 -5"},
      {format_l_line, 123456, 2147483647, "L 123456 2147483647"},
      {format_r_line, 13, -2147483647, "R 14 13 -2147483647"},
      {format_r_line, 16, 10000, "R 14 16 10000"},
      {format_r_line, -1, 99999, "R 14 -1 99999"},
      {format_i_line, 12, 0, "I 15 12 0"},
      {format_i_line, 15, 100000000, "I 15 15 100000000"},
      {format_i_line, INT32_MIN, 1234, "I 15 -2147483648 1234"},
  });
  auto as = test::fresh_state();
  std::string text;
  for (const Case& c : cases) {
    c.format(*as, c.a, c.b);
    EXPECT_EQ(object_text(*as), text) << c.line;
    write_object_line(*as);
    text += std::string(c.line) + "\n";
    EXPECT_EQ(object_text(*as), text) << c.line;
  }
}

// The two steps of the walk, called one at a time as a tool would: each
// moves the cursor past what it consumed and keeps the object text so far;
// a failing one leaves the cursor on the record whose line it names.
TEST(Pass2, StepsMoveTheCursorAndKeepTheText)
{
  auto as = test::fresh_state();
  const StreamRecord stream[] = {{TAG_OP, 1, 2},     {TAG_NUMBER, 5, 2}, {TAG_NUMBER, -7, 3},
                                 {TAG_SYMBOL, 1, 4}, {TAG_OP, 8, 5},     {TAG_NUMBER, 0, 6}};
  std::copy(std::begin(stream), std::end(stream), as->record_stream.begin());
  as->pass_number = 2;
  as->symbol_table[1].value = UNDEFINED_VALUE;

  // The instruction's line is made, and written only when asked.
  generate_instruction(*as);
  EXPECT_EQ(as->record_index, 2);
  EXPECT_EQ(object_text(*as), "");
  write_object_line(*as);
  EXPECT_EQ(object_text(*as), "L 1 5\n");
  EXPECT_EQ(resolve_operand(*as), -7);
  EXPECT_EQ(as->record_index, 3);

  // An undefined name fails on its own record, which the cursor stays on.
  EXPECT_EQ(diagnostic_of(*as, [&] { resolve_operand(*as); }), "pass 2 line 4 error: undefined symbol\n");
  EXPECT_EQ(as->record_index, 3);

  // A rejected opcode fails after the cursor has moved past it.
  as->record_index = 4;
  EXPECT_EQ(diagnostic_of(*as, [&] { generate_instruction(*as); }), "pass 2 line 6 error: undefine op\n");
  EXPECT_EQ(as->record_index, 5);
  EXPECT_EQ(object_text(*as), "L 1 5\n");
}

// Each run of pass 2 walks the stream from its start and builds the whole
// object text anew: run again on the same state, it gives the same text,
// not the text twice.
TEST(Pass2, EachRunBuildsTheWholeTextAnew)
{
  auto as = test::after_pass1(".CODE 3 :L JMP L ADDI #7 .DATA 9 L -1 .END");
  run_pass2(*as);
  std::string first(object_text(*as));
  EXPECT_EQ(first, "a 3\nL 3 3\nI 15 0 7\na 9\nw 3\nw -1\ne\n");
  run_pass2(*as);
  EXPECT_EQ(object_text(*as), first);
}

}  // namespace
}  // namespace vesk

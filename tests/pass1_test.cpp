// Pass 1 as seen in its products: the record stream and the symbol values.
// Its diagnostics are covered by the golden cases.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support.h"
#include "vesk/symbols.h"

namespace vesk {
namespace {

// Holds the compared parts of a StreamRecord. The line takes part in ==, so a record with the
// right value on the wrong line fails too.
struct Rec {
  char tag;
  std::int32_t value;
  std::int64_t line;
  bool operator==(const Rec&) const = default;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Rec; without
// it a mismatch would print as raw bytes.
std::ostream& operator<<(std::ostream& os, const Rec& r)
{
  return os << "{'" << r.tag << "', " << r.value << ", line " << r.line << "}";
}

// After pass 1, record_index is the number of records written, the end record included, so the
// copy stops there.
std::vector<Rec> records(const Assembler& as)
{
  std::vector<Rec> out;
  for (std::int32_t i = 0; i < as.record_index; ++i) {
    const StreamRecord& r = as.record_stream[static_cast<std::size_t>(i)];
    out.push_back({r.tag, r.value, r.line});
  }
  return out;
}

// The name must be in the table: find_symbol gives -1 for an unknown one, and the result is used
// as an index unchecked.
std::int32_t value_of(const Assembler& as, const char* name)
{
  return symbol_value(as, find_symbol(as, test::Text(name)));
}

TEST(Pass1, WorkedExampleRecords)
{
  auto as = test::after_pass1(
      ".SYMBOL\nCOUNT 200\n.CODE 100\n:LOOP LDA COUNT\nADDI #1\nSTA COUNT\nJMP LOOP\n"
      ".DATA 200\n0 COUNT\n.END\n");
  std::int32_t count = find_symbol(*as, test::Text("COUNT"));
  std::int32_t loop = find_symbol(*as, test::Text("LOOP"));
  // A program's own names are numbered from 56 in order of first appearance.
  EXPECT_EQ(count, 56);
  EXPECT_EQ(loop, 57);
  // Symbol records hold the table index, not the address, and neither the .SYMBOL section nor
  // :LOOP leaves a record. The end value is 200 plus two data words.
  std::vector<Rec> expected = {
      {TAG_CODE, 100, 3}, {TAG_OP, 1, 4},         {TAG_SYMBOL, count, 4}, {TAG_OP, 20, 5},       {TAG_NUMBER, 1, 5},
      {TAG_OP, 2, 6},     {TAG_SYMBOL, count, 6}, {TAG_OP, 3, 7},         {TAG_SYMBOL, loop, 7}, {TAG_DATA, 200, 8},
      {TAG_NUMBER, 0, 9}, {TAG_SYMBOL, count, 9}, {TAG_END, 202, 10},
  };
  EXPECT_EQ(records(*as), expected);
  EXPECT_EQ(value_of(*as, "COUNT"), 200);
  EXPECT_EQ(value_of(*as, "LOOP"), 100);
}

TEST(Pass1, RecordsCarryTheLineOfTheirOwnToken)
{
  auto as = test::after_pass1(".CODE\n\n7 JMP\n; c\nX\n.END");
  std::vector<Rec> expected = {{TAG_CODE, 7, 3}, {TAG_OP, 3, 3}, {TAG_SYMBOL, 56, 5}, {TAG_END, 8, 6}};
  EXPECT_EQ(records(*as), expected);
}

TEST(Pass1, SourceWithoutSectionsIsOneEndRecord)
{
  // Names before the first section are defined as under .SYMBOL, and the location counter stays 0.
  auto as = test::after_pass1("X 5 .SYMBOL Y -3 .END");
  EXPECT_EQ(records(*as), (std::vector<Rec>{{TAG_END, 0, 1}}));
  EXPECT_EQ(value_of(*as, "X"), 5);
  EXPECT_EQ(value_of(*as, "Y"), -3);
}

TEST(Pass1, LabelsTakeTheAddressOfTheNextWord)
{
  auto as = test::after_pass1(".CODE 100 :A :B NOP RET :C .CODE 5 :D .DATA -2 W :E .END");
  // Two labels in a row share 100; NOP and RET then move C to 102.
  EXPECT_EQ(value_of(*as, "A"), 100);
  EXPECT_EQ(value_of(*as, "B"), 100);
  EXPECT_EQ(value_of(*as, "C"), 102);
  EXPECT_EQ(value_of(*as, "D"), 5);
  EXPECT_EQ(find_symbol(*as, test::Text("E")), -1);  // in data mode ":E" is a word naming ":E"
  EXPECT_GT(find_symbol(*as, test::Text(":E")), 0);
}

// A source of `words` data words (each a record) after one .DATA record.
std::string data_words(int words)
{
  std::string source = ".DATA 0\n";
  for (int i = 0; i < words; ++i) source += "1\n";
  return source + ".END\n";
}

TEST(Pass1, StreamHolds5000RecordsTheEndRecordIncluded)
{
  // One .DATA record, 4998 words and the end record make 5000.
  auto as = test::after_pass1(data_words(4998));
  EXPECT_EQ(as->record_index, MAX_RECORDS);
  EXPECT_THROW(test::after_pass1(data_words(4999)), FatalError);
}

TEST(Pass1, ProgramMayIntroduce944Names)
{
  std::string source = ".DATA 0\n";
  for (int i = 0; i < 944; ++i) source += "N" + std::to_string(i) + "\n";
  auto as = test::after_pass1(source + ".END\n");
  // symbol_count is the last index in use: 944 names from 56 on end at 999.
  EXPECT_EQ(as->symbol_count, 999);
  EXPECT_THROW(test::after_pass1(source + "ONE_MORE\n.END\n"), FatalError);
}

// The end record carries the location counter; a section that ends just
// past the last address gives the last address, not a wrapped value.
TEST(Pass1, EndRecordHoldsTheLocationCounterClampedToTheLastAddress)
{
  const auto cases = std::to_array<std::pair<const char*, std::int32_t>>({
      {".CODE 2147483646 NOP .END", INT32_MAX},
      {".CODE 2147483647 NOP .END", INT32_MAX},
      {".DATA 2147483647 1 .END", INT32_MAX},
      {".CODE 2147483647 .END", INT32_MAX},
      {".DATA -5 1 2 .END", -3},
  });
  for (const auto& [source, value] : cases) {
    auto as = test::after_pass1(source);
    const StreamRecord& end = as->record_stream[static_cast<std::size_t>(as->record_index - 1)];
    EXPECT_EQ(end.tag, TAG_END) << source;
    EXPECT_EQ(end.value, value) << source;
  }
}

}  // namespace
}  // namespace vesk

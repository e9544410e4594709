// The symbol table's numbering, probing and capacity, and the predefined
// names it is loaded with.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support.h"
#include "vesk/symbols.h"

namespace vesk {
namespace {

// Interning `name` must fail with exactly this pass-1 message.
void expect_intern_fails(Assembler& as, const std::string& name, std::string_view message)
{
  try {
    intern_symbol(as, test::Text(name));
    ADD_FAILURE() << "interned " << name;
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message(), message);
  }
}

TEST(SymbolTable, NumbersNamesInOrderOfFirstAppearance)
{
  auto as = test::fresh_state();
  EXPECT_EQ(intern_symbol(*as, test::Text("COUNT")), 1);
  EXPECT_EQ(symbol_value(*as, 1), UNDEFINED_VALUE);
  EXPECT_EQ(symbol_kind(*as, 1), KIND_USER);
  set_symbol(*as, 1, 7, KIND_USER);
  EXPECT_EQ(intern_symbol(*as, test::Text("COUNT")), 1);
  EXPECT_EQ(symbol_value(*as, 1), 7);
  EXPECT_EQ(as->symbol_count, 1);

  EXPECT_EQ(find_symbol(*as, test::Text("count")), -1);
  EXPECT_EQ(as->symbol_count, 1);
  EXPECT_EQ(intern_symbol(*as, test::Text("count")), 2);
  EXPECT_EQ(find_symbol(*as, test::Text("count")), 2);
}

// Two-byte names (never a NUL, which no token holds), searched for ones
// whose probe starts at `bucket`.
std::vector<std::string> names_starting_at(std::int32_t bucket, std::size_t count)
{
  std::vector<std::string> found;
  for (int a = 1; a < 256 && found.size() < count; ++a) {
    for (int b = 1; b < 256 && found.size() < count; ++b) {
      std::string name{static_cast<char>(a), static_cast<char>(b)};
      if (symbol_hash(test::Text(name)) == bucket) found.push_back(name);
    }
  }
  return found;
}

TEST(SymbolTable, CollidingNamesProbeToTheNextBucket)
{
  auto as = test::fresh_state();
  std::int32_t start = symbol_hash(test::Text("AB"));
  std::vector<std::string> names = names_starting_at(start, 2);
  ASSERT_EQ(names.size(), 2U);
  EXPECT_EQ(intern_symbol(*as, test::Text(names[0])), 1);
  EXPECT_EQ(intern_symbol(*as, test::Text(names[1])), 2);
  EXPECT_EQ(as->bucket_table[static_cast<std::size_t>(start)], 1);
  EXPECT_EQ(as->bucket_table[static_cast<std::size_t>((start + 1) % BUCKET_COUNT)], 2);
  EXPECT_EQ(find_symbol(*as, test::Text(names[0])), 1);
  EXPECT_EQ(find_symbol(*as, test::Text(names[1])), 2);
}

TEST(SymbolTable, ProbeWrapsFromTheLastBucketToTheFirst)
{
  auto as = test::fresh_state();
  std::vector<std::string> names = names_starting_at(BUCKET_COUNT - 1, 2);
  ASSERT_EQ(names.size(), 2U);
  intern_symbol(*as, test::Text(names[0]));
  EXPECT_EQ(intern_symbol(*as, test::Text(names[1])), 2);
  EXPECT_EQ(as->bucket_table[0], 2);
  EXPECT_EQ(find_symbol(*as, test::Text(names[1])), 2);
}

// A name that goes one or two bytes past a whole word of another, searched
// for one whose probe starts where the other's does, so that both meet in
// one probe chain.
std::string extension_in_same_chain(const std::string& name)
{
  for (int a = 1; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      std::string longer = name + static_cast<char>(a);
      if (b != 0) longer += static_cast<char>(b);
      if (symbol_hash(test::Text(longer)) == symbol_hash(test::Text(name))) return longer;
    }
  }
  return {};
}

TEST(SymbolTable, NamesThatShareTheirFirstWordsAreToldApart)
{
  // Only the words that a name fills are compared, so each length at a word
  // boundary is tried against a longer name in the same chain, both ways.
  for (std::size_t size : {0U, 8U, 16U, 24U}) {
    std::string name(size, 'W');
    std::string longer = extension_in_same_chain(name);
    ASSERT_FALSE(longer.empty()) << size;
    for (bool shorter_first : {true, false}) {
      auto as = test::fresh_state();
      const std::string& first = shorter_first ? name : longer;
      const std::string& second = shorter_first ? longer : name;
      EXPECT_EQ(intern_symbol(*as, test::Text(first)), 1) << size;
      EXPECT_EQ(find_symbol(*as, test::Text(second)), -1) << size;
      EXPECT_EQ(intern_symbol(*as, test::Text(second)), 2) << size;
      EXPECT_EQ(find_symbol(*as, test::Text(first)), 1) << size;
      EXPECT_EQ(find_symbol(*as, test::Text(second)), 2) << size;
    }
  }
}

// A token is read as whole words, the bytes after it included; whatever
// they are, it must be the same symbol as the name alone.
TEST(SymbolTable, TokenIsTheSameSymbolAsItsName)
{
  auto as = test::fresh_state();
  for (std::size_t size = 0; size < NAME_SIZE; ++size) {
    std::string name;
    for (std::size_t i = 0; i < size; ++i) name += static_cast<char>('A' + i % 26);
    std::int32_t number = intern_symbol(*as, test::Text(name));
    for (char after : {'\0', 'A', 'Z', '\xff'}) {
      EXPECT_EQ(intern_symbol(*as, test::Text(name, after)), number) << size << " then " << int{after};
      EXPECT_EQ(find_symbol(*as, test::Text(name, after, 1)), number) << size << " then " << int{after};
    }
  }
  EXPECT_EQ(as->symbol_count, static_cast<std::int32_t>(NAME_SIZE));
}

TEST(SymbolTable, EveryNameStartsInRange)
{
  for (const std::string& name :
       {std::string(), std::string("\x80"), std::string(31, '\xff'), std::string(31, '\x80')}) {
    std::int32_t h = symbol_hash(test::Text(name));
    EXPECT_GE(h, 0);
    EXPECT_LT(h, BUCKET_COUNT);
  }
  auto as = test::fresh_state();
  EXPECT_EQ(intern_symbol(*as, test::Text("")), 1);
  EXPECT_EQ(intern_symbol(*as, test::Text(std::string(31, '\xff'))), 2);
  EXPECT_EQ(find_symbol(*as, test::Text(std::string(31, '\xff'))), 2);
  EXPECT_EQ(find_symbol(*as, test::Text("")), 1);
}

TEST(SymbolTable, NamesOfAtMost31Characters)
{
  auto as = test::fresh_state();
  std::string longest(31, 'N');
  EXPECT_EQ(intern_symbol(*as, test::Text(longest)), 1);
  EXPECT_EQ(symbol_name(*as, 1), longest);
  expect_intern_fails(*as, longest + "N", "name too long");
  EXPECT_EQ(find_symbol(*as, test::Text(longest + "N")), -1);
  EXPECT_EQ(as->symbol_count, 1);
}

// Long names are compared a word at a time: names that differ in a single
// position, any of them, are different symbols. The letters vary along the
// name, since a run of one letter would hide a lost or doubled byte.
TEST(SymbolTable, LongNamesThatDifferInOnePlaceAreDifferentSymbols)
{
  for (std::size_t size = 25; size < NAME_SIZE; ++size) {
    auto as = test::fresh_state();
    std::string name;
    for (std::size_t i = 0; i < size; ++i) name += static_cast<char>('A' + (i * 7 + size) % 26);
    ASSERT_EQ(intern_symbol(*as, test::Text(name)), 1);
    for (std::size_t at = 0; at < size; ++at) {
      std::string other = name;
      other[at] = other[at] == 'Z' ? 'Y' : static_cast<char>(other[at] + 1);
      std::int32_t number = intern_symbol(*as, test::Text(other));
      EXPECT_EQ(number, static_cast<std::int32_t>(at) + 2) << other;
      EXPECT_EQ(find_symbol(*as, test::Text(other)), number) << other;
    }
    EXPECT_EQ(find_symbol(*as, test::Text(name)), 1) << name;
    // One byte fewer or more is another name too.
    EXPECT_EQ(find_symbol(*as, test::Text(name.substr(0, size - 1))), -1) << name;
    if (size + 1 < NAME_SIZE) {
      EXPECT_EQ(find_symbol(*as, test::Text(name + name[0])), -1) << name;
    }
  }
}

// No name of 32 characters or more can be in the table, so none is found,
// not even one whose first 31 characters are a name that is there.
TEST(SymbolTable, NamesTooLongToStoreAreNeverFound)
{
  auto as = test::fresh_state();
  std::string name;
  for (std::size_t i = 0; i < 40; ++i) name += static_cast<char>('A' + i % 26);
  ASSERT_EQ(intern_symbol(*as, test::Text(name.substr(0, 31))), 1);
  for (std::size_t size : {32U, 33U, 34U, 40U})
    EXPECT_EQ(find_symbol(*as, test::Text(name.substr(0, size))), -1) << size;
}

TEST(SymbolTable, HoldsExactly999Symbols)
{
  auto as = test::fresh_state();
  for (int i = 1; i <= 999; ++i) ASSERT_EQ(intern_symbol(*as, test::Text("S" + std::to_string(i))), i);
  EXPECT_EQ(intern_symbol(*as, test::Text("S500")), 500);
  auto buckets = as->bucket_table;
  expect_intern_fails(*as, "NEW", "symbol table is full\n");
  EXPECT_EQ(as->symbol_count, 999);
  EXPECT_EQ(as->bucket_table, buckets);
}

TEST(PredefinedNames, LoadAsSymbols1To55)
{
  auto as = test::fresh_state();
  load_predefined_names(*as);
  EXPECT_EQ(as->symbol_count, 55);
  struct Row {
    const char* name;
    std::int32_t number;
    std::int32_t value;
  };
  const auto rows = std::to_array<Row>({
      {"NOP", 1, 0},    {"LDA", 2, 1},   {"CALL", 7, 6},   {"ADD", 8, 10},  {"GE", 17, 19},
      {"ADDI", 18, 20}, {"GEI", 27, 29}, {"MVA", 28, 30},  {"STX", 31, 33}, {"MVI", 32, 34},
      {"RET", 33, 36},  {"NOT", 34, 37}, {"TRAP", 35, 35}, {"CLR", 36, 38}, {"DEC", 38, 40},
      {"R0", 39, 0},    {"R7", 46, 7},   {"R15", 54, 15},  {"BP", 55, 15},
  });
  for (const Row& r : rows) {
    EXPECT_EQ(find_symbol(*as, test::Text(r.name)), r.number) << r.name;
    EXPECT_EQ(symbol_value(*as, r.number), r.value) << r.name;
    EXPECT_EQ(symbol_kind(*as, r.number), KIND_PREDEFINED) << r.name;
  }
  EXPECT_EQ(find_symbol(*as, test::Text("R16")), -1);
  EXPECT_EQ(find_symbol(*as, test::Text("lda")), -1);
  EXPECT_EQ(intern_symbol(*as, test::Text("FIRST")), 56);
}

// A predefined name is found without the probe, at the number its loading
// order gives it; that must agree with the table whatever it holds: every
// predefined entry is found, and any other text only as the table has it,
// texts that share part of a predefined name's word included.
TEST(PredefinedNames, LookupAgreesWithTheTable)
{
  auto as = test::fresh_state();
  load_predefined_names(*as);
  for (std::int32_t number = 1; number <= PREDEFINED_COUNT; ++number) {
    std::string name(symbol_name(*as, number));
    EXPECT_EQ(find_symbol(*as, test::Text(name)), number) << name;
    for (char after : {'\0', 'P', 'S', ' ', 'I'}) {
      EXPECT_EQ(find_symbol(*as, test::Text(name, after)), number) << name << " then " << after;
    }
  }
  const std::vector<std::string> others = {"",
                                           "N",
                                           "NO",
                                           "NOPS",
                                           "NOP ",
                                           "nop",
                                           "R16",
                                           "R1 ",
                                           "ADDIX",
                                           "TRA",
                                           "RAP",
                                           "B",
                                           "BPX",
                                           "XORIX",
                                           "CALLS",
                                           "LDAX",
                                           std::string("\0\0\0\0", 4)};
  for (const std::string& other : others) EXPECT_EQ(find_symbol(*as, test::Text(other)), -1) << other;
  // Once in the table, they are found as it has them.
  for (const std::string& other : others) {
    std::int32_t number = intern_symbol(*as, test::Text(other));
    EXPECT_GT(number, PREDEFINED_COUNT) << other;
    EXPECT_EQ(find_symbol(*as, test::Text(other)), number) << other;
  }
}

// Before the predefined names are loaded, or in a table that holds others
// at their numbers, a predefined name is what the table says.
TEST(PredefinedNames, LookupInATableWithoutThem)
{
  auto as = test::fresh_state();
  EXPECT_EQ(find_symbol(*as, test::Text("NOP")), -1);
  EXPECT_EQ(find_symbol(*as, test::Text("")), -1);
  EXPECT_EQ(intern_symbol(*as, test::Text("LDA")), 1);
  EXPECT_EQ(intern_symbol(*as, test::Text("NOP")), 2);
  EXPECT_EQ(find_symbol(*as, test::Text("LDA")), 1);
  EXPECT_EQ(find_symbol(*as, test::Text("NOP")), 2);
  EXPECT_EQ(find_symbol(*as, test::Text("STA")), -1);
}

TEST(PredefinedNames, EveryOpcodeHasOneOperandForm)
{
  auto as = test::fresh_state();
  load_predefined_names(*as);
  const auto forms = std::to_array<std::pair<const char*, OperandForm>>({
      {"NOP", OperandForm::none},
      {"RET", OperandForm::none},
      {"NOT", OperandForm::none},
      {"LDA", OperandForm::plain},
      {"CALL", OperandForm::plain},
      {"ADD", OperandForm::plain},
      {"GE", OperandForm::plain},
      {"MVA", OperandForm::plain},
      {"STX", OperandForm::plain},
      {"CLR", OperandForm::plain},
      {"DEC", OperandForm::plain},
      {"ADDI", OperandForm::immediate},
      {"GEI", OperandForm::immediate},
      {"MVI", OperandForm::immediate},
      {"TRAP", OperandForm::immediate},
  });
  for (const auto& [name, form] : forms) {
    EXPECT_EQ(operand_form(symbol_value(*as, find_symbol(*as, test::Text(name)))), form) << name;
  }
  for (std::int32_t rejected : {-1, 7, 8, 9, 41, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(operand_form(rejected), OperandForm::rejected) << rejected;
  }
}

// Names of every length that differ in a single place are different
// symbols, and each keeps its own name.
TEST(SymbolTable, NamesOfEveryLengthThatDifferInOnePlaceAreDifferentSymbols)
{
  for (std::size_t size = 1; size < NAME_SIZE; ++size) {
    auto as = test::fresh_state();
    std::string name;
    for (std::size_t i = 0; i < size; ++i) name += static_cast<char>('A' + (i * 5 + size) % 26);
    ASSERT_EQ(intern_symbol(*as, test::Text(name)), 1) << name;
    for (std::size_t at = 0; at < size; ++at) {
      std::string other = name;
      other[at] = other[at] == 'Z' ? 'Y' : static_cast<char>(other[at] + 1);
      std::int32_t number = intern_symbol(*as, test::Text(other));
      EXPECT_EQ(number, static_cast<std::int32_t>(at) + 2) << other;
      EXPECT_EQ(symbol_name(*as, number), other) << other;
    }
    EXPECT_EQ(symbol_name(*as, 1), name);
    EXPECT_EQ(find_symbol(*as, test::Text(name)), 1) << name;
  }
}

// Only names of at most 31 characters have a bucket; any longer one gives 0.
TEST(SymbolTable, NamesTooLongToStoreHashToBucketZero)
{
  for (std::size_t size : {32U, 33U, 40U, 100U}) {
    std::string name;
    for (std::size_t i = 0; i < size; ++i) name += static_cast<char>('A' + i % 26);
    EXPECT_EQ(symbol_hash(test::Text(name)), 0) << size;
  }
}

}  // namespace
}  // namespace vesk

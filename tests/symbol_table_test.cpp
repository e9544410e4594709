// The symbol table's numbering, probing and capacity, and the predefined
// names it is loaded with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"
#include "vesk/symbols.h"

namespace vesk {
namespace {

// Interning `name` must fail with exactly this pass-1 message.
void expect_intern_fails(Assembler& as, const std::string& name, std::string_view message)
{
  as.pass_number = 1;
  try {
    intern_symbol(as, name);
    ADD_FAILURE() << "interned " << name;
  } catch (const FatalError& e) {
    EXPECT_EQ(std::string(e.what()).substr(0, 21 + message.size()), "pass 1 line 0 error: " + std::string(message));
  }
}

TEST(SymbolTable, NumbersNamesInOrderOfFirstAppearance)
{
  auto as = test::fresh_state();
  EXPECT_EQ(intern_symbol(*as, "COUNT"), 1);
  EXPECT_EQ(symbol_value(*as, 1), UNDEFINED_VALUE);
  EXPECT_EQ(symbol_kind(*as, 1), KIND_USER);
  set_symbol(*as, 1, 7, KIND_USER);
  EXPECT_EQ(intern_symbol(*as, "COUNT"), 1);
  EXPECT_EQ(symbol_value(*as, 1), 7);
  EXPECT_EQ(as->symbol_count, 1);

  EXPECT_EQ(find_symbol(*as, "count"), -1);
  EXPECT_EQ(as->symbol_count, 1);
  EXPECT_EQ(intern_symbol(*as, "count"), 2);
  EXPECT_EQ(find_symbol(*as, "count"), 2);
}

// Two-byte names (never a NUL, which no token holds), searched for ones
// whose probe starts at `bucket`.
std::vector<std::string> names_starting_at(std::int32_t bucket, std::size_t count)
{
  std::vector<std::string> found;
  for (int a = 1; a < 256 && found.size() < count; ++a) {
    for (int b = 1; b < 256 && found.size() < count; ++b) {
      std::string name{static_cast<char>(a), static_cast<char>(b)};
      if (symbol_hash(name) == bucket) found.push_back(name);
    }
  }
  return found;
}

TEST(SymbolTable, CollidingNamesProbeToTheNextBucket)
{
  auto as = test::fresh_state();
  std::int32_t start = symbol_hash("AB");
  std::vector<std::string> names = names_starting_at(start, 2);
  ASSERT_EQ(names.size(), 2U);
  EXPECT_EQ(intern_symbol(*as, names[0]), 1);
  EXPECT_EQ(intern_symbol(*as, names[1]), 2);
  EXPECT_EQ(as->bucket_table[static_cast<std::size_t>(start)], 1);
  EXPECT_EQ(as->bucket_table[static_cast<std::size_t>((start + 1) % BUCKET_COUNT)], 2);
  EXPECT_EQ(find_symbol(*as, names[0]), 1);
  EXPECT_EQ(find_symbol(*as, names[1]), 2);
}

TEST(SymbolTable, ProbeWrapsFromTheLastBucketToTheFirst)
{
  auto as = test::fresh_state();
  std::vector<std::string> names = names_starting_at(BUCKET_COUNT - 1, 2);
  ASSERT_EQ(names.size(), 2U);
  intern_symbol(*as, names[0]);
  EXPECT_EQ(intern_symbol(*as, names[1]), 2);
  EXPECT_EQ(as->bucket_table[0], 2);
  EXPECT_EQ(find_symbol(*as, names[1]), 2);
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
      if (symbol_hash(longer) == symbol_hash(name)) return longer;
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
      EXPECT_EQ(intern_symbol(*as, first), 1) << size;
      EXPECT_EQ(find_symbol(*as, second), -1) << size;
      EXPECT_EQ(intern_symbol(*as, second), 2) << size;
      EXPECT_EQ(find_symbol(*as, first), 1) << size;
      EXPECT_EQ(find_symbol(*as, second), 2) << size;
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
    std::int32_t number = intern_symbol(*as, name);
    for (char after : {'\0', 'A', 'Z', '\xff'}) {
      EXPECT_EQ(intern_token(*as, test::PaddedToken(name, after).view()), number) << size << " then " << int{after};
    }
  }
  EXPECT_EQ(as->symbol_count, static_cast<std::int32_t>(NAME_SIZE));
}

TEST(SymbolTable, EveryNameStartsInRange)
{
  for (const std::string& name :
       {std::string(), std::string("\x80"), std::string(31, '\xff'), std::string(31, '\x80')}) {
    std::int32_t h = symbol_hash(name);
    EXPECT_GE(h, 0);
    EXPECT_LT(h, BUCKET_COUNT);
  }
  auto as = test::fresh_state();
  EXPECT_EQ(intern_symbol(*as, ""), 1);
  EXPECT_EQ(intern_symbol(*as, std::string(31, '\xff')), 2);
  EXPECT_EQ(find_symbol(*as, std::string(31, '\xff')), 2);
  EXPECT_EQ(find_symbol(*as, ""), 1);
}

TEST(SymbolTable, NamesOfAtMost31Characters)
{
  auto as = test::fresh_state();
  std::string longest(31, 'N');
  EXPECT_EQ(intern_symbol(*as, longest), 1);
  EXPECT_EQ(symbol_name(*as, 1), longest);
  expect_intern_fails(*as, longest + "N", "name too long");
  EXPECT_EQ(find_symbol(*as, longest + "N"), -1);
  EXPECT_EQ(as->symbol_count, 1);
}

TEST(SymbolTable, HoldsExactly999Symbols)
{
  auto as = test::fresh_state();
  for (int i = 1; i <= 999; ++i) ASSERT_EQ(intern_symbol(*as, "S" + std::to_string(i)), i);
  EXPECT_EQ(intern_symbol(*as, "S500"), 500);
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
  const Row rows[] = {
      {"NOP", 1, 0},    {"LDA", 2, 1},   {"CALL", 7, 6},   {"ADD", 8, 10},  {"GE", 17, 19},
      {"ADDI", 18, 20}, {"GEI", 27, 29}, {"MVA", 28, 30},  {"STX", 31, 33}, {"MVI", 32, 34},
      {"RET", 33, 36},  {"NOT", 34, 37}, {"TRAP", 35, 35}, {"CLR", 36, 38}, {"DEC", 38, 40},
      {"R0", 39, 0},    {"R7", 46, 7},   {"R15", 54, 15},  {"BP", 55, 15},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(find_symbol(*as, r.name), r.number) << r.name;
    EXPECT_EQ(symbol_value(*as, r.number), r.value) << r.name;
    EXPECT_EQ(symbol_kind(*as, r.number), KIND_PREDEFINED) << r.name;
  }
  EXPECT_EQ(find_symbol(*as, "R16"), -1);
  EXPECT_EQ(find_symbol(*as, "lda"), -1);
  EXPECT_EQ(intern_symbol(*as, "FIRST"), 56);
}

// The mnemonic lookup that pass 1 uses must agree with the loaded table:
// every predefined entry gives its value, any other text -1, including texts
// that share a predefined name's word in part.
TEST(PredefinedNames, LookupWithoutTheTableAgreesWithIt)
{
  auto as = test::fresh_state();
  load_predefined_names(*as);
  for (std::int32_t number = 1; number <= PREDEFINED_COUNT; ++number) {
    std::string_view name = symbol_name(*as, number);
    EXPECT_EQ(predefined_value(name), symbol_value(*as, number)) << name;
  }
  for (const char* other : {"", "N", "NO", "NOPS", "NOP ", "nop", "R16", "R1 ", "ADDIX", "TRA", "RAP", "B", "BPX",
                            "XORIX", "CALLS", "LDAX"}) {
    EXPECT_EQ(predefined_value(other), -1) << other;
    EXPECT_EQ(find_symbol(*as, other), -1) << other;
  }
  // A free slot of the hash must not match the one word that fills none.
  EXPECT_EQ(predefined_value(std::string_view("\0\0\0\0", 4)), -1);
}

// A token is read as one word, the bytes after it included; whatever they
// are, it must look up as the text alone does.
TEST(PredefinedNames, TokenLooksUpAsTheTextAlone)
{
  for (const char* text :
       {"", "N", "NOP", "NO", "NOPS", "R1", "R15", "R16", "BP", "B", "TRAP", "TRA", "ADDI", "ADDIX"}) {
    for (char after : {'\0', 'P', 'S', ' ', 'I'}) {
      EXPECT_EQ(predefined_token_value(test::PaddedToken(text, after).view()), predefined_value(text))
          << text << " then " << after;
    }
  }
}

TEST(PredefinedNames, EveryOpcodeHasOneOperandForm)
{
  auto as = test::fresh_state();
  load_predefined_names(*as);
  const std::pair<const char*, OperandForm> forms[] = {
      {"NOP", OperandForm::none},      {"RET", OperandForm::none},      {"NOT", OperandForm::none},
      {"LDA", OperandForm::plain},     {"CALL", OperandForm::plain},    {"ADD", OperandForm::plain},
      {"GE", OperandForm::plain},      {"MVA", OperandForm::plain},     {"STX", OperandForm::plain},
      {"CLR", OperandForm::plain},     {"DEC", OperandForm::plain},     {"ADDI", OperandForm::immediate},
      {"GEI", OperandForm::immediate}, {"MVI", OperandForm::immediate}, {"TRAP", OperandForm::immediate},
  };
  for (const auto& [name, form] : forms) {
    EXPECT_EQ(operand_form(symbol_value(*as, find_symbol(*as, name))), form) << name;
  }
  for (std::int32_t rejected : {-1, 7, 8, 9, 41, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(operand_form(rejected), OperandForm::rejected) << rejected;
  }
}

}  // namespace
}  // namespace vesk

// The processor's instruction set as the assembler knows it: the predefined
// names that are loaded into the symbol table before pass 1, and the operand
// form of every opcode.
#include <array>
#include <cstring>

#include "vesk/symbols.h"
#include "vesk/words.h"

namespace vesk {
namespace {

struct PredefinedName {
  std::string_view name;  // upper case, at most 7 characters
  std::int32_t value;     // opcode of a mnemonic, or register number
};

// The row order fixes the symbol numbers: row k becomes symbol k. TRAP (35)
// stands after NOT (37), so RET, NOT, TRAP are symbols 33, 34, 35.
constexpr std::array<PredefinedName, PREDEFINED_COUNT> predefined_names{{
    {"NOP", 0},  {"LDA", 1},   {"STA", 2},   {"JMP", 3},   {"JT", 4},   {"JF", 5},    {"CALL", 6}, {"ADD", 10},
    {"SUB", 11}, {"AND", 12},  {"OR", 13},   {"XOR", 14},  {"EQ", 15},  {"LT", 16},   {"LE", 17},  {"GT", 18},
    {"GE", 19},  {"ADDI", 20}, {"SUBI", 21}, {"ANDI", 22}, {"ORI", 23}, {"XORI", 24}, {"EQI", 25}, {"LTI", 26},
    {"LEI", 27}, {"GTI", 28},  {"GEI", 29},  {"MVA", 30},  {"MVR", 31}, {"LDX", 32},  {"STX", 33}, {"MVI", 34},
    {"RET", 36}, {"NOT", 37},  {"TRAP", 35}, {"CLR", 38},  {"INC", 39}, {"DEC", 40},  {"R0", 0},   {"R1", 1},
    {"R2", 2},   {"R3", 3},    {"R4", 4},    {"R5", 5},    {"R6", 6},   {"R7", 7},    {"R8", 8},   {"R9", 9},
    {"R10", 10}, {"R11", 11},  {"R12", 12},  {"R13", 13},  {"R14", 14}, {"R15", 15},  {"BP", 15},
}};

// Every predefined name has one to four characters, so it is one 32-bit word:
// its bytes in little-endian order, NUL-padded. A text of two to four bytes
// becomes that word without reading past it, as its first two bytes and its
// last two, which overlap for fewer than four.
constexpr std::size_t MAX_PREDEFINED_NAME = 4;

constexpr std::uint32_t short_word(std::string_view text)
{
  auto byte = [text](std::size_t i) { return std::uint32_t{static_cast<unsigned char>(text[i])}; };
  std::size_t n = text.size();
  if (n == 1) return byte(0);
  auto pair = [byte](std::size_t i) { return byte(i) | byte(i + 1) << 8; };
  return pair(0) | pair(n - 2) << (8 * (n - 2));
}

// A collision-free hash of those words into a table of 256 slots: the top
// eight bits of the word times a multiplier. The multiplier was found by
// trying odd ones in turn; the compiler checks that it still fits the names.
constexpr std::size_t PREDEFINED_SLOTS = 256;
constexpr std::uint32_t PREDEFINED_MULTIPLIER = 0xD1368E31U;

constexpr std::size_t slot_of(std::uint32_t word)
{
  return (word * PREDEFINED_MULTIPLIER) >> 24;
}

constexpr bool slots_are_distinct()
{
  std::array<bool, PREDEFINED_SLOTS> taken{};
  for (const PredefinedName& row : predefined_names) {
    std::size_t slot = slot_of(short_word(row.name));
    if (taken[slot]) return false;
    taken[slot] = true;
  }
  return true;
}
static_assert(slots_are_distinct(), "two predefined names share a slot: choose another multiplier");

struct PredefinedSlot {
  std::uint32_t word = 0;   // 0 for a free slot: no name is empty
  std::int32_t value = -1;  // the name's value
};

constexpr std::array<PredefinedSlot, PREDEFINED_SLOTS> predefined_slots = [] {
  std::array<PredefinedSlot, PREDEFINED_SLOTS> slots{};
  for (const PredefinedName& row : predefined_names) {
    std::uint32_t word = short_word(row.name);
    slots[slot_of(word)] = {word, row.value};
  }
  return slots;
}();

}  // namespace

std::int32_t predefined_value(std::string_view name)
{
  if (name.empty() || name.size() > MAX_PREDEFINED_NAME) return -1;
  std::uint32_t word = short_word(name);
  const PredefinedSlot& slot = predefined_slots[slot_of(word)];
  return slot.word == word ? slot.value : -1;
}

std::int32_t predefined_token_value(std::string_view token)
{
  static_assert(MAX_PREDEFINED_NAME <= TOKEN_READ_AHEAD);
  std::size_t n = token.size();
  if (n - 1 >= MAX_PREDEFINED_NAME) return -1;  // the empty token too
  std::uint32_t word = 0;
  std::memcpy(&word, token.data(), sizeof word);
  word &= static_cast<std::uint32_t>(LOW_BYTES[n]);
  const PredefinedSlot& slot = predefined_slots[slot_of(word)];
  return slot.word == word ? slot.value : -1;
}

void load_predefined_names(Assembler& as)
{
  for (const PredefinedName& row : predefined_names) {
    std::int32_t number = intern_symbol(as, row.name);
    set_symbol(as, number, row.value, KIND_PREDEFINED);
  }
}

// opcode-table: keep in step with the encodings of pass 2.
constexpr std::array<OperandForm, 41> operand_forms = [] {
  std::array<OperandForm, 41> forms{};
  for (std::size_t op = 0; op < forms.size(); ++op) {
    forms[op] = OperandForm::plain;
    if (op == 0 || op == 36 || op == 37) forms[op] = OperandForm::none;
    if ((op >= 20 && op <= 29) || op == 34 || op == 35) forms[op] = OperandForm::immediate;
    if (op >= 7 && op <= 9) forms[op] = OperandForm::rejected;
  }
  return forms;
}();

OperandForm operand_form(std::int32_t opcode)
{
  if (opcode < 0 || opcode >= static_cast<std::int32_t>(operand_forms.size())) return OperandForm::rejected;
  return operand_forms[static_cast<std::size_t>(opcode)];
}

}  // namespace vesk

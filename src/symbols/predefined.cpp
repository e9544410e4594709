// The processor's instruction set as the assembler knows it: the predefined
// names that are loaded into the symbol table before pass 1, and the operand
// form of every opcode.
#include <array>

#include "vesk/symbols.h"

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

}  // namespace

void load_predefined_names(Assembler& as)
{
  for (const PredefinedName& row : predefined_names) {
    std::int32_t number = intern_symbol(as, row.name);
    set_symbol(as, number, row.value, KIND_PREDEFINED);
  }
}

// opcode-table: keep in step with the encodings of pass 2.
OperandForm operand_form(std::int32_t opcode)
{
  if (opcode == 0 || opcode == 36 || opcode == 37) return OperandForm::none;
  if ((opcode >= 20 && opcode <= 29) || opcode == 34 || opcode == 35) return OperandForm::immediate;
  if ((opcode >= 1 && opcode <= 6) || (opcode >= 10 && opcode <= 40)) return OperandForm::plain;
  return OperandForm::rejected;
}

}  // namespace vesk

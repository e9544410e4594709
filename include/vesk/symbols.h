// The hashed symbol table and the processor's instruction set: 38 mnemonics
// with their opcodes, operand forms and object lines, and the 17 register
// names, all loaded into the table as predefined names before pass 1.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "vesk/state.h"
#include "vesk/token.h"

namespace vesk {

// The bucket where the probe for `name` starts, 0 to BUCKET_COUNT - 1. Only
// names of at most 31 characters are ever looked up; longer ones give 0.
std::int32_t symbol_hash(Token name);

// The name's symbol number, adding it (undefined, KIND_USER) if absent. Fails
// with "name too long" or "symbol table is full\n".
std::int32_t intern_symbol(Assembler& as, Token name);

// The name's symbol number, or -1 if it is absent; never adds.
std::int32_t find_symbol(const Assembler& as, Token name);

// Stores value and kind into the entry; refusing redefinitions is the caller's.
void set_symbol(Assembler& as, std::int32_t number, std::int32_t value, std::int32_t kind);

std::int32_t symbol_value(const Assembler& as, std::int32_t number);
std::int32_t symbol_kind(const Assembler& as, std::int32_t number);

// The name of an entry, for tests and tools.
std::string_view symbol_name(const Assembler& as, std::int32_t number);

// What follows an instruction in the source.
enum class OperandForm : std::uint8_t {
  none,       // NOP, RET, NOT
  plain,      // a number or a name
  immediate,  // "#" and a number or a name
  rejected,   // no instruction has this opcode
};

// The object line an instruction becomes, by its fixed start; the function
// number and the operand's value follow it.
enum class LineForm : std::uint8_t {
  l,    // "L f v"
  r14,  // "R 14 f v"
  i15,  // "I 15 f v"
  r13,  // "R 13 f v"
};

// One instruction of the processor. An instruction without an operand is
// written with 0 for it: "L 0 0", "I 15 12 0", "I 15 13 0".
struct Instruction {
  std::string_view mnemonic;  // upper case, at most 4 characters
  std::int32_t opcode;        // its predefined name's value
  OperandForm operand;        // what follows it in the source
  LineForm line;              // the start of its object line
  std::int32_t function;      // the object line's first number
};

// opcode-table: the one table of the instruction set. The predefined
// names, the operand form of every opcode and its object line all come
// from it. The row order fixes the symbol numbers: row k becomes symbol k;
// TRAP (35) stands after NOT (37), so RET, NOT, TRAP are symbols 33 to 35.
inline constexpr std::array<Instruction, 38> INSTRUCTION_SET{{
    {"NOP", 0, OperandForm::none, LineForm::l, 0},           {"LDA", 1, OperandForm::plain, LineForm::l, 1},
    {"STA", 2, OperandForm::plain, LineForm::l, 2},          {"JMP", 3, OperandForm::plain, LineForm::l, 3},
    {"JT", 4, OperandForm::plain, LineForm::l, 4},           {"JF", 5, OperandForm::plain, LineForm::l, 5},
    {"CALL", 6, OperandForm::plain, LineForm::l, 6},         {"ADD", 10, OperandForm::plain, LineForm::r14, 0},
    {"SUB", 11, OperandForm::plain, LineForm::r14, 1},       {"AND", 12, OperandForm::plain, LineForm::r14, 2},
    {"OR", 13, OperandForm::plain, LineForm::r14, 3},        {"XOR", 14, OperandForm::plain, LineForm::r14, 4},
    {"EQ", 15, OperandForm::plain, LineForm::r14, 5},        {"LT", 16, OperandForm::plain, LineForm::r14, 6},
    {"LE", 17, OperandForm::plain, LineForm::r14, 7},        {"GT", 18, OperandForm::plain, LineForm::r14, 8},
    {"GE", 19, OperandForm::plain, LineForm::r14, 9},        {"ADDI", 20, OperandForm::immediate, LineForm::i15, 0},
    {"SUBI", 21, OperandForm::immediate, LineForm::i15, 1},  {"ANDI", 22, OperandForm::immediate, LineForm::i15, 2},
    {"ORI", 23, OperandForm::immediate, LineForm::i15, 3},   {"XORI", 24, OperandForm::immediate, LineForm::i15, 4},
    {"EQI", 25, OperandForm::immediate, LineForm::i15, 5},   {"LTI", 26, OperandForm::immediate, LineForm::i15, 6},
    {"LEI", 27, OperandForm::immediate, LineForm::i15, 7},   {"GTI", 28, OperandForm::immediate, LineForm::i15, 8},
    {"GEI", 29, OperandForm::immediate, LineForm::i15, 9},   {"MVA", 30, OperandForm::plain, LineForm::r14, 10},
    {"MVR", 31, OperandForm::plain, LineForm::r14, 11},      {"LDX", 32, OperandForm::plain, LineForm::r14, 12},
    {"STX", 33, OperandForm::plain, LineForm::r14, 13},      {"MVI", 34, OperandForm::immediate, LineForm::i15, 10},
    {"RET", 36, OperandForm::none, LineForm::i15, 12},       {"NOT", 37, OperandForm::none, LineForm::i15, 13},
    {"TRAP", 35, OperandForm::immediate, LineForm::i15, 11}, {"CLR", 38, OperandForm::plain, LineForm::r13, 0},
    {"INC", 39, OperandForm::plain, LineForm::r13, 1},       {"DEC", 40, OperandForm::plain, LineForm::r13, 2},
}};

// Opcodes run from 0 to this; 7, 8 and 9 and all others have no instruction.
inline constexpr std::int32_t MAX_OPCODE = 40;

// What an opcode assembles to, as the instruction table gives it.
struct Encoding {
  OperandForm operand;    // rejected for an opcode without an instruction
  LineForm line;          // the start of its object line
  std::uint8_t function;  // the object line's first number
};

// The encoding of any opcode, an opcode without an instruction included.
Encoding encoding_of(std::int32_t opcode);

// The operand form of an opcode; rejected for one without an instruction.
OperandForm operand_form(std::int32_t opcode);

// One predefined name and its value: a mnemonic's opcode or a register's
// number.
struct PredefinedName {
  PaddedText<7> name;  // upper case, with a token's read-ahead after it
  std::int32_t value;
};

// The mnemonics in table order, then R0 to R15, then BP for R15: row k
// becomes symbol k + 1.
inline constexpr std::int32_t PREDEFINED_COUNT = 55;
inline constexpr std::array<PredefinedName, PREDEFINED_COUNT> PREDEFINED_NAMES = [] {
  std::array<PredefinedName, PREDEFINED_COUNT> rows{};
  std::size_t k = 0;
  for (const Instruction& i : INSTRUCTION_SET) rows[k++] = {PaddedText<7>(i.mnemonic), i.opcode};
  constexpr std::array<std::string_view, 16> registers = {"R0", "R1", "R2",  "R3",  "R4",  "R5",  "R6",  "R7",
                                                          "R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15"};
  for (std::size_t r = 0; r < registers.size(); ++r)
    rows[k++] = {PaddedText<7>(registers[r]), static_cast<std::int32_t>(r)};
  rows[k++] = {PaddedText<7>("BP"), 15};
  return rows;
}();

// Enters the predefined names as symbols 1 to PREDEFINED_COUNT, of kind
// KIND_PREDEFINED.
void load_predefined_names(Assembler& as);

}  // namespace vesk

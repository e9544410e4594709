// The hashed symbol table and the processor's predefined names: 38
// mnemonics with their opcodes and 17 register names.
#pragma once

#include <cstdint>
#include <string_view>

#include "vesk/state.h"

namespace vesk {

// The bucket where the probe for `name` starts, 0 to BUCKET_COUNT - 1. Only
// names of at most 31 characters are ever looked up; longer ones give 0.
std::int32_t symbol_hash(std::string_view name);

// The name's symbol number, adding it (undefined, KIND_USER) if absent. Fails
// with "name too long" or "symbol table is full\n".
std::int32_t intern_symbol(Assembler& as, std::string_view name);

// The same for a token as the reader hands it out, or the rest of one
// after its first character or two: bytes past it are read as well, since
// the line buffer has TOKEN_READ_AHEAD of them from the token's first.
std::int32_t intern_token(Assembler& as, std::string_view token);

// The name's symbol number, or -1 if it is absent; never adds.
std::int32_t find_symbol(const Assembler& as, std::string_view name);

// Stores value and kind into the entry; refusing redefinitions is the caller's.
void set_symbol(Assembler& as, std::int32_t number, std::int32_t value, std::int32_t kind);

std::int32_t symbol_value(const Assembler& as, std::int32_t number);
std::int32_t symbol_kind(const Assembler& as, std::int32_t number);

// The name of an entry, for tests and tools.
std::string_view symbol_name(const Assembler& as, std::int32_t number);

// The value of a predefined name (a mnemonic's opcode or a register's
// number), or -1 for any other text. The same as the symbol table holds for
// it once loaded, since no source can change a predefined entry; found
// without the table, by a perfect hash over the 55 names.
std::int32_t predefined_value(std::string_view name);

// The same for a token as the reader hands it out, with TOKEN_READ_AHEAD
// bytes readable from its first: its bytes are read as one word.
std::int32_t predefined_token_value(std::string_view token);

// Enters the predefined names as symbols 1 to PREDEFINED_COUNT.
void load_predefined_names(Assembler& as);
inline constexpr std::int32_t PREDEFINED_COUNT = 55;

// What follows an instruction in the source, by its opcode.
enum class OperandForm {
  none,       // NOP, RET, NOT
  plain,      // a number or a name
  immediate,  // "#" and a number or a name
  rejected,   // no instruction has this opcode
};

// opcode-table: the one place that says which opcodes exist and what operand
// each takes; pass 1 parses by it and pass 2 consumes operands by it.
OperandForm operand_form(std::int32_t opcode);

}  // namespace vesk

// Pass 2: walks the record stream, resolves every operand and builds the
// object text, one line per section, instruction and data word, then "e".
#pragma once

#include <cstdint>

#include "vesk/state.h"

namespace vesk {

// Builds the whole object text; returns only if every operand has a value.
void run_pass2(Assembler& as);

// Consumes the instruction at the cursor and its operand record, if it has
// one, and leaves its line in object_line without writing it; fails with
// "undefined symbol" or "undefine op".
void generate_instruction(Assembler& as);

// The value of the operand record at the cursor, which moves past it; fails
// with "undefined symbol" (cursor left on the record) when it has none.
std::int32_t resolve_operand(Assembler& as);

// True for TAG_CODE, TAG_DATA and TAG_END, which end a section's items.
bool is_section_boundary(char tag);

// Format "L %d %d", "R 14 %d %d" and "I 15 %d %d" into object_line.
void format_l_line(Assembler& as, std::int32_t a, std::int32_t b);
void format_r_line(Assembler& as, std::int32_t a, std::int32_t b);
void format_i_line(Assembler& as, std::int32_t a, std::int32_t b);

// Appends object_line and a newline to the object text.
void write_object_line(Assembler& as);

}  // namespace vesk

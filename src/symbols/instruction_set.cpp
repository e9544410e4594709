// The processor's instruction set as the assembler knows it: the predefined
// names loaded into the symbol table before pass 1, and the operand form
// and object line of every opcode, all derived from the one table of
// instructions in vesk/symbols.h.
#include <array>

#include "vesk/symbols.h"

namespace vesk {
namespace {

// Every opcode's encoding, by opcode.
constexpr std::array<Encoding, MAX_OPCODE + 1> encodings = [] {
  std::array<Encoding, MAX_OPCODE + 1> table{};
  table.fill({OperandForm::rejected, LineForm::l, 0});
  for (const Instruction& i : INSTRUCTION_SET) {
    table[static_cast<std::size_t>(i.opcode)] = {i.operand, i.line, static_cast<std::uint8_t>(i.function)};
  }
  return table;
}();

}  // namespace

Encoding encoding_of(std::int32_t opcode)
{
  if (opcode < 0 || opcode > MAX_OPCODE) return {OperandForm::rejected, LineForm::l, 0};
  return encodings[static_cast<std::size_t>(opcode)];
}

OperandForm operand_form(std::int32_t opcode)
{
  return encoding_of(opcode).operand;
}

void load_predefined_names(Assembler& as)
{
  for (const PredefinedName& row : PREDEFINED_NAMES) {
    std::int32_t number = intern_symbol(as, row.name.token());
    set_symbol(as, number, row.value, KIND_PREDEFINED);
  }
}

}  // namespace vesk

// The pass-1 parser: one walk over the tokens up to .END. Directives switch
// the section mode; the mode decides what any other token means. Operands
// are recorded, not resolved, so names may be used before they are defined.
#include <algorithm>

#include "vesk/driver.h"
#include "vesk/pass1.h"
#include "vesk/source.h"
#include "vesk/symbols.h"

namespace vesk {
namespace {

enum class Mode { symbol, code, data };

// The highest address an instruction, data word or label may have.
constexpr std::int64_t MAX_ADDRESS = INT32_MAX;

// Fails with "address out of range" if the next address is past the last.
void check_address(const Assembler& as)
{
  if (as.location_counter > MAX_ADDRESS) fatal_error(as, MSG_ADDRESS_RANGE);
}

// A number becomes TAG_NUMBER, anything else TAG_SYMBOL of the interned name.
void append_operand(Assembler& as, std::string_view text)
{
  Number n = parse_token_number(text);
  if (n.is_number) {
    if (!n.in_range) fatal_error(as, MSG_NUMBER_RANGE);
    append_record(as, TAG_NUMBER, n.value);
  } else {
    append_record(as, TAG_SYMBOL, intern_token(as, text));
  }
}

void parse_plain_operand(Assembler& as)
{
  append_operand(as, take_token(as));
}

void parse_immediate_operand(Assembler& as)
{
  std::string_view token = take_token(as);
  if (token.empty() || token.front() != '#') fatal_error(as, MSG_EXPECT_IMMEDIATE);
  append_operand(as, token.substr(1));
}

// The TAG_OP record comes first, even for an opcode that is then rejected.
void parse_instruction(Assembler& as, std::int32_t opcode)
{
  append_record(as, TAG_OP, opcode);
  switch (operand_form(opcode)) {
    case OperandForm::none: break;
    case OperandForm::plain: parse_plain_operand(as); break;
    case OperandForm::immediate: parse_immediate_operand(as); break;
    case OperandForm::rejected: fatal_error(as, MSG_UNDEFINE_OP);
  }
}

// ".CODE n" or ".DATA n": a new section at origin n.
void start_section(Assembler& as, char tag)
{
  std::int32_t origin = read_number(as);
  as.location_counter = origin;
  append_record(as, tag, origin);
}

// Symbol mode: NAME value.
void define_symbol(Assembler& as, std::string_view name)
{
  std::int32_t number = intern_token(as, name);
  if (symbol_value(as, number) != UNDEFINED_VALUE) fatal_error(as, MSG_DUPLICATE_SYMBOL);
  std::int32_t value = read_number(as);
  set_symbol(as, number, value, KIND_USER);
}

// Code mode: ":NAME" takes the address of the next instruction.
void define_label(Assembler& as, std::string_view token)
{
  check_address(as);
  std::int32_t number = intern_token(as, token.substr(1));
  if (symbol_value(as, number) != UNDEFINED_VALUE) fatal_error(as, MSG_DUPLICATE_LABEL);
  set_symbol(as, number, static_cast<std::int32_t>(as.location_counter), KIND_USER);
}

// Code mode: a mnemonic (any predefined name, registers too) and its operand.
void parse_statement(Assembler& as, std::string_view token)
{
  if (token.front() == ':') {
    define_label(as, token);
    return;
  }
  std::int32_t opcode = predefined_token_value(token);
  if (opcode < 0) fatal_error(as, MSG_UNDEFINED_OP);
  check_address(as);
  parse_instruction(as, opcode);
  ++as.location_counter;
}

// Data mode: every token is one word.
void parse_data_word(Assembler& as, std::string_view token)
{
  check_address(as);
  append_operand(as, token);
  ++as.location_counter;
}

}  // namespace

void run_pass1(Assembler& as, SourceInput& input)
{
  as.pass_number = 1;
  as.reader.input = &input;
  Mode mode = Mode::symbol;
  for (;;) {
    std::string_view token = take_token(as);
    bool directive = token.front() == '.';
    if (directive && token == ".END") {
      // The end record's value is never read; past the last address it is
      // clamped rather than wrapped.
      append_record(as, TAG_END, static_cast<std::int32_t>(std::min(as.location_counter, MAX_ADDRESS)));
      return;
    }
    if (directive && token == ".SYMBOL") {
      mode = Mode::symbol;
    } else if (directive && token == ".DATA") {
      start_section(as, TAG_DATA);
      mode = Mode::data;
    } else if (directive && token == ".CODE") {
      start_section(as, TAG_CODE);
      mode = Mode::code;
    } else if (mode == Mode::symbol) {
      define_symbol(as, token);
    } else if (mode == Mode::code) {
      parse_statement(as, token);
    } else {
      parse_data_word(as, token);
    }
  }
}

}  // namespace vesk

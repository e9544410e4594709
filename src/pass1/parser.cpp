// The pass-1 parser: one walk over the tokens up to .END. Directives switch
// the section mode; the mode decides what any other token means. Operands
// are recorded, not resolved, so names may be used before they are defined.
#include <algorithm>

#include "vesk/diagnostics.h"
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
  if (as.location_counter > MAX_ADDRESS) fatal_error(MSG_ADDRESS_RANGE);
}

// An operand or data word as a record's tag and value.
struct Operand {
  char tag;
  std::int32_t value;
};

// A number becomes TAG_NUMBER with its value, anything else TAG_SYMBOL with
// the number of the interned name, which enters it undefined if it is new.
// The text is read once, for is_number's test and the value together.
Operand classify_operand(Assembler& as, Token text)
{
  Number number = parse_number(text);
  if (!number.is_number) return {TAG_SYMBOL, intern_symbol(as, text)};
  if (!number.in_range) fatal_error(MSG_NUMBER_RANGE);
  return {TAG_NUMBER, number.value};
}

void append_operand(Assembler& as, Token text)
{
  Operand operand = classify_operand(as, text);
  append_record(as, operand.tag, operand.value);
}

void parse_plain_operand(Assembler& as)
{
  append_operand(as, take_token(as));
}

void parse_immediate_operand(Assembler& as)
{
  Token token = take_token(as);
  if (token.front() != '#') fatal_error(MSG_EXPECT_IMMEDIATE);
  append_operand(as, token.rest());
}

// The TAG_OP record comes first, even for an opcode that is then rejected.
void parse_instruction(Assembler& as, std::int32_t opcode)
{
  append_record(as, TAG_OP, opcode);
  switch (operand_form(opcode)) {
    case OperandForm::none: break;
    case OperandForm::plain: parse_plain_operand(as); break;
    case OperandForm::immediate: parse_immediate_operand(as); break;
    case OperandForm::rejected: fatal_error(MSG_UNDEFINE_OP);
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
void define_symbol(Assembler& as, Token name)
{
  std::int32_t number = intern_symbol(as, name);
  if (symbol_value(as, number) != UNDEFINED_VALUE) fatal_error(MSG_DUPLICATE_SYMBOL);
  std::int32_t value = read_number(as);
  set_symbol(as, number, value, KIND_USER);
}

// Code mode: ":NAME" takes the address of the next instruction.
void define_label(Assembler& as, Token token)
{
  check_address(as);
  std::int32_t number = intern_symbol(as, token.rest());
  if (symbol_value(as, number) != UNDEFINED_VALUE) fatal_error(MSG_DUPLICATE_LABEL);
  set_symbol(as, number, static_cast<std::int32_t>(as.location_counter), KIND_USER);
}

// Code mode: a mnemonic (any predefined name, registers too) and its operand.
void parse_statement(Assembler& as, Token token)
{
  if (token.front() == ':') {
    define_label(as, token);
    return;
  }
  std::int32_t number = find_symbol(as, token);
  if (number < 0 || symbol_kind(as, number) != KIND_PREDEFINED) fatal_error(MSG_UNDEFINED_OP);
  check_address(as);
  parse_instruction(as, symbol_value(as, number));
  ++as.location_counter;
}

// Data mode: every token is one word.
void parse_data_word(Assembler& as, Token token)
{
  check_address(as);
  append_operand(as, token);
  ++as.location_counter;
}

}  // namespace

void run_pass1(Assembler& as, SourceInput& input)
{
  as.pass_number = 1;
  read_source(as, input);
  Mode mode = Mode::symbol;
  for (;;) {
    Token token = take_token(as);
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

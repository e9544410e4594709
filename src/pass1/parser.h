// The pass-1 parser: one walk over the tokens up to .END. Directives switch
// the section mode; the mode decides what any other token means. Operands
// are recorded, not resolved, so names may be used before they are defined.
// It is a template over the observer (vesk/observer.h): the program runs it
// with NoObserver, the analysis with its own, which also goes on after an
// error: the rest of that physical line is skipped and reading resumes at
// the next one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "vesk/diagnostics.h"
#include "vesk/observer.h"
#include "vesk/pass1.h"
#include "vesk/source.h"
#include "vesk/symbols.h"

namespace vesk::parser {

enum class Mode { symbol, code, data };

// The highest address an instruction, data word or label may have.
inline constexpr std::int64_t MAX_ADDRESS = INT32_MAX;

// What the statement being parsed is, so that going on after its error
// knows what it had begun.
struct Statement {
  std::int32_t first_record = 0;  // the stream's length when it began
  char section = 0;               // TAG_CODE or TAG_DATA while its origin is read
  bool instruction = false;       // it takes a word, even if it fails
};

// The parser's state for one run of pass 1.
template <typename Observer>
struct Parser {
  Observer& observer;
  Mode mode = Mode::symbol;
  bool address_known = true;  // false while a section whose origin failed goes on
  Statement statement{};
};

// Whether addresses are known: always, but for an observer that goes on
// after an origin failed.
template <typename Observer>
bool address_known(const Parser<Observer>& p)
{
  if constexpr (Observer::RECOVERS) {
    return p.address_known;
  } else {
    return true;
  }
}

// Notes what the statement has begun, for an observer that goes on after
// its error.
template <typename Observer>
void begin_section(Parser<Observer>& p, char tag)
{
  if constexpr (Observer::RECOVERS) p.statement.section = tag;
}

template <typename Observer>
void begin_word(Parser<Observer>& p)
{
  if constexpr (Observer::RECOVERS) p.statement.instruction = true;
}

// Fails with "address out of range" if the next address is past the last.
inline void check_address(const Assembler& as)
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
// Every operand and data word comes here, so the number reader and the
// symbol table are compiled into it.
[[gnu::flatten]] inline Operand classify_operand(Assembler& as, Token text)
{
  Number number = parse_number(text);
  if (!number.is_number) return {TAG_SYMBOL, intern_symbol(as, text)};
  if (!number.in_range) fatal_error(MSG_NUMBER_RANGE);
  return {TAG_NUMBER, number.value};
}

template <typename Observer>
void append_operand(Assembler& as, Parser<Observer>& p, Token text, TokenRole role)
{
  Operand operand = classify_operand(as, text);
  append_record(as, operand.tag, operand.value);
  p.observer.token(as, role, operand.tag == TAG_SYMBOL ? operand.value : 0);
}

template <typename Observer>
void parse_plain_operand(Assembler& as, Parser<Observer>& p)
{
  append_operand(as, p, take_token(as), TokenRole::operand);
}

template <typename Observer>
void parse_immediate_operand(Assembler& as, Parser<Observer>& p)
{
  Token token = take_token(as);
  if (token.front() != '#') fatal_error(MSG_EXPECT_IMMEDIATE);
  append_operand(as, p, token.rest(), TokenRole::operand);
}

// The TAG_OP record comes first, even for an opcode that is then rejected.
template <typename Observer>
void parse_instruction(Assembler& as, Parser<Observer>& p, std::int32_t symbol, std::int32_t opcode)
{
  append_record(as, TAG_OP, opcode);
  p.observer.token(as, TokenRole::mnemonic, symbol);
  switch (operand_form(opcode)) {
    case OperandForm::none: break;
    case OperandForm::plain: parse_plain_operand(as, p); break;
    case OperandForm::immediate: parse_immediate_operand(as, p); break;
    case OperandForm::rejected: fatal_error(MSG_UNDEFINE_OP);
  }
}

// ".CODE n" or ".DATA n": a new section at origin n.
template <typename Observer>
void start_section(Assembler& as, Parser<Observer>& p, char tag, Mode mode)
{
  p.mode = mode;
  begin_section(p, tag);
  std::int32_t origin = read_number(as);
  as.location_counter = origin;
  append_record(as, tag, origin);
  p.address_known = true;
  begin_section(p, 0);
  p.observer.token(as, TokenRole::origin, 0);
}

// Symbol mode: NAME value.
template <typename Observer>
void define_symbol(Assembler& as, Parser<Observer>& p, Token name)
{
  std::int32_t number = intern_symbol(as, name);
  p.observer.token(as, TokenRole::symbol_name, number);
  if (symbol_value(as, number) != UNDEFINED_VALUE) fatal_error(MSG_DUPLICATE_SYMBOL);
  std::int32_t value = read_number(as);
  set_symbol(as, number, value, KIND_USER);
  p.observer.token(as, TokenRole::symbol_value, 0);
}

// Code mode: ":NAME" takes the address of the next instruction; after an
// origin that failed there is none to take.
template <typename Observer>
void define_label(Assembler& as, Parser<Observer>& p, Token token)
{
  if (address_known(p)) check_address(as);
  std::int32_t number = intern_symbol(as, token.rest());
  p.observer.token(as, TokenRole::label, number);
  if (symbol_value(as, number) != UNDEFINED_VALUE) fatal_error(MSG_DUPLICATE_LABEL);
  if (address_known(p)) set_symbol(as, number, static_cast<std::int32_t>(as.location_counter), KIND_USER);
}

// Code mode: a mnemonic (any predefined name, registers too) and its operand.
template <typename Observer>
void parse_statement(Assembler& as, Parser<Observer>& p, Token token)
{
  if (token.front() == ':') {
    define_label(as, p, token);
    return;
  }
  begin_word(p);
  std::int32_t number = find_symbol(as, token);
  if (number < 0 || symbol_kind(as, number) != KIND_PREDEFINED) fatal_error(MSG_UNDEFINED_OP);
  if (address_known(p)) check_address(as);
  parse_instruction(as, p, number, symbol_value(as, number));
  ++as.location_counter;
}

// Data mode: every token is one word.
template <typename Observer>
void parse_data_word(Assembler& as, Parser<Observer>& p, Token token)
{
  if (address_known(p)) check_address(as);
  begin_word(p);
  append_operand(as, p, token, TokenRole::data_word);
  ++as.location_counter;
}

// One statement, from its first token, already current_token; true at .END.
template <typename Observer>
bool parse_one(Assembler& as, Parser<Observer>& p, Token token)
{
  bool directive = token.front() == '.';
  if (directive && token == ".END") {
    p.observer.token(as, TokenRole::directive, 0);
    // The end record's value is never read; past the last address it is
    // clamped rather than wrapped.
    append_record(as, TAG_END, static_cast<std::int32_t>(std::min(as.location_counter, MAX_ADDRESS)));
    return true;
  }
  if (directive && token == ".SYMBOL") {
    p.observer.token(as, TokenRole::directive, 0);
    p.mode = Mode::symbol;
  } else if (directive && token == ".DATA") {
    p.observer.token(as, TokenRole::directive, 0);
    start_section(as, p, TAG_DATA, Mode::data);
  } else if (directive && token == ".CODE") {
    p.observer.token(as, TokenRole::directive, 0);
    start_section(as, p, TAG_CODE, Mode::code);
  } else if (p.mode == Mode::symbol) {
    define_symbol(as, p, token);
  } else if (p.mode == Mode::code) {
    parse_statement(as, p, token);
  } else {
    parse_data_word(as, p, token);
  }
  return false;
}

// After a statement's error, for an observer that goes on: the statement's
// records are dropped, so that pass 2 walks only statements that parsed;
// a section whose origin failed keeps its mode with no address; an
// instruction or word that failed still takes its word. Returns the first
// token of the next physical line, or an empty one at the end of the source.
template <typename Observer>
Token recover(Assembler& as, Parser<Observer>& p)
{
  as.record_index = p.statement.first_record;
  if (p.statement.section != 0) {
    // The stream still needs the section's record, whose origin is unknown.
    append_record(as, p.statement.section, 0);
    p.address_known = false;
    p.observer.origin_failed(as);
  }
  if (p.statement.instruction && p.address_known) ++as.location_counter;
  std::size_t resume = p.observer.next_line_offset(as);
  for (;;) {
    Token token = next_token(as);
    if (token.empty() || token_offset(as, token) >= resume) return token;
    as.current_token = token.text();
    p.observer.token(as, TokenRole::unknown, 0);
  }
}

template <typename Observer>
void run(Assembler& as, SourceInput& input, Observer& observer)
{
  as.pass_number = 1;
  read_source(as, input);
  Parser<Observer> p{observer};
  Token token = take_token(as);
  for (;;) {
    if constexpr (Observer::RECOVERS) {
      p.statement = {as.record_index, 0, false};
      try {
        if (parse_one(as, p, token)) return;
        token = take_token(as);
      } catch (const FatalError& e) {
        // Errors that end the source or fill a table end the analysis too.
        if (!observer.error(as, e.message())) throw;
        token = recover(as, p);
        as.current_token = token.text();
        if (token.empty()) fatal_error(MSG_UNEXPECTED_EOF);
      }
    } else {
      if (parse_one(as, p, token)) return;
      token = take_token(as);
    }
  }
}

}  // namespace vesk::parser

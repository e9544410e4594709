// The pass-1 parser: one walk over the tokens up to .END. Directives switch
// the section mode; the mode decides what any other token means. Operands
// are recorded, not resolved, so names may be used before they are defined.
// It is a template over the observer (vesk/observer.h): the program runs it
// with NoObserver, the analysis with its own, which also goes on after an
// error, from where the statement at fault would have ended once mended
// (recover(), below, has the rule).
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

// How far the statement being parsed got, so that going on after its error
// knows what the token at fault was meant to be.
enum class Stage : std::uint8_t { head, origin, symbol_name, symbol_value, label, mnemonic, operand, data_word };

// What the statement being parsed is, for an observer that goes on after
// its error.
struct Statement {
  std::int32_t first_record = 0;    // the stream's length when it began
  std::int32_t previous_first = 0;  // the statement before's, for a stream that filled up
  std::size_t head = 0;             // where its first token starts in the source
  std::int32_t name = 0;            // the symbol a .SYMBOL entry defines
  Stage stage = Stage::head;
  char section = 0;          // TAG_CODE or TAG_DATA while its origin is read
  bool instruction = false;  // it takes a word, even if it fails
};

// How pass 1 goes on after an error: from `token`, read as it reads
// (`as_read`), or as the statement that the mended source would hold there.
enum class Resume : std::uint8_t {
  as_read,
  end,            // "END": .END written without its dot
  code,           // "CODE n", ".DATA n", "SYMBOL": a directive without its dot
  data,           //
  symbol,         //
  label,          // "NAME:", a label with its colon written last
  code_here,      // code where a source starts in symbol mode: the token begins it
  labelled_code,  // the same, after a label taken as a symbol's name
  immediate,      // the immediate operand that was written without its "#"
  symbol_value,   // a symbol's value, after its name failed
  instruction,    // the mnemonic that a misspelt one is near, with its operand
};

struct Plan {
  Token token;
  Resume resume = Resume::as_read;
  std::int32_t symbol = 0;  // the mnemonic, or the label's symbol, that resuming needs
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

// Notes how far the statement got, for an observer that goes on after its
// error.
template <typename Observer>
void reach(Parser<Observer>& p, Stage stage)
{
  if constexpr (Observer::RECOVERS) p.statement.stage = stage;
}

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

// The next token as current_token; the analysis's reader also logs what
// it passes over.
template <typename Observer>
Token take(Assembler& as, Parser<Observer>& p)
{
  if constexpr (Observer::RECOVERS) {
    return take_token(as, p.observer.reader_log());
  } else {
    return take_token(as);
  }
}

template <typename Observer>
std::int32_t take_number(Assembler& as, Parser<Observer>& p)
{
  if constexpr (Observer::RECOVERS) {
    return read_number(as, p.observer.reader_log());
  } else {
    return read_number(as);
  }
}

// Whether a name was defined already: it has a value, or, for an observer
// that goes on, it was defined where its value could not be given.
template <typename Observer>
bool defined(const Assembler& as, const Parser<Observer>& p, std::int32_t number)
{
  if constexpr (Observer::RECOVERS) {
    if (p.observer.defined(number)) return true;
  }
  return symbol_value(as, number) != UNDEFINED_VALUE;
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
  if constexpr (Observer::RECOVERS) {
    // Read again for the observer alone, so that the program's operands
    // stay two words.
    Number number = parse_number(text);
    p.observer.token(as, role, operand.tag == TAG_SYMBOL ? operand.value : 0, &number);
  } else {
    p.observer.token(as, role, 0);
  }
}

template <typename Observer>
void parse_plain_operand(Assembler& as, Parser<Observer>& p)
{
  append_operand(as, p, take(as, p), TokenRole::operand);
}

template <typename Observer>
void parse_immediate_operand(Assembler& as, Parser<Observer>& p)
{
  Token token = take(as, p);
  if (token.front() != '#') fatal_error(MSG_EXPECT_IMMEDIATE);
  append_operand(as, p, token.rest(), TokenRole::operand);
}

// The TAG_OP record comes first, even for an opcode that is then rejected.
template <typename Observer>
void parse_instruction(Assembler& as, Parser<Observer>& p, std::int32_t symbol, std::int32_t opcode)
{
  append_record(as, TAG_OP, opcode);
  p.observer.token(as, TokenRole::mnemonic, symbol);
  reach(p, Stage::operand);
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
  reach(p, Stage::origin);
  std::int32_t origin = take_number(as, p);
  as.location_counter = origin;
  append_record(as, tag, origin);
  p.address_known = true;
  begin_section(p, 0);
  Number number{true, true, origin};
  p.observer.token(as, TokenRole::origin, 0, &number);
}

// The value of a .SYMBOL entry, whose name is `number`; 0 when the name
// failed, and the value is then only read.
template <typename Observer>
void define_value(Assembler& as, Parser<Observer>& p, std::int32_t number)
{
  reach(p, Stage::symbol_value);
  std::int32_t value = take_number(as, p);
  if (!Observer::RECOVERS || number > 0) set_symbol(as, number, value, KIND_USER);
  Number read{true, true, value};
  p.observer.token(as, TokenRole::symbol_value, 0, &read);
}

// Symbol mode: NAME value.
template <typename Observer>
void define_symbol(Assembler& as, Parser<Observer>& p, Token name)
{
  reach(p, Stage::symbol_name);
  std::int32_t number = intern_symbol(as, name);
  if constexpr (Observer::RECOVERS) p.statement.name = number;
  p.observer.token(as, TokenRole::symbol_name, number);
  if (defined(as, p, number)) fatal_error(MSG_DUPLICATE_SYMBOL);
  define_value(as, p, number);
}

// A label's symbol takes the address of the next instruction; after an
// origin that failed there is none to take. Returns the symbol.
template <typename Observer>
std::int32_t define_label_as(Assembler& as, Parser<Observer>& p, Token name)
{
  reach(p, Stage::label);
  if (address_known(p)) check_address(as);
  std::int32_t number = intern_symbol(as, name);
  p.observer.token(as, TokenRole::label, number);
  if (defined(as, p, number)) fatal_error(MSG_DUPLICATE_LABEL);
  if (address_known(p)) {
    set_symbol(as, number, static_cast<std::int32_t>(as.location_counter), KIND_USER);
  } else if constexpr (Observer::RECOVERS) {
    p.observer.define(number);
  }
  return number;
}

// Code mode: ":NAME".
template <typename Observer>
void define_label(Assembler& as, Parser<Observer>& p, Token token)
{
  define_label_as(as, p, token.rest());
}

// Code mode: a mnemonic (any predefined name, registers too) and its operand.
template <typename Observer>
void parse_statement(Assembler& as, Parser<Observer>& p, Token token)
{
  if (token.front() == ':') {
    define_label(as, p, token);
    return;
  }
  reach(p, Stage::mnemonic);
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
  reach(p, Stage::data_word);
  if (address_known(p)) check_address(as);
  begin_word(p);
  append_operand(as, p, token, TokenRole::data_word);
  ++as.location_counter;
}

// .END ends the stream; past the last address its value, which is never
// read, is clamped rather than wrapped.
inline void end_program(Assembler& as)
{
  append_record(as, TAG_END, static_cast<std::int32_t>(std::min(as.location_counter, MAX_ADDRESS)));
}

// One statement, from its first token, already current_token; true at .END.
template <typename Observer>
bool parse_one(Assembler& as, Parser<Observer>& p, Token token)
{
  bool directive = token.front() == '.';
  if (directive && token == ".END") {
    p.observer.token(as, TokenRole::directive, 0);
    end_program(as);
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

}  // namespace vesk::parser

// Going on after an error, for an observer that recovers.
#include "recover.h"

namespace vesk::parser {

template <typename Observer>
void run(Assembler& as, SourceInput& input, Observer& observer)
{
  as.pass_number = 1;
  read_source(as, input);
  Parser<Observer> p{observer};
  if constexpr (Observer::RECOVERS) {
    Plan plan{take(as, p)};
    for (;;) {
      begin_statement(as, p, plan);
      try {
        if (parse_planned(as, p, plan)) return;
        plan = {rereads(as, plan) ? plan.token : take(as, p)};
      } catch (const FatalError& e) {
        // Errors that end the source or fill a table end the analysis too.
        if (!observer.error(as, e.message())) {
          end_stream(as, p, e.message());
          throw;
        }
        plan = recover(as, p, e.message());
        as.current_token = plan.token.text();
      }
    }
  } else {
    // take_token itself, not take(): through the wrapper, g++ no longer
    // threads each statement's end into the next one's dispatch.
    Token token = take_token(as);
    for (;;) {
      if (parse_one(as, p, token)) return;
      token = take_token(as);
    }
  }
}

}  // namespace vesk::parser

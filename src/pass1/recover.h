// Going on after an error, for an observer that recovers: the rule by which
// the analysis reports every fault of a source and nothing else. After an
// error, pass 1 goes on from where the statement at fault would have ended
// once mended, so that each fault gives one error, as the program would
// report it once the faults before it were mended:
// - A statement's records are dropped, so that pass 2 walks only statements
//   that parsed; an instruction or word that failed still takes its word
//   (not a number or "#" token in instruction position, most likely an
//   operand too many, nor a token after a ";" glued to another).
// - A value that failed (an origin, a .SYMBOL value, an operand): if the
//   token taken for it is a directive or stands on a later line than the
//   statement's first token, the value was left out and the token begins
//   the next statement; so too for an origin followed by what starts code
//   (in code) or by what does not start like a number (in data). Otherwise
//   the token was the value, written wrong.
//   A section whose origin failed keeps its mode, with no address until
//   the next origin.
// - An immediate operand written without its "#" is kept as the operand.
// - A .SYMBOL name that failed (a duplicate, too long) still has its value
//   read; one that is a mnemonic begins code, as a source starts in symbol
//   mode; so does a label taken as a name whose value then failed.
// - In instruction position, a token that is no mnemonic: "END", "CODE",
//   "DATA" and "SYMBOL" are taken as the directive; "NAME:" as the label
//   :NAME; a token near exactly one operand form of mnemonics, as the
//   observer judges, as that mnemonic with its operand. Otherwise the
//   token after it on its line is its operand (short of a label or a
//   directive; a register or mnemonic name is an operand as often as not),
//   and the tokens after that are skipped up to one that can start a
//   statement: a directive, a label or a mnemonic.
// - After a token with a ";" glued to it, the rest of its piece is a
//   comment once mended: an error there skips to the next piece.
// - At the end of the source or with the stream full, the stream is ended
//   over the statements that parsed, so that pass 2 runs on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vesk/diagnostics.h"
#include "vesk/pass1.h"
#include "vesk/source.h"
#include "vesk/symbols.h"

namespace vesk::parser {

// The last symbol number of a mnemonic; registers follow.
inline constexpr std::int32_t LAST_MNEMONIC = static_cast<std::int32_t>(INSTRUCTION_SET.size());

inline bool is_directive(Token token)
{
  return token == ".END" || token == ".SYMBOL" || token == ".CODE" || token == ".DATA";
}

inline bool is_mnemonic(const Assembler& as, Token token)
{
  std::int32_t number = find_symbol(as, token);
  return number > 0 && number <= LAST_MNEMONIC && symbol_kind(as, number) == KIND_PREDEFINED;
}

// A token that can begin a statement in code mode.
inline bool starts_code(const Assembler& as, Token token)
{
  return token.front() == ':' || is_directive(token) || is_mnemonic(as, token);
}

// A token that was most likely meant as a number: it starts like one.
inline bool looks_numeric(Token token)
{
  char c = token.front();
  return (c >= '0' && c <= '9') || c == '-' || c == '+';
}

inline bool reads_as_operand(Token token)
{
  return token.front() == '#' || parse_number(token).is_number;
}

// The section that code begins without a .CODE: its origin is unknown.
template <typename Observer>
void begin_code_here(Assembler& as, Parser<Observer>& p)
{
  append_record(as, TAG_CODE, 0);
  p.mode = Mode::code;
  p.address_known = false;
  p.observer.origin_failed(as);
}

template <typename Observer>
void begin_statement(Assembler& as, Parser<Observer>& p, const Plan& plan)
{
  // Code that begins without a .CODE keeps its section whatever follows.
  if (plan.resume == Resume::code_here || plan.resume == Resume::labelled_code) begin_code_here(as, p);
  std::int32_t first = as.record_index;
  // A kept mnemonic's record belongs to the operand that follows it.
  if (plan.resume == Resume::immediate) --first;
  p.statement = {
      first, p.statement.first_record, plan.token.empty() ? 0 : token_offset(as, plan.token), 0, Stage::head, 0, false};
}

// A label whose name is the text of a token less its first or last byte.
template <typename Observer>
std::int32_t define_label_named(Assembler& as, Parser<Observer>& p, std::string_view name)
{
  if (name.size() >= NAME_SIZE) fatal_error(MSG_NAME_TOO_LONG);
  return define_label_as(as, p, PaddedText<NAME_SIZE>(name).token());
}

// A statement after an error, as its plan says to read it; true at .END.
template <typename Observer>
bool parse_planned(Assembler& as, Parser<Observer>& p, const Plan& plan)
{
  Token token = plan.token;
  if (token.empty()) fatal_error(MSG_UNEXPECTED_EOF);
  switch (plan.resume) {
    case Resume::as_read: return parse_one(as, p, token);
    case Resume::end: end_program(as); return true;
    case Resume::code: start_section(as, p, TAG_CODE, Mode::code); break;
    case Resume::data: start_section(as, p, TAG_DATA, Mode::data); break;
    case Resume::symbol: p.mode = Mode::symbol; break;
    case Resume::label: define_label_named(as, p, token.text().substr(0, token.size() - 1)); break;
    case Resume::code_here: return parse_one(as, p, token);
    case Resume::labelled_code: {
      // The name's token is the label's; its address is unknown.
      reach(p, Stage::label);
      std::int32_t label = intern_symbol(as, PaddedText<NAME_SIZE>(symbol_name(as, plan.symbol).substr(1)).token());
      if (!defined(as, p, label)) p.observer.define(label);
      p.observer.relabel(as, plan.symbol, label);
      return parse_one(as, p, token);
    }
    case Resume::immediate:
      reach(p, Stage::operand);
      begin_word(p);
      append_operand(as, p, token, TokenRole::operand);
      if (p.address_known) ++as.location_counter;
      break;
    case Resume::symbol_value: define_value(as, p, 0); break;
    case Resume::instruction: {
      // The operand is the plan's token, or for a mnemonic without one the
      // next statement's first (rereads()); the mnemonic's record comes first.
      reach(p, Stage::operand);
      begin_word(p);
      std::int32_t opcode = symbol_value(as, plan.symbol);
      append_record(as, TAG_OP, opcode);
      OperandForm form = operand_form(opcode);
      if (form != OperandForm::none) {
        append_operand(as, p, form == OperandForm::immediate ? token.rest() : token, TokenRole::operand);
      }
      if (p.address_known) ++as.location_counter;
      break;
    }
  }
  return false;
}

// Whether the plan's token is read again, as the next statement's first.
inline bool rereads(const Assembler& as, const Plan& plan)
{
  return plan.resume == Resume::instruction && operand_form(symbol_value(as, plan.symbol)) == OperandForm::none;
}

// The next token, noted as one that no role took.
template <typename Observer>
Token skip(Assembler& as, Parser<Observer>& p, Token token)
{
  as.current_token = token.text();
  p.observer.token(as, TokenRole::unknown, 0);
  return next_token(as, p.observer.reader_log());
}

// After an error at a value (an origin, a .SYMBOL value, an operand):
// whether the value was left out, so that the token taken for it begins
// the next statement.
template <typename Observer>
bool value_left_out(const Assembler& as, const Parser<Observer>& p, Token failed)
{
  return !failed.empty() && (is_directive(failed) || !p.observer.same_line(p.statement.head, token_offset(as, failed)));
}

template <typename Observer>
Plan after_value(Assembler& as, Parser<Observer>& p, Token failed)
{
  if (value_left_out(as, p, failed)) return {failed};
  return {next_token(as, p.observer.reader_log())};
}

// After an error in instruction position at `failed`.
template <typename Observer>
Plan after_mnemonic(Assembler& as, Parser<Observer>& p, Token failed)
{
  if (failed == "END") return {failed, Resume::end};
  if (failed == "CODE") return {failed, Resume::code};
  if (failed == "DATA") return {failed, Resume::data};
  if (failed == "SYMBOL") return {failed, Resume::symbol};
  if (failed.size() > 1 && failed.text().back() == ':' && failed.front() != ':') return {failed, Resume::label};
  std::size_t at = token_offset(as, failed);
  std::int64_t piece = as.line_number;
  bool commented = p.observer.in_comment_once_mended(as, at);
  std::string_view text = p.observer.text_at(at, failed.size());  // stays valid past this line
  Token next = next_token(as, p.observer.reader_log());
  if (commented) {
    while (!next.empty() && as.line_number == piece) next = skip(as, p, next);
    return {next};
  }
  bool on_line = !next.empty() && p.observer.same_line(at, token_offset(as, next));
  // What is written after it on its line is its operand, short of what
  // can start a statement: a label, a directive or a mnemonic (a register
  // name passes the mnemonic test, but is almost always an operand).
  bool operand = on_line && !starts_code(as, next);
  std::int32_t meant = p.observer.mnemonic_meant(as, text, operand ? &next : nullptr);
  if (meant > 0) return {next, Resume::instruction, meant};
  if (operand) next = skip(as, p, next);
  on_line = !next.empty() && p.observer.same_line(at, token_offset(as, next));
  while (on_line && !starts_code(as, next)) {
    next = skip(as, p, next);
    on_line = !next.empty() && p.observer.same_line(at, token_offset(as, next));
  }
  return {next};
}

// Where pass 1 goes on after an error of the statement, whose records are
// dropped; the token at fault is current_token.
template <typename Observer>
Plan recover(Assembler& as, Parser<Observer>& p, std::string_view message)
{
  Statement& s = p.statement;
  Token failed = current_token_of(as);
  bool word = s.instruction && p.address_known;
  as.record_index = s.first_record;
  if (s.section != 0) {
    // The stream still needs the section's record, whose origin is unknown.
    append_record(as, s.section, 0);
    p.address_known = false;
    p.observer.origin_failed(as);
  }
  // R7 to R9 fail as the mnemonic they stand for, not at an operand.
  if (message == MSG_UNDEFINE_OP) s.stage = Stage::mnemonic;
  Plan plan;
  switch (s.stage) {
    case Stage::head:
    case Stage::label:
    case Stage::data_word: plan = {next_token(as, p.observer.reader_log())}; break;
    case Stage::origin:
      // An origin left out: what follows begins the section's statements.
      if (!failed.empty() && (p.mode == Mode::code ? starts_code(as, failed) : !looks_numeric(failed))) {
        plan = {failed};
      } else {
        plan = after_value(as, p, failed);
      }
      break;
    case Stage::symbol_name:
      // The value is read after the name, from the name on.
      plan = {failed,
              message == MSG_DUPLICATE_SYMBOL && is_mnemonic(as, failed) ? Resume::code_here : Resume::symbol_value};
      break;
    case Stage::symbol_value:
      if (s.name > 0) p.observer.define(s.name);
      if (message == MSG_EXPECT_NUMBER && s.name > 0 && symbol_name(as, s.name).starts_with(':') &&
          !is_directive(failed)) {
        plan = {failed, Resume::labelled_code, s.name};
      } else {
        plan = after_value(as, p, failed);
      }
      break;
    case Stage::mnemonic:
      if (failed.empty()) break;
      if (reads_as_operand(failed) || p.observer.in_comment_once_mended(as, token_offset(as, failed))) word = false;
      plan = after_mnemonic(as, p, failed);
      // Read as it was meant, it takes a word of its own, or none.
      if (plan.resume != Resume::as_read) word = false;
      break;
    case Stage::operand:
      if (message == MSG_EXPECT_IMMEDIATE && !value_left_out(as, p, failed)) {
        // Kept with its mnemonic, whose record is the statement's first.
        as.record_index = s.first_record + 1;
        word = false;
        plan = {failed, Resume::immediate};
      } else {
        plan = after_value(as, p, failed);
      }
      break;
  }
  if (word) ++as.location_counter;
  return plan;
}

// At the end of the source, or with the stream full, the stream is ended
// over the statements that parsed, for pass 2.
template <typename Observer>
void end_stream(Assembler& as, Parser<Observer>& p, std::string_view message)
{
  if (message != MSG_UNEXPECTED_EOF && message != MSG_OUT_OF_MEMORY) return;
  std::int32_t end = p.statement.first_record;
  if (end >= MAX_RECORDS) end = p.statement.previous_first;
  as.record_index = end;
  append_record(as, TAG_END, 0);
  p.observer.stream_ended(as);
}

}  // namespace vesk::parser

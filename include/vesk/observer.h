// What the passes tell an observer, and the observer that the program runs
// with: none. The passes take the observer as a template parameter, so that
// the program's build, with NoObserver, compiles every hook away; the
// analysis passes one that records what the teaching tools need and goes
// on after an error.
#pragma once

#include <cstdint>
#include <string_view>

#include "vesk/state.h"

namespace vesk {

struct Number;  // vesk/source.h

// What a token is to pass 1.
enum class TokenRole : std::uint8_t {
  directive,     // .SYMBOL, .CODE, .DATA, .END
  origin,        // the number after .CODE or .DATA
  symbol_name,   // a name defined in symbol mode
  symbol_value,  // its value
  label,         // :NAME
  mnemonic,      // a predefined name in instruction position
  operand,       // an instruction's operand, "#" included
  data_word,     // a word of a data section
  unknown,       // a token at fault that has no role, or one skipped after an error
};

// What an object line is.
enum class ObjectLineKind : std::uint8_t { address, instruction, word, end };

// The hooks, each called with the state as it stands. Pass 1:
//   token(as, role, symbol, number): current_token has been taken and
//     given its role; symbol is the symbol it names or defines, or 0;
//     number, if not null, is how it reads as a number; for a
//     token that appended a record, that record is the last one.
// Pass 2:
//   line(as, kind, first_record): the line just written came from the
//     records from first_record on.
// An observer whose RECOVERS is true goes on after an error (the parser's
// recover() has the rule), and has these hooks more:
//   reader_log(): the log that pass 1 reads the source with.
//   error(as, message): an error was raised with the state as it stood;
//     false ends the run, as for the errors that end the source or fill a
//     table.
//   origin_failed(as): a section's origin failed, or code began where a
//     source starts in symbol mode; its mode holds, with no address until
//     the next origin.
//   same_line(a, b): no line end lies between the source offsets a < b.
//   defined(symbol), define(symbol): whether a name was defined where its
//     value could not be given, and noting that it was.
//   relabel(as, from, to): the symbol definition of `from` was a label,
//     now the symbol `to`.
//   stream_ended(as): pass 1 ended with an error at the end of the source
//     or with a full stream, and ended the stream over the statements that
//     parsed, for pass 2.
//   in_comment_once_mended(as, at): the token at source offset `at`, of the
//     current piece, has a ";" glued to it, or follows one that has: it is
//     in a comment once the source is mended.
//   text_at(at, size): the source's bytes from offset `at`, as written.
//   mnemonic_meant(as, text, operand): the symbol of the mnemonic that a
//     token in instruction position was most likely meant to be, given the
//     operand after it on its line (null for none); 0 when none is.
struct NoObserver {
  static constexpr bool RECOVERS = false;
  void token(const Assembler& /*as*/, TokenRole /*role*/, std::int32_t /*symbol*/, const Number* /*number*/ = nullptr)
  {
  }
  void line(const Assembler& /*as*/, ObjectLineKind /*kind*/, std::int32_t /*first_record*/) {}
};

}  // namespace vesk

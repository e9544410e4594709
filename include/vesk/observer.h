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
//   token(as, role, symbol): current_token has been taken and given its
//     role; symbol is the symbol it names or defines, or 0; for a token
//     that appended a record, that record is the last one.
//   address_known(): false while a section whose origin failed goes on.
// Pass 2:
//   line(as, kind, first_record): the line just written came from the
//     records from first_record on.
// An observer whose RECOVERS is true goes on after an error, and has three
// hooks more:
//   error(as, message): an error was raised with the state as it stood;
//     false ends the run, as for the errors that end the source or fill a
//     table.
//   origin_failed(as): a section's origin failed; its mode holds, with no
//     address until the next origin.
//   next_line_offset(as): where in the source the physical line after
//     current_token's starts, at which pass 1 resumes.
struct NoObserver {
  static constexpr bool RECOVERS = false;
  void token(const Assembler& /*as*/, TokenRole /*role*/, std::int32_t /*symbol*/) {}
  [[nodiscard]] static constexpr bool address_known() { return true; }
  void line(const Assembler& /*as*/, ObjectLineKind /*kind*/, std::int32_t /*first_record*/) {}
};

}  // namespace vesk

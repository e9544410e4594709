// Mistakes that people make, put into valid programs at three kinds of
// place, each with the edit that mends it; the statements of a valid
// program as pass 1 splits them; and vesk's first error taken apart, with
// the place of its token. Together they let vesk itself say which errors
// a faulty program holds: the measure that the analysis is held to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generate.h"
#include "vesk/analysis.h"
#include "vesk/driver.h"

namespace vesk::test {

enum class FaultKind : std::uint8_t {
  misspelled_mnemonic,   // LDAA 5
  missing_hash,          // ADDI 5
  non_decimal_value,     // BADVALUE 0x10, in symbol mode
  duplicate_label,       // :ADD, or a name defined before
  operand_after_none,    // RET 5
  undefined_name,        // LDA NOWHERE, or NOWHERE as a data word
  glued_operand,         // LDA X;load: the operand is the name X;LOAD
  glued_words,           // LDA X;load it: IT stands where an instruction belongs
  glued_mnemonic,        // NOP;note
  misspelled_register,   // MVX R2
  misspelled_immediate,  // XORX #5
  colon_last,            // LOOP: for :LOOP, whose uses stay
  dotless_end,           // END for .END, in code mode
  dotless_directive,     // DATA 5 for .DATA 5 (or CODE 5), in code mode
  missing_origin,        // .CODE, its section's statements next
  code_before_code,      // the first .CODE left out: code read in symbol mode
  byte_order_mark,       // EF BB BF at the very start
  label_in_data,         // :L among data words
};
inline constexpr std::size_t FAULT_KINDS = 18;

enum class Placement : std::uint8_t {
  own_line,    // a line of its own
  line_start,  // first on an existing line, that line's own tokens after it
  mid_line,    // between two tokens of an existing line
};
inline constexpr std::size_t PLACEMENTS = 3;

std::string_view name_of(FaultKind kind);
std::string_view name_of(Placement placement);

struct PlacedFault {
  FaultKind kind = FaultKind::misspelled_mnemonic;
  std::size_t start = 0;  // its first byte, or where the valid text was changed
  // Restores the valid text; a fault on a line of its own leaves that line
  // blank, so that every other line keeps its number.
  TextEdit mend;
  int pass = 1;      // the pass in which vesk finds it
  std::string name;  // pass 2: the name without a value, upper-cased
};

struct FaultyProgram {
  std::string source;
  std::vector<PlacedFault> faults;  // in source order, offsets into source
};

// Up to `count` faults of kinds drawn from the seed, all at `placement`,
// into a valid program. No two share a line, nor the lines that one's
// error reaches, so that each error of vesk's has one fault to blame.
FaultyProgram inject_faults(std::string_view valid, std::uint32_t seed, Placement placement, std::size_t count);

// One fault of `kind` at `placement`, at a place drawn from the seed; none
// when the program has no such place.
std::optional<FaultyProgram> inject_fault(std::string_view valid, std::uint32_t seed, FaultKind kind,
                                          Placement placement);

// The same program with some lines joined to the next, where neither holds
// a comment: more statements share a line, directives and .END too.
std::string join_lines(std::string_view valid, std::uint32_t seed);

enum class ParseMode : std::uint8_t { symbol, code, data };

// A statement as pass 1 reads it: a directive with its origin, a symbol
// and its value, a label, an instruction with its operand, a data word.
struct Statement {
  std::size_t first = 0;               // its first token, an index into the tokens
  std::size_t count = 0;               // how many tokens it has
  ParseMode mode = ParseMode::symbol;  // the mode it starts in
};

// The statements of a valid program, up to and including its .END.
std::vector<Statement> statements_of(const std::vector<ModelToken>& tokens);

// vesk's first error, taken apart.
struct FirstError {
  RunEnd end = RunEnd::complete;
  std::string printed;  // the diagnostic as vesk prints it
  std::string object;   // the object text, when complete
  int pass = 0;
  std::int64_t line = 0;
  std::string message;  // without the token
  Code code = Code::undefined_op;
  std::string token;       // pass 1: as printed, upper-cased
  std::size_t offset = 0;  // pass 1: where the token starts; the end of the source for none
};

// Assembles the source in memory, on a fresh state.
FirstError first_error(std::string_view source);

}  // namespace vesk::test

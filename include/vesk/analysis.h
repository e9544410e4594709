// The analysis of a program, for the tools that explain it: where every
// token is, what each line became, every error and the warnings for what
// assembles but is almost surely a mistake. It runs the same reader,
// parser and passes as the program, with an observer that the program's
// build does not have, and it goes on after an error where the program
// stops; its outcome is still the program's, byte for byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk/driver.h"
#include "vesk/observer.h"
#include "vesk/source.h"
#include "vesk/symbols.h"

namespace vesk {

// Byte offsets into the source, [begin, end).
struct SourceRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct TokenInfo {
  SourceRange range;      // the token's bytes
  std::int64_t line = 0;  // the line vesk's messages give it: pieces of 199 characters
  TokenRole role = TokenRole::unknown;
  std::int32_t symbol = 0;              // the symbol it names or defines (labels without ":"), 0 if none
  std::optional<std::int64_t> address;  // a label's, mnemonic's or data word's address, where known
  // The token as the number reader reads it (an immediate without its
  // "#"): "-" is 0, "007" is 7; is_number is false for a name.
  Number number;
  bool ends_program = false;  // the .END that pass 1 stopped at
};

// The instruction a mnemonic token stands for (a register in instruction
// position stands for the mnemonic of its opcode); nullptr for any other
// token, and for R7 to R9, which stand for none.
const Instruction* instruction_of(const TokenInfo& token);

enum class SectionKind : std::uint8_t { code, data };

struct Section {
  SectionKind kind = SectionKind::code;
  std::optional<std::int32_t> origin;  // nullopt when the origin failed
  std::int64_t end = 0;                // one past its last address (the origin when empty)
  std::int32_t directive = -1;         // index of its .CODE or .DATA token
};

// One line of the object text and what its fields mean.
struct ObjectLine {
  ObjectLineKind kind = ObjectLineKind::end;
  SourceRange text;               // its characters in Analysis::object, without the newline
  std::int64_t address = 0;       // an instruction's or word's address; a section's origin
  std::int32_t opcode = -1;       // an instruction's opcode
  std::int32_t function = 0;      // an instruction line's first number (L, R 14, I 15, R 13)
  std::int32_t value = 0;         // the operand's, the word's or the origin's value
  std::int32_t token = -1;        // the mnemonic, data word or directive it came from
  std::int32_t value_token = -1;  // the token that gave the value: operand, word or origin
};

enum class NameKind : std::uint8_t { label, symbol, mnemonic, register_name, undefined };

// A name of the program, or a predefined name that it uses.
struct NameInfo {
  std::int32_t symbol = 0;  // its symbol number
  std::string name;         // upper-cased, as the table holds it
  NameKind kind = NameKind::undefined;
  std::optional<std::int32_t> value;  // nullopt when it has none
  std::int32_t definition = -1;       // the token that defines it: a label or a symbol name
  std::vector<std::int32_t> uses;     // the tokens that use it: operands, data words, mnemonics
};

enum class Severity : std::uint8_t { error, warning };

// Stable codes of errors and warnings; see DIAGNOSTIC_CODES.
enum class Code : std::uint8_t {
  undefined_op,
  undefine_op,
  expect_number,
  expect_immediate,
  duplicate_label,
  duplicate_symbol,
  undefined_symbol,
  symbol_table_full,
  out_of_memory,
  unexpected_eof,
  number_range,
  name_too_long,
  address_range,
  register_as_mnemonic,
  mnemonic_as_data,
  line_in_pieces,
  nul_byte,
  lone_cr,
  unused_name,
  sections_overlap,
  text_after_end,
};

// What each code means: its stable name, its severity, and a help text
// that says how to mend it. The one table of these; the docs repeat it.
struct CodeInfo {
  Code code;
  std::string_view name;  // "E01" ... for errors, "W01" ... for warnings
  Severity severity;
  std::string_view title;  // a few words, also the heading in docs/language.md, whose anchor is `name`
  std::string_view help;
};
extern const std::array<CodeInfo, 21> DIAGNOSTIC_CODES;
const CodeInfo& code_info(Code code);

// One change to the source: the bytes of `range` become `text`; an empty
// range inserts.
struct TextEdit {
  SourceRange range;
  std::string text;
};

// A fix for one diagnostic: what it does, in a few words ("Change to
// XORI"), and its edits, in source order and never overlapping.
struct Fix {
  std::string title;
  std::vector<TextEdit> edits;
};

struct Diagnostic {
  Code code = Code::undefined_op;
  Severity severity = Severity::error;
  std::string message;    // vesk's message and the token at fault: "undefined symbol NOWHERE"
  SourceRange range;      // the token at fault, or the bytes the warning is about
  std::int64_t line = 0;  // the line vesk's messages give it
  // What is wrong in this case, beyond the code's help, where the analysis
  // can tell; "Did you mean ...?" only for fixes that were proven. Often
  // empty: kept apart from the code's help, which a million diagnostics
  // would otherwise each copy.
  std::string hint;
  // Proven fixes where `fixes_proven`, else the candidates, which no tool
  // may offer before prove_fixes has kept them.
  std::vector<Fix> fixes;
  bool fixes_proven = false;

  // What the tools show: the code's help, then the hint.
  [[nodiscard]] std::string help() const;
};

struct Analysis {
  // The outcome, exactly as the program's: the object text that it writes
  // (whole, partial after a pass-2 error, empty after a pass-1 error, when
  // it writes none) and the first diagnostic as it prints it.
  RunEnd end = RunEnd::complete;
  std::string object;
  std::string first_diagnostic;

  std::vector<TokenInfo> tokens;         // in source order
  std::vector<Section> sections;         // in source order
  std::vector<ObjectLine> object_lines;  // the lines of `object`, in order
  // After a pass-1 error, when the statements as the analysis read them on
  // make a stream that pass 2 can walk: the object text that pass 2 writes
  // from them and its lines. It is what vesk would write once the errors
  // are mended as the analysis guessed, so the tools show it as such;
  // empty in every other case, where `object` is vesk's.
  std::string mended_object;
  std::vector<ObjectLine> mended_lines;
  std::vector<NameInfo> names;  // by symbol number
  // Every error, the one the program prints first and then the others in
  // source order; then every warning, in source order.
  std::vector<Diagnostic> diagnostics;
  // True when there were more than the analysis was asked to keep.
  bool diagnostics_cut = false;

  // What the reader passed over, as it read: each comment (from its ";" to
  // the end of its piece's text), each place where a line longer than a
  // piece was cut (an empty range where the next piece starts), each NUL
  // byte and each carriage return that belongs to a token or a comment.
  // Only what pass 1 read, up to and including the piece of .END.
  std::vector<SourceRange> comments;
  std::vector<SourceRange> piece_cuts;
  std::vector<SourceRange> nul_bytes;
  std::vector<SourceRange> lone_crs;
};

// Only the first this many diagnostics carry fixes: proving each costs an
// analysis of a copy per fix, so no tool proves more, and a million
// diagnostics' candidates would take far more memory than the source.
inline constexpr std::size_t MAX_FIXED_DIAGNOSTICS = 10000;

// The most bytes of copies that an analysis analyses to prove the fixes it
// was asked to prove: a fix is proven by analysing a copy of the whole
// source, so a large source of many errors would otherwise take hours.
inline constexpr std::size_t PROOF_BUDGET = std::size_t{4} << 20;

struct AnalysisOptions {
  // At most this many diagnostics (at least one): at an error past them the
  // analysis stops, as after an error that nothing can be trusted after,
  // and warnings past them are dropped.
  std::size_t max_diagnostics = SIZE_MAX;
  // At most this many errors: at the next one the analysis stops, and
  // diagnostics_cut says so.
  std::size_t max_errors = SIZE_MAX;
  // The fixes of at most this many diagnostics, the first in order, are
  // proven as the analysis ends, and only while the copies analysed to
  // prove them come to at most PROOF_BUDGET bytes; the others keep their
  // candidates.
  std::size_t prove_fixes = 0;
};

// Analyses a source held in memory; never throws for any input. The
// outcome is the program's, whatever the options.
Analysis analyse(std::string_view source, const AnalysisOptions& options);
inline Analysis analyse(std::string_view source, std::size_t max_diagnostics = SIZE_MAX)
{
  return analyse(source, AnalysisOptions{max_diagnostics, SIZE_MAX, 0});
}

// Proves the candidate fixes of diagnostic `index` of `analysis`, the
// analysis of `source`: each is applied to a copy of the source and the
// copy analysed. A fix is kept only if its diagnostic is gone, no other
// appears, and the rest of the analysis is unchanged beyond the edits.
// Marks the diagnostic's fixes proven and names the first in its help.
void prove_fixes(std::string_view source, Analysis& analysis, std::size_t index);

// The source with the fix's edits made.
std::string apply_fix(std::string_view source, const Fix& fix);

}  // namespace vesk

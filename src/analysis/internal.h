// What the parts of the analysis share: the recorder's findings that the
// advice, the warnings and the proof of fixes work from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vesk/analysis.h"

namespace vesk::detail {

// A text upper-cased as the reader upper-cases tokens: a to z only.
std::string upper(std::string_view text);

// The mnemonics nearest a token (upper-cased) that take `form`: only those
// near in proportion to its length, all at the one least distance, which
// `distance` is set to; at most three.
std::vector<const Instruction*> nearest_mnemonics(std::string_view token, OperandForm form,
                                                  std::size_t* distance = nullptr);

// The symbol number of a mnemonic's row.
std::int32_t symbol_of(const Instruction& instruction);

// What the analysis can say of one error beyond its code's help: what is
// wrong in this case, and the candidate fixes.
struct Advice {
  std::string hint;
  std::vector<Fix> fixes;
};

// A ";" glued to another token: the comment that the mended line starts.
struct GluedSemicolon {
  SourceRange token;  // the token that the ";" is part of
  std::int64_t line = 0;
  bool had_error = false;  // an error in pass 1 was reported for it
  bool reported = false;   // an error in pass 2 was
};

// What an error in pass 1 was at, for its advice.
struct ErrorSite {
  Code code = Code::undefined_op;
  SourceRange token;        // the token at fault, empty at the end of the source
  std::string_view text;    // its bytes as written
  const TokenInfo* before;  // the token just before it on its line, if any
  bool symbol_mode = false;
  const TokenInfo* name;  // for a failed .SYMBOL value: its name
};

std::string_view text_of(std::string_view source, SourceRange range);
// True when no line end lies between the offsets a and b, in either order.
bool same_line(std::string_view source, std::size_t a, std::size_t b);
std::string_view line_end_of(std::string_view source);

// The mnemonics near a token in instruction position that take the operand
// form written after it, as fixes.
// `meant` is set to the one mnemonic of the nearest, if there is one.
std::vector<Fix> misspelt_mnemonic(std::string_view written, SourceRange range, OperandForm form, std::size_t* distance,
                                   const Instruction** meant);
Fix remove_bom();

Advice advise_glued(std::string_view source, const GluedSemicolon& glued);
Advice advise_pass1(std::string_view source, const Analysis& analysis, const ErrorSite& site);
Advice advise_undefined(std::string_view source, const Analysis& analysis, const TokenInfo* token,
                        std::string_view name);
Advice advise_missing_end(std::string_view source, const Analysis& analysis);

// The warnings, from what the passes recorded; `used_later` marks by symbol
// the names that the tokens the analysis did not read, after an error that
// ended it, may use.
void add_warnings(std::string_view source, Analysis& out, std::size_t max_diagnostics,
                  const std::vector<bool>& used_later);

}  // namespace vesk::detail

// Sources made for the properties of the analysis: valid programs with
// every mnemonic and operand form, the same with faults put in on lines of
// their own, sources in odd shapes, and the reader's rules applied on their
// own to tell where each token lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vesk/analysis.h"

namespace vesk::test {

// What a fault put into a program is.
enum class Fault : std::uint8_t {
  misspelled_mnemonic,  // E01
  missing_hash,         // E04: an immediate operand without its #
  non_decimal_value,    // E03: a .SYMBOL value that is no decimal number
  duplicate_label,      // E05: a label of a predefined or earlier name
  operand_after_none,   // E01: an operand after RET, NOP or NOT
  undefined_name,       // E07: an operand or data word that names nothing
};

struct Injected {
  Fault fault = Fault::misspelled_mnemonic;
  Code code = Code::undefined_op;
  SourceRange range;  // the token at fault
  std::string token;  // as written
};

struct Program {
  std::string source;
  std::vector<Injected> faults;  // in source order
};

struct ProgramOptions {
  std::size_t faults = 0;   // how many to put in, each on a line of its own
  bool crlf = false;        // CR LF line ends throughout
  bool long_lines = false;  // some statements after a run of blanks that fills a piece
};

// A program that assembles, from the seed: symbols, code sections with
// every mnemonic and operand form, data sections, labels before and after
// their use, comments; with the faults asked for put in.
Program generate_program(std::uint32_t seed, const ProgramOptions& options = {});

// The source in odd shapes, from the seed: CR LF, lines of 196 to 402
// characters, runs of comment and blank lines, NUL bytes, carriage returns
// alone. The result may not assemble; with keep_meaning, only shapes that
// change no token are used, so that it assembles to the same object text
// as the source (a line over a piece may still move a token's line).
std::string reshape(std::string_view source, std::uint32_t seed, bool keep_meaning = false);

// The source with comment and blank lines put in front until it holds at
// least `bytes` bytes.
std::string inflate(std::string_view source, std::size_t bytes, std::uint32_t seed);

// A token as the reader's rules, applied here one byte at a time, hand it
// out: where it lies, the line number of its piece, its text upper-cased.
struct ModelToken {
  SourceRange range;
  std::int64_t line = 0;
  std::string text;
};
std::vector<ModelToken> model_tokens(std::string_view source);

// What the reader passes over that no token shows, by the same rules one
// byte at a time, for a reader that reads the whole source: each piece that
// goes on with a longer line, each comment, each carriage return of a token
// or a comment, and each NUL that hides the rest of its piece's text.
std::vector<ReaderEvent> model_reader_events(std::string_view source);

// The line that vesk's messages give the byte at `offset`: the number of
// its piece, by the same rules; the last line for the end of the source.
std::int64_t line_at(std::string_view source, std::size_t offset);

}  // namespace vesk::test

// The token reader: reads the source in pieces of at most 199 characters,
// counts them as lines, drops comments and hands out upper-cased tokens;
// plus the decimal-number test and reader that pass 1 uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "vesk/state.h"
#include "vesk/token.h"

namespace vesk {

// What the reader passes over that no token shows, in the order it meets
// it, as source offsets [begin, end):
//   comment: from a lone ";" to the end of its piece's text;
//   piece_cut: empty, where a piece starts that continues a longer line;
//   nul_byte: a NUL, which hides the rest of its piece's text;
//   lone_cr: a carriage return that is part of a token or a comment.
enum class ReaderEventKind : std::uint8_t { comment, piece_cut, nul_byte, lone_cr };
struct ReaderEvent {
  ReaderEventKind kind = ReaderEventKind::comment;
  std::size_t begin = 0;
  std::size_t end = 0;
};
// The log that the analysis's reader keeps; the program's keeps none, and
// its reader is built without the code that fills one.
struct ReaderLog {
  std::vector<ReaderEvent> events;
  // False when the caller knows the source holds no carriage return, so
  // that no token need be looked through for one.
  bool carriage_returns = true;
};

// Makes `input` the source that next_token reads, from its first byte.
void read_source(Assembler& as, SourceInput& input);

// The next token, upper-cased, inside the reader's line buffer, where it
// stays valid until the next line is read; empty at the end of the source,
// since a token never is. Does not set current_token.
Token next_token(Assembler& as);
// The same, noting in `log` what it passes over on the way.
Token next_token(Assembler& as, ReaderLog& log);

// Where a token of the current piece, or a part of one, starts in the
// source, counted in bytes from its first.
std::size_t token_offset(const Assembler& as, std::string_view text);
inline std::size_t token_offset(const Assembler& as, Token token)
{
  return token_offset(as, token.text());
}

// Takes the next token as current_token; fails with "unexpected end of file"
// (current_token then empty) when the source has none left.
Token take_token(Assembler& as);
Token take_token(Assembler& as, ReaderLog& log);

// current_token as a token of the reader's line buffer, for a caller that
// goes on from it; it stays valid until the next line is read. Empty when
// current_token is.
Token current_token_of(const Assembler& as);

// The current piece exactly as read, up to its first NUL byte if it has one.
std::string_view line_copy(const Assembler& as);

// How a text reads as a decimal number.
struct Number {
  bool is_number = false;  // an optional "-" and digits only
  bool in_range = false;   // and its value fits 32 bits
  std::int32_t value = 0;  // the value when both hold; "" and "-" are 0
};

// The one reader of decimal numbers, behind is_number, number_value and
// read_number; pass 1 reads each operand with it once, for the test and
// the value together.
Number parse_number(Token text);

// True for an optional "-" followed by any number of decimal digits; so the
// empty text and "-" alone are numbers.
bool is_number(Token text);

// The value of a text that is_number accepts; fails with "number out of
// range" when it does not fit 32 bits.
std::int32_t number_value(Token text);

// Takes the next token as current_token and returns its value; fails with
// "expect number", "number out of range" or "unexpected end of file".
std::int32_t read_number(Assembler& as);
std::int32_t read_number(Assembler& as, ReaderLog& log);

// A SourceInput over bytes in memory. A nonzero `chunk` hands them out at most
// that many at a time, as a pipe might.
class MemoryInput final : public SourceInput {
 public:
  explicit MemoryInput(std::string_view bytes, std::size_t chunk = 0) : bytes_(bytes), chunk_(chunk) {}
  std::size_t read(char* destination, std::size_t capacity) override;

 private:
  std::string_view bytes_;  // what is still to be handed out
  std::size_t chunk_;       // largest single read, 0 for unlimited
};

}  // namespace vesk

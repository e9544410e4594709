// The one assembler state: every fixed-capacity table and variable that a run
// of the assembler uses, plus the records that pass 1 hands to pass 2. Nothing
// here is allocated after construction; a test makes a fresh state per run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesk {

// Symbol kinds, stored in SymbolEntry::kind.
inline constexpr std::int32_t KIND_USER = '<';        // a name from the source
inline constexpr std::int32_t KIND_PREDEFINED = '>';  // a mnemonic or register

// The value of a symbol that has none; it can never be a defined value.
inline constexpr std::int32_t UNDEFINED_VALUE = INT32_MIN;

// Symbol numbers run from 1 to 999 (entry 0 is never used). Interning a new
// name when all 999 are taken fails with "symbol table is full\n".
inline constexpr std::int32_t SYMBOL_TABLE_SIZE = 1000;
// Hash buckets (a prime); never more than half full, so every probe ends.
inline constexpr std::int32_t BUCKET_COUNT = 2003;
// A name holds at most 31 characters and its NUL; a longer one fails with
// "name too long".
inline constexpr std::size_t NAME_SIZE = 32;
// The record stream holds 5000 records; one more fails with "out of memory".
inline constexpr std::int32_t MAX_RECORDS = 5000;
// Source lines are read in pieces of at most 199 characters (a carriage
// return before the newline not counted); each piece counts as a line.
inline constexpr std::size_t LINE_BUFFER_SIZE = 200;
inline constexpr std::size_t MAX_PIECE = LINE_BUFFER_SIZE - 1;
// Tokens are copied into the line buffer 16 bytes at a time, so a copy may
// run past the end of its piece; the slack also gives every token the
// read-ahead that a Token promises.
inline constexpr std::size_t LINE_BUFFER_SLACK = 56;
// Bytes read from the source at once. Tokens are found in place in this
// block, and a piece starts only once the block holds MAX_PIECE bytes of it
// and one more (for a CR LF), or all that is left of the source.
inline constexpr std::size_t READ_BLOCK_SIZE = std::size_t{128} * 1024;
// Newlines are found 64 bytes at a time; the block has that much slack after
// its data so that reading a whole span never leaves it.
inline constexpr std::size_t SCAN_SPAN = 64;
// Every object line consumes at least one record and has at most 19
// characters ("R 14 13 -2147483647") and its newline, so the whole object
// text fits this buffer; the slack lets a line's fixed start, or a number's
// digits, be stored as one 8-byte word.
inline constexpr std::size_t OBJECT_LINE_MAX = 20;
inline constexpr std::size_t OBJECT_TEXT_SIZE = static_cast<std::size_t>(MAX_RECORDS) * OBJECT_LINE_MAX + 8;

// Record tags (character codes). The three section tags are consecutive.
inline constexpr char TAG_CODE = '@';    // .CODE; value: the origin
inline constexpr char TAG_DATA = 'A';    // .DATA; value: the origin
inline constexpr char TAG_END = 'B';     // .END; value: the location counter
inline constexpr char TAG_OP = '>';      // an instruction; value: the opcode
inline constexpr char TAG_SYMBOL = '<';  // a name operand; value: symbol number
inline constexpr char TAG_NUMBER = '=';  // a number operand; value: the number

struct SymbolEntry {
  std::array<char, NAME_SIZE> name{};  // NUL-terminated, compared byte for byte
  std::int32_t value = 0;              // UNDEFINED_VALUE while it has none
  std::int32_t kind = 0;               // KIND_USER or KIND_PREDEFINED
};

struct StreamRecord {
  char tag = 0;            // one of the six TAG_ codes
  std::int32_t value = 0;  // meaning depends on the tag
  std::int64_t line = 0;   // line_number when the record was appended
};

// Where the token reader gets its bytes from. read() fills at most `capacity`
// bytes and returns how many it gave; 0 means the end of the source (or a
// read error, which the reader treats the same way).
class SourceInput {
 public:
  SourceInput() = default;
  SourceInput(const SourceInput&) = default;
  SourceInput(SourceInput&&) = default;
  SourceInput& operator=(const SourceInput&) = default;
  SourceInput& operator=(SourceInput&&) = default;
  virtual ~SourceInput() = default;

  virtual std::size_t read(char* destination, std::size_t capacity) = 0;
};

// Room for the token reader's state: its block and line buffer, and up to
// 32 words of positions and flags besides. The state itself is private to
// the token reader (src/source/reader_fields.h), which asserts that it fits,
// so a change to it rebuilds the reader alone. Zero bytes are its state
// before a source is read.
inline constexpr std::size_t SOURCE_READER_SIZE =
    READ_BLOCK_SIZE + SCAN_SPAN + LINE_BUFFER_SIZE + LINE_BUFFER_SLACK + 32 * sizeof(std::uint64_t);

// The token reader's state, held in place in the Assembler: its operations
// are in vesk/source.h.
class SourceReader {
 private:
  friend class TokenReader;

  alignas(std::max_align_t) std::array<std::byte, SOURCE_READER_SIZE> storage_{};
};

struct Assembler {
  // Symbols.
  std::array<SymbolEntry, SYMBOL_TABLE_SIZE> symbol_table{};  // by symbol number
  std::array<std::int32_t, BUCKET_COUNT> bucket_table{};      // 0 or a symbol number
  std::int32_t symbol_count = 0;                              // highest number in use

  // Record stream: the append position in pass 1, the read cursor in pass 2.
  std::array<StreamRecord, MAX_RECORDS> record_stream{};
  std::int32_t record_index = 0;

  // Run state. The counters are wider than the 32-bit values they hold so
  // that stepping past the last address or line is never an overflow.
  std::int64_t location_counter = 0;  // address of the next instruction or word
  std::int64_t line_number = 0;       // pieces read so far; the first is 1
  std::int32_t pass_number = 0;       // 1 or 2; selects the diagnostic format
  std::string_view current_token;     // token at fault in pass-1 diagnostics

  SourceReader reader;

  // Object output, which main writes to the object file. The line being
  // built, object_line, is formatted in place just past the text written so
  // far, so no line is ever copied.
  std::array<char, OBJECT_TEXT_SIZE> object_text{};
  std::size_t object_text_size = 0;  // lines written, each with its newline
  std::size_t object_line_size = 0;  // characters of object_line
};

// The object text written so far.
inline std::string_view object_text(const Assembler& as)
{
  return {as.object_text.data(), as.object_text_size};
}

}  // namespace vesk

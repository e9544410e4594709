// Pass 2: one linear walk over the record stream. Each object line is
// formatted into object_line, in place just past the text written so far,
// and write_object_line then ends it; names are resolved only here, so
// forward references need no fix-up.
#include <array>
#include <bit>
#include <cstring>

#include "vesk/diagnostics.h"
#include "vesk/pass2.h"
#include "vesk/symbols.h"
#include "walk.h"

namespace vesk {
namespace {

// 0 to 9999 in decimal without leading zeros, each as the bytes of one
// little-endian word, NUL-padded: most values that an object file holds are
// written by one load and one store.
constexpr std::array<std::uint32_t, 10000> short_decimals = [] {
  std::array<std::uint32_t, 10000> t{};
  for (std::uint32_t u = 0; u < t.size(); ++u) {
    // The last digit is shifted in first, so it ends up in the highest byte.
    std::uint32_t word = 0;
    for (std::uint32_t rest = u;; rest /= 10) {
      word = word << 8 | ('0' + rest % 10);
      if (rest < 10) break;
    }
    t[u] = word;
  }
  return t;
}();

// Writes u, below 10^4, without leading zeros at p; returns the end. The
// word's last byte may go past it, into bytes that the line writes next.
char* put_short(char* p, std::uint32_t u)
{
  std::uint32_t word = short_decimals[u];
  std::memcpy(p, &word, sizeof word);
  // Never 0, since every entry has a digit; | 1 lets the compiler know.
  return p + (std::bit_width(word | 1) + 7) / 8;
}

// "0000" to "9999", each as the bytes of one word.
constexpr std::array<std::uint32_t, 10000> four_digits = [] {
  std::array<std::uint32_t, 10000> t{};
  for (std::uint32_t u = 0; u < t.size(); ++u) {
    for (std::uint32_t k = 0, rest = u; k < 4; ++k, rest /= 10) t[u] |= ('0' + rest % 10) << (8 * (3 - k));
  }
  return t;
}();

// Writes u, below 10^4, as exactly four digits at p; returns the end.
char* put_four(char* p, std::uint32_t u)
{
  std::memcpy(p, &four_digits[u], 4);
  return p + 4;
}

// Writes " n" in decimal at p, as printf's "%d" writes it; returns the end.
char* put_number(char* p, std::int32_t n)
{
  *p++ = ' ';
  auto u = static_cast<std::uint32_t>(n);
  if (n < 0) {
    *p++ = '-';
    u = 0U - u;
  }
  if (u < 10000) return put_short(p, u);
  // Five digits, as larger constants mostly have: the first alone.
  if (u < 100000) {
    std::uint32_t first = u / 10000;
    *p = static_cast<char>('0' + first);
    return put_four(p + 1, u - first * 10000);
  }
  if (u < 100000000) return put_four(put_short(p, u / 10000), u % 10000);
  return put_four(put_four(put_short(p, u / 100000000), u / 10000 % 10000), u % 10000);
}

// The fixed start of a line and, for the small function numbers that
// instructions have, the number after it: at most 8 characters, as one
// word, so that a line's start is one store.
struct LineStart {
  std::uint64_t word;  // its characters, NUL-padded
  std::size_t size;
};

constexpr LineStart line_start(std::string_view text)
{
  std::uint64_t word = 0;
  for (std::size_t i = text.size(); i-- > 0;) word = word << 8 | static_cast<unsigned char>(text[i]);
  return {word, text.size()};
}

// Function numbers below this come with their line's start.
constexpr std::int32_t SHORT_FUNCTIONS = 16;

// A line's start followed by " f", for every f below SHORT_FUNCTIONS.
struct LineStarts {
  LineStart bare;                                 // the start alone
  std::array<LineStart, SHORT_FUNCTIONS> with{};  // the start and " f"
};

constexpr LineStarts line_starts(std::string_view text)
{
  LineStarts starts{line_start(text), {}};
  for (std::int32_t f = 0; f < SHORT_FUNCTIONS; ++f) {
    std::array<char, 8> chars{};
    std::size_t n = 0;
    for (char c : text) chars[n++] = c;
    chars[n++] = ' ';
    if (f >= 10) chars[n++] = static_cast<char>('0' + f / 10);
    chars[n++] = static_cast<char>('0' + f % 10);
    starts.with[static_cast<std::size_t>(f)] = line_start({chars.data(), n});
  }
  return starts;
}

constexpr LineStarts ADDRESS_LINE = line_starts("a");
constexpr LineStarts WORD_LINE = line_starts("w");
constexpr LineStarts L_LINE = line_starts("L");
constexpr LineStarts R_LINE = line_starts("R 14");
constexpr LineStarts I_LINE = line_starts("I 15");
constexpr LineStarts R13_LINE = line_starts("R 13");

// The start of object_line, just past the lines written.
char* object_line(Assembler& as)
{
  return as.object_text.data() + as.object_text_size;
}

// Stores a line's start at p, as one word whose bytes past it are
// overwritten next or lie in the object text's slack; returns its end.
char* put_start(char* p, const LineStart& start)
{
  std::memcpy(p, &start.word, sizeof start.word);
  return p + start.size;
}

// Formats "START n" into object_line.
void format_line(Assembler& as, const LineStarts& start, std::int32_t n)
{
  char* begin = object_line(as);
  char* p = put_number(put_start(begin, start.bare), n);
  as.object_line_size = static_cast<std::size_t>(p - begin);
}

// Formats "START a b" into object_line.
void format_line(Assembler& as, const LineStarts& start, std::int32_t a, std::int32_t b)
{
  char* begin = object_line(as);
  char* p = a >= 0 && a < SHORT_FUNCTIONS ? put_start(begin, start.with[static_cast<std::size_t>(a)])
                                          : put_number(put_start(begin, start.bare), a);
  p = put_number(p, b);
  as.object_line_size = static_cast<std::size_t>(p - begin);
}

}  // namespace

void format_l_line(Assembler& as, std::int32_t a, std::int32_t b)
{
  format_line(as, L_LINE, a, b);
}

void format_r_line(Assembler& as, std::int32_t a, std::int32_t b)
{
  format_line(as, R_LINE, a, b);
}

void format_i_line(Assembler& as, std::int32_t a, std::int32_t b)
{
  format_line(as, I_LINE, a, b);
}

void write_object_line(Assembler& as)
{
  object_line(as)[as.object_line_size] = '\n';
  as.object_text_size += as.object_line_size + 1;
}

bool is_section_boundary(char tag)
{
  return tag == TAG_CODE || tag == TAG_DATA || tag == TAG_END;
}

std::int32_t resolve_operand(Assembler& as)
{
  const StreamRecord& record = as.record_stream[static_cast<std::size_t>(as.record_index)];
  std::int32_t value = UNDEFINED_VALUE;
  if (record.tag == TAG_SYMBOL) {
    value = symbol_value(as, record.value);
  } else if (record.tag == TAG_NUMBER) {
    value = record.value;
  }
  // The cursor stays on the operand, so that the message names its line.
  if (value == UNDEFINED_VALUE) fatal_error(MSG_UNDEFINED_SYMBOL);
  ++as.record_index;
  return value;
}

void generate_instruction(Assembler& as)
{
  // The cursor moves first, so a rejected opcode names the next record's line.
  std::int32_t opcode = as.record_stream[static_cast<std::size_t>(as.record_index)].value;
  ++as.record_index;
  Encoding encoding = encoding_of(opcode);
  if (encoding.operand == OperandForm::rejected) fatal_error(MSG_UNDEFINE_OP);
  std::int32_t v = encoding.operand == OperandForm::none ? 0 : resolve_operand(as);
  switch (encoding.line) {
    case LineForm::l: format_l_line(as, encoding.function, v); break;
    case LineForm::r14: format_r_line(as, encoding.function, v); break;
    case LineForm::i15: format_i_line(as, encoding.function, v); break;
    case LineForm::r13: format_line(as, R13_LINE, encoding.function, v); break;
  }
}

void format_address_line(Assembler& as, std::int32_t origin)
{
  format_line(as, ADDRESS_LINE, origin);
}

void format_word_line(Assembler& as, std::int32_t value)
{
  format_line(as, WORD_LINE, value);
}

void format_end_line(Assembler& as)
{
  object_line(as)[0] = 'e';
  as.object_line_size = 1;
}

void run_pass2(Assembler& as)
{
  NoObserver none;
  walk::run(as, none);
}

}  // namespace vesk

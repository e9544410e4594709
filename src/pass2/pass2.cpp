// Pass 2: one linear walk over the record stream. Each object line is built
// in place at the end of the object text; names are resolved only here, so
// forward references need no fix-up.
#include <array>
#include <bit>
#include <cstring>

#include "vesk/driver.h"
#include "vesk/pass2.h"
#include "vesk/symbols.h"

namespace vesk {
namespace {

// Where the walk is: the record at the cursor and the end of the object text.
// Kept in registers while the walk goes on, and stored into the state only
// when it ends or fails.
struct Cursor {
  const StreamRecord* record;
  char* out;
};

Cursor cursor_of(Assembler& as)
{
  return {as.record_stream.data() + as.record_index, as.object_text.data() + as.object_text_size};
}

void store_cursor(Assembler& as, const Cursor& c)
{
  as.record_index = static_cast<std::int32_t>(c.record - as.record_stream.data());
  as.object_text_size = static_cast<std::size_t>(c.out - as.object_text.data());
}

// Fails at the record at the cursor, keeping the complete lines before it.
[[noreturn]] void fail_at(Assembler& as, const Cursor& c, std::string_view message)
{
  store_cursor(as, c);
  fatal_error(as, message);
}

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

// The one-letter start of an address, word or end line and the number.
char* put_line(char* p, char letter, std::int32_t n)
{
  *p = letter;
  p = put_number(p + 1, n);
  *p = '\n';
  return p + 1;
}

// opcode-table: keep in step with operand_form(). The line of opcode op is
// its prefix, op - base, and v. A form-none instruction comes with v = 0:
// "L 0 0", "I 15 12 0", "I 15 13 0". Opcodes 7 to 9 never get here.
struct EncodingRun {
  std::int32_t last;        // highest opcode of the run
  std::string_view prefix;  // the fixed start of the line
  std::int32_t base;        // subtracted from the opcode for the first number
};
constexpr std::array<EncodingRun, 6> encoding_runs{{
    {6, "L", 0},
    {19, "R 14", 10},
    {29, "I 15", 20},
    {33, "R 14", 20},
    {37, "I 15", 24},
    {40, "R 13", 38},
}};

// Each opcode's line up to its operand ("R 14 10"), at most 8 characters,
// so that it is stored as one word and only the operand is formatted.
struct Encoding {
  std::array<char, 8> text{};  // NUL-padded
  std::size_t size = 0;        // characters that belong to the line
};

constexpr std::array<Encoding, 41> encodings = [] {
  std::array<Encoding, 41> table{};
  std::size_t run = 0;
  for (std::size_t op = 0; op < table.size(); ++op) {
    if (static_cast<std::int32_t>(op) > encoding_runs[run].last) ++run;
    Encoding& e = table[op];
    for (char c : encoding_runs[run].prefix) e.text[e.size++] = c;
    e.text[e.size++] = ' ';
    auto function = static_cast<std::size_t>(static_cast<std::int32_t>(op) - encoding_runs[run].base);
    if (function >= 10) e.text[e.size++] = static_cast<char>('0' + function / 10);
    e.text[e.size++] = static_cast<char>('0' + function % 10);
  }
  return table;
}();

// The value of the operand record at the cursor, which moves past it; fails
// with "undefined symbol" when it has none.
std::int32_t take_operand(Assembler& as, Cursor& c)
{
  const StreamRecord& record = *c.record;
  std::int32_t value = UNDEFINED_VALUE;
  if (record.tag == TAG_SYMBOL) {
    value = symbol_value(as, record.value);
  } else if (record.tag == TAG_NUMBER) {
    value = record.value;
  }
  if (value == UNDEFINED_VALUE) fail_at(as, c, MSG_UNDEFINED_SYMBOL);
  ++c.record;
  return value;
}

// The line of the instruction at the cursor, which moves past it and its
// operand. The cursor moves first, so a rejected opcode names the next
// record's line.
void put_instruction(Assembler& as, Cursor& c)
{
  std::int32_t opcode = c.record->value;
  ++c.record;
  std::int32_t v = 0;
  switch (operand_form(opcode)) {
    case OperandForm::rejected: fail_at(as, c, MSG_UNDEFINE_OP);
    case OperandForm::none: break;
    default: v = take_operand(as, c); break;
  }
  const Encoding& e = encodings[static_cast<std::size_t>(opcode)];
  std::memcpy(c.out, e.text.data(), e.text.size());
  c.out = put_number(c.out + e.size, v);
  *c.out++ = '\n';
}

}  // namespace

bool is_section_boundary(char tag)
{
  return tag == TAG_CODE || tag == TAG_DATA || tag == TAG_END;
}

std::int32_t resolve_operand(Assembler& as)
{
  Cursor c = cursor_of(as);
  std::int32_t value = take_operand(as, c);
  store_cursor(as, c);
  return value;
}

void generate_instruction(Assembler& as)
{
  Cursor c = cursor_of(as);
  put_instruction(as, c);
  store_cursor(as, c);
}

void run_pass2(Assembler& as)
{
  as.pass_number = 2;
  as.record_index = 0;
  as.line_number = 0;
  as.object_text_size = 0;
  Cursor c = cursor_of(as);
  while (c.record->tag != TAG_END) {
    bool code = c.record->tag == TAG_CODE;
    std::int32_t origin = c.record->value;
    c.out = put_line(c.out, 'a', origin);
    ++c.record;
    std::int64_t items = 0;
    while (!is_section_boundary(c.record->tag)) {
      if (code) {
        put_instruction(as, c);
      } else {
        c.out = put_line(c.out, 'w', take_operand(as, c));
      }
      ++items;
    }
    as.location_counter = origin + items;
  }
  c.out[0] = 'e';
  c.out[1] = '\n';
  c.out += 2;
  store_cursor(as, c);
}

}  // namespace vesk

// Pass 2: one linear walk over the record stream. Each object line is built
// in place at the end of the object text; names are resolved only here, so
// forward references need no fix-up.
#include <array>
#include <cstring>

#include "vesk/driver.h"
#include "vesk/pass2.h"
#include "vesk/symbols.h"

namespace vesk {
namespace {

const StreamRecord& record_at_cursor(const Assembler& as)
{
  return as.record_stream[static_cast<std::size_t>(as.record_index)];
}

// The one-letter start of an address, word or end line, stored as one
// 4-byte word.
struct Prefix {
  std::array<char, 4> text;  // padded with NULs that the next field overwrites
  std::size_t size;          // characters that belong to the line
};

constexpr Prefix prefix_a{{'a', 0, 0, 0}, 1};
constexpr Prefix prefix_w{{'w', 0, 0, 0}, 1};
constexpr Prefix prefix_e{{'e', 0, 0, 0}, 1};

// Starts a new object line with its prefix.
void begin_line(Assembler& as, const Prefix& prefix)
{
  std::memcpy(as.object_text.data() + as.object_text_size, prefix.text.data(), prefix.text.size());
  as.object_text_size += prefix.size;
}

// "00" to "99", for writing decimals two digits at a time.
constexpr std::array<char, 200> digit_pairs = [] {
  std::array<char, 200> t{};
  for (std::size_t i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// Writes u, below 100, as one or two digits at p; returns the end.
char* put_small(char* p, std::uint32_t u)
{
  if (u < 10) {
    *p = static_cast<char>('0' + u);
    return p + 1;
  }
  std::memcpy(p, digit_pairs.data() + std::size_t{2} * u, 2);
  return p + 2;
}

// Writes u, below 100, as exactly two digits at p; returns the end.
char* put_pair(char* p, std::uint32_t u)
{
  std::memcpy(p, digit_pairs.data() + std::size_t{2} * u, 2);
  return p + 2;
}

// Writes u, below 10^4, without leading zeros; returns the end.
char* put_below_10000(char* p, std::uint32_t u)
{
  return u < 100 ? put_small(p, u) : put_pair(put_small(p, u / 100), u % 100);
}

// Appends " n" in decimal to the object line, as printf's "%d" writes it:
// a fixed run of two-digit pairs after the leading digits, with no loop and
// no digit count, since a 32-bit value has at most four digits above 10^6.
void put_number(Assembler& as, std::int32_t n)
{
  char* p = as.object_text.data() + as.object_text_size;
  *p++ = ' ';
  auto u = static_cast<std::uint32_t>(n);
  if (n < 0) {
    *p++ = '-';
    u = 0U - u;
  }
  if (u < 10000) {
    p = put_below_10000(p, u);
  } else if (u < 1000000) {
    p = put_pair(put_pair(put_small(p, u / 10000), u / 100 % 100), u % 100);
  } else {
    std::uint32_t low = u % 1000000;
    p = put_pair(put_pair(put_pair(put_below_10000(p, u / 1000000), low / 10000), low / 100 % 100), low % 100);
  }
  as.object_text_size = static_cast<std::size_t>(p - as.object_text.data());
}

// Ends the object line with its newline.
void write_object_line(Assembler& as)
{
  as.object_text[as.object_text_size++] = '\n';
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

// Builds the line of an opcode that operand_form() accepts.
void encode_line(Assembler& as, std::int32_t opcode, std::int32_t v)
{
  const Encoding& e = encodings[static_cast<std::size_t>(opcode)];
  std::memcpy(as.object_text.data() + as.object_text_size, e.text.data(), e.text.size());
  as.object_text_size += e.size;
  put_number(as, v);
}

// "a origin" for the section record at the cursor, which moves past it.
void write_address_line(Assembler& as)
{
  as.location_counter = record_at_cursor(as).value;
  begin_line(as, prefix_a);
  put_number(as, static_cast<std::int32_t>(as.location_counter));
  write_object_line(as);
  ++as.record_index;
}

void write_word_line(Assembler& as)
{
  std::int32_t value = resolve_operand(as);
  begin_line(as, prefix_w);
  put_number(as, value);
  write_object_line(as);
}

}  // namespace

bool is_section_boundary(char tag)
{
  return tag == TAG_CODE || tag == TAG_DATA || tag == TAG_END;
}

std::int32_t resolve_operand(Assembler& as)
{
  const StreamRecord& record = record_at_cursor(as);
  std::int32_t value = UNDEFINED_VALUE;
  if (record.tag == TAG_SYMBOL) {
    value = symbol_value(as, record.value);
  } else if (record.tag == TAG_NUMBER) {
    value = record.value;
  }
  if (value == UNDEFINED_VALUE) fatal_error(as, MSG_UNDEFINED_SYMBOL);
  ++as.record_index;
  return value;
}

void generate_instruction(Assembler& as)
{
  // The cursor moves first, so a rejected opcode names the next record's line.
  std::int32_t opcode = record_at_cursor(as).value;
  ++as.record_index;
  switch (operand_form(opcode)) {
    case OperandForm::rejected: fatal_error(as, MSG_UNDEFINE_OP);
    case OperandForm::none: encode_line(as, opcode, 0); break;
    default: encode_line(as, opcode, resolve_operand(as)); break;
  }
}

void run_pass2(Assembler& as)
{
  as.pass_number = 2;
  as.record_index = 0;
  as.line_number = 0;
  as.object_text_size = 0;
  while (record_at_cursor(as).tag != TAG_END) {
    bool code = record_at_cursor(as).tag == TAG_CODE;
    write_address_line(as);
    while (!is_section_boundary(record_at_cursor(as).tag)) {
      if (code) {
        generate_instruction(as);
        write_object_line(as);
      } else {
        write_word_line(as);
      }
      ++as.location_counter;
    }
  }
  begin_line(as, prefix_e);
  write_object_line(as);
}

}  // namespace vesk

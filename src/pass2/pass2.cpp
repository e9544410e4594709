// Pass 2: one linear walk over the record stream. Each object line is
// formatted into object_line and then appended to the object text; names
// are resolved only here, so forward references need no fix-up.
#include <array>
#include <charconv>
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

// Appends text to object_line.
void put_text(Assembler& as, std::string_view text)
{
  std::memcpy(as.object_line.data() + as.object_line_size, text.data(), text.size());
  as.object_line_size += text.size();
}

// Appends " n" in decimal to object_line.
void put_number(Assembler& as, std::int32_t n)
{
  as.object_line[as.object_line_size++] = ' ';
  char* begin = as.object_line.data() + as.object_line_size;
  std::to_chars_result r = std::to_chars(begin, as.object_line.data() + as.object_line.size(), n);
  as.object_line_size += static_cast<std::size_t>(r.ptr - begin);
}

// object_line becomes the prefix followed by each number after a space.
void format_line(Assembler& as, std::string_view prefix, std::int32_t a, std::int32_t b)
{
  as.object_line_size = 0;
  put_text(as, prefix);
  put_number(as, a);
  put_number(as, b);
}

// opcode-table: keep in step with operand_form(). Each row covers the
// opcodes up to `last`: the line is the prefix, opcode - base, and v. A
// form-none instruction comes with v = 0: "L 0 0", "I 15 12 0", "I 15 13 0".
struct Encoding {
  std::int32_t last;        // highest opcode of the row
  std::string_view prefix;  // the fixed start of the line
  std::int32_t base;        // subtracted from the opcode for the first number
};
constexpr std::array<Encoding, 6> encodings{{
    {6, "L", 0},
    {19, "R 14", 10},
    {29, "I 15", 20},
    {33, "R 14", 20},
    {37, "I 15", 24},
    {40, "R 13", 38},
}};

// object_line becomes the line of an opcode that operand_form() accepts.
void encode_line(Assembler& as, std::int32_t opcode, std::int32_t v)
{
  const Encoding* row = encodings.begin();
  while (opcode > row->last) ++row;
  format_line(as, row->prefix, opcode - row->base, v);
}

void write_object_line(Assembler& as)
{
  std::memcpy(as.object_text.data() + as.object_text_size, as.object_line.data(), as.object_line_size);
  as.object_text_size += as.object_line_size;
  as.object_text[as.object_text_size++] = '\n';
}

// "a origin" for the section record at the cursor, which moves past it.
void write_address_line(Assembler& as)
{
  as.location_counter = record_at_cursor(as).value;
  as.object_line_size = 0;
  put_text(as, "a");
  put_number(as, static_cast<std::int32_t>(as.location_counter));
  write_object_line(as);
  ++as.record_index;
}

void write_word_line(Assembler& as)
{
  std::int32_t value = resolve_operand(as);
  as.object_line_size = 0;
  put_text(as, "w");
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
  as.object_line_size = 0;
  put_text(as, "e");
  write_object_line(as);
}

}  // namespace vesk

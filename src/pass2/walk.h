// The pass-2 walk over the record stream, a template over the observer
// (vesk/observer.h): the program runs it with NoObserver; the analysis with
// its own, which is told of every line written and, after an operand
// without a value, goes on with the next instruction or word.
#pragma once

#include <cstdint>

#include "vesk/diagnostics.h"
#include "vesk/observer.h"
#include "vesk/pass2.h"
#include "vesk/symbols.h"

namespace vesk {

// Format "a %d", "w %d" and "e" into object_line.
void format_address_line(Assembler& as, std::int32_t origin);
void format_word_line(Assembler& as, std::int32_t value);
void format_end_line(Assembler& as);

namespace walk {

inline char tag_at_cursor(const Assembler& as)
{
  return as.record_stream[static_cast<std::size_t>(as.record_index)].tag;
}

// One instruction or data word and its line; for an observer that goes on
// after an error, the cursor then moves past the item that failed.
template <typename Observer>
void item(Assembler& as, Observer& observer, bool code)
{
  std::int32_t first = as.record_index;
  if constexpr (Observer::RECOVERS) {
    try {
      code ? generate_instruction(as) : format_word_line(as, resolve_operand(as));
    } catch (const FatalError& e) {
      observer.error(as, e.message());
      bool operand =
          !code || operand_form(as.record_stream[static_cast<std::size_t>(first)].value) != OperandForm::none;
      as.record_index = first + 1 + (code && operand ? 1 : 0);
      return;
    }
  } else {
    code ? generate_instruction(as) : format_word_line(as, resolve_operand(as));
  }
  write_object_line(as);
  observer.line(as, code ? ObjectLineKind::instruction : ObjectLineKind::word, first);
}

template <typename Observer>
void run(Assembler& as, Observer& observer)
{
  as.pass_number = 2;
  as.record_index = 0;
  as.line_number = 0;
  as.object_text_size = 0;
  while (tag_at_cursor(as) != TAG_END) {
    bool code = tag_at_cursor(as) == TAG_CODE;
    std::int32_t first = as.record_index;
    as.location_counter = as.record_stream[static_cast<std::size_t>(first)].value;
    format_address_line(as, static_cast<std::int32_t>(as.location_counter));
    write_object_line(as);
    observer.line(as, ObjectLineKind::address, first);
    ++as.record_index;
    while (!is_section_boundary(tag_at_cursor(as))) {
      item(as, observer, code);
      ++as.location_counter;
    }
  }
  format_end_line(as);
  write_object_line(as);
  observer.line(as, ObjectLineKind::end, as.record_index);
}

}  // namespace walk
}  // namespace vesk

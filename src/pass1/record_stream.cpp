// The intermediate record stream: what pass 1 hands to pass 2 besides the
// symbol table. Names travel as symbol numbers, numbers as values.
#include "vesk/diagnostics.h"
#include "vesk/pass1.h"

namespace vesk {

void append_record(Assembler& as, char tag, std::int32_t value)
{
  if (as.record_index >= MAX_RECORDS) fatal_error(MSG_OUT_OF_MEMORY);
  as.record_stream[static_cast<std::size_t>(as.record_index)] = {tag, value, as.line_number};
  ++as.record_index;
}

}  // namespace vesk

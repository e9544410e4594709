// Pass 1: the intermediate record stream and the parser that reads the source
// up to .END, defines labels and symbols and fills the stream.
#pragma once

#include <cstdint>
#include <string_view>

#include "vesk/state.h"

namespace vesk {

// Appends one record with the current line_number; fails with "out of memory"
// when the stream already holds MAX_RECORDS.
void append_record(Assembler& as, char tag, std::int32_t value);

// Reads the whole source from `input` up to .END and ends the stream with
// TAG_END. Returns only if the source has no pass-1 error.
void run_pass1(Assembler& as, SourceInput& input);

}  // namespace vesk

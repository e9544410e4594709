// One object line explained field by field, for the tools that show what a
// line of the object file came from. The words are those of the language
// reference: the object-line kind (a, L, R 14, R 13, I 15, w, e), the
// function, the operand with its form (none, plain, immediate), a section's
// origin and a data word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vesk/analysis.h"

namespace vesk {

// One field of an object line, such as "R 14", "0" or "200".
struct ObjectField {
  SourceRange text;         // the field's characters in Analysis::object
  std::string meaning;      // the field and what it is: "200: operand TABLE = 200 (plain, a symbol)"
  std::int32_t token = -1;  // the token it came from (an index of Analysis::tokens), -1 if none
};

// The fields of object line `line` (an index of Analysis::object_lines) of
// the analysis of `source`, in order; none for a line it does not have.
std::vector<ObjectField> explain_object_line(std::string_view source, const Analysis& analysis, std::size_t line);

// The same for line `line` of Analysis::mended_lines, whose fields are in
// Analysis::mended_object.
std::vector<ObjectField> explain_mended_line(std::string_view source, const Analysis& analysis, std::size_t line);

}  // namespace vesk

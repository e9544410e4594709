// Fatal diagnostics. The library never prints or exits: the formatted text
// travels up as a FatalError to the caller, which decides what to do.
#include <string>

#include "vesk/driver.h"
#include "vesk/source.h"

namespace vesk {

void fatal_error(const Assembler& as, std::string_view message)
{
  std::string text;
  if (as.pass_number == 1) {
    // "pass 1 line %d error: %s symbol %s\n%s"
    std::string_view line = line_copy(as);
    text.reserve(64 + message.size() + as.current_token.size() + line.size());
    text += "pass 1 line ";
    text += std::to_string(as.line_number);
    text += " error: ";
    text += message;
    text += " symbol ";
    text += as.current_token;
    text += '\n';
    text += line;
  } else {
    // "pass 2 line %d error: %s\n", with the line of the record at the cursor.
    text += "pass 2 line ";
    text += std::to_string(as.record_stream[static_cast<std::size_t>(as.record_index)].line);
    text += " error: ";
    text += message;
    text += '\n';
  }
  throw FatalError(text);
}

}  // namespace vesk

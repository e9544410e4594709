// The two formats of a diagnostic, finished where a pass has ended: only
// here does one piece of code read the reader's line copy and the record
// stream's lines together.
#include <string>

#include "vesk/driver.h"
#include "vesk/source.h"

namespace vesk {

std::string format_diagnostic(const Assembler& as, std::string_view message)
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
  return text;
}

}  // namespace vesk

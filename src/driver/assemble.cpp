// The run sequence in two halves, so that the program can open its object
// file between them, and both together for callers that assemble in memory.
#include "vesk/driver.h"
#include "vesk/pass1.h"
#include "vesk/pass2.h"
#include "vesk/symbols.h"

namespace vesk {

std::string assemble_pass1(Assembler& as, SourceInput& input)
{
  load_predefined_names(as);
  as.line_number = 0;
  as.location_counter = 0;
  try {
    run_pass1(as, input);
  } catch (const FatalError& e) {
    return format_diagnostic(as, e.message());
  }
  return {};
}

std::string assemble_pass2(Assembler& as)
{
  try {
    run_pass2(as);
  } catch (const FatalError& e) {
    return format_diagnostic(as, e.message());
  }
  return {};
}

RunResult assemble(Assembler& as, SourceInput& input)
{
  std::string diagnostic = assemble_pass1(as, input);
  if (!diagnostic.empty()) return {RunEnd::pass1_error, diagnostic};
  diagnostic = assemble_pass2(as);
  if (!diagnostic.empty()) return {RunEnd::pass2_error, diagnostic};
  return {};
}

}  // namespace vesk

// The run sequence for callers that assemble in memory: the same steps as
// the program's main, with the object text left in the state.
#include "vesk/driver.h"
#include "vesk/pass1.h"
#include "vesk/pass2.h"
#include "vesk/symbols.h"

namespace vesk {

RunResult assemble(Assembler& as, SourceInput& input)
{
  load_predefined_names(as);
  as.line_number = 0;
  as.location_counter = 0;
  try {
    run_pass1(as, input);
  } catch (const FatalError& e) {
    return {RunEnd::pass1_error, e.what()};
  }
  try {
    run_pass2(as);
  } catch (const FatalError& e) {
    return {RunEnd::pass2_error, e.what()};
  }
  return {};
}

}  // namespace vesk

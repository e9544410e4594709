// Ending a run. Out of line, so that each place that fails is one call.
#include "vesk/diagnostics.h"

namespace vesk {

void fatal_error(std::string_view message)
{
  throw FatalError(message);
}

}  // namespace vesk

// Pass 1 as the program runs it: the parser with no observer.
#include "parser.h"

namespace vesk {

void run_pass1(Assembler& as, SourceInput& input)
{
  NoObserver none;
  parser::run(as, input, none);
}

}  // namespace vesk

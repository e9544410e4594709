// libFuzzer target: assembles arbitrary bytes through both passes in-process,
// object text kept in memory. Crashes, sanitizer reports and leaks are the
// findings.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "vesk/driver.h"
#include "vesk/source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  auto as = std::make_unique<vesk::Assembler>();
  vesk::MemoryInput input(std::string_view(reinterpret_cast<const char*>(data), size));  // NOLINT(*-reinterpret-cast)
  vesk::assemble(*as, input);
  return 0;
}

// libFuzzer target: analyses arbitrary bytes and checks what is cheap to
// check against a plain in-memory run of both passes: the same outcome,
// the listing that makes up the object text, the tokens in order inside
// the input, every error before every warning. A broken one aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "vesk/analysis.h"
#include "vesk/driver.h"
#include "vesk/source.h"

namespace {

void require(bool holds, const char* what)
{
  if (holds) return;
  (void)std::fprintf(stderr, "fuzz_analysis: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  std::string_view source(reinterpret_cast<const char*>(data), size);  // NOLINT(*-reinterpret-cast)
  vesk::Analysis a = vesk::analyse(source);

  auto as = std::make_unique<vesk::Assembler>();
  vesk::MemoryInput input(source);
  vesk::RunResult plain = vesk::assemble(*as, input);
  require(a.end == plain.end, "end differs from the program's");
  require(a.first_diagnostic == plain.diagnostic, "first diagnostic differs from the program's");
  if (plain.end == vesk::RunEnd::pass1_error) {
    require(a.object.empty(), "object text after a pass-1 error");
  } else {
    require(a.object == vesk::object_text(*as), "object text differs from the program's");
  }

  std::string joined;
  for (const vesk::ObjectLine& line : a.object_lines) {
    require(line.text.begin <= line.text.end && line.text.end <= a.object.size(), "object line outside the object");
    joined.append(a.object, line.text.begin, line.text.end - line.text.begin);
    joined += '\n';
  }
  require(joined == a.object, "object lines do not make up the object text");

  std::size_t previous_end = 0;
  for (const vesk::TokenInfo& t : a.tokens) {
    require(t.range.begin < t.range.end && t.range.end <= size, "token range empty or outside the input");
    require(t.range.begin >= previous_end, "tokens out of order or overlapping");
    previous_end = t.range.end;
  }

  bool warning_seen = false;
  for (const vesk::Diagnostic& d : a.diagnostics) {
    if (d.severity == vesk::Severity::warning) warning_seen = true;
    require(d.severity == vesk::Severity::warning || !warning_seen, "an error after a warning");
    require(d.range.begin <= d.range.end && d.range.end <= size, "diagnostic range outside the input");
  }
  require((a.end == vesk::RunEnd::complete) ==
              (a.diagnostics.empty() || a.diagnostics.front().severity == vesk::Severity::warning),
          "errors and outcome disagree");
  return 0;
}

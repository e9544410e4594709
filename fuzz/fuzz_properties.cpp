// libFuzzer target that checks, for every input, what a run must look like:
// either exactly one diagnostic in one of the documented formats, or no
// diagnostic and a complete object text ending in "e"; one object line per
// section, instruction and data word; and the same bytes on a second run,
// whatever sizes the input arrives in.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "vesk/driver.h"
#include "vesk/source.h"
#include "vesk/state.h"

namespace {

struct Run {
  vesk::RunEnd end;
  std::string diagnostic;
  std::string object;
  std::unique_ptr<vesk::Assembler> state;
};

Run run(std::string_view source, std::size_t chunk)
{
  auto as = std::make_unique<vesk::Assembler>();
  vesk::MemoryInput input(source, chunk);
  vesk::RunResult result = vesk::assemble(*as, input);
  std::string object(vesk::object_text(*as));
  return {result.end, result.diagnostic, object, std::move(as)};
}

void require(bool condition)
{
  if (!condition) std::abort();
}

constexpr std::array<std::string_view, 12> pass1_messages = {
    vesk::MSG_SYMBOL_TABLE_FULL, vesk::MSG_OUT_OF_MEMORY, vesk::MSG_EXPECT_NUMBER,   vesk::MSG_EXPECT_IMMEDIATE,
    vesk::MSG_UNDEFINED_OP,      vesk::MSG_UNDEFINE_OP,   vesk::MSG_DUPLICATE_LABEL, vesk::MSG_DUPLICATE_SYMBOL,
    vesk::MSG_UNEXPECTED_EOF,    vesk::MSG_NUMBER_RANGE,  vesk::MSG_NAME_TOO_LONG,   vesk::MSG_ADDRESS_RANGE,
};

// How many lines of the object text are the end line "e".
std::size_t end_lines(std::string_view object)
{
  std::size_t count = object.substr(0, 2) == "e\n" ? 1 : 0;
  for (std::size_t at = object.find("\ne\n"); at != std::string_view::npos; at = object.find("\ne\n", at + 1)) ++count;
  return count;
}

// Skips a non-negative decimal number at the front of text.
bool skip_number(std::string_view& text)
{
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  text.remove_prefix(n);
  return n > 0;
}

bool skip(std::string_view& text, std::string_view prefix)
{
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// "pass 1 line N error: MESSAGE symbol TOKEN\nLINE" with the current token.
bool is_pass1_diagnostic(std::string_view d, std::string_view token)
{
  if (!skip(d, "pass 1 line ") || !skip_number(d) || !skip(d, " error: ")) return false;
  return std::any_of(pass1_messages.begin(), pass1_messages.end(), [&](std::string_view m) {
    std::string_view rest = d;
    return skip(rest, m) && skip(rest, " symbol ") && skip(rest, token) && skip(rest, "\n") &&
           rest.find('\0') == std::string_view::npos && rest.size() <= vesk::MAX_PIECE + 1;
  });
}

// "pass 2 line N error: undefined symbol\n", one line and nothing else.
bool is_pass2_diagnostic(std::string_view d)
{
  return skip(d, "pass 2 line ") && skip_number(d) && skip(d, " error: ") && skip(d, vesk::MSG_UNDEFINED_SYMBOL) &&
         d == "\n";
}

// Object lines of each kind against the records pass 1 made for them.
void check_line_counts(const Run& r)
{
  const vesk::Assembler& as = *r.state;
  std::size_t sections = 0;
  std::size_t items = 0;
  bool in_code = false;
  for (std::int32_t i = 0; as.record_stream[static_cast<std::size_t>(i)].tag != vesk::TAG_END; ++i) {
    char tag = as.record_stream[static_cast<std::size_t>(i)].tag;
    if (tag == vesk::TAG_CODE || tag == vesk::TAG_DATA) {
      ++sections;
      in_code = tag == vesk::TAG_CODE;
    } else if (tag == vesk::TAG_OP || !in_code) {
      ++items;
    }
  }
  std::size_t addresses = 0;
  std::size_t others = 0;
  std::string_view text = r.object;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    require(nl <= 19);  // every line ends, and has at most 19 characters
    (text[0] == 'a' ? addresses : others) += 1;
    text.remove_prefix(nl + 1);
  }
  require(addresses == sections);
  require(others == items + 1);  // the end line
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  std::string_view source(reinterpret_cast<const char*>(data), size);  // NOLINT(*-reinterpret-cast): bytes as text
  Run first = run(source, 0);
  Run again = run(source, 1 + size % 211);
  require(first.end == again.end && first.diagnostic == again.diagnostic && first.object == again.object);

  switch (first.end) {
    case vesk::RunEnd::complete:
      require(first.diagnostic.empty());
      require(end_lines(first.object) == 1);
      require(first.object.size() >= 2 && first.object.substr(first.object.size() - 2) == "e\n");
      check_line_counts(first);
      break;
    case vesk::RunEnd::pass1_error:
      require(is_pass1_diagnostic(first.diagnostic, first.state->current_token));
      require(first.object.empty());
      break;
    case vesk::RunEnd::pass2_error:
      require(is_pass2_diagnostic(first.diagnostic));
      require(end_lines(first.object) == 0);
      break;
  }
  return 0;
}

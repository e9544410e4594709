// The playground's way into the library: vesk_analyse takes the source's
// UTF-8 bytes with their length (never a C string: a NUL is a byte like any
// other) and returns the analysis as one block of 32-bit words, with every
// text as a byte range into one byte blob beside it. Texts stay bytes, so
// that a piece cut inside a UTF-8 sequence reaches the page exactly as the
// program prints it; the page decodes them only to show them.
//
// The words, in order (web/src/analysis.js reads them):
//   end (0 complete, 1 pass-1 error, 2 pass-2 error)
//   object text, first diagnostic: offset and length in the blob each
//   token count, then per token: begin, end, line, role, symbol
//   object line count, then per line: kind, text begin, text end, address,
//     token, value token, opcode, function, value
//   diagnostic count, then per diagnostic: code, severity, begin, end, line,
//     message, help, code name, title (each text an offset and a length)
//   name count, then per name: symbol, kind, has value (0 or 1), value,
//     definition token, name (a text), use count, then the uses' tokens
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vesk/analysis.h"

namespace {

struct Result {
  std::vector<std::int32_t> words;
  std::string blob;

  void word(std::int64_t w) { words.push_back(static_cast<std::int32_t>(w)); }
  void word(std::size_t w) { words.push_back(static_cast<std::int32_t>(w)); }
  void text(std::string_view s)
  {
    word(blob.size());
    word(s.size());
    blob.append(s);
  }
};

// What the page receives: where the words and the blob are, and their sizes.
struct Block {
  const std::int32_t* words;
  std::uint32_t word_count;
  const char* blob;
  std::uint32_t blob_size;
};

Result result;
Block block;

}  // namespace

extern "C" {

// Room for a source of `size` bytes, which the page fills and then analyses.
EMSCRIPTEN_KEEPALIVE char* vesk_source_buffer(std::uint32_t size)
{
  static std::string buffer;
  buffer.assign(size + 1, '\0');
  return buffer.data();
}

constexpr std::size_t PROVEN_ON_EACH_EDIT = 8;

EMSCRIPTEN_KEEPALIVE const Block* vesk_analyse(const char* source, std::uint32_t size)
{
  // The first few diagnostics' fixes are proven, so that their help can
  // name them: each proof is an analysis of a copy, too many for every
  // keystroke beyond these.
  vesk::AnalysisOptions options;
  options.prove_fixes = PROVEN_ON_EACH_EDIT;
  vesk::Analysis a = vesk::analyse(std::string_view(source, size), options);
  result.words.clear();
  result.blob.clear();
  Result& r = result;
  r.word(static_cast<std::int64_t>(a.end));
  r.text(a.object);
  r.text(a.first_diagnostic);
  r.word(a.tokens.size());
  for (const vesk::TokenInfo& t : a.tokens) {
    r.word(t.range.begin);
    r.word(t.range.end);
    r.word(t.line);
    r.word(static_cast<std::int64_t>(t.role));
    r.word(static_cast<std::int64_t>(t.symbol));
  }
  r.word(a.object_lines.size());
  for (const vesk::ObjectLine& l : a.object_lines) {
    r.word(static_cast<std::int64_t>(l.kind));
    r.word(l.text.begin);
    r.word(l.text.end);
    r.word(l.address);
    r.word(static_cast<std::int64_t>(l.token));
    r.word(static_cast<std::int64_t>(l.value_token));
    r.word(static_cast<std::int64_t>(l.opcode));
    r.word(static_cast<std::int64_t>(l.function));
    r.word(static_cast<std::int64_t>(l.value));
  }
  r.word(a.diagnostics.size());
  for (const vesk::Diagnostic& d : a.diagnostics) {
    const vesk::CodeInfo& info = vesk::code_info(d.code);
    r.word(static_cast<std::int64_t>(d.code));
    r.word(static_cast<std::int64_t>(d.severity));
    r.word(d.range.begin);
    r.word(d.range.end);
    r.word(d.line);
    r.text(d.message);
    r.text(d.help());
    r.text(info.name);
    r.text(info.title);
  }
  r.word(a.names.size());
  for (const vesk::NameInfo& n : a.names) {
    r.word(static_cast<std::int64_t>(n.symbol));
    r.word(static_cast<std::int64_t>(n.kind));
    r.word(static_cast<std::int64_t>(n.value.has_value() ? 1 : 0));
    r.word(static_cast<std::int64_t>(n.value.value_or(0)));
    r.word(static_cast<std::int64_t>(n.definition));
    r.text(n.name);
    r.word(n.uses.size());
    for (const std::int32_t use : n.uses) r.word(static_cast<std::int64_t>(use));
  }
  block = {r.words.data(), static_cast<std::uint32_t>(r.words.size()), r.blob.data(),
           static_cast<std::uint32_t>(r.blob.size())};
  return &block;
}
}

// The playground's way into the library: vesk_analyse takes the source's
// UTF-8 bytes with their length (never a C string: a NUL is a byte like any
// other) and returns the analysis as one block of 32-bit words, with every
// text as a byte range into one byte blob beside it. The object text, the
// first diagnostic and a fix's edits stay bytes, so that a piece cut inside
// a UTF-8 sequence reaches the page exactly as the program prints it and an
// edit puts back exactly the bytes it means; the texts that are only shown
// (messages, help, fix titles, names, field meanings) come in the form
// every tool shows them, each byte of no valid UTF-8 as one U+FFFD.
//
// The words, in order (web/src/analysis.js reads them):
//   end (0 complete, 1 pass-1 error, 2 pass-2 error)
//   object text, first diagnostic: offset and length in the blob each
//   token count, then per token: begin, end, line, role, symbol, LF-counted
//     line, byte column (the place vesk-list prints as LINE:COLUMN)
//   object line count, then per line: kind, text begin, text end, address,
//     token, value token, opcode, function, value
//   diagnostic count, then per diagnostic: code, severity, begin, end, line,
//     message, help, code name, title (each text an offset and a length),
//     fix count (only proven fixes), then per fix: title (a text), edit
//     count, then per edit: begin, end (into the source), text
//   cut: 1 when the analysis stopped at MAX_SHOWN_DIAGNOSTICS, else 0
//   name count, then per name: symbol, kind, has value (0 or 1), value,
//     definition token, name (a text, in the form the tools show), use
//     count, then the uses' tokens
//   listing row count, then per row: LF-counted line, first (0 or 1), object
//     line (-1 for none), the line's text begin and end (without its LF or
//     CR LF)
//   names by name: count, then indices of the names; then names by value
//
// vesk_explain(line) returns the explanation of one object line of the
// last analysis, in a block of the same shape: field count, then per
// field: begin, end (into the object text), token, meaning (a text). The
// page asks for it when it shows a line: explaining every line of a large
// program on each edit would take several times as long as analysing it.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vesk/analysis.h"
#include "vesk/explain.h"
#include "vesk/listing.h"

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
  // A text to show, in the form every tool shows it (vesk/listing.h).
  void shown(std::string_view s)
  {
    std::size_t begin = blob.size();
    vesk::append_display_text(blob, s);
    word(begin);
    word(blob.size() - begin);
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

// The last analysis and its source, which vesk_explain explains: the page
// fills the source buffer anew for the next one.
std::string last_source;
vesk::Analysis last;

// A diagnostic's fixes, only once they are proven: a candidate may break
// the program.
void write_fixes(Result& r, const vesk::Diagnostic& d)
{
  if (!d.fixes_proven) {
    r.word(std::size_t{0});
    return;
  }
  r.word(d.fixes.size());
  for (const vesk::Fix& fix : d.fixes) {
    r.shown(fix.title);
    r.word(fix.edits.size());
    for (const vesk::TextEdit& e : fix.edits) {
      r.word(e.range.begin);
      r.word(e.range.end);
      r.text(e.text);
    }
  }
}

// The block that shows the page where `r` is.
const Block* finish(const Result& r)
{
  block = {r.words.data(), static_cast<std::uint32_t>(r.words.size()), r.blob.data(),
           static_cast<std::uint32_t>(r.blob.size())};
  return &block;
}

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
// The most diagnostics the page asks for. A source of errors on every line
// would otherwise make a block, and the editor's markers, of millions:
// 600,000 errors took seconds per keystroke. Past these the analysis
// stops, and the page says so.
constexpr std::size_t MAX_SHOWN_DIAGNOSTICS = 1000;

EMSCRIPTEN_KEEPALIVE const Block* vesk_analyse(const char* source, std::uint32_t size)
{
  // The first few diagnostics' fixes are proven, so that their help can
  // name them: each proof is an analysis of a copy, too many for every
  // keystroke beyond these.
  vesk::AnalysisOptions options;
  options.prove_fixes = PROVEN_ON_EACH_EDIT;
  options.max_diagnostics = MAX_SHOWN_DIAGNOSTICS;
  last_source.assign(source, size);
  last = vesk::analyse(last_source, options);
  const vesk::Analysis& a = last;
  result.words.clear();
  result.blob.clear();
  Result& r = result;
  r.word(static_cast<std::int64_t>(a.end));
  r.text(a.object);
  r.text(a.first_diagnostic);
  vesk::LineMap lines(std::string_view(source, size));
  r.word(a.tokens.size());
  for (const vesk::TokenInfo& t : a.tokens) {
    r.word(t.range.begin);
    r.word(t.range.end);
    r.word(t.line);
    r.word(static_cast<std::int64_t>(t.role));
    r.word(static_cast<std::int64_t>(t.symbol));
    r.word(lines.line_of(t.range.begin));
    r.word(lines.column_of(t.range.begin));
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
    r.shown(d.message);
    r.shown(d.help());
    r.text(info.name);
    r.text(info.title);
    write_fixes(r, d);
  }
  r.word(static_cast<std::int64_t>(a.diagnostics_cut ? 1 : 0));
  r.word(a.names.size());
  for (const vesk::NameInfo& n : a.names) {
    r.word(static_cast<std::int64_t>(n.symbol));
    r.word(static_cast<std::int64_t>(n.kind));
    r.word(static_cast<std::int64_t>(n.value.has_value() ? 1 : 0));
    r.word(static_cast<std::int64_t>(n.value.value_or(0)));
    r.word(static_cast<std::int64_t>(n.definition));
    r.shown(n.name);
    r.word(n.uses.size());
    for (const std::int32_t use : n.uses) r.word(static_cast<std::int64_t>(use));
  }
  std::vector<vesk::ListingRow> rows = vesk::listing_rows(a, lines);
  r.word(rows.size());
  for (const vesk::ListingRow& row : rows) {
    vesk::SourceRange text = lines.line_range(row.line);
    r.word(row.line);
    r.word(static_cast<std::int64_t>(row.first ? 1 : 0));
    r.word(static_cast<std::int64_t>(row.object_line));
    r.word(text.begin);
    r.word(text.end);
  }
  for (const std::vector<std::size_t>& order : {vesk::names_by_name(a), vesk::names_by_value(a)}) {
    r.word(order.size());
    for (const std::size_t n : order) r.word(n);
  }
  return finish(r);
}

EMSCRIPTEN_KEEPALIVE const Block* vesk_explain(std::uint32_t line)
{
  result.words.clear();
  result.blob.clear();
  std::vector<vesk::ObjectField> fields = vesk::explain_object_line(last_source, last, line);
  result.word(fields.size());
  for (const vesk::ObjectField& f : fields) {
    result.word(f.text.begin);
    result.word(f.text.end);
    result.word(static_cast<std::int64_t>(f.token));
    result.shown(f.meaning);
  }
  return finish(result);
}
}

// The analysis as one JSON document, for tools; docs/vesk-list.md
// describes every field. Keys keep the order written here. Texts are the
// source's bytes; a byte that is no part of valid UTF-8 becomes U+FFFD in
// the document, so that it is always valid JSON, and the byte offsets say
// where the exact bytes are. The document is written as it goes.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "json_writer.h"
#include "list.h"
#include "vesk/explain.h"

namespace vesk::list {
namespace {

// A token index, or nullopt when there is none.
std::optional<std::int32_t> token_index(const Analysis& analysis, std::int32_t token)
{
  // An index past the end is treated like a negative one, so whatever passes this test can index
  // analysis.tokens without a further check.
  if (token < 0 || static_cast<std::size_t>(token) >= analysis.tokens.size()) return std::nullopt;
  return token;
}

// The line of a token counted by LF, or nullopt.
std::optional<std::int64_t> token_line(const Analysis& analysis, const LineMap& lines,
                                       std::optional<std::int32_t> token)
{
  if (!token) return std::nullopt;
  // The index is used unchecked, so it must come from token_index, as it does at each call here.
  return lines.line_of(analysis.tokens[static_cast<std::size_t>(*token)].range.begin);
}

// Where a token is: its index, and its line and column counted by LF.
void write_token_place(JsonWriter& json, const Analysis& analysis, const LineMap& lines, std::int32_t token)
{
  if (!token_index(analysis, token)) {
    // A key or an array slot is already waiting for its value when this is called, so a missing
    // token has to be written as null rather than skipped.
    json.null();
    return;
  }
  std::size_t begin = analysis.tokens[static_cast<std::size_t>(token)].range.begin;
  json.begin_object();
  json.member("token", token);
  json.member("lf_line", lines.line_of(begin));
  json.member("column", lines.column_of(begin));
  json.end_object();
}

void write_outcome(JsonWriter& json, const Analysis& analysis)
{
  json.key("outcome").begin_object();
  json.member("end", end_name(analysis.end));
  // Null tells a run that failed in pass 1 from one whose object text is merely empty. After an
  // error in pass 2 the text the analysis holds is still written.
  if (analysis.end == RunEnd::pass1_error) {
    json.null_member("object");
  } else {
    json.member("object", std::string_view(analysis.object));
  }
  if (analysis.first_diagnostic.empty()) {
    json.null_member("first_diagnostic");
  } else {
    json.member("first_diagnostic", std::string_view(analysis.first_diagnostic));
  }
  json.end_object();
}

void write_tokens(JsonWriter& json, std::string_view source, const Analysis& analysis, const LineMap& lines)
{
  json.key("tokens").begin_array();
  for (const TokenInfo& t : analysis.tokens) {
    // The end is cut to the source first and the begin to that end, so substr cannot throw and the
    // length cannot wrap. In a source of 10 bytes, a range of 12 to 15 becomes 10 to 10 and gives
    // an empty text. The begin and end members below still show the range as the analysis has it.
    std::size_t end = std::min(t.range.end, source.size());
    std::size_t begin = std::min(t.range.begin, end);
    json.begin_object();
    json.member("begin", t.range.begin);
    json.member("end", t.range.end);
    // This is the line number stored in the token; lf_line is worked out from the byte offset by
    // counting LF, so the two need not agree.
    json.member("line", t.line);
    json.member("lf_line", lines.line_of(t.range.begin));
    json.member("column", lines.column_of(t.range.begin));
    json.member("role", role_name(t.role));
    // Symbol 0 stands for no symbol and is written as null.
    json.member("symbol", t.symbol == 0 ? std::nullopt : std::optional<std::int32_t>(t.symbol));
    json.member("text", source.substr(begin, end - begin));
    // A number that is out of range gives null just as a token that is no number does, so a reader
    // never gets a value that does not match the text.
    json.member("number", t.number.is_number && t.number.in_range ? std::optional(t.number.value) : std::nullopt);
    json.member("ends_program", t.ends_program);
    json.end_object();
  }
  json.end_array();
}

void write_sections(JsonWriter& json, const Analysis& analysis, const LineMap& lines)
{
  json.key("sections").begin_array();
  for (const Section& s : analysis.sections) {
    // A section without a valid directive token gets null for both directive and lf_line, because
    // token_line passes the missing index on.
    std::optional<std::int32_t> directive = token_index(analysis, s.directive);
    json.begin_object();
    json.member("kind", section_kind(s.kind));
    json.member("origin", s.origin);
    json.member("end", s.end);
    json.member("directive", directive);
    json.member("lf_line", token_line(analysis, lines, directive));
    json.end_object();
  }
  json.end_array();
}

// The text of a field of the object text.
std::string_view field_text(const Analysis& analysis, const ObjectField& f)
{
  std::string_view object = analysis.object;
  // Clamped in the same order as a token's text: end first, then begin, so a range beyond the
  // object text yields an empty view.
  std::size_t to = std::min(f.text.end, object.size());
  std::size_t from = std::min(f.text.begin, to);
  return object.substr(from, to - from);
}

// An object line's fields as explain_object_line explains them.
void write_fields(JsonWriter& json, const Analysis& analysis, const std::vector<ObjectField>& fields)
{
  json.key("fields").begin_array();
  for (const ObjectField& f : fields) {
    json.begin_object();
    json.member("begin", f.text.begin);
    json.member("end", f.text.end);
    json.member("text", field_text(analysis, f));
    json.member("meaning", std::string_view(f.meaning));
    json.member("token", token_index(analysis, f.token));
    json.end_object();
  }
  json.end_array();
}

void write_object_line(JsonWriter& json, std::string_view source, const Analysis& analysis, const LineMap& lines,
                       std::size_t line)
{
  // The line must be a valid index into object_lines; it is not checked here. The same index goes
  // to explain_object_line, whose fields supply both the form and the fields array.
  const ObjectLine& o = analysis.object_lines[line];
  bool instruction = o.kind == ObjectLineKind::instruction;
  bool end = o.kind == ObjectLineKind::end;
  std::string_view object = analysis.object;
  std::size_t to = std::min(o.text.end, object.size());
  std::size_t from = std::min(o.text.begin, to);
  std::optional<std::int32_t> token = token_index(analysis, o.token);
  std::optional<std::int32_t> value_token = token_index(analysis, o.value_token);
  std::vector<ObjectField> fields = explain_object_line(source, analysis, line);
  // Turns a value into null where the kind of line has none: an end line has no address or value,
  // and only an instruction has an opcode, function and form. Both arguments are evaluated before
  // the test, so the value must be readable even when it is dropped; that is why the form checks
  // for empty fields a second time before it takes fields[0].
  auto unless = [](bool absent, auto v) { return absent ? std::nullopt : std::optional(v); };
  json.begin_object();
  json.member("kind", object_line_kind(o.kind));
  json.member("text", object.substr(from, to - from));
  json.member("address", unless(end, o.address));
  json.member("opcode", unless(!instruction, o.opcode));
  json.member("function", unless(!instruction, o.function));
  // How the line starts: its kind, the first field of its explanation.
  json.member("form", unless(!instruction || fields.empty(), fields.empty() ? "" : field_text(analysis, fields[0])));
  json.member("value", unless(end, o.value));
  json.member("token", token);
  json.member("value_token", value_token);
  // The line's own token decides the source line; the value's token is used only when there is
  // none, and without either the result is null.
  json.member("lf_line", token_line(analysis, lines, token ? token : value_token));
  write_fields(json, analysis, fields);
  json.end_object();
}

// The listing's rows, each a source line and one of its object lines or none.
void write_listing_rows(JsonWriter& json, const Analysis& analysis, const LineMap& lines)
{
  json.key("listing").begin_array();
  for_each_listing_row(analysis, lines, [&](const ListingRow& row) {
    json.begin_object();
    json.member("lf_line", row.line);
    json.member("first", row.first);
    // A negative index marks a source line that produced no object line. Otherwise it is a
    // position in the object_lines array, which is written in the same order.
    json.member("object_line", row.object_line < 0 ? std::nullopt : std::optional(row.object_line));
    json.end_object();
  });
  json.end_array();
}

void write_indices(JsonWriter& json, std::string_view key, const std::vector<std::size_t>& indices)
{
  json.key(key).begin_array();
  for (std::size_t i : indices) json.value(i);
  json.end_array();
}

void write_names(JsonWriter& json, const Analysis& analysis, const LineMap& lines)
{
  json.key("names").begin_array();
  // Entries keep the order of analysis.names. Sorting them here would shift their positions; the
  // sorted orders are written separately as lists of indices.
  for (const NameInfo& n : analysis.names) {
    json.begin_object();
    json.member("symbol", n.symbol);
    json.member("name", std::string_view(n.name));
    json.member("kind", name_kind(n.kind));
    json.member("value", n.value);
    // Only the key is written here; write_token_place must follow at once to give it a value, an
    // object or null.
    json.key("definition");
    write_token_place(json, analysis, lines, n.definition);
    json.key("uses").begin_array();
    // A use with no valid token becomes null instead of being left out, so the array stays as long
    // as n.uses.
    for (std::int32_t use : n.uses) write_token_place(json, analysis, lines, use);
    json.end_array();
    json.end_object();
  }
  json.end_array();
}

// A diagnostic's fixes, only once they are proven: a candidate that was
// not may break the program.
void write_fixes(JsonWriter& json, const Diagnostic& d)
{
  json.key("fixes").begin_array();
  for (const Fix& fix : d.fixes) {
    // The flag belongs to the diagnostic, not to one fix, so either all its fixes are written or
    // none. The array itself is written in both cases, and the fixes_proven member tells an
    // unproven candidate from a diagnostic that had nothing to offer only when it is true.
    if (!d.fixes_proven) break;
    json.begin_object();
    json.member("title", std::string_view(fix.title));
    json.key("edits").begin_array();
    for (const TextEdit& e : fix.edits) {
      json.begin_object();
      json.member("begin", e.range.begin);
      json.member("end", e.range.end);
      json.member("text", std::string_view(e.text));
      json.end_object();
    }
    json.end_array();
    json.end_object();
  }
  json.end_array();
}

void write_diagnostics(JsonWriter& json, const Analysis& analysis, const LineMap& lines)
{
  json.key("diagnostics").begin_array();
  for (const Diagnostic& d : analysis.diagnostics) {
    // Name and title come from the table entry for the code and are the same for each diagnostic
    // with that code; the message and help come from the diagnostic itself.
    const CodeInfo& info = code_info(d.code);
    json.begin_object();
    json.member("severity", severity_name(d.severity));
    json.member("code", info.name);
    json.member("title", info.title);
    json.member("message", std::string_view(d.message));
    json.member("help", std::string_view(d.help()));
    json.member("begin", d.range.begin);
    json.member("end", d.range.end);
    json.member("line", d.line);
    json.member("lf_line", lines.line_of(d.range.begin));
    json.member("column", lines.column_of(d.range.begin));
    json.member("fixes_proven", d.fixes_proven);
    write_fixes(json, d);
    json.end_object();
  }
  json.end_array();
}

// The reader's log: each range with where it starts.
void write_ranges(JsonWriter& json, std::string_view key, const std::vector<SourceRange>& ranges, const LineMap& lines)
{
  json.key(key).begin_array();
  for (const SourceRange& r : ranges) {
    // The offsets are written as they are, and line and column describe the begin only; a range
    // over several lines has to be followed through its end offset.
    json.begin_object();
    json.member("begin", r.begin);
    json.member("end", r.end);
    json.member("lf_line", lines.line_of(r.begin));
    json.member("column", lines.column_of(r.begin));
    json.end_object();
  }
  json.end_array();
}

}  // namespace

void write_json(Writer& out, std::string_view file, std::string_view source, const Analysis& analysis)
{
  // Built once from the whole source and shared by the writers below, so that each line and column
  // is counted from the same bytes. It must be made from the source that was analysed, or the
  // offsets would point at other places.
  LineMap lines(source);
  JsonWriter json(out);
  json.begin_object();
  json.member("version", JSON_VERSION);
  json.member("file", file);
  write_outcome(json, analysis);
  write_tokens(json, source, analysis, lines);
  write_sections(json, analysis, lines);
  json.key("object_lines").begin_array();
  // Goes by index because write_object_line hands the position on to explain_object_line.
  for (std::size_t i = 0; i < analysis.object_lines.size(); ++i) write_object_line(json, source, analysis, lines, i);
  json.end_array();
  write_listing_rows(json, analysis, lines);
  write_names(json, analysis, lines);
  write_indices(json, "names_by_name", names_by_name(analysis));
  write_indices(json, "names_by_value", names_by_value(analysis));
  json.member("diagnostics_cut", analysis.diagnostics_cut);
  write_diagnostics(json, analysis, lines);
  write_ranges(json, "comments", analysis.comments, lines);
  write_ranges(json, "piece_cuts", analysis.piece_cuts, lines);
  write_ranges(json, "nul_bytes", analysis.nul_bytes, lines);
  write_ranges(json, "lone_crs", analysis.lone_crs, lines);
  json.end_object();
  // Nothing is returned here: if the sink fails midway, the remaining calls still run but their
  // output is dropped, and the caller learns of it from the result of the writer's flush.
  json.end_document();
}

}  // namespace vesk::list

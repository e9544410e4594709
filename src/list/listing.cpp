// The listing for people: each source line with the object lines it gave
// and the diagnostics about it, the names twice, the outcome, and the
// diagnostics once more in the FILE:LINE:COLUMN form that editors read.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "list.h"

namespace vesk::list {
namespace {

// A control byte other than a tab, shown as cat -v shows it.
bool is_control(char c)
{
  auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && c != '\t') || byte == 0x7f;
}

// A byte that continues a UTF-8 sequence, and takes no column of its own.
bool is_continuation(char c)
{
  return (static_cast<unsigned char>(c) & 0xc0U) == 0x80U;
}

// Source text as printed: control bytes other than a tab as ^@, ^M and so
// on, everything else as it is.
std::string visible(std::string_view text)
{
  std::string out;
  for (char c : text) {
    if (is_control(c)) {
      out += '^';
      out += static_cast<char>(static_cast<unsigned char>(c) ^ 0x40U);
    } else {
      out += c;
    }
  }
  return out;
}

// How many columns `text` takes once printed by visible(); a tab counts one.
std::size_t width(std::string_view text)
{
  std::size_t columns = 0;
  for (char c : text) {
    if (is_control(c)) {
      columns += 2;
    } else if (!is_continuation(c)) {
      ++columns;
    }
  }
  return columns;
}

// Blanks that reach as far as `text` does once printed, its tabs kept so
// that a terminal puts a caret under the same column.
std::string blanks_under(std::string_view text)
{
  std::string out;
  for (char c : text) {
    if (c == '\t') {
      out += '\t';
    } else if (is_control(c)) {
      out += "  ";
    } else if (!is_continuation(c)) {
      out += ' ';
    }
  }
  return out;
}

std::string pad_left(std::string_view text, std::size_t size)
{
  return std::string(size > text.size() ? size - text.size() : 0, ' ') + std::string(text);
}

std::string pad_right(std::string_view text, std::size_t size)
{
  return std::string(text) + std::string(size > text.size() ? size - text.size() : 0, ' ');
}

void trim_right(std::string& text)
{
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

std::string_view object_text(const Analysis& analysis, const ObjectLine& line)
{
  std::string_view object = analysis.object;
  if (line.text.begin > object.size()) return {};
  return object.substr(line.text.begin, std::min(line.text.end, object.size()) - line.text.begin);
}

// The token an object line came from, or the one that gave its value.
std::optional<std::size_t> source_token(const Analysis& analysis, const ObjectLine& line)
{
  for (std::int32_t token : {line.token, line.value_token}) {
    if (token >= 0 && static_cast<std::size_t>(token) < analysis.tokens.size()) {
      return static_cast<std::size_t>(token);
    }
  }
  return std::nullopt;
}

// "LINE:COLUMN" of a token, or "-".
std::string token_place(const Analysis& analysis, const LineMap& lines, std::int32_t token)
{
  if (token < 0 || static_cast<std::size_t>(token) >= analysis.tokens.size()) return "-";
  std::size_t begin = analysis.tokens[static_cast<std::size_t>(token)].range.begin;
  return std::to_string(lines.line_of(begin)) + ":" + std::to_string(lines.column_of(begin));
}

std::string plural(std::size_t count, std::string_view word)
{
  return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

// One row of the listing: its object line, if any, and the source line, if
// this is the line's first row.
struct Row {
  std::string address;
  std::string object;
  std::int64_t line = 0;  // 0 on the rows after a line's first
};

struct Columns {
  std::size_t address = 4;
  std::size_t object = 6;
  std::size_t line = 4;
  [[nodiscard]] std::size_t source() const { return address + object + line + 6; }
};

std::string format_row(const Row& row, const Columns& columns, std::string_view source)
{
  std::string text = pad_left(row.address, columns.address) + "  " + pad_right(row.object, columns.object) + "  " +
                     pad_left(row.line > 0 ? std::to_string(row.line) : "", columns.line) + "  ";
  if (row.line > 0) text += visible(source);
  trim_right(text);
  return text + "\n";
}

// The caret line under a diagnostic's bytes on `line`, its message, and
// its help on the next line.
std::string format_caret(const Diagnostic& d, const LineMap& lines, std::int64_t line, const Columns& columns)
{
  std::string_view text = lines.line_text(line);
  std::size_t start = lines.line_start(line);
  std::size_t from = std::min(d.range.begin - start, text.size());
  std::size_t to = std::clamp(d.range.end > start ? d.range.end - start : 0, from, text.size());
  std::size_t marked = std::max<std::size_t>(width(text.substr(from, to - from)), 1);
  std::string indent = std::string(columns.source(), ' ') + blanks_under(text.substr(0, from));
  const CodeInfo& info = code_info(d.code);
  return indent + "^" + std::string(marked - 1, '~') + " " + std::string(severity_name(d.severity)) + ": " +
         visible(d.message) + " [" + std::string(info.name) + "]\n" + indent + "help: " + visible(d.help()) + "\n";
}

std::string format_rows(const Analysis& analysis, const LineMap& lines)
{
  std::int64_t count = lines.line_count();
  // The object lines of each source line, in the order of the object text;
  // one without a token goes with the line of the one before it.
  std::vector<std::vector<std::size_t>> objects(static_cast<std::size_t>(count) + 2);
  std::int64_t previous = 1;
  Columns columns;
  for (std::size_t i = 0; i < analysis.object_lines.size(); ++i) {
    const ObjectLine& o = analysis.object_lines[i];
    if (auto token = source_token(analysis, o)) previous = lines.line_of(analysis.tokens[*token].range.begin);
    std::int64_t line = std::clamp<std::int64_t>(previous, 1, count + 1);
    objects[static_cast<std::size_t>(line)].push_back(i);
    if (o.kind != ObjectLineKind::end) columns.address = std::max(columns.address, std::to_string(o.address).size());
    columns.object = std::max(columns.object, object_text(analysis, o).size());
  }
  columns.line = std::max(columns.line, std::to_string(count + 1).size());

  std::vector<std::vector<const Diagnostic*>> notes(static_cast<std::size_t>(count) + 2);
  for (const Diagnostic& d : analysis.diagnostics) {
    std::int64_t line = std::clamp<std::int64_t>(lines.line_of(d.range.begin), 1, count + 1);
    notes[static_cast<std::size_t>(line)].push_back(&d);
  }
  for (auto& on_line : notes) {
    std::stable_sort(on_line.begin(), on_line.end(),
                     [](const Diagnostic* a, const Diagnostic* b) { return a->range.begin < b->range.begin; });
  }

  std::string out = pad_left("ADDR", columns.address) + "  " + pad_right("OBJECT", columns.object) + "  " +
                    pad_left("LINE", columns.line) + "  SOURCE\n";
  // The line after the last is listed only for what is there: object lines
  // or diagnostics at the very end of the source.
  for (std::int64_t line = 1; line <= count + 1; ++line) {
    const auto& here = objects[static_cast<std::size_t>(line)];
    const auto& about = notes[static_cast<std::size_t>(line)];
    if (line > count && here.empty() && about.empty()) break;
    bool first = true;
    for (std::size_t i : here) {
      const ObjectLine& o = analysis.object_lines[i];
      Row row{o.kind == ObjectLineKind::end ? "" : std::to_string(o.address), std::string(object_text(analysis, o)),
              first ? line : 0};
      out += format_row(row, columns, lines.line_text(line));
      first = false;
    }
    if (first) out += format_row(Row{"", "", line}, columns, lines.line_text(line));
    for (const Diagnostic* d : about) out += format_caret(*d, lines, line, columns);
  }
  return out;
}

// The names worth listing: the program's own, and the predefined ones that
// it uses.
std::vector<const NameInfo*> listed_names(const Analysis& analysis)
{
  std::vector<const NameInfo*> names;
  for (const NameInfo& n : analysis.names) {
    bool predefined = n.kind == NameKind::mnemonic || n.kind == NameKind::register_name;
    if (!predefined || !n.uses.empty()) names.push_back(&n);
  }
  return names;
}

std::string format_names(const std::vector<const NameInfo*>& names, const Analysis& analysis, const LineMap& lines)
{
  if (names.empty()) return "(none)\n";
  struct Cells {
    std::string name, kind, value, defined, used;
  };
  std::vector<Cells> cells;
  Cells widths{"NAME", "KIND", "VALUE", "DEFINED", "USED"};
  std::array<std::size_t, 4> size{widths.name.size(), widths.kind.size(), widths.value.size(), widths.defined.size()};
  for (const NameInfo* n : names) {
    Cells c{n->name, std::string(name_kind(n->kind)), n->value ? std::to_string(*n->value) : "-",
            token_place(analysis, lines, n->definition), ""};
    for (std::int32_t use : n->uses) c.used += (c.used.empty() ? "" : ", ") + token_place(analysis, lines, use);
    if (c.used.empty()) c.used = "-";
    size = {std::max(size[0], c.name.size()), std::max(size[1], c.kind.size()), std::max(size[2], c.value.size()),
            std::max(size[3], c.defined.size())};
    cells.push_back(c);
  }
  std::string out = pad_right(widths.name, size[0]) + "  " + pad_right(widths.kind, size[1]) + "  " +
                    pad_left(widths.value, size[2]) + "  " + pad_right(widths.defined, size[3]) + "  " + widths.used +
                    "\n";
  for (const Cells& c : cells) {
    out += pad_right(c.name, size[0]) + "  " + pad_right(c.kind, size[1]) + "  " + pad_left(c.value, size[2]) + "  " +
           pad_right(c.defined, size[3]) + "  " + c.used + "\n";
  }
  return out;
}

std::string format_outcome(const Analysis& analysis)
{
  std::size_t lines = static_cast<std::size_t>(std::count(analysis.object.begin(), analysis.object.end(), '\n'));
  std::string out;
  switch (analysis.end) {
    case RunEnd::complete: return "complete: vesk writes the object file, " + plural(lines, "line") + "\n";
    case RunEnd::pass1_error: out = "pass 1 error: vesk writes no object file, and prints\n"; break;
    case RunEnd::pass2_error:
      out =
          "pass 2 error: vesk writes the object file without its end line, " + plural(lines, "line") + ", and prints\n";
      break;
  }
  std::string_view printed = analysis.first_diagnostic;
  while (!printed.empty()) {
    std::size_t end = std::min(printed.find('\n'), printed.size());
    out += "    " + visible(printed.substr(0, end)) + "\n";
    printed.remove_prefix(std::min(end + 1, printed.size()));
  }
  return out;
}

}  // namespace

std::string format_listing(std::string_view file, std::string_view source, const Analysis& analysis)
{
  LineMap lines(source);
  std::string out = "Listing of " + visible(file) + "\n\n" + format_rows(analysis, lines);

  std::vector<const NameInfo*> names = listed_names(analysis);
  std::stable_sort(names.begin(), names.end(), [](const NameInfo* a, const NameInfo* b) { return a->name < b->name; });
  out += "\nNames by name\n\n" + format_names(names, analysis, lines);
  // By value: the names without one last.
  std::stable_sort(names.begin(), names.end(), [](const NameInfo* a, const NameInfo* b) {
    if (a->value.has_value() != b->value.has_value()) return a->value.has_value();
    return a->value.has_value() && *a->value < *b->value;
  });
  out += "\nNames by value\n\n" + format_names(names, analysis, lines);

  out += "\nOutcome\n\n" + format_outcome(analysis);

  out += "\nDiagnostics\n\n";
  std::size_t errors = 0;
  for (const Diagnostic& d : analysis.diagnostics) {
    out += std::string(file) + ":" + std::to_string(lines.line_of(d.range.begin)) + ":" +
           std::to_string(lines.column_of(d.range.begin)) + ": " + std::string(severity_name(d.severity)) + ": " +
           visible(d.message) + " [" + std::string(code_info(d.code).name) + "]\n";
    if (d.severity == Severity::error) ++errors;
  }
  out += plural(errors, "error") + ", " + plural(analysis.diagnostics.size() - errors, "warning") + "\n";
  return out;
}

}  // namespace vesk::list

// The listing for people: each source line with the object lines it gave
// and the diagnostics about it, the names twice, the outcome, and the
// diagnostics once more in the FILE:LINE:COLUMN form that editors read.
// It is written line by line as it goes: besides the analysis it holds
// only an index of the object lines and one of the diagnostics.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "list.h"

namespace vesk::list {
namespace {

// Blanks that reach as far as `text` does once shown, its tabs kept so
// that a terminal puts a caret under the same column.
void write_blanks_under(Writer& out, std::string_view text)
{
  std::size_t blanks = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = std::max<std::size_t>(utf8_length(text, i), 1);
    if (text[i] == '\t') {
      out.repeat(' ', blanks) << '\t';
      blanks = 0;
    } else {
      blanks += visible_width(text.substr(i, length));
    }
    i += length;
  }
  out.repeat(' ', blanks);
}

void pad_left(Writer& out, std::string_view text, std::size_t size)
{
  out.repeat(' ', size > text.size() ? size - text.size() : 0) << text;
}

void pad_right(Writer& out, std::string_view text, std::size_t size)
{
  out << text;
  out.repeat(' ', size > text.size() ? size - text.size() : 0);
}

std::string_view object_text(const Analysis& analysis, const ObjectLine& line)
{
  std::string_view object = analysis.object;
  if (line.text.begin > object.size()) return {};
  return object.substr(line.text.begin, std::min(line.text.end, object.size()) - line.text.begin);
}

void write_plural(Writer& out, std::size_t count, std::string_view word)
{
  out << count << ' ' << word << (count == 1 ? "" : "s");
}

struct Columns {
  std::size_t address = 4;
  std::size_t object = 6;
  std::size_t line = 4;
  [[nodiscard]] std::size_t source() const { return address + object + line + 6; }
};

// One row of the listing: its object line, if any, and the source line on
// the line's first row (`line` 0 on the rows after it). Trailing blanks
// are left out, of the source too.
void write_row(Writer& out, const Columns& columns, std::string_view address, std::string_view object,
               std::int64_t line, std::string_view source)
{
  auto blanks = [](std::size_t size, std::size_t used) { return std::string(size > used ? size - used : 0, ' '); };
  std::string number = line > 0 ? std::to_string(line) : "";
  std::string prefix = blanks(columns.address, address.size()) + std::string(address) + "  " + std::string(object) +
                       blanks(columns.object, object.size()) + "  " + blanks(columns.line, number.size()) + number;
  std::string_view shown = line > 0 ? source : std::string_view();
  while (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
  if (shown.empty()) {
    while (!prefix.empty() && prefix.back() == ' ') prefix.pop_back();
    out << prefix << '\n';
    return;
  }
  out << prefix << "  ";
  write_visible(out, shown);
  out << '\n';
}

// The caret line under a diagnostic's bytes on `line`, its message, its
// help on the next line, and the title of each proven fix.
void write_caret(Writer& out, const Diagnostic& d, const LineMap& lines, std::int64_t line, const Columns& columns)
{
  std::string_view text = lines.line_text(line);
  std::size_t start = lines.line_start(line);
  std::size_t from = std::min(d.range.begin - start, text.size());
  std::size_t to = std::clamp(d.range.end > start ? d.range.end - start : 0, from, text.size());
  std::size_t marked = std::max<std::size_t>(visible_width(text.substr(from, to - from)), 1);
  auto indent = [&] {
    out.repeat(' ', columns.source());
    write_blanks_under(out, text.substr(0, from));
  };
  indent();
  out << '^';
  out.repeat('~', marked - 1) << ' ' << severity_name(d.severity) << ": ";
  write_visible(out, d.message);
  out << " [" << code_info(d.code).name << "]\n";
  indent();
  out << "help: ";
  write_visible(out, d.help());
  out << '\n';
  // Only a proven fix is offered: a candidate may break the program.
  for (const Fix& fix : d.fixes) {
    if (!d.fixes_proven) break;
    indent();
    out << "fix: ";
    write_visible(out, fix.title);
    out << '\n';
  }
}

Columns columns_for(const Analysis& analysis, const LineMap& lines)
{
  Columns columns;
  for (const ObjectLine& o : analysis.object_lines) {
    if (o.kind != ObjectLineKind::end) columns.address = std::max(columns.address, std::to_string(o.address).size());
    columns.object = std::max(columns.object, object_text(analysis, o).size());
  }
  columns.line = std::max(columns.line, std::to_string(lines.line_count() + 1).size());
  return columns;
}

void write_rows(Writer& out, const Analysis& analysis, const LineMap& lines)
{
  Columns columns = columns_for(analysis, lines);
  // The diagnostics in source order, those at one place in the analysis's.
  std::vector<std::size_t> notes(analysis.diagnostics.size());
  for (std::size_t i = 0; i < notes.size(); ++i) notes[i] = i;
  std::stable_sort(notes.begin(), notes.end(), [&](std::size_t a, std::size_t b) {
    return analysis.diagnostics[a].range.begin < analysis.diagnostics[b].range.begin;
  });

  pad_left(out, "ADDR", columns.address);
  out << "  ";
  pad_right(out, "OBJECT", columns.object);
  out << "  ";
  pad_left(out, "LINE", columns.line);
  out << "  SOURCE\n";
  std::int64_t last = lines.line_count() + 1;
  std::size_t note = 0;
  // The carets of the lines before `line`, once their rows are written.
  auto write_notes_before = [&](std::int64_t line) {
    for (; note < notes.size(); ++note) {
      const Diagnostic& d = analysis.diagnostics[notes[note]];
      std::int64_t at = std::clamp<std::int64_t>(lines.line_of(d.range.begin), 1, last);
      if (at >= line) return;
      write_caret(out, d, lines, at, columns);
    }
  };
  for_each_listing_row(analysis, lines, [&](const ListingRow& row) {
    if (row.first) write_notes_before(row.line);
    std::string_view source = row.first ? lines.line_text(row.line) : std::string_view();
    std::int64_t number = row.first ? row.line : 0;
    if (row.object_line < 0) {
      write_row(out, columns, "", "", number, source);
      return;
    }
    const ObjectLine& o = analysis.object_lines[static_cast<std::size_t>(row.object_line)];
    std::string address = o.kind == ObjectLineKind::end ? "" : std::to_string(o.address);
    write_row(out, columns, address, object_text(analysis, o), number, source);
  });
  write_notes_before(last + 1);
}

void write_names(Writer& out, const std::vector<std::size_t>& names, const Analysis& analysis, const LineMap& lines)
{
  if (names.empty()) {
    out << "(none)\n";
    return;
  }
  struct Cells {
    std::string name, kind, value, defined, used;
  };
  std::vector<Cells> cells;
  Cells widths{"NAME", "KIND", "VALUE", "DEFINED", "USED"};
  // A name is shown as source text is, and takes the columns it shows in.
  std::array<std::size_t, 4> size{widths.name.size(), widths.kind.size(), widths.value.size(), widths.defined.size()};
  for (std::size_t index : names) {
    const NameInfo& n = analysis.names[index];
    Cells c{display_text(n.name), std::string(name_kind(n.kind)), n.value ? std::to_string(*n.value) : "-",
            token_place(analysis, lines, n.definition), ""};
    for (std::int32_t use : n.uses) {
      if (!c.used.empty()) c.used += ", ";
      c.used += token_place(analysis, lines, use);
    }
    if (c.used.empty()) c.used.push_back('-');
    size = {std::max(size[0], visible_width(c.name)), std::max(size[1], c.kind.size()),
            std::max(size[2], c.value.size()), std::max(size[3], c.defined.size())};
    cells.push_back(c);
  }
  auto row = [&](const Cells& c) {
    write_visible(out, c.name);
    out.repeat(' ', size[0] - visible_width(c.name)) << "  ";
    pad_right(out, c.kind, size[1]);
    out << "  ";
    pad_left(out, c.value, size[2]);
    out << "  ";
    pad_right(out, c.defined, size[3]);
    out << "  " << c.used << '\n';
  };
  row(widths);
  for (const Cells& c : cells) row(c);
}

void write_outcome(Writer& out, const Analysis& analysis)
{
  auto lines = static_cast<std::size_t>(std::count(analysis.object.begin(), analysis.object.end(), '\n'));
  switch (analysis.end) {
    case RunEnd::complete:
      out << "complete: vesk writes the object file, ";
      write_plural(out, lines, "line");
      out << '\n';
      return;
    case RunEnd::pass1_error: out << "pass 1 error: vesk writes no object file, and prints\n"; break;
    case RunEnd::pass2_error:
      out << "pass 2 error: vesk writes the object file without its end line, ";
      write_plural(out, lines, "line");
      out << ", and prints\n";
      break;
  }
  std::string_view printed = analysis.first_diagnostic;
  while (!printed.empty()) {
    std::size_t end = std::min(printed.find('\n'), printed.size());
    out << "    ";
    write_visible(out, printed.substr(0, end));
    out << '\n';
    printed.remove_prefix(std::min(end + 1, printed.size()));
  }
}

void write_diagnostics(Writer& out, std::string_view file, const Analysis& analysis, const LineMap& lines)
{
  std::size_t errors = 0;
  for (const Diagnostic& d : analysis.diagnostics) {
    out << file << ':' << lines.line_of(d.range.begin) << ':' << lines.column_of(d.range.begin) << ": "
        << severity_name(d.severity) << ": ";
    write_visible(out, d.message);
    out << " [" << code_info(d.code).name << "]\n";
    if (d.severity == Severity::error) ++errors;
  }
  if (analysis.diagnostics_cut) {
    out << "stopped after ";
    write_plural(out, errors, "error");
    out << ": --max-errors 0 lists every one\n";
  }
  write_plural(out, errors, "error");
  out << ", ";
  write_plural(out, analysis.diagnostics.size() - errors, "warning");
  out << '\n';
}

}  // namespace

void write_listing(Writer& out, std::string_view file, std::string_view source, const Analysis& analysis)
{
  LineMap lines(source);
  out << "Listing of ";
  write_visible(out, file);
  out << "\n\n";
  write_rows(out, analysis, lines);

  out << "\nNames by name\n\n";
  write_names(out, names_by_name(analysis), analysis, lines);
  out << "\nNames by value\n\n";
  write_names(out, names_by_value(analysis), analysis, lines);

  out << "\nOutcome\n\n";
  write_outcome(out, analysis);

  out << "\nDiagnostics\n\n";
  write_diagnostics(out, file, analysis, lines);
}

}  // namespace vesk::list

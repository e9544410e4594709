// The answers about a document: the features' records put in the
// client's positions.
#include "answers.h"

#include <algorithm>

#include "escape.h"
#include "features.h"

namespace vesk::lsp {
namespace {

// LSP's DocumentHighlightKind values.
constexpr int HIGHLIGHT_READ = 2;
constexpr int HIGHLIGHT_WRITE = 3;

// Maps a symbol to the number LSP gives its SymbolKind; the client chooses its icon by it.
int symbol_kind(SymbolKind kind)
{
  switch (kind) {
    case SymbolKind::section: return 3;      // Namespace
    case SymbolKind::constant: return 14;    // Constant
    case SymbolKind::code_label: return 12;  // Function
    case SymbolKind::data_label: return 8;   // Field
  }
  // Reached only for a value outside the enumerators, which then counts as a section.
  return 3;
}

json position_json(Position p)
{
  return {{"line", p.line}, {"character", p.character}};
}

json location(const Document& doc, std::string_view uri, SourceRange range, Encoding encoding)
{
  return {{"uri", uri}, {"range", range_of(doc, range, encoding)}};
}

// Calls itself for the children of a section, so nested sections come out as a tree. Other kinds
// get no "children" key at all.
json symbol_json(const Document& doc, const DocumentSymbol& s, Encoding encoding)
{
  // By default dump() throws on a string that is not valid UTF-8, so the name is converted before
  // it is stored.
  json out = {{"name", valid_utf8(s.name)},
              {"detail", s.detail},
              {"kind", symbol_kind(s.kind)},
              {"range", range_of(doc, s.range, encoding)},
              {"selectionRange", range_of(doc, s.selection, encoding)}};
  if (s.kind == SymbolKind::section) {
    json children = json::array();
    for (const DocumentSymbol& c : s.children) children.push_back(symbol_json(doc, c, encoding));
    out["children"] = std::move(children);
  }
  return out;
}

}  // namespace

// The client decodes the numbers sent by semantic_tokens() by their place in these two arrays: a
// type is an index into the first, and bit i of the modifiers stands for entry i of the second.
// Reordering either array without the matching values changes what tokens mean.
json semantic_tokens_legend()
{
  return {{"tokenTypes", TOKEN_TYPES}, {"tokenModifiers", TOKEN_MODIFIERS}};
}

json range_of(const Document& doc, SourceRange range, Encoding encoding)
{
  Position begin = doc.text().position(range.begin, encoding);
  // A range whose end lies before its begin becomes an empty one at begin, so the client never
  // gets an end offset taken from before the start.
  Position end = doc.text().position(std::max(range.begin, range.end), encoding, true);
  return {{"start", position_json(begin)}, {"end", position_json(end)}};
}

// The markdown flag goes both to hover_at() and into "kind", so the text and its label agree.
// Without a hover the answer is JSON null.
json hover(const Document& doc, std::size_t offset, Encoding encoding, bool markdown)
{
  std::optional<Hover> h = hover_at(doc, offset, markdown);
  if (!h) return nullptr;
  return {{"contents", {{"kind", markdown ? "markdown" : "plaintext"}, {"value", std::move(h->text)}}},
          {"range", range_of(doc, h->range, encoding)}};
}

json definition(const Document& doc, std::string_view uri, std::size_t offset, Encoding encoding)
{
  std::optional<SourceRange> at = definition_of(doc, offset);
  if (!at) return nullptr;
  return location(doc, uri, *at, encoding);
}

json references(const Document& doc, std::string_view uri, std::size_t offset, bool with_declaration, Encoding encoding)
{
  std::optional<std::vector<SourceRange>> found = references_of(doc, offset, with_declaration);
  // No result at all is answered with null, while a list that was found but is empty gives [].
  if (!found) return nullptr;
  json out = json::array();
  for (SourceRange r : *found) out.push_back(location(doc, uri, r, encoding));
  return out;
}

json highlights(const Document& doc, std::size_t offset, Encoding encoding)
{
  std::optional<std::vector<Highlight>> found = highlights_of(doc, offset);
  if (!found) return nullptr;
  json out = json::array();
  for (const Highlight& h : *found) {
    out.push_back({{"range", range_of(doc, h.range, encoding)}, {"kind", h.write ? HIGHLIGHT_WRITE : HIGHLIGHT_READ}});
  }
  return out;
}

json document_symbols(const Document& doc, Encoding encoding)
{
  json out = json::array();
  for (const DocumentSymbol& s : document_symbols_of(doc)) out.push_back(symbol_json(doc, s, encoding));
  return out;
}

json semantic_tokens(const Document& doc, Encoding encoding)
{
  std::vector<SemanticToken> items = semantic_tokens_of(doc);
  std::vector<std::int64_t> data;
  // Enough when each token lies on one line; a split token may make the vector grow past it.
  data.reserve(items.size() * 5);
  std::int64_t last_line = 0;
  std::int64_t last_start = 0;
  const Text& text = doc.text();
  for (const SemanticToken& item : items) {
    // A token that holds a lone carriage return spans protocol lines: one
    // piece per line.
    std::size_t first = text.line_of(item.range.begin);
    std::size_t last = text.line_of(item.range.end);
    for (std::size_t line = first; line <= last; ++line) {
      // The token is clipped to this line, and a line that holds none of its bytes is skipped.
      std::size_t from = std::max(item.range.begin, text.line_start(line));
      std::size_t to = std::min(item.range.end, text.line_end(line));
      if (to <= from) continue;
      Position begin = text.position(from, encoding);
      Position end = text.position(to, encoding, true);
      // The length is counted in the client's encoding, so a piece with no width there is dropped
      // too. That happens before last_line and last_start change, which keeps the next delta
      // relative to the last piece sent.
      if (end.character <= begin.character) continue;
      data.push_back(begin.line - last_line);
      // The start is relative only to a piece on the same line; on a new line it counts from
      // character 0.
      data.push_back(begin.line == last_line ? begin.character - last_start : begin.character);
      data.push_back(end.character - begin.character);
      data.push_back(static_cast<std::int64_t>(item.type));
      data.push_back(item.modifiers);
      last_line = begin.line;
      last_start = begin.character;
    }
  }
  return {{"data", std::move(data)}};
}

json folding_ranges(const Document& doc, Encoding encoding)
{
  json out = json::array();
  for (const Fold& f : folds_of(doc)) {
    std::int64_t first = doc.text().position(f.begin, encoding).line;
    std::int64_t last = doc.text().position(f.last, encoding).line;
    if (last > first) out.push_back({{"startLine", first}, {"endLine", last}, {"kind", "region"}});
  }
  return out;
}

}  // namespace vesk::lsp

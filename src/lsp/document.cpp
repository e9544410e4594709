#include "document.h"

#include <algorithm>

namespace vesk::lsp {
namespace {

// Gives back a vector's room when more than half of it is spare. Below
// that, the copy that giving it back takes would cost an edit more than
// the room is worth.
template <typename T>
void give_back_spare(std::vector<T>& v)
{
  if (v.capacity() / 2 > v.size()) v.shrink_to_fit();
}

}  // namespace

const std::vector<Fix>& Document::proven_fixes(std::size_t diagnostic) const
{
  prove_fixes(text_.bytes(), analysis_, diagnostic);
  return analysis_.diagnostics[diagnostic].fixes;
}

void Document::analyse()
{
  // The old analysis goes first, so that an edit never holds two.
  analysis_ = Analysis();
  analysis_ = vesk::analyse(text_.bytes(), MAX_DIAGNOSTICS);
  // The analysis reserves room for tokens and object lines by the source's
  // size, up to a full program's; kept for as long as the document is open,
  // most of that room is spare in a small document.
  give_back_spare(analysis_.tokens);
  give_back_spare(analysis_.object_lines);
  name_of_symbol_.clear();
  for (std::size_t i = 0; i < analysis_.names.size(); ++i) {
    auto symbol = static_cast<std::size_t>(analysis_.names[i].symbol);
    if (symbol >= name_of_symbol_.size()) name_of_symbol_.resize(symbol + 1, -1);
    name_of_symbol_[symbol] = static_cast<std::int32_t>(i);
  }
}

const NameInfo* Document::name(std::int32_t symbol) const
{
  if (symbol <= 0 || static_cast<std::size_t>(symbol) >= name_of_symbol_.size()) return nullptr;
  std::int32_t index = name_of_symbol_[static_cast<std::size_t>(symbol)];
  return index < 0 ? nullptr : &analysis_.names[static_cast<std::size_t>(index)];
}

std::int32_t Document::token_at_offset(std::size_t offset) const
{
  const std::vector<TokenInfo>& tokens = analysis_.tokens;
  // The first token that ends after the offset.
  auto it =
      std::partition_point(tokens.begin(), tokens.end(), [&](const TokenInfo& t) { return t.range.end <= offset; });
  if (it != tokens.end() && it->range.begin <= offset && it->range.begin < it->range.end) {
    return static_cast<std::int32_t>(it - tokens.begin());
  }
  if (it != tokens.begin() && std::prev(it)->range.end == offset && std::prev(it)->range.begin < offset) {
    return static_cast<std::int32_t>(it - tokens.begin() - 1);
  }
  return -1;
}

SourceRange Document::name_range(std::int32_t token) const
{
  const TokenInfo& t = token_at(token);
  SourceRange range = t.range;
  std::string_view text = bytes(range);
  bool marked = (t.role == TokenRole::label && text.starts_with(':')) ||
                (t.symbol > 0 && t.role == TokenRole::operand && text.starts_with('#'));
  if (marked && range.end - range.begin > 1) ++range.begin;
  return range;
}

std::string_view Document::directive_name(std::int32_t token) const
{
  if (token_at(token).ends_program) return ".END";
  const Section* s = section_of(token);
  if (s == nullptr) return ".SYMBOL";
  return s->kind == SectionKind::code ? ".CODE" : ".DATA";
}

SourceRange Document::shown_range(const Diagnostic& d) const
{
  std::size_t size = text_.bytes().size();
  if (d.range.begin != size || d.range.end != size) return d.range;
  for (std::size_t line = text_.line_of(size) + 1; line-- > 0;) {
    if (text_.line_end(line) > text_.line_start(line)) return {text_.line_start(line), text_.line_end(line)};
  }
  return {0, 0};
}

const Section* Document::section_of(std::int32_t directive) const
{
  auto s = std::find_if(analysis_.sections.begin(), analysis_.sections.end(),
                        [&](const Section& x) { return x.directive == directive; });
  return s == analysis_.sections.end() ? nullptr : &*s;
}

}  // namespace vesk::lsp

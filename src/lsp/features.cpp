// Definitions, references, highlights, symbols, semantic tokens and
// folding, read off the document's analysis (hover is in hover.cpp).
#include "features.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

namespace vesk::lsp {
namespace {

// The name under an offset.
const NameInfo* name_at(const Document& doc, std::size_t offset)
{
  // A cursor just behind a name still finds it, since token_at_offset falls back to the token that
  // ends at the offset.
  std::int32_t token = doc.token_at_offset(offset);
  if (token < 0) return nullptr;
  return doc.name(doc.token_at(token).symbol);
}

// The tokens of a name, in source order, with its definition if asked.
std::vector<std::int32_t> tokens_of(const NameInfo& n, bool with_definition)
{
  std::vector<std::int32_t> tokens = n.uses;
  // The definition may stand before, between or after the uses, hence the sort: uses 3 and 9 with
  // definition 5 give 3, 5, 9. A name without a definition has -1 here, which must not get into
  // the list, as callers index tokens with it.
  if (with_definition && n.definition >= 0) tokens.push_back(n.definition);
  std::sort(tokens.begin(), tokens.end());
  return tokens;
}

// A section of the source for symbols and folding: from a directive to the
// next one.
struct Group {
  std::int32_t directive = -1;  // -1 for the symbol mode the source starts in
  std::size_t begin = 0;
  std::size_t end = 0;           // where the next directive starts
  std::int32_t last_token = -1;  // the last token before it
};

// One pass over the tokens: a directive closes the open group and opens the next, and other tokens
// move last_token on. With .CODE at byte 10, one token at 16 and .DATA at 40, the groups span 10
// to 40 and 40 to the end of the text.
std::vector<Group> groups(const Document& doc)
{
  const std::vector<TokenInfo>& tokens = doc.analysis().tokens;
  std::size_t size = doc.text().bytes().size();
  std::vector<Group> out;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    auto index = static_cast<std::int32_t>(k);
    if (tokens[k].role == TokenRole::directive) {
      if (!out.empty()) out.back().end = tokens[k].range.begin;
      // .END closes the group before it but opens none, and the tokens after it belong to no
      // group.
      if (tokens[k].ends_program) break;
      // last_token starts as the directive itself, so a section with nothing in it still has one.
      // The end stays at the text's size unless another directive follows.
      out.push_back({index, tokens[k].range.begin, size, index});
    } else {
      // Only a source that does not start with a directive gets this group; it also makes sure
      // that back() below has an element.
      if (out.empty()) out.push_back({-1, tokens[k].range.begin, size, index});
      out.back().last_token = index;
    }
  }
  return out;
}

// A label or symbol defined in a group, as a child of its section.
DocumentSymbol child_symbol(const Document& doc, std::int32_t k, bool code)
{
  const Analysis& a = doc.analysis();
  const TokenInfo& t = doc.token_at(k);
  // The caller must have checked that the token has a name: the pointer is dereferenced untested.
  const NameInfo& n = *doc.name(t.symbol);
  DocumentSymbol out;
  out.name = n.name;
  out.detail = n.value ? (t.role == TokenRole::label ? "address " : "= ") + std::to_string(*n.value) : "no value";
  out.kind = t.role == TokenRole::symbol_name ? SymbolKind::constant
             : code                           ? SymbolKind::code_label
                                              : SymbolKind::data_label;
  out.range = t.range;
  // A symbol's range takes in its value, so for SIZE 10 it runs from the S to the 0. The bounds
  // test covers a name that is the very last token.
  auto next = static_cast<std::size_t>(k) + 1;
  if (t.role == TokenRole::symbol_name && next < a.tokens.size() && a.tokens[next].role == TokenRole::symbol_value) {
    out.range.end = a.tokens[next].range.end;
  }
  out.selection = doc.name_range(k);
  return out;
}

}  // namespace

std::optional<SourceRange> definition_of(const Document& doc, std::size_t offset)
{
  const NameInfo* n = name_at(doc, offset);
  // A name can be known and yet have no definition in the source; that gives no answer, just as no
  // name does.
  if (n == nullptr || n->definition < 0) return std::nullopt;
  return doc.name_range(n->definition);
}

std::optional<std::vector<SourceRange>> references_of(const Document& doc, std::size_t offset, bool with_declaration)
{
  const NameInfo* n = name_at(doc, offset);
  // No name under the offset gives nullopt, while a name without uses, asked for without its
  // declaration, gives an empty list.
  if (n == nullptr) return std::nullopt;
  std::vector<SourceRange> out;
  for (std::int32_t token : tokens_of(*n, with_declaration)) out.push_back(doc.name_range(token));
  return out;
}

std::optional<std::vector<Highlight>> highlights_of(const Document& doc, std::size_t offset)
{
  const NameInfo* n = name_at(doc, offset);
  if (n == nullptr) return std::nullopt;
  std::vector<Highlight> out;
  for (std::int32_t token : tokens_of(*n, true)) out.push_back({doc.name_range(token), token == n->definition});
  return out;
}

std::vector<DocumentSymbol> document_symbols_of(const Document& doc)
{
  std::vector<DocumentSymbol> out;
  for (const Group& g : groups(doc)) {
    DocumentSymbol section;
    section.name = ".SYMBOL";
    section.detail = "symbol mode";
    bool code = false;
    if (g.directive >= 0) {
      section.name = doc.directive_name(g.directive);
      section.detail = "symbols";
      if (const Section* s = doc.section_of(g.directive)) {
        code = s->kind == SectionKind::code;
        if (s->origin) {
          section.name += " " + std::to_string(*s->origin);
          // The section's end is one past its last address: origin 100 and end 103 show as
          // "addresses 100 to 102". Where the end is not above the origin there is no last address
          // to show.
          section.detail = s->end > *s->origin
                               ? "addresses " + std::to_string(*s->origin) + " to " + std::to_string(s->end - 1)
                               : "empty";
        } else {
          section.detail = "without an origin";
        }
      }
    }
    // A group without a directive can only be the first, so its tokens start at 0.
    for (std::int32_t k = g.directive < 0 ? 0 : g.directive; k >= 0 && k <= g.last_token; ++k) {
      const TokenInfo& t = doc.token_at(k);
      if (t.role != TokenRole::label && t.role != TokenRole::symbol_name) continue;
      const NameInfo* n = doc.name(t.symbol);
      // Of several tokens that define the same name, only the one the analysis keeps as its
      // definition becomes a child. The null test is what child_symbol relies on.
      if (n != nullptr && n->definition == k) section.children.push_back(child_symbol(doc, k, code));
    }
    section.selection = g.directive >= 0 ? doc.token_at(g.directive).range : SourceRange{g.begin, g.begin};
    std::size_t end = g.last_token >= 0 ? doc.token_at(g.last_token).range.end : g.begin;
    // The protocol wants the selection inside the range, which the max ensures.
    section.range = {g.begin, std::max(end, section.selection.end)};
    out.push_back(std::move(section));
  }
  return out;
}

std::vector<SemanticToken> semantic_tokens_of(const Document& doc)
{
  std::vector<SemanticToken> items;
  const std::vector<TokenInfo>& tokens = doc.analysis().tokens;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const TokenInfo& t = tokens[k];
    auto index = static_cast<std::int32_t>(k);
    const NameInfo* n = doc.name(t.symbol);
    // The continue statements leave the whole loop step, so these roles never reach the name's
    // kind. A mnemonic in its own place ends here; its name used elsewhere is coloured by
    // NameKind::mnemonic below.
    switch (t.role) {
      case TokenRole::directive: items.push_back({t.range, TokenType::macro, 0}); continue;
      case TokenRole::origin:
      case TokenRole::symbol_value: items.push_back({t.range, TokenType::number, 0}); continue;
      case TokenRole::mnemonic: items.push_back({t.range, TokenType::keyword, 0}); continue;
      default: break;
    }
    if (n == nullptr) {
      // Without a name, only an operand or a data word counts as a number; a token of another role
      // gets no colour.
      if (t.role == TokenRole::operand || t.role == TokenRole::data_word) {
        items.push_back({t.range, TokenType::number, 0});
      }
      continue;
    }
    unsigned declaration = n->definition == index ? MOD_DECLARATION : 0U;
    // Leaves a label's ":" or an operand's "#" uncoloured: #SIZE at bytes 20 to 25 is coloured
    // from 21.
    SourceRange name = doc.name_range(index);
    switch (n->kind) {
      case NameKind::label: items.push_back({name, TokenType::label, declaration}); break;
      case NameKind::symbol: items.push_back({name, TokenType::variable, declaration | MOD_READONLY}); break;
      case NameKind::register_name:
        items.push_back({name, TokenType::variable, MOD_READONLY | MOD_DEFAULT_LIBRARY});
        break;
      case NameKind::mnemonic: items.push_back({name, TokenType::keyword, MOD_DEFAULT_LIBRARY}); break;
      case NameKind::undefined: items.push_back({name, TokenType::variable, MOD_UNDEFINED}); break;
    }
  }
  const std::vector<SourceRange>& comments = doc.analysis().comments;
  std::vector<SemanticToken> merged;
  merged.reserve(items.size() + comments.size());
  std::vector<SemanticToken> comment_items;
  comment_items.reserve(comments.size());
  for (SourceRange c : comments) comment_items.push_back({c, TokenType::comment, 0});
  // std::merge needs both lists sorted by where they begin. The result must be in source order
  // too, because the protocol encodes each semantic token relative to the one before.
  std::merge(items.begin(), items.end(), comment_items.begin(), comment_items.end(), std::back_inserter(merged),
             [](const SemanticToken& a, const SemanticToken& b) { return a.range.begin < b.range.begin; });
  return merged;
}

std::vector<Fold> folds_of(const Document& doc)
{
  std::vector<Fold> out;
  const std::vector<SourceRange>& comments = doc.analysis().comments;
  for (const Group& g : groups(doc)) {
    if (g.last_token < 0) continue;
    std::size_t last = doc.token_at(g.last_token).range.end;
    // Comments after the last token fold with it, up to the next directive.
    for (SourceRange c : comments) {
      // With the last token ending at 30, the next directive at 45 and comments at 35 and 50, the
      // fold reaches 35; the comment at 50 lies beyond this group. Comments between tokens are
      // inside the fold already.
      if (c.begin >= doc.token_at(g.last_token).range.end && c.begin < g.end) last = std::max(last, c.begin);
    }
    out.push_back({g.begin, last});
  }
  return out;
}

}  // namespace vesk::lsp

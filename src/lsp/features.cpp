// Hover, definitions, references, highlights, symbols, semantic tokens and
// folding, read off the document's analysis: every value, role, number,
// comment and object-line meaning is the analysis's own.
#include "features.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "escape.h"
#include "vesk/explain.h"
#include "vesk/symbols.h"

namespace vesk::lsp {
namespace {

const Section* section_of(const Analysis& a, std::int32_t directive)
{
  auto s =
      std::find_if(a.sections.begin(), a.sections.end(), [&](const Section& x) { return x.directive == directive; });
  return s == a.sections.end() ? nullptr : &*s;
}

std::string_view operand_name(OperandForm form)
{
  switch (form) {
    case OperandForm::none: return "no operand";
    case OperandForm::plain: return "a plain operand (a number or a name)";
    case OperandForm::immediate: return "an immediate operand (# and a number or a name)";
    case OperandForm::rejected: break;
  }
  return "no instruction";
}

class Explainer {
 public:
  explicit Explainer(const Document& doc) : doc_(doc), a_(doc.analysis()) {}

  // The editor's line number (from 1) of a token.
  [[nodiscard]] std::int64_t line_of(std::int32_t token) const
  {
    return static_cast<std::int64_t>(doc_.text().line_of(doc_.token_at(token).range.begin)) + 1;
  }

  [[nodiscard]] static std::string name_text(const NameInfo& n) { return markdown_text(n.name); }

  // The value that a token gives, where it is known: its object line's, its
  // name's, or the number the reader reads in it.
  [[nodiscard]] std::optional<std::int64_t> value_of(std::int32_t token) const
  {
    for (const ObjectLine& line : a_.object_lines) {
      if (line.value_token == token) return line.value;
    }
    const TokenInfo& t = doc_.token_at(token);
    if (t.symbol > 0) {
      const NameInfo* n = doc_.name(t.symbol);
      if (n != nullptr && n->value) return *n->value;
      return std::nullopt;
    }
    if (t.number.is_number && t.number.in_range) return t.number.value;
    return std::nullopt;
  }

  // What a name is, where it is defined and how often it is used.
  [[nodiscard]] std::string name(const NameInfo& n) const
  {
    std::string text;
    switch (n.kind) {
      case NameKind::label:
        text = "**label** " + name_text(n);
        if (n.value) text += "\n\naddress " + std::to_string(*n.value);
        break;
      case NameKind::symbol:
        text = "**symbol** " + name_text(n);
        if (n.value) text += " = " + std::to_string(*n.value);
        text += "\n\na value of the .SYMBOL section";
        break;
      case NameKind::register_name:
        text = "**register** " + name_text(n);
        if (n.value) text += "\n\nnumber " + std::to_string(*n.value);
        break;
      case NameKind::mnemonic:
        text = "**mnemonic** " + name_text(n) + " as a value";
        if (n.value) text += "\n\nits opcode, " + std::to_string(*n.value);
        break;
      case NameKind::undefined:
        text = "**undefined name** " + name_text(n) + "\n\nno label and no .SYMBOL entry gives it a value";
        break;
    }
    if (n.definition >= 0) text += ", defined at line " + std::to_string(line_of(n.definition));
    if (n.kind == NameKind::label || n.kind == NameKind::symbol || n.kind == NameKind::undefined) {
      text += "; used " + std::to_string(n.uses.size()) + (n.uses.size() == 1 ? " time" : " times");
    }
    return text;
  }

  [[nodiscard]] std::string mnemonic(std::int32_t token) const
  {
    const TokenInfo& t = doc_.token_at(token);
    const Instruction* i = instruction_of(t);
    const NameInfo* n = doc_.name(t.symbol);
    std::string written = n != nullptr ? name_text(*n) : markdown_text(doc_.token_text(token));
    if (i == nullptr) return "**" + written + "**: no instruction";
    std::string text = "**" + std::string(i->mnemonic) + "**: opcode " + std::to_string(i->opcode) + ", " +
                       std::string(operand_name(i->operand));
    if (n != nullptr && n->kind == NameKind::register_name) {
      text += "\n\nthe register " + written + " in instruction position assembles as " + std::string(i->mnemonic);
    }
    if (t.address) text += "\n\naddress " + std::to_string(*t.address);
    text += "\n\n" + assembled(token);
    return text;
  }

  [[nodiscard]] std::string directive(std::int32_t token) const
  {
    std::string_view name = doc_.directive_name(token);
    std::string out = "**" + std::string(name) + "**: ";
    if (name == ".SYMBOL") return out + "symbol mode: the tokens that follow are pairs of a name and its value";
    if (name == ".END") return out + "the end of the program: nothing after it is read";
    out += name == ".CODE" ? "code mode: instructions and labels, the first instruction at the origin that follows"
                           : "data mode: one data word per token, the first at the origin that follows";
    const Section* s = section_of(a_, token);
    if (s != nullptr && s->origin) {
      out += "\n\nthis section fills addresses " + std::to_string(*s->origin);
      out += s->end > *s->origin ? " to " + std::to_string(s->end - 1) : " (none: it is empty)";
    }
    return out;
  }

  [[nodiscard]] std::string number(std::int32_t token) const
  {
    std::optional<std::int64_t> value = value_of(token);
    const TokenInfo& t = doc_.token_at(token);
    std::string what = t.role == TokenRole::origin         ? "origin"
                       : t.role == TokenRole::symbol_value ? "value"
                       : t.role == TokenRole::data_word    ? "data word"
                                                           : "number";
    if (t.role == TokenRole::operand && doc_.token_text(token).starts_with('#')) what = "immediate number";
    if (!value) return "**" + what + "** " + markdown_text(doc_.token_text(token));
    std::string text = "**" + what + "** " + std::to_string(*value);
    if (t.role == TokenRole::data_word && t.address) text += "\n\nat address " + std::to_string(*t.address);
    return text;
  }

  // The errors and warnings about a token's bytes, each after a rule.
  [[nodiscard]] std::string problems(SourceRange range) const
  {
    std::string text;
    for (const Diagnostic& d : a_.diagnostics) {
      bool touches = d.range.begin < range.end && range.begin < d.range.end;
      if (touches || (d.range.begin == d.range.end && d.range.begin == range.begin)) {
        text += "\n\n---\n\n**" + std::string(code_info(d.code).name) + "** " + markdown_text(d.message) + "\n\n" +
                markdown_text(d.help());
      }
    }
    return text;
  }

 private:
  // The object line that the instruction assembled to, field by field, in
  // the words of the language reference; in a code block, which shows them
  // as written.
  [[nodiscard]] std::string assembled(std::int32_t token) const
  {
    auto line = std::find_if(a_.object_lines.begin(), a_.object_lines.end(), [&](const ObjectLine& l) {
      return l.token == token && l.kind == ObjectLineKind::instruction;
    });
    if (line == a_.object_lines.end()) return "no object line: vesk writes none for this line, as after an error";
    auto index = static_cast<std::size_t>(line - a_.object_lines.begin());
    std::string_view object(a_.object);
    std::string text = "This line assembles to `" +
                       std::string(object.substr(line->text.begin, line->text.end - line->text.begin)) + "`:\n\n```\n";
    for (const ObjectField& f : explain_object_line(doc_.text().bytes(), a_, index)) {
      text += valid_utf8(f.meaning) + "\n";
    }
    return text + "```";
  }

  const Document& doc_;
  const Analysis& a_;
};

// The name under an offset.
const NameInfo* name_at(const Document& doc, std::size_t offset)
{
  std::int32_t token = doc.token_at_offset(offset);
  if (token < 0) return nullptr;
  return doc.name(doc.token_at(token).symbol);
}

// The tokens of a name, in source order, with its definition if asked.
std::vector<std::int32_t> tokens_of(const NameInfo& n, bool with_definition)
{
  std::vector<std::int32_t> tokens = n.uses;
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

std::vector<Group> groups(const Document& doc)
{
  const std::vector<TokenInfo>& tokens = doc.analysis().tokens;
  std::size_t size = doc.text().bytes().size();
  std::vector<Group> out;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    auto index = static_cast<std::int32_t>(k);
    if (tokens[k].role == TokenRole::directive) {
      if (!out.empty()) out.back().end = tokens[k].range.begin;
      if (tokens[k].ends_program) break;
      out.push_back({index, tokens[k].range.begin, size, index});
    } else {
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
  const NameInfo& n = *doc.name(t.symbol);
  DocumentSymbol out;
  out.name = n.name;
  out.detail = n.value ? (t.role == TokenRole::label ? "address " : "= ") + std::to_string(*n.value) : "no value";
  out.kind = t.role == TokenRole::symbol_name ? SymbolKind::constant
             : code                           ? SymbolKind::code_label
                                              : SymbolKind::data_label;
  out.range = t.range;
  auto next = static_cast<std::size_t>(k) + 1;
  if (t.role == TokenRole::symbol_name && next < a.tokens.size() && a.tokens[next].role == TokenRole::symbol_value) {
    out.range.end = a.tokens[next].range.end;
  }
  out.selection = doc.name_range(k);
  return out;
}

}  // namespace

std::optional<Hover> hover_at(const Document& doc, std::size_t offset)
{
  std::int32_t token = doc.token_at_offset(offset);
  Explainer explain(doc);
  if (token < 0) {
    // A token at fault that the passes gave no role, as after an error.
    for (const Diagnostic& d : doc.analysis().diagnostics) {
      if (d.range.begin <= offset && offset <= d.range.end && d.range.begin < d.range.end) {
        return Hover{explain.problems(d.range).substr(7), d.range};
      }
    }
    return std::nullopt;
  }
  const TokenInfo& t = doc.token_at(token);
  std::string text;
  const NameInfo* n = doc.name(t.symbol);
  switch (t.role) {
    case TokenRole::directive: text = explain.directive(token); break;
    case TokenRole::mnemonic: text = explain.mnemonic(token); break;
    case TokenRole::origin:
    case TokenRole::symbol_value: text = explain.number(token); break;
    default:
      if (n != nullptr) {
        text = explain.name(*n);
      } else if (t.role != TokenRole::unknown) {
        text = explain.number(token);
      }
  }
  text += explain.problems(t.range);
  if (text.starts_with("\n\n---\n\n")) text.erase(0, 7);
  if (text.empty()) return std::nullopt;
  return Hover{std::move(text), t.range};
}

std::optional<SourceRange> definition_of(const Document& doc, std::size_t offset)
{
  const NameInfo* n = name_at(doc, offset);
  if (n == nullptr || n->definition < 0) return std::nullopt;
  return doc.name_range(n->definition);
}

std::optional<std::vector<SourceRange>> references_of(const Document& doc, std::size_t offset, bool with_declaration)
{
  const NameInfo* n = name_at(doc, offset);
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
  const Analysis& a = doc.analysis();
  std::vector<DocumentSymbol> out;
  for (const Group& g : groups(doc)) {
    DocumentSymbol section;
    section.name = ".SYMBOL";
    section.detail = "symbol mode";
    bool code = false;
    if (g.directive >= 0) {
      section.name = doc.directive_name(g.directive);
      section.detail = "symbols";
      if (const Section* s = section_of(a, g.directive)) {
        code = s->kind == SectionKind::code;
        if (s->origin) {
          section.name += " " + std::to_string(*s->origin);
          section.detail = s->end > *s->origin
                               ? "addresses " + std::to_string(*s->origin) + " to " + std::to_string(s->end - 1)
                               : "empty";
        } else {
          section.detail = "without an origin";
        }
      }
    }
    for (std::int32_t k = g.directive < 0 ? 0 : g.directive; k >= 0 && k <= g.last_token; ++k) {
      const TokenInfo& t = doc.token_at(k);
      if (t.role != TokenRole::label && t.role != TokenRole::symbol_name) continue;
      const NameInfo* n = doc.name(t.symbol);
      if (n != nullptr && n->definition == k) section.children.push_back(child_symbol(doc, k, code));
    }
    section.selection = g.directive >= 0 ? doc.token_at(g.directive).range : SourceRange{g.begin, g.begin};
    std::size_t end = g.last_token >= 0 ? doc.token_at(g.last_token).range.end : g.begin;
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
    switch (t.role) {
      case TokenRole::directive: items.push_back({t.range, TokenType::macro, 0}); continue;
      case TokenRole::origin:
      case TokenRole::symbol_value: items.push_back({t.range, TokenType::number, 0}); continue;
      case TokenRole::mnemonic: items.push_back({t.range, TokenType::keyword, 0}); continue;
      default: break;
    }
    if (n == nullptr) {
      if (t.role == TokenRole::operand || t.role == TokenRole::data_word) {
        items.push_back({t.range, TokenType::number, 0});
      }
      continue;
    }
    unsigned declaration = n->definition == index ? MOD_DECLARATION : 0U;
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
      if (c.begin >= doc.token_at(g.last_token).range.end && c.begin < g.end) last = std::max(last, c.begin);
    }
    out.push_back({g.begin, last});
  }
  return out;
}

}  // namespace vesk::lsp

#include "features.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>

#include "escape.h"
#include "vesk/symbols.h"

namespace vesk::lsp {
namespace {

// LSP's DiagnosticSeverity, DiagnosticTag, SymbolKind and
// DocumentHighlightKind values.
constexpr int SEVERITY_ERROR = 1;
constexpr int SEVERITY_WARNING = 2;
constexpr int SEVERITY_HINT = 4;
constexpr int TAG_UNNECESSARY = 1;
constexpr int SYMBOL_NAMESPACE = 3;
constexpr int SYMBOL_FIELD = 8;
constexpr int SYMBOL_FUNCTION = 12;
constexpr int SYMBOL_CONSTANT = 14;
constexpr int HIGHLIGHT_READ = 2;
constexpr int HIGHLIGHT_WRITE = 3;

// The semantic token types and modifiers (bits).
enum TokenType : std::uint8_t { type_label, type_variable, type_keyword, type_number, type_macro, type_comment };
constexpr std::array<std::string_view, 6> TOKEN_TYPES = {"label", "variable", "keyword", "number", "macro", "comment"};
constexpr unsigned MOD_DECLARATION = 1U;
constexpr unsigned MOD_READONLY = 2U;
constexpr unsigned MOD_DEFAULT_LIBRARY = 4U;
constexpr unsigned MOD_UNDEFINED = 8U;
constexpr std::array<std::string_view, 4> TOKEN_MODIFIERS = {"declaration", "readonly", "defaultLibrary", "undefined"};

json position_json(Position p)
{
  return {{"line", p.line}, {"character", p.character}};
}

std::string upper(std::string_view text)
{
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The instruction with an opcode, or nullptr.
const Instruction* instruction_of(std::int32_t opcode)
{
  for (const Instruction& i : INSTRUCTION_SET) {
    if (i.opcode == opcode) return &i;
  }
  return nullptr;
}

// The opcode a mnemonic token stands for: its predefined name's value.
std::optional<std::int32_t> opcode_of(const TokenInfo& t)
{
  if (t.symbol <= 0 || t.symbol > PREDEFINED_COUNT) return std::nullopt;
  return PREDEFINED_NAMES[static_cast<std::size_t>(t.symbol - 1)].value;
}

// A number as vesk writes it: decimal, with an optional sign; "#" before
// an immediate; a lone "#" is 0.
std::optional<std::int64_t> number_value(std::string_view text)
{
  if (text.starts_with('#')) text.remove_prefix(1);
  if (text.empty()) return 0;
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int64_t n = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

std::string_view form_name(LineForm form)
{
  switch (form) {
    case LineForm::l: return "memory form";
    case LineForm::r14: return "register form";
    case LineForm::i15: return "immediate form";
    case LineForm::r13: return "register operand form";
  }
  return {};
}

std::string_view form_prefix(LineForm form)
{
  switch (form) {
    case LineForm::l: return "L";
    case LineForm::r14: return "R 14";
    case LineForm::i15: return "I 15";
    case LineForm::r13: return "R 13";
  }
  return {};
}

std::string_view operand_name(OperandForm form)
{
  switch (form) {
    case OperandForm::none: return "no operand";
    case OperandForm::plain: return "a plain operand (a number or a name)";
    case OperandForm::immediate: return "an immediate operand (# and a number or a name)";
    case OperandForm::rejected: return "no instruction";
  }
  return {};
}

class Explainer {
 public:
  Explainer(const Document& doc, Encoding encoding) : doc_(doc), a_(doc.analysis()), encoding_(encoding) {}

  // The editor's line number (from 1) of a token.
  [[nodiscard]] std::int64_t line_of(std::int32_t token) const
  {
    return doc_.text().position(doc_.token_at(token).range.begin, encoding_).line + 1;
  }

  [[nodiscard]] static std::string name_text(const NameInfo& n) { return markdown_text(n.name); }

  [[nodiscard]] const ObjectLine* object_line(std::int32_t token) const
  {
    for (const ObjectLine& line : a_.object_lines) {
      if (line.token == token && line.kind == ObjectLineKind::instruction) return &line;
    }
    return nullptr;
  }

  // The value that a token gives, where it is known.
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
    return number_value(doc_.token_text(token));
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
    std::optional<std::int32_t> opcode = opcode_of(t);
    const Instruction* i = opcode ? instruction_of(*opcode) : nullptr;
    if (i == nullptr) return "**" + markdown_text(upper(doc_.token_text(token))) + "**: no instruction";
    std::string text = "**" + std::string(i->mnemonic) + "**: opcode " + std::to_string(i->opcode) + ", " +
                       std::string(operand_name(i->operand));
    if (t.symbol > static_cast<std::int32_t>(INSTRUCTION_SET.size())) {
      text += "\n\nthe register " + markdown_text(upper(doc_.token_text(token))) +
              " in instruction position assembles as " + std::string(i->mnemonic);
    }
    if (t.address) text += "\n\naddress " + std::to_string(*t.address);
    text += "\n\n" + assembled(token, t, *i);
    return text;
  }

  [[nodiscard]] std::string directive(std::int32_t token) const
  {
    std::string text = upper(doc_.token_text(token));
    std::string out = "**" + markdown_text(text) + "**: ";
    if (text == ".SYMBOL") return out + "symbol mode: the tokens that follow are pairs of a name and its value";
    if (text == ".END") return out + "the end of the program: nothing after it is read";
    out += text == ".CODE" ? "code mode: instructions and labels, the first instruction at the origin that follows"
                           : "data mode: one data word per token, the first at the origin that follows";
    for (const Section& s : a_.sections) {
      if (s.directive == token && s.origin) {
        out += "\n\nthis section fills addresses " + std::to_string(*s.origin);
        out += s.end > *s.origin ? " to " + std::to_string(s.end - 1) : " (none: it is empty)";
      }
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

  // The errors and warnings about a token's bytes.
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
  // The object line that the instruction assembles to, field by field.
  [[nodiscard]] std::string assembled(std::int32_t token, const TokenInfo& t, const Instruction& i) const
  {
    const ObjectLine* line = object_line(token);
    std::int32_t operand = -1;
    std::optional<std::int64_t> value = 0;
    if (i.operand != OperandForm::none) {
      if (line != nullptr) {
        operand = line->value_token;
        value = line->value;
      } else {
        auto next = static_cast<std::size_t>(token) + 1;
        if (next < a_.tokens.size() && a_.tokens[next].role == TokenRole::operand) {
          operand = static_cast<std::int32_t>(next);
          value = value_of(operand);
        } else {
          value = std::nullopt;
        }
      }
    }
    if (!value) return "no object line yet: the operand has no value";
    std::string prefix(form_prefix(i.line));
    std::string fields = prefix + " " + std::to_string(i.function) + " " + std::to_string(*value);
    std::string text = line != nullptr ? "This line assembles to `" + fields + "`:"
                                       : "Once the errors are mended, this line assembles to `" + fields + "`:";
    text += "\n\n" + prefix + ": " + std::string(form_name(i.line)) + "; " + std::to_string(i.function) +
            ": function " + std::string(i.mnemonic) + "; " + std::to_string(*value) + ": ";
    if (i.operand == OperandForm::none) {
      text += "no operand";
    } else if (operand >= 0 && doc_.token_at(operand).symbol > 0) {
      const NameInfo* n = doc_.name(doc_.token_at(operand).symbol);
      text += "operand " + (n != nullptr ? name_text(*n) : markdown_text(doc_.token_text(operand))) + " = " +
              std::to_string(*value);
    } else {
      text += "operand " + std::to_string(*value);
    }
    (void)t;
    return text;
  }

  const Document& doc_;
  const Analysis& a_;
  Encoding encoding_;
};

json location(const Document& doc, std::string_view uri, SourceRange range, Encoding encoding)
{
  return {{"uri", uri}, {"range", range_of(doc, range, encoding)}};
}

// The name under an offset, and the token it was found at.
const NameInfo* name_at(const Document& doc, std::size_t offset)
{
  std::int32_t token = doc.token_at_offset(offset);
  if (token < 0) return nullptr;
  return doc.name(doc.token_at(token).symbol);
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
  std::vector<Group> out;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    auto index = static_cast<std::int32_t>(k);
    if (tokens[k].role == TokenRole::directive) {
      if (!out.empty()) out.back().end = tokens[k].range.begin;
      if (upper(doc.token_text(index)) == ".END") {
        out.push_back({-2, tokens[k].range.begin, tokens[k].range.end, index});
        continue;
      }
      out.push_back({index, tokens[k].range.begin, doc.text().bytes().size(), index});
    } else {
      if (out.empty()) out.push_back({-1, tokens[k].range.begin, doc.text().bytes().size(), index});
      out.back().last_token = index;
    }
  }
  std::erase_if(out, [](const Group& g) { return g.directive == -2; });
  return out;
}

}  // namespace

json semantic_tokens_legend()
{
  return {{"tokenTypes", TOKEN_TYPES}, {"tokenModifiers", TOKEN_MODIFIERS}};
}

json range_of(const Document& doc, SourceRange range, Encoding encoding)
{
  Position begin = doc.text().position(range.begin, encoding);
  Position end = doc.text().position(std::max(range.begin, range.end), encoding, true);
  return {{"start", position_json(begin)}, {"end", position_json(end)}};
}

std::string diagnostics(const Document& doc, Encoding encoding, std::string_view reference)
{
  const std::vector<Diagnostic>& all = doc.analysis().diagnostics;
  // Positions in source order, so that each is found from the one before.
  std::vector<std::size_t> order(all.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return all[a].range.begin < all[b].range.begin; });
  std::vector<std::array<Position, 2>> ranges(all.size());
  for (std::size_t i : order) {
    ranges[i] = {doc.text().position(all[i].range.begin, encoding),
                 doc.text().position(std::max(all[i].range.begin, all[i].range.end), encoding, true)};
  }
  // Written straight into one string: as JSON values, dumped one by one,
  // the diagnostics took more time than the analysis. The pieces are
  // string_views, whose lengths are known without strlen.
  using namespace std::string_view_literals;
  std::string out;
  out.reserve(all.size() * 160 + 64);
  auto number = [&](std::int64_t n) {
    std::array<char, 24> digits{};
    auto [end, ec] = std::to_chars(digits.begin(), digits.end(), n);
    out.append(digits.begin(), end);
  };
  auto range_text = [&](const std::array<Position, 2>& r) {
    out += R"({"start":{"line":)"sv;
    number(r[0].line);
    out += R"(,"character":)"sv;
    number(r[0].character);
    out += R"(},"end":{"line":)"sv;
    number(r[1].line);
    out += R"(,"character":)"sv;
    number(r[1].character);
    out += "}}"sv;
  };
  std::string href;  // the URI, a JSON string, without its closing quote
  if (!reference.empty()) {
    append_json_string(href, reference);
    href.pop_back();
  }
  out += '[';
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Diagnostic& d = all[i];
    const CodeInfo& info = code_info(d.code);
    int severity = d.code == Code::unused_name     ? SEVERITY_HINT
                   : d.severity == Severity::error ? SEVERITY_ERROR
                                                   : SEVERITY_WARNING;
    if (i > 0) out += ',';
    out += R"({"range":)"sv;
    range_text(ranges[i]);
    out += R"(,"severity":)"sv;
    number(severity);
    out += R"(,"code":")"sv;
    out += info.name;
    out += R"(","source":"vesk","message":)"sv;
    append_json_string(out, d.message);
    if (d.code == Code::unused_name) {
      out += R"(,"tags":[)"sv;
      number(TAG_UNNECESSARY);
      out += ']';
    }
    if (!href.empty()) {
      out += R"(,"codeDescription":{"href":)"sv;
      out += href;
      out += '#';
      out += info.name;
      out += R"("})"sv;
    }
    out += '}';
  }
  if (doc.analysis().diagnostics_cut) {
    std::array<Position, 2> last = ranges.empty() ? std::array<Position, 2>{} : ranges.back();
    out += R"(,{"range":)"sv;
    range_text({last[1], last[1]});
    out += R"(,"severity":3,"source":"vesk","message":"only the first )"sv;
    number(static_cast<std::int64_t>(MAX_DIAGNOSTICS));
    out += R"( errors and warnings are shown"})"sv;
  }
  out += ']';
  return out;
}

json hover(const Document& doc, std::size_t offset, Encoding encoding)
{
  std::int32_t token = doc.token_at_offset(offset);
  Explainer explain(doc, encoding);
  if (token < 0) {
    // A token at fault that the passes gave no role, as after an error.
    for (const Diagnostic& d : doc.analysis().diagnostics) {
      if (d.range.begin <= offset && offset <= d.range.end && d.range.begin < d.range.end) {
        std::string text = explain.problems(d.range).substr(7);
        return {{"contents", {{"kind", "markdown"}, {"value", text}}}, {"range", range_of(doc, d.range, encoding)}};
      }
    }
    return nullptr;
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
  if (text.empty()) return nullptr;
  return {{"contents", {{"kind", "markdown"}, {"value", text}}}, {"range", range_of(doc, t.range, encoding)}};
}

json definition(const Document& doc, std::string_view uri, std::size_t offset, Encoding encoding)
{
  const NameInfo* n = name_at(doc, offset);
  if (n == nullptr || n->definition < 0) return nullptr;
  return location(doc, uri, doc.name_range(n->definition), encoding);
}

json references(const Document& doc, std::string_view uri, std::size_t offset, bool with_declaration, Encoding encoding)
{
  const NameInfo* n = name_at(doc, offset);
  if (n == nullptr) return nullptr;
  std::vector<std::int32_t> tokens = n->uses;
  if (with_declaration && n->definition >= 0) tokens.push_back(n->definition);
  std::sort(tokens.begin(), tokens.end());
  json out = json::array();
  for (std::int32_t token : tokens) out.push_back(location(doc, uri, doc.name_range(token), encoding));
  return out;
}

json highlights(const Document& doc, std::size_t offset, Encoding encoding)
{
  const NameInfo* n = name_at(doc, offset);
  if (n == nullptr) return nullptr;
  std::vector<std::int32_t> tokens = n->uses;
  if (n->definition >= 0) tokens.push_back(n->definition);
  std::sort(tokens.begin(), tokens.end());
  json out = json::array();
  for (std::int32_t token : tokens) {
    out.push_back({{"range", range_of(doc, doc.name_range(token), encoding)},
                   {"kind", token == n->definition ? HIGHLIGHT_WRITE : HIGHLIGHT_READ}});
  }
  return out;
}

json document_symbols(const Document& doc, Encoding encoding)
{
  const Analysis& a = doc.analysis();
  json out = json::array();
  for (const Group& g : groups(doc)) {
    std::string name = ".SYMBOL";
    std::string detail = "symbol mode";
    bool code = false;
    if (g.directive >= 0) {
      name = upper(doc.token_text(g.directive));
      for (const Section& s : a.sections) {
        if (s.directive != g.directive) continue;
        code = s.kind == SectionKind::code;
        if (s.origin) {
          name += " " + std::to_string(*s.origin);
          detail = s.end > *s.origin ? "addresses " + std::to_string(*s.origin) + " to " + std::to_string(s.end - 1)
                                     : "empty";
        } else {
          detail = "without an origin";
        }
      }
      if (name == ".SYMBOL") detail = "symbols";
    }
    json children = json::array();
    for (std::int32_t k = g.directive < 0 ? 0 : g.directive; k >= 0 && k <= g.last_token; ++k) {
      const TokenInfo& t = doc.token_at(k);
      if (t.role != TokenRole::label && t.role != TokenRole::symbol_name) continue;
      const NameInfo* n = doc.name(t.symbol);
      if (n == nullptr || n->definition != k) continue;
      std::string child_detail = n->value ? (t.role == TokenRole::label ? "address " : "= ") + std::to_string(*n->value)
                                          : std::string("no value");
      int kind = t.role == TokenRole::symbol_name ? SYMBOL_CONSTANT : code ? SYMBOL_FUNCTION : SYMBOL_FIELD;
      SourceRange whole = t.range;
      if (t.role == TokenRole::symbol_name && static_cast<std::size_t>(k) + 1 < a.tokens.size() &&
          a.tokens[static_cast<std::size_t>(k) + 1].role == TokenRole::symbol_value) {
        whole.end = a.tokens[static_cast<std::size_t>(k) + 1].range.end;
      }
      children.push_back({{"name", valid_utf8(n->name)},
                          {"detail", child_detail},
                          {"kind", kind},
                          {"range", range_of(doc, whole, encoding)},
                          {"selectionRange", range_of(doc, doc.name_range(k), encoding)}});
    }
    SourceRange head = g.directive >= 0 ? doc.token_at(g.directive).range : SourceRange{g.begin, g.begin};
    std::size_t end = g.last_token >= 0 ? doc.token_at(g.last_token).range.end : g.begin;
    out.push_back({{"name", name},
                   {"detail", detail},
                   {"kind", SYMBOL_NAMESPACE},
                   {"range", range_of(doc, {g.begin, std::max(end, head.end)}, encoding)},
                   {"selectionRange", range_of(doc, head, encoding)},
                   {"children", std::move(children)}});
  }
  return out;
}

json semantic_tokens(const Document& doc, Encoding encoding)
{
  struct Item {
    SourceRange range;
    std::uint32_t type;
    unsigned modifiers;
  };
  std::vector<Item> items;
  const std::vector<TokenInfo>& tokens = doc.analysis().tokens;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const TokenInfo& t = tokens[k];
    auto index = static_cast<std::int32_t>(k);
    const NameInfo* n = doc.name(t.symbol);
    switch (t.role) {
      case TokenRole::directive: items.push_back({t.range, type_macro, 0}); continue;
      case TokenRole::origin:
      case TokenRole::symbol_value: items.push_back({t.range, type_number, 0}); continue;
      case TokenRole::mnemonic: items.push_back({t.range, type_keyword, 0}); continue;
      default: break;
    }
    unsigned declaration = n != nullptr && n->definition == index ? MOD_DECLARATION : 0U;
    if (n == nullptr) {
      if (t.role == TokenRole::operand || t.role == TokenRole::data_word) items.push_back({t.range, type_number, 0});
      continue;
    }
    switch (n->kind) {
      case NameKind::label: items.push_back({doc.name_range(index), type_label, declaration}); break;
      case NameKind::symbol: items.push_back({doc.name_range(index), type_variable, declaration | MOD_READONLY}); break;
      case NameKind::register_name:
        items.push_back({doc.name_range(index), type_variable, MOD_READONLY | MOD_DEFAULT_LIBRARY});
        break;
      case NameKind::mnemonic: items.push_back({doc.name_range(index), type_keyword, MOD_DEFAULT_LIBRARY}); break;
      case NameKind::undefined: items.push_back({doc.name_range(index), type_variable, MOD_UNDEFINED}); break;
    }
  }
  std::vector<Item> merged;
  merged.reserve(items.size() + doc.comments().size());
  std::vector<Item> comments;
  comments.reserve(doc.comments().size());
  for (SourceRange c : doc.comments()) comments.push_back({c, type_comment, 0});
  std::merge(items.begin(), items.end(), comments.begin(), comments.end(), std::back_inserter(merged),
             [](const Item& a, const Item& b) { return a.range.begin < b.range.begin; });

  std::vector<std::int64_t> data;
  data.reserve(merged.size() * 5);
  std::int64_t last_line = 0;
  std::int64_t last_start = 0;
  const Text& text = doc.text();
  auto emit = [&](Position begin, Position end, const Item& item) {
    if (end.character <= begin.character) return;
    data.push_back(begin.line - last_line);
    data.push_back(begin.line == last_line ? begin.character - last_start : begin.character);
    data.push_back(end.character - begin.character);
    data.push_back(item.type);
    data.push_back(item.modifiers);
    last_line = begin.line;
    last_start = begin.character;
  };
  for (const Item& item : merged) {
    // A token that holds a lone carriage return spans protocol lines: one
    // piece per line.
    std::size_t first = text.line_of(item.range.begin);
    std::size_t last = text.line_of(item.range.end);
    for (std::size_t line = first; line <= last; ++line) {
      std::size_t from = std::max(item.range.begin, text.line_start(line));
      std::size_t to = std::min(item.range.end, text.line_end(line));
      if (to <= from) continue;
      Position begin = text.position(from, encoding);
      Position end = text.position(to, encoding, true);
      emit(begin, end, item);
    }
  }
  return {{"data", std::move(data)}};
}

json folding_ranges(const Document& doc, Encoding encoding)
{
  json out = json::array();
  for (const Group& g : groups(doc)) {
    if (g.last_token < 0) continue;
    std::int64_t first = doc.text().position(g.begin, encoding).line;
    std::int64_t last = doc.text().position(doc.token_at(g.last_token).range.end, encoding).line;
    // Comments after the last token fold with it, up to the next directive.
    for (SourceRange c : doc.comments()) {
      if (c.begin >= doc.token_at(g.last_token).range.end && c.begin < g.end) {
        last = std::max(last, doc.text().position(c.begin, encoding).line);
      }
    }
    if (last > first) out.push_back({{"startLine", first}, {"endLine", last}, {"kind", "region"}});
  }
  return out;
}

}  // namespace vesk::lsp

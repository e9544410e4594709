// Hover: what a token is and where it stands, read off the document's
// analysis. Every value, role, number and object-line meaning is the
// analysis's own; the object line is told in explain_object_line's words.
#include <algorithm>
#include <optional>
#include <string>

#include "escape.h"
#include "features.h"
#include "vesk/explain.h"
#include "vesk/symbols.h"

namespace vesk::lsp {
namespace {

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

// The hover's text in the form the client shows: Markdown, or plain text
// with the same words.
struct Markup {
  bool markdown = true;

  [[nodiscard]] std::string text(std::string_view bytes, bool line_start = false) const
  {
    return markdown ? markdown_text(bytes, line_start) : plain_text(bytes);
  }
  [[nodiscard]] std::string strong(std::string_view text) const
  {
    return markdown ? "**" + std::string(text) + "**" : std::string(text);
  }
  [[nodiscard]] std::string code(std::string_view text) const
  {
    return markdown ? "`" + std::string(text) + "`" : std::string(text);
  }
  // A block of lines shown as written, each ending in a newline.
  [[nodiscard]] std::string block(const std::string& lines) const
  {
    return markdown ? "```\n" + lines + "```" : lines.substr(0, lines.size() - (lines.empty() ? 0 : 1));
  }
};

class Explainer {
 public:
  Explainer(const Document& doc, Markup markup) : doc_(doc), a_(doc.analysis()), m_(markup) {}

  // The editor's line number (from 1) of a token.
  [[nodiscard]] std::int64_t line_of(std::int32_t token) const
  {
    return static_cast<std::int64_t>(doc_.text().line_of(doc_.token_at(token).range.begin)) + 1;
  }

  [[nodiscard]] std::string name_text(const NameInfo& n) const { return m_.text(n.name); }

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
        text = m_.strong("label") + " " + name_text(n);
        if (n.value) text += "\n\naddress " + std::to_string(*n.value);
        break;
      case NameKind::symbol:
        text = m_.strong("symbol") + " " + name_text(n);
        if (n.value) text += " = " + std::to_string(*n.value);
        text += "\n\na value of the .SYMBOL section";
        break;
      case NameKind::register_name:
        text = m_.strong("register") + " " + name_text(n);
        if (n.value) text += "\n\nnumber " + std::to_string(*n.value);
        break;
      case NameKind::mnemonic:
        text = m_.strong("mnemonic") + " " + name_text(n) + " as a value";
        if (n.value) text += "\n\nits opcode, " + std::to_string(*n.value);
        break;
      case NameKind::undefined:
        text = m_.strong("undefined name") + " " + name_text(n) + "\n\nno label and no .SYMBOL entry gives it a value";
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
    std::string written = n != nullptr ? name_text(*n) : m_.text(doc_.token_text(token));
    if (i == nullptr) return m_.strong(written) + ": no instruction";
    std::string text =
        m_.strong(i->mnemonic) + ": opcode " + std::to_string(i->opcode) + ", " + std::string(operand_name(i->operand));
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
    std::string out = m_.strong(name) + ": ";
    if (name == ".SYMBOL") return out + "symbol mode: the tokens that follow are pairs of a name and its value";
    if (name == ".END") return out + "the end of the program: nothing after it is read";
    out += name == ".CODE" ? "code mode: instructions and labels, the first instruction at the origin that follows"
                           : "data mode: one data word per token, the first at the origin that follows";
    const Section* s = doc_.section_of(token);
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
    if (!value) return m_.strong(what) + " " + m_.text(doc_.token_text(token));
    std::string text = m_.strong(what) + " " + std::to_string(*value);
    if (t.role == TokenRole::data_word && t.address) text += "\n\nat address " + std::to_string(*t.address);
    return text;
  }

  // The errors and warnings about a token's bytes, each after a rule.
  [[nodiscard]] std::string problems(SourceRange range) const
  {
    std::string text;
    for (const Diagnostic& d : a_.diagnostics) {
      SourceRange shown = doc_.shown_range(d);
      bool touches = shown.begin < range.end && range.begin < shown.end;
      if (touches || (shown.begin == shown.end && shown.begin == range.begin)) {
        text += "\n\n---\n\n" + m_.strong(code_info(d.code).name) + " " + m_.text(d.message) + "\n\n" +
                m_.text(d.help(), true);
      }
    }
    return text;
  }

 private:
  // The object line that the instruction assembled to, field by field, in
  // the words of the language reference; in a code block, which shows them
  // as written.
  // After a pass-1 error vesk writes no line, and the line shown is the
  // one that the analysis's pass 2 wrote from the statements as mended.
  [[nodiscard]] std::string assembled(std::int32_t token) const
  {
    auto instruction_of_token = [&](const ObjectLine& l) {
      return l.token == token && l.kind == ObjectLineKind::instruction;
    };
    bool mended = a_.object_lines.empty() && !a_.mended_lines.empty();
    const std::vector<ObjectLine>& lines = mended ? a_.mended_lines : a_.object_lines;
    auto line = std::find_if(lines.begin(), lines.end(), instruction_of_token);
    if (line == lines.end()) return "no object line: vesk writes none for this line, as after an error";
    auto index = static_cast<std::size_t>(line - lines.begin());
    std::string_view object(mended ? a_.mended_object : a_.object);
    std::string text = mended ? "Once the errors are mended, this line assembles to " : "This line assembles to ";
    text += m_.code(object.substr(line->text.begin, line->text.end - line->text.begin)) + ":\n\n";
    std::string_view source = doc_.text().bytes();
    std::string fields;
    for (const ObjectField& f :
         mended ? explain_mended_line(source, a_, index) : explain_object_line(source, a_, index)) {
      fields += valid_utf8(f.meaning) + "\n";
    }
    return text + m_.block(fields);
  }

  const Document& doc_;
  const Analysis& a_;
  Markup m_;
};

}  // namespace

std::optional<Hover> hover_at(const Document& doc, std::size_t offset, bool markdown)
{
  std::int32_t token = doc.token_at_offset(offset);
  Explainer explain(doc, Markup{markdown});
  if (token < 0) {
    // A token at fault that the passes gave no role, as after an error.
    for (const Diagnostic& d : doc.analysis().diagnostics) {
      SourceRange shown = doc.shown_range(d);
      if (shown.begin <= offset && offset <= shown.end && shown.begin < shown.end) {
        return Hover{explain.problems(shown).substr(7), shown};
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

}  // namespace vesk::lsp

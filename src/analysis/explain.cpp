// Explaining an object line: its fields, the runs between its blanks, each
// with what it means and the token it came from. Every value shown is the
// analysis's (the object line's value, the token's symbol and the name's
// spelling as the table holds it) and every form the instruction table's,
// so that the explanation says what vesk did and works out nothing again.
#include "vesk/explain.h"

#include <algorithm>

namespace vesk {
namespace {

std::string_view text_of(std::string_view text, SourceRange r)
{
  return text.substr(r.begin, r.end - r.begin);
}

// The fields of a line of the object text, which one blank separates.
std::vector<SourceRange> fields_of(std::string_view object, SourceRange line)
{
  std::vector<SourceRange> fields;
  for (std::size_t at = line.begin; at < line.end;) {
    std::size_t blank = std::min(object.find(' ', at), line.end);
    fields.push_back({at, blank});
    at = blank + 1;
  }
  return fields;
}

std::string_view form_word(OperandForm form)
{
  switch (form) {
    case OperandForm::none: return "none";
    case OperandForm::plain: return "plain";
    case OperandForm::immediate: return "immediate";
    case OperandForm::rejected: break;
  }
  return "no form";
}

std::string_view name_word(NameKind kind)
{
  switch (kind) {
    case NameKind::label: return "a label";
    case NameKind::symbol: return "a symbol";
    case NameKind::mnemonic: return "a mnemonic";
    case NameKind::register_name: return "a register";
    case NameKind::undefined: break;
  }
  return "a name";
}

// An operand, data word or origin as the source gives it: a name as the
// table holds it, upper-cased, or a number as written; and what it is.
struct Written {
  std::string text;
  std::string_view what;
};

class Explainer {
 public:
  Explainer(std::string_view source, const Analysis& analysis, std::string_view object, const ObjectLine& line)
      : source_(source), analysis_(analysis), object_(object), line_(line), fields_(fields_of(object, line.text))
  {
  }

  std::vector<ObjectField> explain()
  {
    switch (line_.kind) {
      case ObjectLineKind::address: address(); break;
      case ObjectLineKind::instruction: instruction(); break;
      case ObjectLineKind::word: word(); break;
      case ObjectLineKind::end: add_kind(1, "the end", line_.token); break;
    }
    return std::move(out_);
  }

 private:
  void address()
  {
    add_kind(1, section_word(), line_.token);
    add(1, valued("origin", written(line_.value_token, false).text), line_.value_token);
  }

  void instruction()
  {
    Encoding encoding = encoding_of(line_.opcode);
    add_kind(encoding.line == LineForm::l ? 1 : 2, "an instruction", line_.token);
    const TokenInfo* mnemonic = token(line_.token);
    const Instruction* instruction = mnemonic != nullptr ? instruction_of(*mnemonic) : nullptr;
    std::string function = "function " + std::to_string(line_.function);
    if (instruction != nullptr) function += ", " + std::string(instruction->mnemonic);
    add(1, function, line_.token);
    if (encoding.operand == OperandForm::none) {
      add(1, "no operand, written as 0 (none)", -1);
      return;
    }
    Written operand = written(line_.value_token, encoding.operand == OperandForm::immediate);
    std::string form(form_word(encoding.operand));
    add(1, valued("operand", operand.text) + " (" + form + ", " + std::string(operand.what) + ")", line_.value_token);
  }

  void word()
  {
    add_kind(1, "a data word", line_.token);
    Written word = written(line_.value_token, false);
    add(1, valued("data word", word.text) + " (" + std::string(word.what) + ")", line_.value_token);
  }

  // The next `count` fields as one, with their meaning after their text;
  // nothing past the line's last field.
  void add(std::size_t count, std::string_view meaning, std::int32_t token)
  {
    if (next_ + count > fields_.size()) return;
    SourceRange text{fields_[next_].begin, fields_[next_ + count - 1].end};
    next_ += count;
    out_.push_back({text, std::string(text_of(object_, text)) + ": " + std::string(meaning), token});
  }

  // The kind: the first field, or the first two ("R 14").
  void add_kind(std::size_t count, std::string_view what, std::int32_t token)
  {
    if (count > fields_.size()) return;
    std::string_view kind = text_of(object_, {fields_.front().begin, fields_[count - 1].end});
    add(count, "object-line kind " + std::string(kind) + ", " + std::string(what), token);
  }

  [[nodiscard]] std::string section_word() const
  {
    auto section = std::find_if(analysis_.sections.begin(), analysis_.sections.end(),
                                [this](const Section& s) { return s.directive == line_.token; });
    if (section == analysis_.sections.end()) return "a section starts";
    return section->kind == SectionKind::code ? "a .CODE section starts" : "a .DATA section starts";
  }

  // "operand TABLE = 200", or "operand 5" where it is written as its value.
  [[nodiscard]] std::string valued(std::string_view role, const std::string& written) const
  {
    std::string value = std::to_string(line_.value);
    std::string out = std::string(role) + " " + written;
    if (written != value) out += " = " + value;
    return out;
  }

  [[nodiscard]] Written written(std::int32_t index, bool immediate) const
  {
    const TokenInfo* t = token(index);
    if (t == nullptr) return {std::to_string(line_.value), "a number"};
    auto name = std::lower_bound(analysis_.names.begin(), analysis_.names.end(), t->symbol,
                                 [](const NameInfo& n, std::int32_t symbol) { return n.symbol < symbol; });
    if (t->symbol <= 0 || name == analysis_.names.end() || name->symbol != t->symbol) {
      return {std::string(text_of(source_, t->range)), "a number"};
    }
    return {(immediate ? "#" : "") + name->name, name_word(name->kind)};
  }

  [[nodiscard]] const TokenInfo* token(std::int32_t index) const
  {
    if (index < 0 || static_cast<std::size_t>(index) >= analysis_.tokens.size()) return nullptr;
    return &analysis_.tokens[static_cast<std::size_t>(index)];
  }

  std::string_view source_;
  const Analysis& analysis_;
  std::string_view object_;  // the object text that holds the line
  const ObjectLine& line_;
  std::vector<SourceRange> fields_;
  std::size_t next_ = 0;  // the first field not yet explained
  std::vector<ObjectField> out_;
};

}  // namespace

std::vector<ObjectField> explain_object_line(std::string_view source, const Analysis& analysis, std::size_t line)
{
  if (line >= analysis.object_lines.size()) return {};
  return Explainer(source, analysis, analysis.object, analysis.object_lines[line]).explain();
}

std::vector<ObjectField> explain_mended_line(std::string_view source, const Analysis& analysis, std::size_t line)
{
  if (line >= analysis.mended_lines.size()) return {};
  return Explainer(source, analysis, analysis.mended_object, analysis.mended_lines[line]).explain();
}

}  // namespace vesk

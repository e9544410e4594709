// Completion, signature help, quick fixes and inlay hints, read off the
// document's analysis: the statement a cursor stands in is told by the
// roles of the tokens before it, and quick fixes are the analysis's
// proven fixes, as data.
#include "editing.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "vesk/symbols.h"

namespace vesk::lsp {
namespace {

constexpr std::array<std::string_view, 4> DIRECTIVES = {".SYMBOL", ".CODE", ".DATA", ".END"};

bool blank(char c)
{
  return c == ' ' || c == '\t';
}

bool line_break(char c)
{
  return c == '\n' || c == '\r';
}

// How a mnemonic is written: "ADDI #operand", "LDA operand", "NOP".
std::string signature_of(const Instruction& i)
{
  switch (i.operand) {
    case OperandForm::plain: return std::string(i.mnemonic) + " operand";
    case OperandForm::immediate: return std::string(i.mnemonic) + " #operand";
    default: return std::string(i.mnemonic);
  }
}

std::string_view operand_text(OperandForm form)
{
  switch (form) {
    case OperandForm::none: return "no operand";
    case OperandForm::plain: return "a plain operand: a number or a name";
    case OperandForm::immediate: return "an immediate operand: # and a number or a name";
    case OperandForm::rejected: break;
  }
  return "no instruction";
}

// Where the cursor stands among the statements.
enum class Place : std::uint8_t { nothing, instruction, operand, immediate, data, symbol_mode };

struct Context {
  Place place = Place::nothing;
  std::size_t prefix = 0;      // where the word being typed starts
  std::int32_t mnemonic = -1;  // the mnemonic whose operand is due, if any
};

bool in_comment(const Document& doc, std::size_t offset)
{
  const std::vector<SourceRange>& comments = doc.analysis().comments;
  return std::any_of(comments.begin(), comments.end(),
                     [&](SourceRange c) { return c.begin < offset && offset <= c.end; });
}

Context context_at(const Document& doc, std::size_t offset)
{
  Context out;
  std::string_view source = doc.text().bytes();
  offset = std::min(offset, source.size());
  std::size_t prefix = offset;
  while (prefix > 0 && !blank(source[prefix - 1]) && !line_break(source[prefix - 1])) --prefix;
  out.prefix = prefix;
  if (in_comment(doc, offset)) return out;
  const std::vector<TokenInfo>& tokens = doc.analysis().tokens;
  std::string_view mode = ".SYMBOL";
  std::int32_t last = -1;  // the last token before the word
  for (std::size_t k = 0; k < tokens.size() && tokens[k].range.end <= prefix; ++k) {
    last = static_cast<std::int32_t>(k);
    if (tokens[k].role == TokenRole::directive) mode = doc.directive_name(last);
  }
  if (mode == ".END") return out;
  const TokenInfo* previous = last >= 0 ? &doc.token_at(last) : nullptr;
  if (previous != nullptr && previous->role == TokenRole::directive && mode != ".SYMBOL") return out;  // an origin
  if (mode == ".SYMBOL") {
    if (previous == nullptr || previous->role != TokenRole::symbol_name) out.place = Place::symbol_mode;
    return out;
  }
  if (mode == ".DATA") {
    out.place = Place::data;
    return out;
  }
  const Instruction* i = previous != nullptr ? instruction_of(*previous) : nullptr;
  if (i != nullptr && i->operand != OperandForm::none) {
    out.place = i->operand == OperandForm::immediate ? Place::immediate : Place::operand;
    out.mnemonic = last;
    return out;
  }
  out.place = Place::instruction;
  return out;
}

void add_directives(std::vector<CompletionItem>& items)
{
  for (std::string_view d : DIRECTIVES) items.push_back({std::string(d), ItemKind::directive, "directive", ""});
}

// The labels and symbols of the program, then the registers, after `mark`.
void add_names(const Document& doc, std::string_view mark, std::vector<CompletionItem>& items)
{
  for (const NameInfo& n : doc.analysis().names) {
    if (n.kind != NameKind::label && n.kind != NameKind::symbol) continue;
    bool label = n.kind == NameKind::label;
    std::string detail = label ? "label" : "symbol";
    if (n.value) detail += (label ? ", address " : " = ") + std::to_string(*n.value);
    items.push_back({std::string(mark) + n.name, label ? ItemKind::label : ItemKind::symbol, detail, ""});
  }
  for (std::size_t k = INSTRUCTION_SET.size(); k < PREDEFINED_NAMES.size(); ++k) {
    const PredefinedName& r = PREDEFINED_NAMES[k];
    items.push_back({std::string(mark) + std::string(r.name.text()), ItemKind::register_name,
                     "register " + std::to_string(r.value), ""});
  }
}

}  // namespace

Completion completion_at(const Document& doc, std::size_t offset)
{
  Context c = context_at(doc, offset);
  Completion out;
  std::string_view source = doc.text().bytes();
  out.typed = {c.prefix, std::min(offset, source.size())};
  // After a typed "#" the items replace only the name that follows it:
  // many clients take the word before the cursor to start after the "#",
  // whatever range an item gives, and would write it twice.
  if (out.typed.begin < out.typed.end && source[out.typed.begin] == '#') {
    ++out.typed.begin;
    if (c.place == Place::operand || c.place == Place::immediate) add_names(doc, "", out.items);
    return out;
  }
  switch (c.place) {
    case Place::nothing: break;
    case Place::symbol_mode: add_directives(out.items); break;
    case Place::instruction:
      for (const Instruction& i : INSTRUCTION_SET) {
        out.items.push_back({std::string(i.mnemonic), ItemKind::mnemonic,
                             signature_of(i) + " (opcode " + std::to_string(i.opcode) + ")",
                             "Takes " + std::string(operand_text(i.operand)) + "."});
      }
      add_directives(out.items);
      break;
    case Place::operand: add_names(doc, "", out.items); break;
    case Place::immediate: add_names(doc, "#", out.items); break;
    case Place::data:
      add_names(doc, "", out.items);
      add_directives(out.items);
      break;
  }
  return out;
}

std::optional<Signature> signature_at(const Document& doc, std::size_t offset)
{
  // Only in the operand's place: on the mnemonic itself the hover tells
  // more, and a client that shows both shows one in place of the other.
  std::int32_t token = context_at(doc, offset).mnemonic;
  if (token < 0) return std::nullopt;
  const Instruction* i = instruction_of(doc.token_at(token));
  if (i == nullptr) return std::nullopt;
  Signature out;
  out.label = signature_of(*i);
  out.documentation = std::string(i->mnemonic) + " (opcode " + std::to_string(i->opcode) + ") takes " +
                      std::string(operand_text(i->operand)) + ".";
  if (i->operand == OperandForm::plain) out.parameter = "operand";
  if (i->operand == OperandForm::immediate) out.parameter = "#operand";
  return out;
}

std::vector<QuickFix> quick_fixes(const Document& doc, std::size_t begin, std::size_t end)
{
  const Analysis& a = doc.analysis();
  std::vector<QuickFix> out;
  for (std::size_t i = 0; i < a.diagnostics.size(); ++i) {
    SourceRange shown = doc.shown_range(a.diagnostics[i]);
    if (shown.begin > end || shown.end < begin) continue;
    const std::vector<Fix>& fixes = doc.proven_fixes(i);
    for (std::size_t k = 0; k < fixes.size(); ++k) out.push_back({i, &fixes[k], k == 0});
  }
  return out;
}

std::vector<InlayHint> inlay_hints_in(const Document& doc, std::size_t begin, std::size_t end)
{
  const Analysis& a = doc.analysis();
  std::vector<InlayHint> out;
  for (const ObjectLine& line : a.object_lines) {
    if ((line.kind != ObjectLineKind::instruction && line.kind != ObjectLineKind::word) || line.token < 0) continue;
    const TokenInfo& t = doc.token_at(line.token);
    if (t.range.begin < begin || t.range.begin > end) continue;
    std::size_t after = t.range.end;
    if (line.value_token >= 0 && line.value_token != line.token) {
      after = std::max(after, doc.token_at(line.value_token).range.end);
    }
    out.push_back({after, std::to_string(line.address) + ": " +
                              a.object.substr(line.text.begin, line.text.end - line.text.begin)});
  }
  return out;
}

}  // namespace vesk::lsp

#include "editing.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "escape.h"
#include "features.h"
#include "vesk/symbols.h"

namespace vesk::lsp {
namespace {

// LSP's CompletionItemKind and InlayHint values.
constexpr int ITEM_VARIABLE = 6;
constexpr int ITEM_MODULE = 9;
constexpr int ITEM_KEYWORD = 14;
constexpr int ITEM_REFERENCE = 18;
constexpr int ITEM_CONSTANT = 21;

// The longest line vesk reads whole.
constexpr std::size_t MAX_LINE = 198;
constexpr std::size_t MAX_NAME = 31;

constexpr std::array<std::string_view, 4> DIRECTIVES = {".SYMBOL", ".CODE", ".DATA", ".END"};

std::string upper(std::string_view text)
{
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool blank(char c)
{
  return c == ' ' || c == '\t';
}

bool line_break(char c)
{
  return c == '\n' || c == '\r';
}

// How a mnemonic is written: "ADDI #value", "LDA operand", "NOP".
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

json text_edit(const Document& doc, SourceRange range, std::string_view with, Encoding encoding)
{
  return {{"range", range_of(doc, range, encoding)}, {"newText", with}};
}

// Where the cursor stands among the statements.
enum class Place : std::uint8_t { nothing, instruction, operand, immediate, data, symbol_mode };

struct Context {
  Place place = Place::nothing;
  std::size_t prefix = 0;      // where the word being typed starts
  std::int32_t previous = -1;  // the last token before it
  std::int32_t mnemonic = -1;  // the mnemonic whose operand is due, if any
};

bool in_comment(const Document& doc, std::size_t offset)
{
  return std::any_of(doc.comments().begin(), doc.comments().end(),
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
  std::string mode = ".SYMBOL";
  for (std::size_t k = 0; k < tokens.size() && tokens[k].range.end <= prefix; ++k) {
    out.previous = static_cast<std::int32_t>(k);
    if (tokens[k].role == TokenRole::directive) mode = upper(doc.token_text(out.previous));
  }
  if (mode == ".END") return out;
  const TokenInfo* previous = out.previous >= 0 ? &doc.token_at(out.previous) : nullptr;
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
    out.mnemonic = out.previous;
    return out;
  }
  out.place = Place::instruction;
  return out;
}

}  // namespace

json completion(const Document& doc, std::size_t offset, Encoding encoding)
{
  Context c = context_at(doc, offset);
  json items = json::array();
  SourceRange typed{c.prefix, std::min(offset, doc.text().bytes().size())};
  auto add = [&](const std::string& label, int kind, const std::string& detail, const std::string& documentation) {
    json item = {{"label", valid_utf8(label)},
                 {"kind", kind},
                 {"detail", valid_utf8(detail)},
                 {"filterText", valid_utf8(label)},
                 {"textEdit", text_edit(doc, typed, valid_utf8(label), encoding)}};
    if (!documentation.empty()) item["documentation"] = documentation;
    items.push_back(std::move(item));
  };
  auto directives = [&] {
    for (std::string_view d : DIRECTIVES) add(std::string(d), ITEM_MODULE, "directive", "");
  };
  auto names = [&](std::string_view mark, bool registers) {
    for (const NameInfo& n : doc.analysis().names) {
      if (n.kind == NameKind::label || n.kind == NameKind::symbol) {
        std::string detail = n.kind == NameKind::label ? "label" : "symbol";
        if (n.value) detail += (n.kind == NameKind::label ? ", address " : " = ") + std::to_string(*n.value);
        add(std::string(mark) + n.name, n.kind == NameKind::label ? ITEM_REFERENCE : ITEM_CONSTANT, detail, "");
      }
    }
    if (!registers) return;
    for (std::size_t k = INSTRUCTION_SET.size(); k < PREDEFINED_NAMES.size(); ++k) {
      const PredefinedName& r = PREDEFINED_NAMES[k];
      add(std::string(mark) + std::string(r.name.text()), ITEM_VARIABLE, "register " + std::to_string(r.value), "");
    }
  };
  switch (c.place) {
    case Place::nothing: break;
    case Place::symbol_mode: directives(); break;
    case Place::instruction:
      for (const Instruction& i : INSTRUCTION_SET) {
        add(std::string(i.mnemonic), ITEM_KEYWORD, signature_of(i) + " (opcode " + std::to_string(i.opcode) + ")",
            "Takes " + std::string(operand_text(i.operand)) + ".");
      }
      directives();
      break;
    case Place::operand: names("", true); break;
    case Place::immediate: names("#", true); break;
    case Place::data:
      names("", true);
      directives();
      break;
  }
  return {{"isIncomplete", false}, {"items", std::move(items)}};
}

json signature_help(const Document& doc, std::size_t offset)
{
  Context c = context_at(doc, offset);
  std::int32_t token = c.mnemonic;
  if (token < 0) {
    std::int32_t at = doc.token_at_offset(offset);
    if (at >= 0 && instruction_of(doc.token_at(at)) != nullptr) token = at;
  }
  if (token < 0) return nullptr;
  const Instruction* i = instruction_of(doc.token_at(token));
  if (i == nullptr) return nullptr;
  json parameters = json::array();
  if (i->operand == OperandForm::plain) parameters.push_back({{"label", "operand"}});
  if (i->operand == OperandForm::immediate) parameters.push_back({{"label", "#operand"}});
  json signature = {{"label", signature_of(*i)},
                    {"documentation", std::string(i->mnemonic) + " (opcode " + std::to_string(i->opcode) + ") takes " +
                                          std::string(operand_text(i->operand)) + "."},
                    {"parameters", std::move(parameters)}};
  return {{"signatures", json::array({std::move(signature)})}, {"activeSignature", 0}, {"activeParameter", 0}};
}

namespace {

// The label or symbol of the program under an offset, and its token.
const NameInfo* renameable(const Document& doc, std::size_t offset, std::int32_t& token)
{
  token = doc.token_at_offset(offset);
  if (token < 0) return nullptr;
  const NameInfo* n = doc.name(doc.token_at(token).symbol);
  if (n == nullptr || (n->kind != NameKind::label && n->kind != NameKind::symbol) || n->definition < 0) return nullptr;
  return n;
}

bool is_number(std::string_view text)
{
  if (text.starts_with('-')) text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Why a new name cannot be given, or empty.
std::string refusal(const Document& doc, std::string_view new_name)
{
  std::string name = upper(new_name);
  std::string shown(1, '"');
  shown.append(valid_utf8(new_name)).push_back('"');
  if (name.empty()) return "The new name is empty.";
  if (name.size() > MAX_NAME) return "The new name " + shown + " is longer than 31 characters.";
  if (name.find_first_of(std::string_view(" \t\r\n\0", 5)) != std::string::npos) {
    return "The new name holds a blank, a tab, a carriage return, a line feed or a NUL byte.";
  }
  if (is_number(name)) return "The new name " + shown + " is a number.";
  if (name == ";") return "A \";\" of its own starts a comment.";
  if (name.starts_with(':') || name.starts_with('#')) return "The new name " + shown + R"( starts with ":" or "#".)";
  if (std::find(DIRECTIVES.begin(), DIRECTIVES.end(), name) != DIRECTIVES.end()) {
    return "The new name " + shown + " is a directive.";
  }
  for (const PredefinedName& p : PREDEFINED_NAMES) {
    if (p.name.text() == name) return "The new name " + shown + " is a mnemonic or a register.";
  }
  for (const NameInfo& n : doc.analysis().names) {
    if (n.name == name) return "The name " + shown + " occurs in the document already.";
  }
  return {};
}

}  // namespace

json prepare_rename(const Document& doc, std::size_t offset, Encoding encoding)
{
  std::int32_t token = -1;
  if (renameable(doc, offset, token) == nullptr) return nullptr;
  SourceRange range = doc.name_range(token);
  return {{"range", range_of(doc, range, encoding)}, {"placeholder", valid_utf8(doc.bytes(range))}};
}

RenameOutcome rename(const Document& doc, std::string_view uri, std::size_t offset, std::string_view new_name,
                     Encoding encoding)
{
  std::int32_t token = -1;
  const NameInfo* n = renameable(doc, offset, token);
  if (n == nullptr) return {nullptr, "There is no label or symbol here to rename."};
  if (std::string why = refusal(doc, new_name); !why.empty()) return {nullptr, why};
  std::vector<std::int32_t> tokens = n->uses;
  tokens.push_back(n->definition);
  std::sort(tokens.begin(), tokens.end());
  // The growth of every line that vesk reads, by where it starts.
  std::string_view source = doc.text().bytes();
  std::map<std::size_t, std::int64_t> growth;
  json edits = json::array();
  for (std::int32_t t : tokens) {
    SourceRange range = doc.name_range(t);
    std::size_t start = source.rfind('\n', range.begin == 0 ? 0 : range.begin - 1);
    start = start == std::string_view::npos || range.begin == 0 ? 0 : start + 1;
    growth[start] += static_cast<std::int64_t>(new_name.size()) - static_cast<std::int64_t>(range.end - range.begin);
    edits.push_back(text_edit(doc, range, new_name, encoding));
  }
  for (auto [start, more] : growth) {
    std::size_t stop = source.find('\n', start);
    if (stop == std::string_view::npos) stop = source.size();
    std::size_t length = stop - start;
    if (length > 0 && stop < source.size() && source[stop - 1] == '\r') --length;
    if (static_cast<std::int64_t>(length) + more > static_cast<std::int64_t>(MAX_LINE)) {
      return {nullptr, "The rename would make line " + std::to_string(doc.text().line_of(start) + 1) +
                           " longer than 198 characters, which vesk reads in pieces."};
    }
  }
  return {{{"changes", {{std::string(uri), std::move(edits)}}}}, {}};
}

json code_actions(const Document& doc, std::string_view uri, std::size_t begin, std::size_t end, Encoding encoding)
{
  const Analysis& a = doc.analysis();
  json out = json::array();
  for (std::size_t i = 0; i < a.diagnostics.size(); ++i) {
    const Diagnostic& d = a.diagnostics[i];
    if (d.range.begin > end || d.range.end < begin) continue;
    const std::vector<Fix>& fixes = doc.proven_fixes(i);
    for (std::size_t k = 0; k < fixes.size(); ++k) {
      json edits = json::array();
      for (const TextEdit& e : fixes[k].edits) edits.push_back(text_edit(doc, e.range, e.text, encoding));
      json diagnostic = {{"range", range_of(doc, d.range, encoding)},
                         {"code", std::string(code_info(d.code).name)},
                         {"source", "vesk"},
                         {"message", valid_utf8(d.message)}};
      out.push_back({{"title", valid_utf8(fixes[k].title)},
                     {"kind", "quickfix"},
                     {"diagnostics", json::array({std::move(diagnostic)})},
                     {"isPreferred", k == 0},
                     {"edit", {{"changes", {{std::string(uri), std::move(edits)}}}}}});
    }
  }
  return out;
}

json inlay_hints(const Document& doc, std::size_t begin, std::size_t end, Encoding encoding)
{
  const Analysis& a = doc.analysis();
  json out = json::array();
  for (const ObjectLine& line : a.object_lines) {
    if ((line.kind != ObjectLineKind::instruction && line.kind != ObjectLineKind::word) || line.token < 0) continue;
    const TokenInfo& t = doc.token_at(line.token);
    if (t.range.begin < begin || t.range.begin > end) continue;
    std::size_t after = t.range.end;
    if (line.value_token >= 0 && line.value_token != line.token) {
      after = std::max(after, doc.token_at(line.value_token).range.end);
    }
    std::string text =
        std::to_string(line.address) + ": " + a.object.substr(line.text.begin, line.text.end - line.text.begin);
    out.push_back({{"position", range_of(doc, {after, after}, encoding)["start"]},
                   {"label", valid_utf8(text)},
                   {"paddingLeft", true}});
  }
  return out;
}

namespace {

// The columns of a formatted line.
constexpr std::size_t MNEMONIC_COLUMN = 8;
constexpr std::size_t OPERAND_COLUMN = 13;
constexpr std::size_t VALUE_COLUMN = 9;
constexpr std::size_t COMMENT_COLUMN = 24;

void pad_to(std::string& line, std::size_t column)
{
  if (!line.empty() && line.size() >= column) {
    line += ' ';
  } else {
    line.resize(column, ' ');
  }
}

// One line as vesk reads it: [begin, end) without its line end.
struct SourceLine {
  std::size_t begin = 0;
  std::size_t end = 0;
};

std::vector<SourceLine> source_lines(std::string_view source)
{
  std::vector<SourceLine> out;
  std::size_t at = 0;
  while (at < source.size()) {
    std::size_t stop = source.find('\n', at);
    if (stop == std::string_view::npos) {
      out.push_back({at, source.size()});
      break;
    }
    out.push_back({at, stop > at && source[stop - 1] == '\r' ? stop - 1 : stop});
    at = stop + 1;
  }
  return out;
}

class Formatter {
 public:
  explicit Formatter(const Document& doc) : doc_(doc), source_(doc.text().bytes()) {}

  // The line formatted, or nullopt to leave it as it is.
  std::optional<std::string> line(SourceLine l, std::size_t& next_token, std::size_t& next_comment) const
  {
    const std::vector<TokenInfo>& tokens = doc_.analysis().tokens;
    std::vector<std::int32_t> on_line;
    while (next_token < tokens.size() && tokens[next_token].range.begin < l.end) {
      if (tokens[next_token].range.begin >= l.begin) on_line.push_back(static_cast<std::int32_t>(next_token));
      ++next_token;
    }
    const std::vector<SourceRange>& comments = doc_.comments();
    std::optional<SourceRange> comment;
    while (next_comment < comments.size() && comments[next_comment].begin < l.end) {
      if (comments[next_comment].begin >= l.begin) comment = comments[next_comment];
      ++next_comment;
    }
    if (on_line.empty()) return std::nullopt;  // blank and comment lines stay
    std::string_view text = source_.substr(l.begin, l.end - l.begin);
    if (text.size() > MAX_LINE || text.find('\0') != std::string_view::npos ||
        text.find('\r') != std::string_view::npos) {
      return std::nullopt;
    }
    // The words before the comment must be the analysis's tokens.
    std::size_t code_end = comment ? comment->begin : l.end;
    std::vector<std::string_view> words;
    std::size_t at = l.begin;
    std::size_t k = 0;
    while (at < code_end) {
      if (blank(source_[at])) {
        ++at;
        continue;
      }
      std::size_t stop = at;
      while (stop < code_end && !blank(source_[stop])) ++stop;
      if (k >= on_line.size() || doc_.token_at(on_line[k]).range.begin != at ||
          doc_.token_at(on_line[k]).range.end != stop) {
        return std::nullopt;
      }
      words.push_back(source_.substr(at, stop - at));
      ++k;
      at = stop;
    }
    if (k != on_line.size()) return std::nullopt;
    std::optional<std::string> out = statement(on_line, words);
    if (!out) return std::nullopt;
    if (comment) {
      pad_to(*out, COMMENT_COLUMN);
      std::size_t stop = std::min(comment->end, l.end);
      out->append(source_.substr(comment->begin, stop - comment->begin));
    }
    if (out->size() > MAX_LINE) return std::nullopt;
    return out;
  }

 private:
  // The line's one statement in columns, or nullopt when it holds none, a
  // piece of one, or more than one.
  [[nodiscard]] std::optional<std::string> statement(const std::vector<std::int32_t>& on_line,
                                                     const std::vector<std::string_view>& words) const
  {
    auto role = [&](std::size_t k) { return doc_.token_at(on_line[k]).role; };
    std::size_t n = on_line.size();
    std::string out;
    if (role(0) == TokenRole::directive) {
      std::string directive = upper(words[0]);
      bool origin = directive == ".CODE" || directive == ".DATA";
      if (n != (origin ? 2U : 1U) || (origin && role(1) != TokenRole::origin)) return std::nullopt;
      out = words[0];
      if (origin) out.append(" ").append(words[1]);
      return out;
    }
    if (role(0) == TokenRole::symbol_name) {
      if (n != 2 || role(1) != TokenRole::symbol_value) return std::nullopt;
      out = words[0];
      pad_to(out, VALUE_COLUMN);
      out += words[1];
      return out;
    }
    std::size_t k = 0;
    if (role(0) == TokenRole::label) {
      out = words[0];
      k = 1;
      if (n == 1) return out;
    }
    if (role(k) == TokenRole::data_word) {
      if (n != k + 1) return std::nullopt;
      pad_to(out, MNEMONIC_COLUMN);
      out += words[k];
      return out;
    }
    const Instruction* i = instruction_of(doc_.token_at(on_line[k]));
    if (i == nullptr) return std::nullopt;
    bool operand = i->operand != OperandForm::none;
    if (n != k + (operand ? 2U : 1U) || (operand && role(k + 1) != TokenRole::operand)) return std::nullopt;
    pad_to(out, MNEMONIC_COLUMN);
    out += words[k];
    if (operand) {
      pad_to(out, OPERAND_COLUMN);
      out += words[k + 1];
    }
    return out;
  }

  const Document& doc_;
  std::string_view source_;
};

}  // namespace

json formatting(const Document& doc, Encoding encoding)
{
  const Analysis& a = doc.analysis();
  std::string_view source = doc.text().bytes();
  // Lines from the one of the first error on, and from .END on, keep their
  // place in the checks below.
  std::size_t first_error = source.size() + 1;
  for (const Diagnostic& d : a.diagnostics) {
    if (d.severity == Severity::error) {
      first_error = d.range.begin;
      break;
    }
  }
  std::size_t end_directive = source.size() + 1;
  for (const TokenInfo& t : a.tokens) {
    if (t.role == TokenRole::directive && upper(source.substr(t.range.begin, t.range.end - t.range.begin)) == ".END") {
      end_directive = t.range.begin;
    }
  }
  Formatter formatter(doc);
  json edits = json::array();
  std::size_t next_token = 0;
  std::size_t next_comment = 0;
  for (SourceLine l : source_lines(source)) {
    std::size_t stop = source.find('\n', l.begin);
    std::size_t whole_end = stop == std::string_view::npos ? source.size() : stop;
    if (l.begin > end_directive) break;
    bool holds_error = first_error >= l.begin && first_error <= whole_end;
    bool holds_end = end_directive >= l.begin && end_directive <= whole_end;
    std::optional<std::string> formatted = formatter.line(l, next_token, next_comment);
    if (holds_error || !formatted || formatted == source.substr(l.begin, l.end - l.begin)) continue;
    if (holds_end) {
      // Only .END itself and a comment: nothing that vesk does not read.
      std::string_view after = source.substr(end_directive, l.end - end_directive);
      std::size_t blank_at = after.find_first_of(" \t");
      std::string_view rest = blank_at == std::string_view::npos ? std::string_view() : after.substr(blank_at);
      std::size_t first = rest.find_first_not_of(" \t");
      if (first != std::string_view::npos && rest[first] != ';') continue;
      if (first != std::string_view::npos && first + 1 < rest.size() && !blank(rest[first + 1])) continue;
    }
    edits.push_back(text_edit(doc, {l.begin, l.end}, *formatted, encoding));
  }
  return edits;
}

}  // namespace vesk::lsp

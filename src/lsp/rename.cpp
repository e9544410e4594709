// A rename is proven as a fix is: made on a copy of the source, whose
// analysis must match the document's in every token's role, line, address
// and number, every name, section, object line and diagnostic, and vesk's
// outcome, with only the name's spelling changed. The refusal says what
// the first difference is, in the analysis's terms.
#include "rename.h"

#include <algorithm>
#include <array>

#include "escape.h"
#include "vesk/state.h"

namespace vesk::lsp {
namespace {

// The longest line that vesk reads in one piece, its newline after it.
constexpr std::size_t LONGEST_WHOLE_LINE = MAX_PIECE - 1;

// The label or symbol of the program under an offset, and its token.
const NameInfo* renameable(const Document& doc, std::size_t offset, std::int32_t& token)
{
  token = doc.token_at_offset(offset);
  if (token < 0) return nullptr;
  const NameInfo* n = doc.name(doc.token_at(token).symbol);
  if (n == nullptr || (n->kind != NameKind::label && n->kind != NameKind::symbol) || n->definition < 0) return nullptr;
  return n;
}

std::string quoted(std::string_view text)
{
  std::string out(1, '"');
  out.append(valid_utf8(text)).push_back('"');
  return out;
}

std::string_view role_word(TokenRole role)
{
  switch (role) {
    case TokenRole::directive: return "a directive";
    case TokenRole::origin: return "an origin";
    case TokenRole::symbol_name: return "a symbol's name";
    case TokenRole::symbol_value: return "a symbol's value";
    case TokenRole::label: return "a label";
    case TokenRole::mnemonic: return "a mnemonic";
    case TokenRole::operand: return "an operand";
    case TokenRole::data_word: return "a data word";
    case TokenRole::unknown: break;
  }
  return "no statement";
}

// A message's words: the runs between blanks and line ends.
std::vector<std::string_view> words_of(std::string_view message)
{
  std::vector<std::string_view> out;
  constexpr std::string_view gaps = " \t\r\n";
  for (std::size_t at = message.find_first_not_of(gaps); at != std::string_view::npos;) {
    std::size_t stop = std::min(message.find_first_of(gaps, at), message.size());
    out.push_back(message.substr(at, stop - at));
    at = message.find_first_not_of(gaps, stop);
  }
  return out;
}

const NameInfo* name_in(const Analysis& a, std::int32_t symbol)
{
  auto n = std::lower_bound(a.names.begin(), a.names.end(), symbol,
                            [](const NameInfo& x, std::int32_t s) { return x.symbol < s; });
  return n != a.names.end() && n->symbol == symbol ? &*n : nullptr;
}

class Proof {
 public:
  Proof(const Document& doc, const NameInfo& name, std::string_view new_name, const std::vector<TextEdit>& edits)
      : doc_(doc), before_(doc.analysis()), name_(name), new_name_(new_name), edits_(edits)
  {
    copy_ = apply_fix(doc.text().bytes(), Fix{"", edits});
    after_ = vesk::analyse(copy_, MAX_DIAGNOSTICS);
    old_spellings_.push_back(name.name);
    for (const TextEdit& e : edits) old_spellings_.emplace_back(doc.bytes(e.range));
    new_spellings_.emplace_back(new_name);
  }

  // Why the copy is not the document apart from the name; empty if it is.
  std::string refusal()
  {
    if (std::string why = too_long(); !why.empty()) return why;
    // Before the tokens: a line cut in pieces changes them, and is the cause.
    if (std::string why = cut_line(); !why.empty()) return why;
    if (after_.tokens.size() != before_.tokens.size()) {
      return "The new name " + quoted(new_name_) + " changes the tokens that vesk reads.";
    }
    if (std::string why = renamed_tokens(); !why.empty()) return why;
    if (std::string why = tokens(); !why.empty()) return why;
    if (!same_names()) return "The rename would change a name other than " + quoted(name_.name) + ".";
    if (!same_statements()) return "The rename would change the sections or the object file.";
    if (!same_diagnostics()) return "The rename would change vesk's errors or warnings.";
    return {};
  }

 private:
  [[nodiscard]] bool renamed(const TokenInfo& t) const { return t.symbol == name_.symbol; }

  // A name too long for the table: the copy has an error the document has not.
  [[nodiscard]] std::string too_long() const
  {
    auto count = [](const Analysis& a) {
      return std::count_if(a.diagnostics.begin(), a.diagnostics.end(),
                           [](const Diagnostic& d) { return d.code == Code::name_too_long; });
    };
    if (count(after_) <= count(before_)) return {};
    return "The new name " + quoted(new_name_) + " has " + std::to_string(new_name_.size()) +
           " bytes; a name has at most " + std::to_string(NAME_SIZE - 1) + " bytes.";
  }

  // What the renamed tokens are in the copy: names, of one symbol of their
  // own, of the same kind.
  std::string renamed_tokens()
  {
    std::string shown = "The new name " + quoted(new_name_);
    std::int32_t symbol = after_.tokens[static_cast<std::size_t>(name_.definition)].symbol;
    std::size_t edit = 0;  // the edits are in the renamed tokens' order
    for (std::size_t k = 0; k < before_.tokens.size(); ++k) {
      const TokenInfo& t = before_.tokens[k];
      const TokenInfo& u = after_.tokens[k];
      std::size_t length = t.range.end - t.range.begin;
      if (renamed(t)) {
        const TextEdit& e = edits_[edit++];
        length = length - (e.range.end - e.range.begin) + e.text.size();
      }
      // A blank in the new name, or a token that the edit runs into.
      if (u.range.end - u.range.begin != length) return shown + " is not read as one name.";
      if (!renamed(t)) continue;
      if (u.number.is_number) {
        return shown + " is read as the number " +
               (u.number.in_range ? std::to_string(u.number.value) : std::string("out of range")) + ".";
      }
      if (u.role != t.role) return shown + " is read as " + std::string(role_word(u.role)) + ".";
      if (u.symbol != symbol || symbol <= 0) return shown + " is not read as one name.";
    }
    const NameInfo* n = name_in(after_, symbol);
    if (n == nullptr) return shown + " is not read as a name.";
    if (n->kind == NameKind::register_name) return shown + " is the register " + quoted(n->name) + ".";
    if (n->kind == NameKind::mnemonic) return shown + " is the mnemonic " + quoted(n->name) + ".";
    if (n->kind != name_.kind) return shown + " is not read as a name of the same kind.";
    if (n->name == name_.name) return shown + " is the name " + quoted(name_.name) + " already.";
    for (std::size_t k = 0; k < before_.tokens.size(); ++k) {
      if (!renamed(before_.tokens[k]) && after_.tokens[k].symbol == symbol) {
        return shown + " is " + quoted(n->name) + ", a name that the document has already.";
      }
    }
    renamed_symbol_ = symbol;
    new_spellings_.push_back(n->name);
    return {};
  }

  // A line that the copy's reader cuts into pieces where the document's
  // does not.
  [[nodiscard]] std::string cut_line() const
  {
    std::vector<std::size_t> lines;
    for (SourceRange c : before_.piece_cuts) lines.push_back(doc_.text().line_of(c.begin));
    Text copy(copy_);
    for (SourceRange c : after_.piece_cuts) {
      std::size_t line = copy.line_of(c.begin);
      auto found = std::find(lines.begin(), lines.end(), line);
      if (found == lines.end()) {
        return "The rename would make line " + std::to_string(line + 1) + " longer than " +
               std::to_string(LONGEST_WHOLE_LINE) + " bytes, which vesk reads in pieces.";
      }
      lines.erase(found);
      // vesk's warning about the line gives its length.
      bool grows = std::any_of(edits_.begin(), edits_.end(), [&](const TextEdit& e) {
        return doc_.text().line_of(e.range.begin) == line && e.range.end - e.range.begin != e.text.size();
      });
      if (grows) {
        return "The rename would change the length of line " + std::to_string(line + 1) + ", which is longer than " +
               std::to_string(LONGEST_WHOLE_LINE) + " bytes and which vesk reads in pieces.";
      }
    }
    return {};
  }

  // Every token keeps its role, line, address and number.
  [[nodiscard]] std::string tokens() const
  {
    for (std::size_t k = 0; k < before_.tokens.size(); ++k) {
      const TokenInfo& t = before_.tokens[k];
      const TokenInfo& u = after_.tokens[k];
      bool same_number = u.number.is_number == t.number.is_number && u.number.in_range == t.number.in_range &&
                         u.number.value == t.number.value;
      if (u.line != t.line || u.role != t.role || u.address != t.address || !same_number ||
          u.ends_program != t.ends_program) {
        return "The rename would change what vesk makes of " + quoted(doc_.bytes(t.range)) + ".";
      }
    }
    return {};
  }

  // The symbol a token of the document has in the copy.
  [[nodiscard]] std::int32_t mapped(std::int32_t symbol) const
  {
    return symbol == name_.symbol ? renamed_symbol_ : symbol;
  }

  [[nodiscard]] bool same_names() const
  {
    if (after_.names.size() != before_.names.size()) return false;
    for (std::size_t k = 0; k < before_.tokens.size(); ++k) {
      if (mapped(before_.tokens[k].symbol) != after_.tokens[k].symbol) return false;
    }
    return std::all_of(before_.names.begin(), before_.names.end(), [this](const NameInfo& n) {
      const NameInfo* m = name_in(after_, mapped(n.symbol));
      return m != nullptr && m->kind == n.kind && m->value == n.value && m->definition == n.definition &&
             m->uses == n.uses && (n.symbol == name_.symbol || m->name == n.name);
    });
  }

  [[nodiscard]] bool same_statements() const
  {
    auto same_section = [](const Section& a, const Section& b) {
      return a.kind == b.kind && a.origin == b.origin && a.end == b.end && a.directive == b.directive;
    };
    auto same_line = [](const ObjectLine& a, const ObjectLine& b) {
      return a.kind == b.kind && a.address == b.address && a.opcode == b.opcode && a.function == b.function &&
             a.value == b.value && a.token == b.token && a.value_token == b.value_token;
    };
    return before_.end == after_.end && before_.object == after_.object &&
           std::equal(before_.sections.begin(), before_.sections.end(), after_.sections.begin(), after_.sections.end(),
                      same_section) &&
           std::equal(before_.object_lines.begin(), before_.object_lines.end(), after_.object_lines.begin(),
                      after_.object_lines.end(), same_line) &&
           before_.mended_object == after_.mended_object &&
           std::equal(before_.mended_lines.begin(), before_.mended_lines.end(), after_.mended_lines.begin(),
                      after_.mended_lines.end(), same_line) &&
           before_.comments.size() == after_.comments.size() && before_.piece_cuts.size() == after_.piece_cuts.size() &&
           before_.nul_bytes.size() == after_.nul_bytes.size() && before_.lone_crs.size() == after_.lone_crs.size();
  }

  // A word of a message that spells the old name, with a ":" or "#" before
  // it or not, and the same word spelling the new.
  [[nodiscard]] bool renamed_word(std::string_view old_word, std::string_view new_word) const
  {
    constexpr std::array<std::string_view, 3> marks = {"", ":", "#"};
    return std::any_of(marks.begin(), marks.end(), [&](std::string_view mark) {
      if (!old_word.starts_with(mark) || !new_word.starts_with(mark)) return false;
      std::string_view o = old_word.substr(mark.size());
      std::string_view n = new_word.substr(mark.size());
      return std::find(old_spellings_.begin(), old_spellings_.end(), o) != old_spellings_.end() &&
             std::find(new_spellings_.begin(), new_spellings_.end(), n) != new_spellings_.end();
    });
  }

  [[nodiscard]] bool same_message(std::string_view a, std::string_view b) const
  {
    std::vector<std::string_view> x = words_of(a);
    std::vector<std::string_view> y = words_of(b);
    if (x.size() != y.size()) return false;
    for (std::size_t k = 0; k < x.size(); ++k) {
      if (x[k] != y[k] && !renamed_word(x[k], y[k])) return false;
    }
    return true;
  }

  [[nodiscard]] bool same_diagnostics() const
  {
    if (after_.diagnostics.size() != before_.diagnostics.size() || after_.diagnostics_cut != before_.diagnostics_cut ||
        !same_message(before_.first_diagnostic, after_.first_diagnostic)) {
      return false;
    }
    for (std::size_t k = 0; k < before_.diagnostics.size(); ++k) {
      const Diagnostic& d = before_.diagnostics[k];
      const Diagnostic& e = after_.diagnostics[k];
      if (d.code != e.code || d.severity != e.severity || d.line != e.line || !same_message(d.message, e.message)) {
        return false;
      }
    }
    return true;
  }

  const Document& doc_;
  const Analysis& before_;
  const NameInfo& name_;
  std::string_view new_name_;
  const std::vector<TextEdit>& edits_;
  std::string copy_;  // the source renamed
  Analysis after_;
  std::int32_t renamed_symbol_ = 0;         // the name's symbol in the copy
  std::vector<std::string> old_spellings_;  // the name as the table holds it and as written
  std::vector<std::string> new_spellings_;  // the new name as given and as the copy's table holds it
};

}  // namespace

std::optional<SourceRange> rename_range(const Document& doc, std::size_t offset)
{
  std::int32_t token = -1;
  if (renameable(doc, offset, token) == nullptr) return std::nullopt;
  return doc.name_range(token);
}

Rename rename_edits(const Document& doc, std::size_t offset, std::string_view new_name)
{
  std::int32_t token = -1;
  const NameInfo* n = renameable(doc, offset, token);
  if (n == nullptr) return {{}, "There is no label or symbol here to rename."};
  if (new_name.empty()) return {{}, "The new name is empty."};
  // Every token of the name: its definition, its uses, and any label that
  // defines it again, whose error must stay the same error.
  std::vector<TextEdit> edits;
  const std::vector<TokenInfo>& tokens = doc.analysis().tokens;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (tokens[k].symbol == n->symbol)
      edits.push_back({doc.name_range(static_cast<std::int32_t>(k)), std::string(new_name)});
  }
  if (std::string why = Proof(doc, *n, new_name, edits).refusal(); !why.empty()) return {{}, why};
  return {std::move(edits), {}};
}

}  // namespace vesk::lsp

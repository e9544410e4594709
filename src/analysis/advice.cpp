// What the analysis tells of an error beyond its code's help: what is wrong
// in this case, and the fixes it may offer. A fix here is only a candidate:
// the proof (proof.cpp) applies it to a copy and keeps it only if it mends
// the error and changes nothing else.
#include <algorithm>
#include <array>

#include "internal.h"
#include "vesk/symbols.h"

namespace vesk::detail {
namespace {

// Edits (insert, delete, replace) that turn one short text into another.
std::size_t edit_distance(std::string_view a, std::string_view b)
{
  // One row of the distance table is kept and overwritten for each character of a. After i
  // characters row[j] is the distance from a's first i to b's first j, so it starts as 0, 1, 2 and
  // so on: an empty text needs j inserts. For "AD" and "ADD" the row goes 0 1 2 3, then 1 0 1 2,
  // then 2 1 0 1, and the answer is 1.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] must be saved before it is overwritten, since it is the diagonal of the
      // next column. In the minimum, row[j] still belongs to the previous row, while row[j - 1] is
      // already new.
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The text to write for a mnemonic or directive in place of `written`: in
// lower case where the token was written so.
std::string in_case_of(std::string_view written, std::string_view text)
{
  // Lower case needs at least one lower-case letter and no upper-case one: "ldb" gives "lda", but
  // "Ldb" gives "LDA", with the text left as the table has it.
  bool lower = std::any_of(written.begin(), written.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
               std::none_of(written.begin(), written.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  std::string out(text);
  if (lower) {
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

Fix replace(std::string title, SourceRange range, std::string text)
{
  return {std::move(title), {{range, std::move(text)}}};
}

Fix insert(std::string title, std::size_t at, std::string text)
{
  // An empty range replaces nothing, so the text goes in just before offset at.
  return replace(std::move(title), {at, at}, std::move(text));
}

// Where the line that holds `offset` starts.
std::size_t line_start(std::string_view source, std::size_t offset)
{
  // Searching from offset - 1 keeps a newline at offset itself in the line it ends. Offset 0 is
  // handled apart, because 0 - 1 would wrap round and make the search cover the whole source.
  std::size_t lf = offset == 0 ? std::string_view::npos : source.rfind('\n', offset - 1);
  return lf == std::string_view::npos ? 0 : lf + 1;
}

Advice code_in_symbol_mode(std::string_view source, const Analysis& analysis, std::size_t at, std::string_view what)
{
  // Looks backwards from the error for a dotless CODE and, failing that, offers a new code
  // section. `at` is the offset of the token that was taken for a symbol name.
  Advice a;
  a.hint = "A source starts in symbol mode, where " + std::string(what) +
           " is read as the name of a symbol: start code with .CODE and its origin.";
  // A .CODE written without its dot just before is the likely cause.
  for (std::size_t k = analysis.tokens.size(); k-- > 0;) {
    const TokenInfo& t = analysis.tokens[k];
    if (t.range.begin >= at) continue;
    // A directive ends the search: a CODE before it belongs to an earlier section and does not
    // explain this error.
    if (t.role == TokenRole::directive) break;
    if (t.role == TokenRole::symbol_name && upper(text_of(source, t.range)) == "CODE") {
      a.hint = "A directive starts with a dot: CODE here defines a symbol, and the source stays in symbol mode.";
      a.fixes.push_back(insert("Write .CODE", t.range.begin, "."));
      return a;
    }
  }
  // The section goes in at the start of the line, not at the token, so that .CODE 0 gets a line of
  // its own.
  std::size_t start = line_start(source, at);
  a.fixes.push_back(insert("Start a code section at 0 before it", start, ".CODE 0" + std::string(line_end_of(source))));
  return a;
}

}  // namespace

std::string upper(std::string_view text)
{
  // Only ASCII letters change, whatever the locale, and the length stays the same.
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string_view text_of(std::string_view source, SourceRange range)
{
  // The result is a view into source and lives no longer than it. range.begin must not lie past
  // the end of source, or substr throws.
  return source.substr(range.begin, range.end - range.begin);
}

bool same_line(std::string_view source, std::size_t a, std::size_t b)
{
  // The offsets may come in either order. A newline at the later offset does not count, and equal
  // offsets are on the same line.
  std::size_t from = std::min(a, b);
  return source.substr(from, std::max(a, b) - from).find('\n') == std::string_view::npos;
}

std::string_view line_end_of(std::string_view source)
{
  // A single CR LF anywhere makes the inserted lines end in CR LF; a source without a newline gets
  // "\n".
  return source.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

std::int32_t symbol_of(const Instruction& instruction)
{
  // The number comes from the row's address, so the argument must be an element of INSTRUCTION_SET
  // and not a copy. NOP, at index 0, is symbol 1, and TRAP, at index 34, is symbol 35.
  return static_cast<std::int32_t>(&instruction - INSTRUCTION_SET.data()) + 1;
}

std::vector<const Instruction*> nearest_mnemonics(std::string_view token, OperandForm form, std::size_t* distance)
{
  // Near in proportion: one edit in three characters, so that short
  // tokens (X, R16) are near nothing.
  std::size_t most = token.size() / 3;
  std::vector<const Instruction*> out;
  // Leaves *distance unwritten, so a caller that reads it must give it a value first.
  if (most == 0 || token.size() > 8) return out;
  // One more than the limit means nothing found yet, and is what *distance receives if no mnemonic
  // is near enough.
  std::size_t best = most + 1;
  for (const Instruction& i : INSTRUCTION_SET) {
    if (i.operand != form) continue;
    std::size_t d = edit_distance(token, i.mnemonic);
    // A distance of 0 is a correctly spelt mnemonic, which is no candidate for a misspelling.
    if (d == 0 || d > most) continue;
    // A closer mnemonic drops those found so far, so the list holds only ties, in table order and
    // at most three. For "LDB" as a plain form, LDA and LDX both stand at distance 1 and both are
    // returned.
    if (d < best) {
      best = d;
      out.clear();
    }
    if (d == best && out.size() < 3) out.push_back(&i);
  }
  if (distance != nullptr) *distance = best;
  return out;
}

std::vector<Fix> misspelt_mnemonic(std::string_view written, SourceRange range, OperandForm form, std::size_t* distance,
                                   const Instruction** meant)
{
  std::vector<Fix> fixes;
  // The upper-case copy lasts only for this call, which is enough because the pointers returned
  // lead into INSTRUCTION_SET. *meant is set only when one candidate stands alone; a tie gives
  // several fixes but a null *meant. Unlike distance, meant must not be null.
  std::vector<const Instruction*> near = nearest_mnemonics(upper(written), form, distance);
  *meant = near.size() == 1 ? near.front() : nullptr;
  fixes.reserve(near.size());
  for (const Instruction* i : near) {
    fixes.push_back(replace("Change to " + std::string(i->mnemonic), range, in_case_of(written, i->mnemonic)));
  }
  return fixes;
}

Fix remove_bom()
{
  // The UTF-8 mark takes three bytes. The source is not looked at here, so the caller must know
  // that it starts with one.
  return replace("Remove the byte order mark", {0, 3}, "");
}

Advice advise_glued(std::string_view source, const GluedSemicolon& glued)
{
  std::string_view token = text_of(source, glued.token);
  // The token must contain a ";", since the offset is used unchecked. Only the first one is
  // treated.
  std::size_t at = token.find(';');
  // A blank is added only on a side where the token has text: "X;Y" becomes "X ; Y", ";Y" becomes
  // "; Y" and "X;" becomes "X ;".
  std::string with = at > 0 ? " ;" : ";";
  if (at + 1 < token.size()) with += ' ';
  Advice a;
  a.hint =
      "A \";\" starts a comment only as a token of its own, with a blank on each side: here it is part of "
      "the token \"" +
      upper(token) + "\", and what follows it on the line is read.";
  a.fixes.push_back(replace("Put blanks around the \";\"", {glued.token.begin + at, glued.token.begin + at + 1}, with));
  return a;
}

Advice advise_pass1(std::string_view source, const Analysis& analysis, const ErrorSite& site)
{
  Advice a;
  // The upper-case copy serves comparisons and messages; text put into the source comes from
  // site.text or is punctuation, so the user's case survives.
  std::string token = upper(site.text);
  switch (site.code) {
    case Code::undefined_op: {
      constexpr std::array<std::string_view, 4> DIRECTIVES = {"END", "CODE", "DATA", "SYMBOL"};
      if (std::find(DIRECTIVES.begin(), DIRECTIVES.end(), token) != DIRECTIVES.end()) {
        a.hint = "A directive starts with a dot.";
        a.fixes.push_back(insert("Write ." + token, site.token.begin, "."));
        return a;
      }
      // The size test keeps a lone ":" out, as it has no name to move: "loop:" becomes ":loop".
      if (token.size() > 1 && token.back() == ':') {
        a.hint = "A label is written with its colon first.";
        // Appended, not ":" + text: g++ 12 warns falsely (-Wrestrict) on that.
        std::string label(1, ':');
        label.append(site.text.substr(0, site.text.size() - 1));
        a.fixes.push_back(replace("Write the label as " + upper(label), site.token, label));
        return a;
      }
      const TokenInfo* before = site.before;
      const Instruction* i = before != nullptr ? instruction_of(*before) : nullptr;
      if (i != nullptr && i->operand == OperandForm::none) {
        a.hint = std::string(i->mnemonic) + " takes no operand.";
        // The range starts at the end of the instruction, so the space between the two goes as
        // well: "RET 5" becomes "RET".
        a.fixes.push_back(replace("Remove " + token, {before->range.end, site.token.end}, ""));
        return a;
      }
      // A misspelt mnemonic's fixes wait for the operand after it.
      return a;
    }
    case Code::duplicate_symbol:
      // Mnemonics are already in the table as predefined names, so one read as a symbol's name in
      // symbol mode counts as a duplicate. That points to code written before any .CODE.
      if (site.symbol_mode && std::any_of(INSTRUCTION_SET.begin(), INSTRUCTION_SET.end(),
                                          [&](const Instruction& m) { return m.mnemonic == token; })) {
        return code_in_symbol_mode(source, analysis, site.token.begin, token);
      }
      return a;
    case Code::expect_number:
      // A name that starts with a colon is a label, so here too code is being read as symbol
      // definitions.
      if (site.name != nullptr && text_of(source, site.name->range).starts_with(':')) {
        return code_in_symbol_mode(source, analysis, site.name->range.begin,
                                   "the label " + upper(text_of(source, site.name->range)));
      }
      return a;
    case Code::expect_immediate:
      // With no text there is no operand to put the "#" in front of.
      if (!site.text.empty()) a.fixes.push_back(insert("Write #" + token, site.token.begin, "#"));
      return a;
    default: return a;
  }
}

Advice advise_undefined(std::string_view source, const Analysis& analysis, const TokenInfo* token,
                        std::string_view name)
{
  Advice a;
  if (token != nullptr && token->role == TokenRole::data_word && name.starts_with(':')) {
    a.hint = "A label belongs in a code section: in a data section, " + std::string(name) +
             " is a data word that names the symbol \"" + std::string(name) + "\".";
    return a;
  }
  if (token != nullptr && token->role == TokenRole::operand && text_of(source, token->range).starts_with('#')) {
    return a;
  }
  if (name.starts_with('#') && parse_number(PaddedText<NAME_SIZE>(name.substr(1)).token()).is_number) {
    a.hint = "A plain operand written with # is not an immediate: " + std::string(name) + " names a symbol.";
    if (token != nullptr)
      a.fixes.push_back(
          replace("Write " + std::string(name.substr(1)), {token->range.begin, token->range.begin + 1}, ""));
    return a;
  }
  // No definition is offered for a name that could not stand as one in a .SYMBOL section, such as
  // a number or a directive.
  if (name.empty() || name.front() == '.' || name.front() == ':' || name.front() == '#' ||
      name.find(';') != std::string_view::npos || parse_number(PaddedText<NAME_SIZE>(name).token()).is_number) {
    return a;
  }
  // Defined in the first .SYMBOL section, or in one made for it.
  std::string eol(line_end_of(source));
  // The entry gives the symbol the value 0, which the user is expected to change.
  std::string entry = std::string(name) + " 0" + eol;
  std::size_t at = 0;
  const std::vector<TokenInfo>& tokens = analysis.tokens;
  if (!tokens.empty() && tokens.front().role == TokenRole::directive &&
      upper(text_of(source, tokens.front().range)) == ".SYMBOL") {
    // The entry goes on the line after .SYMBOL, ahead of the existing ones. If no newline follows,
    // it goes at the end of the source and needs a line end before it.
    at = source.find('\n', tokens.front().range.end);
    if (at == std::string_view::npos) {
      at = source.size();
      entry.insert(0, eol);
    } else {
      ++at;
    }
  } else {
    entry.insert(0, ".SYMBOL" + eol);
  }
  a.fixes.push_back(insert("Define " + std::string(name) + " in .SYMBOL", at, entry));
  return a;
}

Advice advise_missing_end(std::string_view source, const Analysis& analysis)
{
  Advice a;
  // END, or another directive, written without its dot last of all.
  if (!analysis.tokens.empty()) {
    const TokenInfo& last = analysis.tokens.back();
    std::string text = upper(text_of(source, last.range));
    if (text == "END" || text == "CODE" || text == "DATA" || text == "SYMBOL") {
      a.hint = "A directive starts with a dot: " + text + " here is read as the name of a symbol.";
      a.fixes.push_back(insert("Write ." + text, last.range.begin, "."));
      return a;
    }
  }
  bool has_end = std::any_of(analysis.tokens.begin(), analysis.tokens.end(),
                             [&](const TokenInfo& t) { return upper(text_of(source, t.range)) == ".END"; });
  // Where a .END token exists, adding another is not offered.
  if (has_end) return a;
  std::string eol(line_end_of(source));
  std::string with = ".END" + eol;
  // An unfinished last line is ended first, or .END would join its last token or fall inside its
  // comment.
  if (!source.empty() && !source.ends_with('\n')) with.insert(0, eol);
  a.fixes.push_back(insert("End the program with .END", source.size(), with));
  return a;
}

}  // namespace vesk::detail

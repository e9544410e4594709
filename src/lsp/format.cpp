// Formatting: each line that holds one whole statement, and nothing that
// the reader passes over but its comment, is laid out in columns; then the
// edits are proven on a copy, and those that would change vesk's outcome
// are dropped one by one.
#include "format.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "vesk/symbols.h"

namespace vesk::lsp {
namespace {

// The columns of a formatted line.
constexpr std::size_t MNEMONIC_COLUMN = 8;
constexpr std::size_t OPERAND_COLUMN = 13;
constexpr std::size_t VALUE_COLUMN = 9;
constexpr std::size_t COMMENT_COLUMN = 24;

bool blank(char c)
{
  return c == ' ' || c == '\t';
}

void pad_to(std::string& line, std::size_t column)
{
  if (!line.empty() && line.size() >= column) {
    line += ' ';
  } else {
    line.resize(column, ' ');
  }
}

// Whether any of the ranges starts in [begin, end].
bool any_in(const std::vector<SourceRange>& ranges, std::size_t begin, std::size_t end)
{
  return std::any_of(ranges.begin(), ranges.end(), [&](SourceRange r) { return r.begin >= begin && r.begin <= end; });
}

class Formatter {
 public:
  explicit Formatter(const Document& doc) : doc_(doc), a_(doc.analysis()), source_(doc.text().bytes()) {}

  // The line [begin, end) formatted, or nullopt to leave it as it is.
  std::optional<std::string> line(std::size_t begin, std::size_t end)
  {
    std::vector<std::int32_t> on_line;
    while (next_token_ < a_.tokens.size() && a_.tokens[next_token_].range.begin < end) {
      if (a_.tokens[next_token_].range.begin >= begin) on_line.push_back(static_cast<std::int32_t>(next_token_));
      ++next_token_;
    }
    std::optional<SourceRange> comment;
    while (next_comment_ < a_.comments.size() && a_.comments[next_comment_].begin < end) {
      if (a_.comments[next_comment_].begin >= begin) comment = a_.comments[next_comment_];
      ++next_comment_;
    }
    if (on_line.empty()) return std::nullopt;  // blank and comment lines stay
    // A line that vesk reads in pieces, or that holds a NUL or a lone CR.
    if (any_in(a_.piece_cuts, begin, end) || any_in(a_.nul_bytes, begin, end) || any_in(a_.lone_crs, begin, end)) {
      return std::nullopt;
    }
    std::optional<std::vector<std::string_view>> words = words_of(on_line, begin, comment ? comment->begin : end);
    if (!words) return std::nullopt;
    std::optional<std::string> out = statement(on_line, *words);
    if (!out) return std::nullopt;
    if (comment) {
      // A comment that ends before its line does at the end of a piece
      // that pass 1 did not go on from: the rest is not the comment's.
      if (comment->end < end) return std::nullopt;
      pad_to(*out, COMMENT_COLUMN);
      std::size_t stop = std::min(comment->end, end);
      out->append(source_.substr(comment->begin, stop - comment->begin));
    }
    return out;
  }

 private:
  // The words before the comment, if they are the analysis's tokens.
  [[nodiscard]] std::optional<std::vector<std::string_view>> words_of(const std::vector<std::int32_t>& on_line,
                                                                      std::size_t at, std::size_t code_end) const
  {
    std::vector<std::string_view> words;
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
    return words;
  }

  // The line's one statement in columns, or nullopt when it holds none, a
  // piece of one, or more than one.
  [[nodiscard]] std::optional<std::string> statement(const std::vector<std::int32_t>& on_line,
                                                     const std::vector<std::string_view>& words) const
  {
    auto role = [&](std::size_t k) { return doc_.token_at(on_line[k]).role; };
    std::size_t n = on_line.size();
    std::string out;
    if (role(0) == TokenRole::directive) {
      std::string_view directive = doc_.directive_name(on_line[0]);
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
  const Analysis& a_;
  std::string_view source_;
  std::size_t next_token_ = 0;
  std::size_t next_comment_ = 0;
};

// The edits that each line's layout would make, up to the line of .END.
std::vector<TextEdit> candidates(const Document& doc)
{
  const Text& text = doc.text();
  std::string_view source = text.bytes();
  const Analysis& a = doc.analysis();
  // The line of the first error: vesk's message shows it as written.
  std::size_t first_error = source.size() + 1;
  for (const Diagnostic& d : a.diagnostics) {
    if (d.severity == Severity::error) {
      first_error = d.range.begin;
      break;
    }
  }
  auto end = std::find_if(a.tokens.begin(), a.tokens.end(), [](const TokenInfo& t) { return t.ends_program; });
  std::size_t last = end == a.tokens.end() ? source.size() : end->range.begin;
  Formatter formatter(doc);
  std::vector<TextEdit> out;
  std::size_t lines = text.line_of(source.size()) + 1;
  for (std::size_t line = 0; line < lines && text.line_start(line) <= last; ++line) {
    std::size_t begin = text.line_start(line);
    std::size_t stop = text.line_end(line);
    std::optional<std::string> formatted = formatter.line(begin, stop);
    bool holds_error = first_error >= begin && first_error <= stop;
    if (holds_error || !formatted || *formatted == source.substr(begin, stop - begin)) continue;
    out.push_back({{begin, stop}, std::move(*formatted)});
  }
  return out;
}

// Whether vesk's outcome for the source with the edits made is `a`'s.
bool same_outcome(std::string_view source, const Analysis& a, const std::vector<TextEdit>& edits)
{
  Analysis b = analyse(apply_fix(source, Fix{"", edits}), 1);
  return b.end == a.end && b.object == a.object && b.first_diagnostic == a.first_diagnostic;
}

}  // namespace

std::vector<TextEdit> format_edits(const Document& doc)
{
  std::string_view source = doc.text().bytes();
  const Analysis& a = doc.analysis();
  std::vector<TextEdit> all = candidates(doc);
  if (all.empty() || same_outcome(source, a, all)) return all;
  // Some line's layout changes the outcome: keep the edits one by one, each
  // only if the outcome with it and those kept before stays the same.
  std::vector<TextEdit> kept;
  for (TextEdit& e : all) {
    kept.push_back(std::move(e));
    if (!same_outcome(source, a, kept)) kept.pop_back();
  }
  return kept;
}

}  // namespace vesk::lsp

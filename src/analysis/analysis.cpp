// The analysis: the program's own passes with an observer that records
// every token, section and object line, and goes on after an error (the
// parser's recover() has the rule); then the cross-reference and the
// warnings, from what it recorded.
#include "vesk/analysis.h"

#include <algorithm>
#include <array>
#include <memory>

#include "../pass1/parser.h"
#include "../pass2/walk.h"
#include "internal.h"
#include "vesk/source.h"
#include "vesk/symbols.h"

namespace vesk {
namespace {

using detail::text_of;
using detail::upper;

// The code of a message that the passes raise.
Code code_of(std::string_view message)
{
  constexpr std::array<std::pair<std::string_view, Code>, 13> codes{{
      {MSG_UNDEFINED_OP, Code::undefined_op},
      {MSG_UNDEFINE_OP, Code::undefine_op},
      {MSG_EXPECT_NUMBER, Code::expect_number},
      {MSG_EXPECT_IMMEDIATE, Code::expect_immediate},
      {MSG_DUPLICATE_LABEL, Code::duplicate_label},
      {MSG_DUPLICATE_SYMBOL, Code::duplicate_symbol},
      {MSG_UNDEFINED_SYMBOL, Code::undefined_symbol},
      {MSG_SYMBOL_TABLE_FULL, Code::symbol_table_full},
      {MSG_OUT_OF_MEMORY, Code::out_of_memory},
      {MSG_UNEXPECTED_EOF, Code::unexpected_eof},
      {MSG_NUMBER_RANGE, Code::number_range},
      {MSG_NAME_TOO_LONG, Code::name_too_long},
      {MSG_ADDRESS_RANGE, Code::address_range},
  }};
  for (const auto& [text, code] : codes) {
    if (text == message) return code;
  }
  return Code::undefined_op;
}

// The errors after which nothing that follows can be trusted.
bool ends_the_analysis(Code code)
{
  return code == Code::symbol_table_full || code == Code::out_of_memory || code == Code::unexpected_eof ||
         code == Code::address_range;
}

bool takes_record(TokenRole role)
{
  return role == TokenRole::origin || role == TokenRole::mnemonic || role == TokenRole::operand ||
         role == TokenRole::data_word;
}

// What the passes tell the analysis, and what it makes of it.
class Recorder {
 public:
  static constexpr bool RECOVERS = true;

  Recorder(std::string_view source, Analysis& out, const AnalysisOptions& options)
      : source_(source),
        out_(out),
        record_token_(MAX_RECORDS, -1),
        defined_(SYMBOL_TABLE_SIZE),
        semicolons_(source.find(';') != std::string_view::npos),
        max_diagnostics_(std::max<std::size_t>(options.max_diagnostics, 1)),
        max_errors_(std::max<std::size_t>(options.max_errors, 1))
  {
    log_.carriage_returns = source.find('\r') != std::string_view::npos;
  }

  ReaderLog& reader_log() { return log_; }

  // Pass 1: a token and its role.
  void token(const Assembler& as, TokenRole role, std::int32_t symbol, const Number* number = nullptr)
  {
    std::size_t begin = offset_of_current(as);
    SourceRange range{begin, begin + as.current_token.size()};
    note_glued(as, range);
    TokenInfo info{range, as.line_number, role, symbol, std::nullopt, number != nullptr ? *number : Number{}, false};
    auto index = static_cast<std::int32_t>(out_.tokens.size());
    // A token that recovery reads again, as it was meant, takes its role.
    if (!out_.tokens.empty() && out_.tokens.back().range.begin == begin) {
      --index;
      out_.tokens.back() = info;
    } else {
      out_.tokens.push_back(info);
    }
    TokenInfo& t = out_.tokens.back();
    if (takes_record(role)) record_token_[static_cast<std::size_t>(as.record_index - 1)] = index;
    switch (role) {
      case TokenRole::directive:
        if (as.current_token == ".END") {
          end_token_ = index;
          t.ends_program = true;
        }
        last_directive_ = index;
        break;
      case TokenRole::origin: start_section(as, index); break;
      case TokenRole::label:
        if (addresses_known_) t.address = as.location_counter;
        break;
      case TokenRole::mnemonic:
      case TokenRole::data_word:
        if (addresses_known_) {
          t.address = as.location_counter;
          if (!out_.sections.empty()) out_.sections.back().end = as.location_counter + 1;
        }
        break;
      default: break;
    }
  }

  // An error of either pass; false when it ends the analysis.
  bool error(const Assembler& as, std::string_view message)
  {
    if (ended_ && !(as.pass_number == 2 && names_still_checked_)) return false;
    if (out_.diagnostics.size() >= max_diagnostics_ || errors_ >= max_errors_) {
      out_.diagnostics_cut = true;
      ended_ = true;
      names_still_checked_ = false;
      return false;
    }
    Code code = code_of(message);
    if (as.pass_number == 1) {
      pass1_error(as, message, code);
      if (ends_the_analysis(code)) {
        ended_ = true;
        // At the end of the file every name has been read, so the uses
        // that have none are errors still; after any other ending error
        // the unread rest may define them.
        names_still_checked_ = code == Code::unexpected_eof;
      }
      return !ended_;
    }
    pass2_error(as, message, code);
    return true;
  }

  void origin_failed(const Assembler& as)
  {
    addresses_known_ = false;
    bool data = as.record_stream[static_cast<std::size_t>(as.record_index - 1)].tag == TAG_DATA;
    out_.sections.push_back({data ? SectionKind::data : SectionKind::code, std::nullopt, 0, last_directive_});
  }

  // The parser asks this of a statement's head and each token after it, so
  // the first line end after the last offset asked is kept: a long line of
  // many tokens would otherwise be searched again for each, in time squared.
  [[nodiscard]] bool same_line(std::size_t a, std::size_t b) const
  {
    std::size_t from = std::min(a, b);
    if (from < lf_from_ || from > lf_) {
      lf_from_ = from;
      lf_ = std::min(source_.find('\n', from), source_.size());
    }
    return std::max(a, b) <= lf_;
  }

  [[nodiscard]] bool defined(std::int32_t symbol) const { return defined_[static_cast<std::size_t>(symbol)]; }
  void define(std::int32_t symbol) { defined_[static_cast<std::size_t>(symbol)] = true; }

  void relabel(const Assembler& /*as*/, std::int32_t from, std::int32_t to)
  {
    for (std::size_t k = out_.tokens.size(); k-- > 0;) {
      TokenInfo& t = out_.tokens[k];
      if (t.role == TokenRole::symbol_name && t.symbol == from) {
        t.role = TokenRole::label;
        t.symbol = to;
        return;
      }
    }
  }

  void stream_ended(const Assembler& /*as*/) { stream_ended_ = true; }

  // Whether the token at `at`, of the current piece, follows a ";" glued to
  // a token, or is that token: a comment once mended.
  [[nodiscard]] bool in_comment_once_mended(const Assembler& as, std::size_t at) const
  {
    return !glued_.empty() && glued_.back().line == as.line_number && at >= glued_.back().token.begin;
  }

  [[nodiscard]] std::string_view text_at(std::size_t at, std::size_t size) const { return source_.substr(at, size); }

  // The mnemonic that a token in instruction position was most likely
  // meant to be, given the operand written after it on its line, if any:
  // its symbol, or 0 when no one mnemonic of that operand form is nearest.
  // The error's fixes are the nearest ones.
  std::int32_t mnemonic_meant(const Assembler& /*as*/, std::string_view text, const Token* operand)
  {
    if (out_.diagnostics.empty()) return 0;
    Diagnostic& d = out_.diagnostics.back();
    if (d.code != Code::undefined_op || !d.fixes.empty() || text_of(source_, d.range) != text) return 0;
    bool keep = out_.diagnostics.size() <= MAX_FIXED_DIAGNOSTICS;
    OperandForm form = OperandForm::none;
    if (operand != nullptr) form = operand->front() == '#' ? OperandForm::immediate : OperandForm::plain;
    std::size_t distance = 0;
    const Instruction* meant = nullptr;
    std::vector<Fix> fixes = detail::misspelt_mnemonic(text, d.range, form, &distance, &meant);
    if (keep) d.fixes = std::move(fixes);
    return meant != nullptr ? detail::symbol_of(*meant) : 0;
  }

  // Pass 2: a line written, from the records from `first` on.
  void line(const Assembler& as, ObjectLineKind kind, std::int32_t first)
  {
    if (pass2_failed_) return;
    const StreamRecord& record = as.record_stream[static_cast<std::size_t>(first)];
    ObjectLine line{kind, {line_start_, as.object_text_size - 1}, as.location_counter, -1, 0, 0, -1, -1};
    line_start_ = as.object_text_size;
    std::int32_t token = first < MAX_RECORDS ? record_token_[static_cast<std::size_t>(first)] : -1;
    switch (kind) {
      case ObjectLineKind::address:
        line.value = record.value;
        line.value_token = token;
        line.token = token > 0 ? token - 1 : -1;
        break;
      case ObjectLineKind::instruction: {
        line.opcode = record.value;
        line.function = encoding_of(record.value).function;
        line.token = token;
        if (operand_form(record.value) != OperandForm::none) {
          line.value = value_of(as, first + 1);
          line.value_token = record_token_[static_cast<std::size_t>(first) + 1];
        }
        break;
      }
      case ObjectLineKind::word:
        line.value = value_of(as, first);
        line.token = token;
        line.value_token = token;
        break;
      case ObjectLineKind::end: line.token = end_token_; break;
    }
    out_.object_lines.push_back(line);
  }

  // An error that reached the caller without passing error() first.
  void ended_by(const Assembler& as, std::string_view message)
  {
    if (!ended_) error(as, message);
    ended_ = true;
  }

  [[nodiscard]] bool stream_was_ended() const { return stream_ended_; }
  [[nodiscard]] bool pass1_failed() const { return pass1_failed_; }
  [[nodiscard]] bool pass2_failed() const { return pass2_failed_; }
  [[nodiscard]] std::size_t object_size() const { return object_size_; }

 private:
  // Where current_token starts; the end of the source when there is none.
  [[nodiscard]] std::size_t offset_of_current(const Assembler& as) const
  {
    return as.current_token.empty() ? source_.size() : token_offset(as, as.current_token);
  }

  void note_glued(const Assembler& as, SourceRange range)
  {
    if (!semicolons_) return;
    std::string_view text = text_of(source_, range);
    if (text.size() < 2 || text.find(';') == std::string_view::npos) return;
    if (in_comment_once_mended(as, range.begin)) return;
    glued_.push_back({range, as.line_number, false, false});
  }

  // The glued ";" whose comment, once mended, holds a token.
  detail::GluedSemicolon* glued_at(std::size_t begin, std::int64_t line)
  {
    auto after = std::upper_bound(glued_.begin(), glued_.end(), begin,
                                  [](std::size_t b, const detail::GluedSemicolon& g) { return b < g.token.begin; });
    if (after == glued_.begin()) return nullptr;
    --after;
    return after->line == line ? &*after : nullptr;
  }

  void start_section(const Assembler& as, std::int32_t origin_token)
  {
    addresses_known_ = true;
    const StreamRecord& record = as.record_stream[static_cast<std::size_t>(as.record_index - 1)];
    out_.sections.push_back({record.tag == TAG_DATA ? SectionKind::data : SectionKind::code, record.value,
                             as.location_counter, origin_token - 1});
  }

  // The value of the operand record at `at`, as pass 2 resolves it.
  static std::int32_t value_of(const Assembler& as, std::int32_t at)
  {
    const StreamRecord& record = as.record_stream[static_cast<std::size_t>(at)];
    return record.tag == TAG_SYMBOL ? symbol_value(as, record.value) : record.value;
  }

  void add(Code code, std::string message, SourceRange range, std::int64_t line, detail::Advice advice)
  {
    if (out_.diagnostics.size() >= MAX_FIXED_DIAGNOSTICS) advice.fixes.clear();
    out_.diagnostics.push_back({code, code_info(code).severity, std::move(message), range, line, std::move(advice.hint),
                                std::move(advice.fixes), false});
    ++errors_;
  }

  // The token before the one at `begin` on its line, if any.
  [[nodiscard]] const TokenInfo* token_before(std::size_t begin) const
  {
    for (std::size_t k = out_.tokens.size(); k-- > 0;) {
      const TokenInfo& t = out_.tokens[k];
      if (t.range.begin >= begin) continue;
      return same_line(t.range.end, begin) ? &t : nullptr;
    }
    return nullptr;
  }

  void pass1_error(const Assembler& as, std::string_view message, Code code)
  {
    bool first = !pass1_failed_;
    if (first) {
      out_.first_diagnostic = format_diagnostic(as, message);
      pass1_failed_ = true;
    }
    std::size_t begin = offset_of_current(as);
    SourceRange range{begin, begin + as.current_token.size()};
    const TokenInfo* before = token_before(begin);
    const TokenInfo* last = out_.tokens.empty() ? nullptr : &out_.tokens.back();
    const TokenInfo* name = last != nullptr && last->role == TokenRole::symbol_name ? last : nullptr;
    // The token at fault is one of the source's tokens too, if no role took
    // it; it is added once the advice, which points into the tokens, is made.
    bool unread = !as.current_token.empty() && (last == nullptr || last->range.begin != begin);
    if (unread) note_glued(as, range);
    std::string text(message.substr(0, message.find('\n')));
    if (!as.current_token.empty()) text += " " + std::string(as.current_token);
    detail::Advice advice;
    if (detail::GluedSemicolon* glued = glued_at(begin, as.line_number);
        glued != nullptr && !as.current_token.empty()) {
      glued->had_error = true;
      advice = detail::advise_glued(source_, *glued);
    } else if (code == Code::unexpected_eof) {
      advice = detail::advise_missing_end(source_, out_);
    } else {
      bool symbol_mode = name != nullptr || (last != nullptr && last->role == TokenRole::symbol_value) ||
                         last == nullptr ||
                         (last->role == TokenRole::directive && upper(text_of(source_, last->range)) == ".SYMBOL");
      detail::ErrorSite site{code, range, text_of(source_, range), before, symbol_mode, name};
      advice = detail::advise_pass1(source_, out_, site);
    }
    // A byte order mark makes the first token another: the likely cause of
    // the first error.
    if (first && source_.starts_with("\xEF\xBB\xBF")) {
      advice.hint = "The source starts with a UTF-8 byte order mark, which vesk reads as part of its first token.";
      advice.fixes.insert(advice.fixes.begin(), detail::remove_bom());
    }
    if (unread) out_.tokens.push_back({range, as.line_number, TokenRole::unknown, 0, std::nullopt, {}, false});
    add(code, std::move(text), range, as.line_number, std::move(advice));
  }

  void pass2_error(const Assembler& as, std::string_view message, Code code)
  {
    const StreamRecord& record = as.record_stream[static_cast<std::size_t>(as.record_index)];
    if (record.tag == TAG_SYMBOL && defined(record.value)) return;
    std::int32_t token = record_token_[static_cast<std::size_t>(as.record_index)];
    const TokenInfo* t = token >= 0 ? &out_.tokens[static_cast<std::size_t>(token)] : nullptr;
    SourceRange range = t != nullptr ? t->range : SourceRange{};
    detail::GluedSemicolon* glued = t != nullptr ? glued_at(range.begin, t->line) : nullptr;
    // A glued ";" gives one error: its comment, once mended, holds the rest.
    if (glued != nullptr && (glued->had_error || glued->reported)) {
      if (range.begin == glued->token.begin) mended_name_undefined(as, record.line, *t);
      return;
    }
    if (!pass1_failed_ && !pass2_failed_) {
      out_.first_diagnostic = format_diagnostic(as, message);
      object_size_ = as.object_text_size;
    }
    pass2_failed_ = true;
    std::string name;
    if (record.tag == TAG_SYMBOL) {
      name = symbol_name(as, record.value);
    } else if (t != nullptr) {
      // A number is named as written: -0002147483648, not its value.
      std::string_view written = text_of(source_, range);
      name = upper(written.starts_with('#') ? written.substr(1) : written);
    } else {
      name = std::to_string(record.value);
    }
    detail::Advice advice;
    bool mended_too = glued != nullptr && range.begin == glued->token.begin;
    if (glued != nullptr) {
      glued->reported = true;
      advice = detail::advise_glued(source_, *glued);
    } else {
      advice = detail::advise_undefined(source_, out_, t, name);
    }
    add(code, std::string(message) + " " + name, range, record.line, std::move(advice));
    if (mended_too) mended_name_undefined(as, record.line, *t);
  }

  // An operand or word with a ";" glued to it names, once mended, what
  // comes before the ";": an error too if that has no value.
  void mended_name_undefined(const Assembler& as, std::int64_t line, const TokenInfo& t)
  {
    std::string_view text = text_of(source_, t.range);
    if (t.role == TokenRole::operand && text.starts_with('#')) text.remove_prefix(1);
    std::string name = upper(text.substr(0, text.find(';')));
    if (name.empty() || name.size() >= NAME_SIZE) return;
    PaddedText<NAME_SIZE> padded(name);
    if (parse_number(padded.token()).is_number) return;
    std::int32_t n = find_symbol(as, padded.token());
    if (n > 0 && (symbol_value(as, n) != UNDEFINED_VALUE || defined(n))) return;
    auto begin = static_cast<std::size_t>(text.data() - source_.data());
    add(Code::undefined_symbol, std::string(MSG_UNDEFINED_SYMBOL) + " " + name, {begin, begin + name.size()}, line,
        detail::advise_undefined(source_, out_, nullptr, name));
  }

  std::string_view source_;
  mutable std::size_t lf_from_ = SIZE_MAX;  // where same_line last looked for a line end
  mutable std::size_t lf_ = 0;              // the first line end from there, or the source's size
  Analysis& out_;
  ReaderLog log_;
  std::vector<std::int32_t> record_token_;     // by record: the token it came from
  std::vector<bool> defined_;                  // by symbol: defined where no value could be given
  std::vector<detail::GluedSemicolon> glued_;  // in source order
  std::int32_t last_directive_ = -1;
  std::int32_t end_token_ = -1;
  bool addresses_known_ = true;
  bool pass1_failed_ = false;
  bool pass2_failed_ = false;
  bool ended_ = false;
  bool names_still_checked_ = false;  // pass 2 reports undefined names after an ending error
  bool stream_ended_ = false;
  bool semicolons_ = false;  // the source has a ";" somewhere
  std::size_t max_diagnostics_;
  std::size_t max_errors_;
  std::size_t errors_ = 0;
  std::size_t object_size_ = 0;  // the object text up to the first pass-2 error
  std::size_t line_start_ = 0;   // where the next object line starts
};

// The symbol a token that no role took would name, if the table has it:
// on a line skipped after an error, a name written there is still a use.
// A label there defines nothing, and uses nothing either.
std::int32_t name_in(const Assembler& as, std::string_view text)
{
  if (!text.empty() && text.front() == ':') return 0;
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.empty() || text.size() >= NAME_SIZE) return 0;
  std::int32_t n = find_symbol(as, PaddedText<NAME_SIZE>(upper(text)).token());
  return n > PREDEFINED_COUNT ? n : 0;
}

// The names of the program, and the predefined ones it uses.
void cross_reference(const Assembler& as, std::string_view source, Analysis& out)
{
  // Each name's uses are counted first, so that each list is made once.
  auto count = static_cast<std::size_t>(as.symbol_count) + 1;
  auto uses = [](const TokenInfo& t) { return t.role != TokenRole::label && t.role != TokenRole::symbol_name; };
  std::vector<std::int32_t> use_count(count);
  for (TokenInfo& token : out.tokens) {
    if (token.role == TokenRole::unknown && token.symbol == 0) token.symbol = name_in(as, text_of(source, token.range));
    if (token.symbol > 0 && uses(token)) ++use_count[static_cast<std::size_t>(token.symbol)];
  }
  std::vector<std::int32_t> slot(count, -1);  // by symbol: its place in out.names
  for (std::int32_t n = 1; n <= as.symbol_count; ++n) {
    if (n <= PREDEFINED_COUNT && use_count[static_cast<std::size_t>(n)] == 0) continue;
    slot[static_cast<std::size_t>(n)] = static_cast<std::int32_t>(out.names.size());
    NameInfo& info = out.names.emplace_back();
    info.symbol = n;
    info.name = std::string(symbol_name(as, n));
    std::int32_t value = symbol_value(as, n);
    if (value != UNDEFINED_VALUE) info.value = value;
    if (n <= PREDEFINED_COUNT) info.kind = n <= parser::LAST_MNEMONIC ? NameKind::mnemonic : NameKind::register_name;
    info.uses.reserve(static_cast<std::size_t>(use_count[static_cast<std::size_t>(n)]));
  }
  for (std::size_t t = 0; t < out.tokens.size(); ++t) {
    const TokenInfo& token = out.tokens[t];
    if (token.symbol <= 0 || token.symbol > as.symbol_count) continue;
    std::int32_t at = slot[static_cast<std::size_t>(token.symbol)];
    if (at < 0) continue;
    NameInfo& info = out.names[static_cast<std::size_t>(at)];
    auto index = static_cast<std::int32_t>(t);
    if (uses(token)) {
      info.uses.push_back(index);
    } else if (info.definition < 0 && info.symbol > PREDEFINED_COUNT) {
      info.definition = index;
      info.kind = token.role == TokenRole::label ? NameKind::label : NameKind::symbol;
    }
  }
}

// What the reader logged, as the analysis's ranges; only up to `end` for
// all but comments.
void take_reader_facts(const ReaderLog& log, std::size_t end, Analysis& out)
{
  for (const ReaderEvent& e : log.events) {
    SourceRange range{e.begin, e.end};
    switch (e.kind) {
      case ReaderEventKind::comment: out.comments.push_back(range); break;
      case ReaderEventKind::piece_cut:
        if (e.begin <= end) out.piece_cuts.push_back(range);
        break;
      case ReaderEventKind::nul_byte:
        if (e.begin <= end) out.nul_bytes.push_back(range);
        break;
      case ReaderEventKind::lone_cr:
        if (e.begin <= end) out.lone_crs.push_back(range);
        break;
    }
  }
}

// After .END: the first token that vesk would not read and that is not in
// a comment gets a word; the comments are kept for the tools.
void read_after_end(Assembler& as, std::string_view source, Analysis& out, ReaderLog& log, std::size_t max_diagnostics)
{
  std::size_t events = log.events.size();
  bool warned = false;
  for (Token after = next_token(as, log); !after.empty(); after = next_token(as, log)) {
    if (warned) continue;
    std::size_t begin = token_offset(as, after);
    std::size_t line = begin == 0 ? 0 : source.rfind('\n', begin - 1);
    line = line == std::string_view::npos ? 0 : line + 1;
    bool commented = std::any_of(
        log.events.begin() + static_cast<std::ptrdiff_t>(events), log.events.end(),
        [&](const ReaderEvent& e) { return e.kind == ReaderEventKind::comment && e.begin >= line && e.begin < begin; });
    if (commented) continue;
    if (out.diagnostics.size() < max_diagnostics) {
      out.diagnostics.push_back({Code::text_after_end,
                                 Severity::warning,
                                 "text after .END is not read: " + std::string(after.text()),
                                 {begin, begin + after.size()},
                                 as.line_number,
                                 {},
                                 {},
                                 false});
    } else {
      out.diagnostics_cut = true;
    }
    warned = true;
  }
}

// The program's names that the tokens left unread after an error that
// ended the analysis may use, by symbol number.
std::vector<bool> used_in_the_rest(Assembler& as)
{
  std::vector<bool> used(SYMBOL_TABLE_SIZE);
  ReaderLog ignored;
  for (Token t = next_token(as, ignored); !t.empty(); t = next_token(as, ignored)) {
    Token name = t.front() == '#' ? t.rest() : t;
    if (name.empty() || name.size() >= NAME_SIZE) continue;
    std::int32_t n = find_symbol(as, name);
    if (n > 0) used[static_cast<std::size_t>(n)] = true;
  }
  return used;
}

// Whether the stream is one that pass 2 can walk: sections of whole
// instructions and words, ended. Recovery keeps it so; pass 2 is not run
// on one that is not, rather than read past its end.
bool walkable(const Assembler& as)
{
  std::int32_t k = 0;
  auto tag = [&](std::int32_t at) { return as.record_stream[static_cast<std::size_t>(at)].tag; };
  auto operand = [&](std::int32_t at) {
    return at < as.record_index && (tag(at) == TAG_SYMBOL || tag(at) == TAG_NUMBER);
  };
  while (k < as.record_index && tag(k) != TAG_END) {
    bool code = tag(k) == TAG_CODE;
    if (!code && tag(k) != TAG_DATA) return false;
    for (++k; k < as.record_index && !is_section_boundary(tag(k));) {
      if (!code) {
        if (!operand(k)) return false;
        ++k;
      } else if (tag(k) != TAG_OP) {
        return false;
      } else {
        bool none = operand_form(as.record_stream[static_cast<std::size_t>(k)].value) == OperandForm::none;
        if (!none && !operand(k + 1)) return false;
        k += none ? 1 : 2;
      }
    }
  }
  return k < as.record_index && tag(k) == TAG_END;
}

}  // namespace

const Instruction* instruction_of(const TokenInfo& token)
{
  if (token.role != TokenRole::mnemonic || token.symbol <= 0 || token.symbol > PREDEFINED_COUNT) return nullptr;
  std::int32_t opcode = PREDEFINED_NAMES[static_cast<std::size_t>(token.symbol - 1)].value;
  for (const Instruction& i : INSTRUCTION_SET) {
    if (i.opcode == opcode) return &i;
  }
  return nullptr;
}

namespace {

// The error the program prints first, then the others in source order,
// then the warnings in source order.
void put_in_order(Analysis& out)
{
  auto first_warning = std::stable_partition(out.diagnostics.begin(), out.diagnostics.end(),
                                             [](const Diagnostic& d) { return d.severity == Severity::error; });
  auto by_place = [](const Diagnostic& a, const Diagnostic& b) { return a.range.begin < b.range.begin; };
  if (first_warning != out.diagnostics.begin()) std::stable_sort(out.diagnostics.begin() + 1, first_warning, by_place);
  std::stable_sort(first_warning, out.diagnostics.end(), by_place);
}

// The analysis of the source as vesk reads it.
Analysis analyse_as_read(std::string_view source, const AnalysisOptions& options)
{
  Analysis out;
  // Room for a full-size program from the start: growing these vectors
  // step by step would take fresh pages from the system at each step.
  out.tokens.reserve(std::min<std::size_t>(source.size() / 4 + 16, 8192));
  out.object_lines.reserve(std::min<std::size_t>(source.size() / 4 + 16, MAX_RECORDS + 1));
  auto state = std::make_unique<Assembler>();
  Assembler& as = *state;
  Recorder recorder(source, out, options);
  MemoryInput input(source);
  load_predefined_names(as);
  bool parsed = false;
  try {
    parser::run(as, input, recorder);
    parsed = true;
  } catch (const FatalError& e) {
    recorder.ended_by(as, e.message());
  }
  std::size_t end_of_reading = source.size();
  std::vector<bool> used_later;
  if (parsed) {
    // The piece of .END is the last that vesk reads.
    std::size_t lf = source.find('\n', token_offset(as, as.current_token));
    end_of_reading = lf == std::string_view::npos ? source.size() : lf;
    take_reader_facts(recorder.reader_log(), end_of_reading, out);
    ReaderLog after;
    read_after_end(as, source, out, after, std::max<std::size_t>(options.max_diagnostics, 1));
    for (const ReaderEvent& e : after.events) {
      if (e.kind == ReaderEventKind::comment) out.comments.push_back({e.begin, e.end});
    }
  } else {
    take_reader_facts(recorder.reader_log(), end_of_reading, out);
    used_later = used_in_the_rest(as);
  }
  if ((parsed || recorder.stream_was_ended()) && walkable(as)) walk::run(as, recorder);

  std::string_view object = object_text(as);
  if (recorder.pass1_failed()) {
    out.end = RunEnd::pass1_error;
    if (!out.object_lines.empty()) out.mended_object = object.substr(0, out.object_lines.back().text.end + 1);
    out.mended_lines = std::move(out.object_lines);
    out.object_lines.clear();
  } else if (recorder.pass2_failed()) {
    out.end = RunEnd::pass2_error;
    out.object = object.substr(0, recorder.object_size());
  } else {
    out.end = RunEnd::complete;
    out.object = object;
  }

  cross_reference(as, source, out);
  detail::add_warnings(source, out, std::max<std::size_t>(options.max_diagnostics, 1), used_later);

  put_in_order(out);
  return out;
}

bool same_place(const Diagnostic& a, const Diagnostic& b)
{
  return a.code == b.code && a.range.begin == b.range.begin && a.range.end == b.range.end && a.message == b.message;
}

// A UTF-8 byte order mark makes vesk read the first token as another. Its
// first error, if the mark caused it, is the mark's; every other
// diagnostic is what the source without the mark gives (read with three
// blanks for it, so that every offset stays), as vesk reports it once the
// mark is removed.
void without_the_mark(std::string_view source, const AnalysisOptions& options, Analysis& out)
{
  if (!source.starts_with("\xEF\xBB\xBF") || out.diagnostics.empty() ||
      out.diagnostics.front().severity != Severity::error) {
    return;
  }
  std::string blanked(source);
  blanked.replace(0, 3, "   ");
  // The mark's error stays first, so the copy has one diagnostic and one
  // error fewer to give; where a limit is one, the mark's error fills it.
  std::size_t most = std::max<std::size_t>(options.max_diagnostics, 1);
  std::size_t most_errors = std::max<std::size_t>(options.max_errors, 1);
  AnalysisOptions plain = options;
  plain.prove_fixes = 0;
  plain.max_diagnostics = most - 1;
  plain.max_errors = most_errors - 1;
  Analysis mended = analyse_as_read(blanked, plain);
  const Diagnostic& first = out.diagnostics.front();
  bool marks = std::none_of(mended.diagnostics.begin(), mended.diagnostics.end(),
                            [&](const Diagnostic& d) { return same_place(d, first); });
  if (!marks) return;
  out.diagnostics.resize(1);
  out.diagnostics_cut = mended.diagnostics_cut;
  std::size_t errors = 1;
  for (Diagnostic& d : mended.diagnostics) {
    bool error = d.severity == Severity::error;
    if (out.diagnostics.size() >= most || (error && errors >= most_errors)) {
      out.diagnostics_cut = true;
      continue;
    }
    errors += error ? 1 : 0;
    out.diagnostics.push_back(std::move(d));
  }
  put_in_order(out);
}

}  // namespace

Analysis analyse(std::string_view source, const AnalysisOptions& options)
{
  Analysis out = analyse_as_read(source, options);
  without_the_mark(source, options, out);
  std::size_t spent = 0;
  for (std::size_t i = 0, proven = 0; i < out.diagnostics.size() && proven < options.prove_fixes; ++i) {
    std::size_t cost = out.diagnostics[i].fixes.size() * std::max<std::size_t>(source.size(), 1);
    if (cost == 0) continue;
    if (spent + cost > PROOF_BUDGET) break;
    spent += cost;
    prove_fixes(source, out, i);
    ++proven;
  }
  return out;
}

}  // namespace vesk

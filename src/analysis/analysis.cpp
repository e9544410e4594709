// The analysis: the program's own passes with an observer that records
// every token, section and object line, and goes on after an error; then
// the cross-reference and the warnings, from what it recorded and from the
// source's bytes.
#include "vesk/analysis.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "../pass1/parser.h"
#include "../pass2/walk.h"
#include "vesk/source.h"
#include "vesk/symbols.h"

namespace vesk {
namespace {

// The last symbol number of a mnemonic; registers follow.
constexpr std::int32_t LAST_MNEMONIC = static_cast<std::int32_t>(INSTRUCTION_SET.size());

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

// Edits (insert, delete, replace) that turn one short text into another.
std::size_t edit_distance(std::string_view a, std::string_view b)
{
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// A hint for a token that is no name of the program, where its shape
// tells what was meant; empty if none. `before` is the mnemonic just
// before it, if any.
std::string hint_for(std::string_view token, Code code, std::string_view before = {})
{
  std::size_t semicolon = token.find(';');
  if (semicolon != std::string_view::npos && semicolon > 0) {
    return R"(A ";" starts a comment only as a token of its own: did you mean ")" +
           std::string(token.substr(0, semicolon)) + " " + std::string(token.substr(semicolon)) + "\"?";
  }
  if (code != Code::undefined_op) return {};
  if (token.size() > 1 && token.back() == ':') {
    return "Did you mean :" + std::string(token.substr(0, token.size() - 1)) + "?";
  }
  if (!before.empty()) return std::string(before) + " takes no operand.";
  // The nearest mnemonic, among those that start alike first.
  std::string_view nearest;
  std::size_t best = 5;
  for (const Instruction& i : INSTRUCTION_SET) {
    std::size_t d = 2 * edit_distance(token, i.mnemonic) + (i.mnemonic.front() == token.front() ? 0 : 1);
    if (d < best) {
      best = d;
      nearest = i.mnemonic;
    }
  }
  return nearest.empty() ? std::string() : "Did you mean " + std::string(nearest) + "?";
}

// What the passes tell the analysis, and what it makes of it.
class Recorder {
 public:
  static constexpr bool RECOVERS = true;

  Recorder(std::string_view source, Analysis& out, std::size_t max_diagnostics)
      : source_(source), out_(out), record_token_(MAX_RECORDS, -1), max_diagnostics_(max_diagnostics)
  {
  }

  // Pass 1: a token and its role.
  void token(const Assembler& as, TokenRole role, std::int32_t symbol)
  {
    std::size_t begin = offset_of_current(as);
    auto index = static_cast<std::int32_t>(out_.tokens.size());
    out_.tokens.push_back({{begin, begin + as.current_token.size()}, as.line_number, role, symbol, std::nullopt, {}, false});
    bool takes_record = role == TokenRole::origin || role == TokenRole::mnemonic || role == TokenRole::operand ||
                        role == TokenRole::data_word;
    if (takes_record) record_token_[static_cast<std::size_t>(as.record_index - 1)] = index;
    switch (role) {
      case TokenRole::directive:
        if (as.current_token == ".END") end_token_ = index;
        last_directive_ = index;
        break;
      case TokenRole::origin: start_section(as, index); break;
      case TokenRole::label:
        if (addresses_known_) {
          out_.tokens.back().address = as.location_counter;
        } else {
          without_value_.push_back(symbol);
        }
        break;
      case TokenRole::mnemonic:
      case TokenRole::data_word:
        if (addresses_known_) {
          out_.tokens.back().address = as.location_counter;
          if (!out_.sections.empty()) out_.sections.back().end = as.location_counter + 1;
        }
        break;
      default: break;
    }
  }

  // An error of either pass; false when it ends the analysis.
  bool error(const Assembler& as, std::string_view message)
  {
    if (out_.diagnostics.size() >= max_diagnostics_) {
      out_.diagnostics_cut = true;
      ended_ = true;
      return false;
    }
    Code code = code_of(message);
    if (as.pass_number == 1) {
      pass1_error(as, message, code);
    } else {
      pass2_error(as, message, code);
    }
    ended_ = ends_the_analysis(code);
    return !ended_;
  }

  void origin_failed(const Assembler& as)
  {
    addresses_known_ = false;
    bool data = as.record_stream[static_cast<std::size_t>(as.record_index - 1)].tag == TAG_DATA;
    out_.sections.push_back({data ? SectionKind::data : SectionKind::code, std::nullopt, 0, last_directive_});
  }

  // Pass 1 resumes after the physical line of the token at fault.
  [[nodiscard]] std::size_t next_line_offset(const Assembler& as) const
  {
    std::size_t lf = source_.find('\n', offset_of_current(as));
    return lf == std::string_view::npos ? source_.size() : lf + 1;
  }

  // Pass 2: a line written, from the records from `first` on.
  void line(const Assembler& as, ObjectLineKind kind, std::int32_t first)
  {
    if (pass1_failed_ || pass2_failed_) return;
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
  }

  [[nodiscard]] bool ended() const { return ended_; }
  [[nodiscard]] bool pass1_failed() const { return pass1_failed_; }
  [[nodiscard]] bool pass2_failed() const { return pass2_failed_; }
  [[nodiscard]] std::size_t object_size() const { return object_size_; }
  [[nodiscard]] bool without_value(std::int32_t symbol) const
  {
    return std::find(without_value_.begin(), without_value_.end(), symbol) != without_value_.end();
  }
  [[nodiscard]] std::string_view token_text(const TokenInfo& t) const
  {
    return source_.substr(t.range.begin, t.range.end - t.range.begin);
  }

 private:
  // Where current_token starts; the end of the source when there is none.
  [[nodiscard]] std::size_t offset_of_current(const Assembler& as) const
  {
    return as.current_token.empty() ? source_.size() : token_offset(as, as.current_token);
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

  void add(Code code, std::string message, SourceRange range, std::int64_t line, std::string_view token,
           std::string_view before = {})
  {
    std::string help(code_info(code).help);
    std::string hint = hint_for(token, code, before);
    if (!hint.empty()) help += " " + hint;
    out_.diagnostics.push_back({code, code_info(code).severity, std::move(message), range, line, std::move(help), {}, false});
  }

  void pass1_error(const Assembler& as, std::string_view message, Code code)
  {
    if (!pass1_failed_) {
      out_.first_diagnostic = format_diagnostic(as, message);
      pass1_failed_ = true;
    }
    std::size_t begin = offset_of_current(as);
    // A name whose value was to follow counts as defined without one.
    const TokenInfo* last = out_.tokens.empty() ? nullptr : &out_.tokens.back();
    if (last != nullptr && code != Code::duplicate_symbol && last->role == TokenRole::symbol_name &&
        last->range.begin <= begin) {
      without_value_.push_back(last->symbol);
    }
    // A token just after a mnemonic that takes no operand was taken as the
    // next instruction.
    std::string_view before;
    if (last != nullptr && last->role == TokenRole::mnemonic && last->range.end <= begin &&
        source_.substr(last->range.end, begin - last->range.end).find('\n') == std::string_view::npos &&
        operand_form(symbol_value(as, last->symbol)) == OperandForm::none) {
      before = token_text(*last);
    }
    // The token at fault is one of the source's tokens too, if no role took it.
    if (!as.current_token.empty() && (last == nullptr || last->range.begin != begin)) {
      out_.tokens.push_back(
          {{begin, begin + as.current_token.size()}, as.line_number, TokenRole::unknown, 0, std::nullopt, {}, false});
    }
    std::string text(message.substr(0, message.find('\n')));
    if (!as.current_token.empty()) text += " " + std::string(as.current_token);
    add(code, std::move(text), {begin, begin + as.current_token.size()}, as.line_number, as.current_token, before);
  }

  void pass2_error(const Assembler& as, std::string_view message, Code code)
  {
    const StreamRecord& record = as.record_stream[static_cast<std::size_t>(as.record_index)];
    if (record.tag == TAG_SYMBOL && without_value(record.value)) return;
    if (!pass1_failed_ && !pass2_failed_) {
      out_.first_diagnostic = format_diagnostic(as, message);
      object_size_ = as.object_text_size;
    }
    pass2_failed_ = true;
    std::int32_t token = record_token_[static_cast<std::size_t>(as.record_index)];
    SourceRange range = token >= 0 ? out_.tokens[static_cast<std::size_t>(token)].range : SourceRange{};
    std::string name =
        record.tag == TAG_SYMBOL ? std::string(symbol_name(as, record.value)) : std::to_string(record.value);
    add(code, std::string(message) + " " + name, range, record.line, name);
  }

  std::string_view source_;
  Analysis& out_;
  std::vector<std::int32_t> record_token_;   // by record: the token it came from
  std::vector<std::int32_t> without_value_;  // names whose definition failed
  std::int32_t last_directive_ = -1;
  std::int32_t end_token_ = -1;
  bool addresses_known_ = true;
  bool pass1_failed_ = false;
  bool pass2_failed_ = false;
  bool ended_ = false;
  std::size_t max_diagnostics_;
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
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  std::int32_t n = find_symbol(as, PaddedText<NAME_SIZE>(upper).token());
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
    if (token.role == TokenRole::unknown && token.symbol == 0) {
      token.symbol = name_in(as, source.substr(token.range.begin, token.range.end - token.range.begin));
    }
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
    if (n <= PREDEFINED_COUNT) info.kind = n <= LAST_MNEMONIC ? NameKind::mnemonic : NameKind::register_name;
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

struct Warner {
  std::string_view source;
  Analysis& out;
  std::size_t max_diagnostics;

  void add(Code code, std::string message, SourceRange range, std::int64_t line = 0) const
  {
    if (out.diagnostics.size() >= max_diagnostics) {
      out.diagnostics_cut = true;
      return;
    }
    out.diagnostics.push_back(
        {code, Severity::warning, std::move(message), range, line, std::string(code_info(code).help), {}, false});
  }

  [[nodiscard]] std::string text(const TokenInfo& t) const
  {
    return std::string(source.substr(t.range.begin, t.range.end - t.range.begin));
  }

  // Mnemonics where registers stand, and mnemonics among data words.
  void misplaced_names() const
  {
    for (const TokenInfo& t : out.tokens) {
      if (t.role == TokenRole::mnemonic && t.symbol > LAST_MNEMONIC) {
        std::int32_t opcode = PREDEFINED_NAMES[static_cast<std::size_t>(t.symbol - 1)].value;
        if (operand_form(opcode) == OperandForm::rejected) continue;  // an error already
        std::string_view as;
        for (const Instruction& i : INSTRUCTION_SET) {
          if (i.opcode == opcode) as = i.mnemonic;
        }
        add(Code::register_as_mnemonic,
            "register " + text(t) + " in instruction position assembles as " + std::string(as), t.range, t.line);
      }
      if (t.role == TokenRole::data_word && t.symbol > 0 && t.symbol <= LAST_MNEMONIC) {
        add(Code::mnemonic_as_data, "mnemonic " + text(t) + " as a data word", t.range, t.line);
      }
    }
  }

  // Lines longer than a piece, NUL bytes and carriage returns alone.
  void line_shapes() const
  {
    // Most sources hold neither byte: then each line is looked at for its
    // length alone.
    bool nul_bytes = source.find('\0') != std::string_view::npos;
    bool carriage_returns = source.find('\r') != std::string_view::npos;
    std::size_t next_token = 0;
    for (std::size_t start = 0; start < source.size() && !out.diagnostics_cut;) {
      if (!nul_bytes && !carriage_returns) {
        // Every line that ends at or before the last LF within a piece's
        // length from here is short enough: step past them all at once.
        // A line that reaches further is looked at below.
        const void* lf = memrchr(source.data() + start, '\n', std::min(source.size() - start, MAX_PIECE));
        if (lf != nullptr) {
          start = static_cast<std::size_t>(static_cast<const char*>(lf) - source.data()) + 1;
          continue;
        }
      }
      std::size_t lf = source.find('\n', start);
      std::size_t end = lf == std::string_view::npos ? source.size() : lf;
      std::size_t length = end - start;
      if (lf != std::string_view::npos && length > 0 && source[end - 1] == '\r') --length;
      std::size_t piece = lf == std::string_view::npos ? MAX_PIECE : MAX_PIECE - 1;
      if (length > piece) {
        std::string message = "line of " + std::to_string(length) + " characters is read in pieces of 199";
        // Two tokens that touch were one, cut where a piece ended.
        while (next_token < out.tokens.size() && out.tokens[next_token].range.begin < start) ++next_token;
        for (std::size_t k = next_token; k + 1 < out.tokens.size() && out.tokens[k + 1].range.begin < end; ++k) {
          if (out.tokens[k].range.end == out.tokens[k + 1].range.begin) {
            message += ", which cuts " + text(out.tokens[k]) + text(out.tokens[k + 1]) + " into " +
                       text(out.tokens[k]) + " and " + text(out.tokens[k + 1]);
          }
        }
        add(Code::line_in_pieces, message, {start + MAX_PIECE - 1, std::max(end, start + MAX_PIECE)});
      }
      std::size_t nul = nul_bytes ? source.substr(start, end - start).find('\0') : std::string_view::npos;
      if (nul != std::string_view::npos) {
        add(Code::nul_byte, "NUL byte hides the rest of its piece", {start + nul, start + nul + 1});
      }
      // A CR is alone unless it ends a line that has its LF.
      std::string_view line = source.substr(start, end - start);
      std::size_t cr = carriage_returns ? line.find('\r') : std::string_view::npos;
      bool last = cr + 1 == line.size();
      if (cr != std::string_view::npos && !(last && lf != std::string_view::npos)) {
        add(Code::lone_cr,
            last ? "carriage return at the end of the source is part of a token"
                 : "carriage return inside a line is part of a token",
            {start + cr, start + cr + 1});
      }
      start = end + 1;
    }
  }

  void unused_names() const
  {
    for (const NameInfo& name : out.names) {
      if ((name.kind == NameKind::label || name.kind == NameKind::symbol) && name.uses.empty() &&
          name.definition >= 0) {
        const TokenInfo& t = out.tokens[static_cast<std::size_t>(name.definition)];
        add(Code::unused_name,
            std::string(name.kind == NameKind::label ? "label " : "symbol ") + name.name + " is never used", t.range,
            t.line);
      }
    }
  }

  void overlapping_sections() const
  {
    const std::vector<Section>& s = out.sections;
    for (std::size_t later = 0; later < s.size(); ++later) {
      if (!s[later].origin || s[later].end <= *s[later].origin) continue;
      for (std::size_t earlier = 0; earlier < later; ++earlier) {
        if (!s[earlier].origin || s[earlier].end <= *s[earlier].origin) continue;
        if (*s[later].origin < s[earlier].end && *s[earlier].origin < s[later].end) {
          const TokenInfo& t = out.tokens[static_cast<std::size_t>(s[later].directive)];
          add(Code::sections_overlap,
              "section at " + std::to_string(*s[later].origin) + " fills addresses that the section at " +
                  std::to_string(*s[earlier].origin) + " fills too",
              t.range, t.line);
          break;
        }
      }
    }
  }
};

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

void prove_fixes(std::string_view /*source*/, Analysis& analysis, std::size_t index)
{
  Diagnostic& d = analysis.diagnostics[index];
  d.fixes.clear();
  d.fixes_proven = true;
}

std::string apply_fix(std::string_view source, const Fix& fix)
{
  std::string out;
  std::size_t at = 0;
  for (const TextEdit& e : fix.edits) {
    out.append(source.substr(at, e.range.begin - at));
    out.append(e.text);
    at = e.range.end;
  }
  out.append(source.substr(at));
  return out;
}

Analysis analyse(std::string_view source, const AnalysisOptions& options)
{
  std::size_t max_diagnostics = std::max<std::size_t>(options.max_diagnostics, 1);  // the program's own message is always kept
  Analysis out;
  // Room for a full-size program from the start: growing these vectors
  // step by step would take fresh pages from the system at each step.
  out.tokens.reserve(std::min<std::size_t>(source.size() / 4 + 16, 8192));
  out.object_lines.reserve(std::min<std::size_t>(source.size() / 4 + 16, MAX_RECORDS + 1));
  auto state = std::make_unique<Assembler>();
  Assembler& as = *state;
  Recorder recorder(source, out, max_diagnostics);
  MemoryInput input(source);
  load_predefined_names(as);
  bool parsed = false;
  try {
    parser::run(as, input, recorder);
    parsed = true;
  } catch (const FatalError& e) {
    recorder.ended_by(as, e.message());
  }
  Warner warner{source, out, max_diagnostics};
  if (parsed) {
    // Whatever follows .END is never read by the program; the first token
    // of it is worth a word.
    Token after = next_token(as);
    if (!after.empty()) {
      std::size_t begin = token_offset(as, after);
      warner.add(Code::text_after_end, "text after .END is not read: " + std::string(after.text()),
                 {begin, begin + after.size()}, as.line_number);
    }
    walk::run(as, recorder);
  }

  std::string_view object = object_text(as);
  if (recorder.pass1_failed()) {
    out.end = RunEnd::pass1_error;
    out.object_lines.clear();
  } else if (recorder.pass2_failed()) {
    out.end = RunEnd::pass2_error;
    out.object = object.substr(0, recorder.object_size());
  } else {
    out.end = RunEnd::complete;
    out.object = object;
  }

  cross_reference(as, source, out);
  warner.misplaced_names();
  warner.line_shapes();
  warner.unused_names();
  warner.overlapping_sections();

  // The error the program prints stays first; the others, then the
  // warnings, follow in source order.
  auto first_warning = std::stable_partition(out.diagnostics.begin(), out.diagnostics.end(),
                                             [](const Diagnostic& d) { return d.severity == Severity::error; });
  auto by_place = [](const Diagnostic& a, const Diagnostic& b) { return a.range.begin < b.range.begin; };
  if (first_warning != out.diagnostics.begin()) std::stable_sort(out.diagnostics.begin() + 1, first_warning, by_place);
  std::stable_sort(first_warning, out.diagnostics.end(), by_place);
  return out;
}

}  // namespace vesk

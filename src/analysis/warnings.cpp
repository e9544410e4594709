// The warnings: what assembles but is almost surely a mistake, only where
// vesk reads (up to the piece of .END), from what the passes and the reader
// recorded.
#include <algorithm>

#include "internal.h"
#include "vesk/symbols.h"

namespace vesk::detail {
namespace {

// The last symbol number of a mnemonic; registers follow.
constexpr std::int32_t LAST_MNEMONIC = static_cast<std::int32_t>(INSTRUCTION_SET.size());

struct Warner {
  std::string_view source;
  Analysis& out;
  std::size_t max_diagnostics;

  void add(Code code, std::string message, SourceRange range, std::int64_t line, std::vector<Fix> fixes = {}) const
  {
    if (out.diagnostics.size() >= max_diagnostics) {
      out.diagnostics_cut = true;
      return;
    }
    out.diagnostics.push_back({code, Severity::warning, std::move(message), range, line, {}, std::move(fixes), false});
  }

  [[nodiscard]] std::string text(const TokenInfo& t) const { return std::string(text_of(source, t.range)); }

  [[nodiscard]] bool same_line(std::size_t a, std::size_t b) const { return detail::same_line(source, a, b); }

  // The line of the source that holds `offset`: [begin, end) before its LF.
  [[nodiscard]] SourceRange line_of(std::size_t offset) const
  {
    std::size_t begin = offset == 0 ? std::string_view::npos : source.rfind('\n', offset - 1);
    begin = begin == std::string_view::npos ? 0 : begin + 1;
    std::size_t end = source.find('\n', offset);
    return {begin, end == std::string_view::npos ? source.size() : end};
  }

  // The line of vesk's messages for a byte: that of the token before it,
  // and one more for each piece begun since, at a line end or a cut.
  [[nodiscard]] std::int64_t message_line(std::size_t offset) const
  {
    auto after = std::lower_bound(out.tokens.begin(), out.tokens.end(), offset,
                                  [](const TokenInfo& t, std::size_t o) { return t.range.begin < o; });
    std::size_t from = 0;
    std::int64_t line = 1;
    if (after != out.tokens.begin()) {
      from = std::prev(after)->range.begin;
      line = std::prev(after)->line;
    }
    std::string_view between = source.substr(from, offset - from);
    line += static_cast<std::int64_t>(std::count(between.begin(), between.end(), '\n'));
    auto first = std::upper_bound(out.piece_cuts.begin(), out.piece_cuts.end(), from,
                                  [](std::size_t o, const SourceRange& r) { return o < r.begin; });
    auto last = std::upper_bound(out.piece_cuts.begin(), out.piece_cuts.end(), offset,
                                 [](std::size_t o, const SourceRange& r) { return o < r.begin; });
    return line + (last - first);
  }

  // A register in instruction position assembles as the mnemonic of its
  // number; writing that mnemonic keeps the object text.
  void register_as_mnemonic(const TokenInfo& t) const
  {
    std::int32_t opcode = PREDEFINED_NAMES[static_cast<std::size_t>(t.symbol - 1)].value;
    if (operand_form(opcode) == OperandForm::rejected) return;  // an error already
    const Instruction* i = instruction_of(t);
    if (i == nullptr) return;
    add(Code::register_as_mnemonic,
        "register " + text(t) + " in instruction position assembles as " + std::string(i->mnemonic), t.range, t.line,
        {{"Write " + std::string(i->mnemonic), {{t.range, std::string(i->mnemonic)}}}});
  }

  // A mnemonic among data words is a mistake where its line reads as the
  // instruction: it starts the line, with exactly the operand it takes. A
  // mnemonic name among other words is a deliberate value.
  void mnemonic_as_data(std::size_t k) const
  {
    const TokenInfo& t = out.tokens[k];
    if (k > 0 && same_line(out.tokens[k - 1].range.begin, t.range.begin)) return;
    std::size_t after = k + 1;
    while (after < out.tokens.size() && same_line(t.range.begin, out.tokens[after].range.begin)) ++after;
    const Instruction& i = INSTRUCTION_SET[static_cast<std::size_t>(t.symbol - 1)];
    std::size_t words = after - k;
    bool reads_as_instruction = i.operand == OperandForm::none ? words == 1 : words == 2;
    if (i.operand == OperandForm::immediate && words == 2) {
      reads_as_instruction = text_of(source, out.tokens[k + 1].range).starts_with('#');
    }
    if (!reads_as_instruction) return;
    std::vector<Fix> fixes;
    if (t.address) {
      std::string eol(line_end_of(source));
      SourceRange line = line_of(t.range.begin);
      Fix fix{"Make this line an instruction in a .CODE section",
              {{{line.begin, line.begin}, ".CODE " + std::to_string(*t.address) + eol}}};
      bool more = after < out.tokens.size() && out.tokens[after].role == TokenRole::data_word;
      if (more && line.end < source.size()) {
        std::size_t next = line.end + 1;
        fix.edits.push_back(
            {{next, next}, ".DATA " + std::to_string(*t.address + static_cast<std::int64_t>(words)) + eol});
      }
      fixes.push_back(std::move(fix));
    }
    add(Code::mnemonic_as_data, "mnemonic " + text(t) + " as a data word", t.range, t.line, std::move(fixes));
  }

  void misplaced_names() const
  {
    for (std::size_t k = 0; k < out.tokens.size(); ++k) {
      const TokenInfo& t = out.tokens[k];
      if (t.role == TokenRole::mnemonic && t.symbol > LAST_MNEMONIC) register_as_mnemonic(t);
      if (t.role == TokenRole::data_word && t.symbol > 0 && t.symbol <= LAST_MNEMONIC) mnemonic_as_data(k);
    }
  }

  [[nodiscard]] bool in_comment(std::size_t offset) const
  {
    auto c = std::upper_bound(out.comments.begin(), out.comments.end(), offset,
                              [](std::size_t o, const SourceRange& r) { return o < r.begin; });
    return c != out.comments.begin() && offset < std::prev(c)->end;
  }

  // Lines longer than a piece, NUL bytes and lone carriage returns, where
  // the reader met them.
  void line_shapes() const
  {
    std::size_t last_line = SIZE_MAX;
    std::size_t last_end = 0;
    for (const SourceRange& cut : out.piece_cuts) {
      // A later cut of the line just warned of is passed over without
      // looking for its line's ends, which on a long line takes time squared.
      if (last_line != SIZE_MAX && cut.begin >= last_line && cut.begin <= last_end) continue;
      SourceRange line = line_of(cut.begin);
      if (line.begin == last_line) continue;
      last_line = line.begin;
      last_end = line.end;
      std::size_t length = line.end - line.begin;
      if (line.end < source.size() && length > 0 && source[line.end - 1] == '\r') --length;
      std::string message = "line of " + std::to_string(length) + " characters is read in pieces of 199";
      // Two tokens that touch were one, cut where a piece ended.
      auto k = std::lower_bound(out.tokens.begin(), out.tokens.end(), line.begin,
                                [](const TokenInfo& t, std::size_t o) { return t.range.begin < o; });
      for (; k != out.tokens.end() && k + 1 != out.tokens.end() && (k + 1)->range.begin < line.end; ++k) {
        if (k->range.end == (k + 1)->range.begin) {
          message += ", which cuts " + text(*k) + text(*(k + 1)) + " into " + text(*k) + " and " + text(*(k + 1));
        }
      }
      add(Code::line_in_pieces, message, {cut.begin - 1, std::max(line.end, cut.begin)}, message_line(cut.begin));
    }
    for (const SourceRange& nul : out.nul_bytes) {
      add(Code::nul_byte, "NUL byte hides the rest of its piece", nul, message_line(nul.begin));
    }
    for (const SourceRange& cr : out.lone_crs) {
      bool at_end = cr.end == source.size();
      std::string where = in_comment(cr.begin) ? "is part of a comment" : "is part of a token";
      add(Code::lone_cr,
          std::string(at_end ? "carriage return at the end of the source " : "carriage return inside a line ") + where,
          cr, message_line(cr.begin));
    }
  }

  void unused_names(const std::vector<bool>& used_later) const
  {
    for (const NameInfo& name : out.names) {
      bool later = static_cast<std::size_t>(name.symbol) < used_later.size() &&
                   used_later[static_cast<std::size_t>(name.symbol)];
      // A name without a value was defined where an error stood; a first
      // token that a byte order mark starts is the mark's fault.
      bool marked = name.definition == 0 && source.starts_with("\xEF\xBB\xBF");
      if (!marked && (name.kind == NameKind::label || name.kind == NameKind::symbol) && name.uses.empty() &&
          name.definition >= 0 && name.value && !later) {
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

void add_warnings(std::string_view source, Analysis& out, std::size_t max_diagnostics,
                  const std::vector<bool>& used_later)
{
  Warner warner{source, out, max_diagnostics};
  warner.misplaced_names();
  warner.line_shapes();
  warner.unused_names(used_later);
  warner.overlapping_sections();
}

}  // namespace vesk::detail

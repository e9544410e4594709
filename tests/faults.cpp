#include "faults.h"

#include <algorithm>
#include <array>
#include <memory>
#include <random>

#include "vesk/source.h"
#include "vesk/symbols.h"

namespace vesk::test {
namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";
// No line that a fault touches comes near a piece's end, so that mending
// it keeps every line's number.
constexpr std::size_t LONGEST_LINE = 150;
constexpr std::size_t LONGEST_FAULT = 40;

struct Random {
  std::mt19937 engine;
  explicit Random(std::uint32_t seed) : engine(seed) {}
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(engine() % n); }
  bool one_in(std::size_t n) { return below(n) == 0; }
  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& from)
  {
    return from[below(N)];
  }
  template <typename T>
  const T& pick(const std::vector<T>& from)
  {
    return from[below(from.size())];
  }
};

std::string upper(std::string_view text)
{
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// A word as people type it: now and then in lower case.
std::string cased(std::string_view word, Random& rnd)
{
  std::string out(word);
  if (rnd.one_in(3)) {
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

bool is_number(std::string_view text)
{
  if (text.starts_with('-')) text.remove_prefix(1);
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A register's number, or -1 for any other name.
std::int32_t register_number(std::string_view name)
{
  if (name == "BP") return 15;
  if (name.size() < 2 || name.size() > 3 || name[0] != 'R' || !is_number(name.substr(1))) return -1;
  std::int32_t n = std::stoi(std::string(name.substr(1)));
  return n <= 15 ? n : -1;
}

// How many operands follow a name in instruction position; a register
// stands for the mnemonic of its number, and any other name (an error)
// is read with one.
std::size_t operands_of(std::string_view name)
{
  for (const Instruction& i : INSTRUCTION_SET) {
    if (i.mnemonic == name) return i.operand == OperandForm::none ? 0 : 1;
  }
  std::int32_t r = register_number(name);
  return r >= 0 && operand_form(r) == OperandForm::none ? 0 : 1;
}

// A physical line: its bytes without the line end.
struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// A valid program as the injector sees it.
struct Reading {
  std::string_view source;
  std::vector<ModelToken> tokens;
  std::vector<Statement> statements;
  std::vector<Line> lines;
  std::vector<std::size_t> line_of;  // by token
  std::string eol;
  std::vector<std::string> names;    // the names it defines, as written, in source order
  std::vector<std::size_t> defined;  // where each is defined

  explicit Reading(std::string_view valid)
      : source(valid),
        tokens(model_tokens(valid)),
        statements(statements_of(tokens)),
        eol(valid.find("\r\n") != std::string_view::npos ? "\r\n" : "\n")
  {
    for (std::size_t begin = 0;;) {
      std::size_t lf = valid.find('\n', begin);
      std::size_t end = lf == std::string_view::npos ? valid.size() : lf;
      lines.push_back({begin, lf != std::string_view::npos && end > begin && valid[end - 1] == '\r' ? end - 1 : end});
      if (lf == std::string_view::npos) break;
      begin = lf + 1;
    }
    std::size_t l = 0;
    for (const ModelToken& t : tokens) {
      while (l + 1 < lines.size() && lines[l + 1].begin <= t.range.begin) ++l;
      line_of.push_back(l);
    }
    for (const Statement& s : statements) {
      std::string_view t = text(s.first);
      bool symbol = s.mode == ParseMode::symbol && !t.starts_with('.');
      bool label = s.mode == ParseMode::code && t.starts_with(':');
      if (!symbol && !label) continue;
      names.emplace_back(label ? t.substr(1) : t);
      defined.push_back(tokens[s.first].range.begin);
    }
  }

  [[nodiscard]] bool first_on_line(std::size_t t) const { return t == 0 || line_of[t - 1] != line_of[t]; }
  [[nodiscard]] bool last_on_line(std::size_t t) const
  {
    return t + 1 == tokens.size() || line_of[t + 1] != line_of[t];
  }
  [[nodiscard]] const Line& line(std::size_t t) const { return lines[line_of[t]]; }
  [[nodiscard]] std::string_view text(std::size_t t) const
  {
    return source.substr(tokens[t].range.begin, tokens[t].range.end - tokens[t].range.begin);
  }
  // Where the tokens from `first` to `last` stand on their line.
  [[nodiscard]] std::optional<Placement> placement_of(std::size_t first, std::size_t last) const
  {
    if (line_of[first] != line_of[last]) return std::nullopt;
    bool before = !first_on_line(first);
    bool after = !last_on_line(last);
    if (!before) return after ? Placement::line_start : Placement::own_line;
    if (after) return Placement::mid_line;
    return std::nullopt;
  }
};

// A fault as a change to the valid program.
struct Change {
  FaultKind kind = FaultKind::misspelled_mnemonic;
  ParseMode mode = ParseMode::code;  // the mode at its place
  SourceRange range;                 // the valid program's bytes that it replaces
  std::string text;                  // what the faulty program has there
  std::ptrdiff_t lead = 0;           // where the fault starts, from range.begin
  std::size_t kept = 0;              // bytes at the end of `text` that mending keeps: a line end
  SourceRange claim;                 // the valid program's bytes no other fault may touch
  bool tried = false;                // the claim reaches as far as vesk's error does
  int pass = 1;
  std::string name{};
};

bool overlaps(SourceRange a, SourceRange b)
{
  return a.begin <= b.end && b.begin <= a.end;
}

std::string applied(std::string_view valid, const Change& c)
{
  return std::string(valid.substr(0, c.range.begin)) + c.text + std::string(valid.substr(c.range.end));
}

// The text of a fault that is put in, with what vesk makes of it.
struct FaultText {
  std::string text;
  int pass = 1;
  std::string name;
};

FaultText pass1(std::string text)
{
  return {std::move(text), 1, {}};
}

FaultText pass2(std::string text, std::string name)
{
  return {std::move(text), 2, std::move(name)};
}

bool fits(FaultKind kind, ParseMode mode)
{
  switch (kind) {
    case FaultKind::non_decimal_value: return mode == ParseMode::symbol;
    case FaultKind::undefined_name: return mode != ParseMode::symbol;
    case FaultKind::label_in_data: return mode == ParseMode::data;
    default: return mode == ParseMode::code;
  }
}

bool is_put_in(FaultKind kind)
{
  return kind <= FaultKind::misspelled_immediate || kind == FaultKind::label_in_data;
}

class Injector {
 public:
  Injector(std::string_view valid, std::uint32_t seed, Placement placement)
      : r_(valid), rnd_(seed), placement_(placement)
  {
  }

  // Puts in a fault of `kind` where it fits and no other fault is; false
  // when there is no such place.
  bool add(FaultKind kind)
  {
    std::vector<Change> places = is_put_in(kind) ? put_in(kind) : changed(kind);
    std::erase_if(places, [&](const Change& c) { return !free(c.claim); });
    while (!places.empty()) {
      std::size_t i = rnd_.below(places.size());
      Change c = std::move(places[i]);
      places.erase(places.begin() + static_cast<std::ptrdiff_t>(i));
      if (is_put_in(kind)) fill(c);
      // A change whose error may lie past it claims the lines up to that error.
      if (c.tried && (!reach(c) || !free(c.claim))) continue;
      changes_.push_back(std::move(c));
      return true;
    }
    return false;
  }

  FaultyProgram build()
  {
    std::sort(changes_.begin(), changes_.end(),
              [](const Change& a, const Change& b) { return a.range.begin < b.range.begin; });
    FaultyProgram out;
    std::size_t at = 0;
    for (const Change& c : changes_) {
      out.source += r_.source.substr(at, c.range.begin - at);
      std::size_t begin = out.source.size();
      out.source += c.text;
      at = c.range.end;
      auto start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(begin) + c.lead);
      TextEdit mend{{begin, begin + c.text.size() - c.kept},
                    std::string(r_.source.substr(c.range.begin, c.range.end - c.range.begin))};
      out.faults.push_back({c.kind, start, std::move(mend), c.pass, c.name});
    }
    out.source += r_.source.substr(at);
    return out;
  }

  Random& random() { return rnd_; }

 private:
  [[nodiscard]] bool free(SourceRange claim) const
  {
    return std::none_of(changes_.begin(), changes_.end(), [&](const Change& c) { return overlaps(c.claim, claim); });
  }

  std::string operand(const std::vector<std::string>& names)
  {
    const std::array<std::string_view, 4> numbers = {"5", "-3", "100", "0"};
    return names.empty() || rnd_.one_in(3) ? std::string(rnd_.pick(numbers)) : rnd_.pick(names);
  }

  FaultText text_of(FaultKind kind, ParseMode mode, std::size_t at)
  {
    const std::array<std::string_view, 8> misspelled = {"LDAA", "STAA", "JMPP", "ADDD", "CAL", "MOV", "LOAD", "Lda2"};
    const std::array<std::string_view, 6> by_register = {"MVX", "CLRR", "INCC", "DECC", "MVAA", "STXX"};
    const std::array<std::string_view, 6> by_immediate = {"XORX", "ADDII", "MVII", "TRAPP", "SUBX", "LTX"};
    const std::array<std::string_view, 4> immediate = {"ADDI", "LTI", "MVI", "TRAP"};
    const std::array<std::string_view, 4> plain = {"LDA", "STA", "JMP", "ADD"};
    const std::array<std::string_view, 3> none = {"NOP", "RET", "NOT"};
    const std::array<std::string_view, 4> stray = {"5", "x_no", "#1", "-3"};
    const std::array<std::string_view, 5> not_decimal = {"0x10", "1.5", "+5", "12a", "ten"};
    const std::array<std::string_view, 4> predefined = {"ADD", "r1", "BP", "lda"};
    const std::array<std::string_view, 4> comment = {"load", "next", "done", "count"};
    const std::array<std::string_view, 4> more = {"it", "them", "once", "again"};
    const std::array<std::string_view, 5> registers = {"R2", "r0", "R15", "BP", "R9"};
    const std::vector<std::string>& names = r_.names;
    std::string n = std::to_string(changes_.size());
    // One draw to a statement, so that every compiler draws in one order.
    auto word = [&](const auto& from) { return cased(rnd_.pick(from), rnd_); };
    std::string text;
    switch (kind) {
      case FaultKind::misspelled_mnemonic:
        text = word(misspelled);
        if (rnd_.one_in(2)) text += " " + operand(names);
        return pass1(text);
      case FaultKind::missing_hash: text = word(immediate); return pass1(text + " " + operand(names));
      case FaultKind::non_decimal_value: return pass1("BADVALUE" + n + " " + std::string(rnd_.pick(not_decimal)));
      case FaultKind::duplicate_label: {
        // A name that already has a value here: predefined, or defined before.
        auto earlier =
            static_cast<std::size_t>(std::lower_bound(r_.defined.begin(), r_.defined.end(), at) - r_.defined.begin());
        text = ":" + (earlier == 0 || rnd_.one_in(2) ? std::string(rnd_.pick(predefined)) : names[rnd_.below(earlier)]);
        return pass1(text + (rnd_.one_in(2) ? " nop" : ""));
      }
      case FaultKind::operand_after_none: text = word(none); return pass1(text + " " + std::string(rnd_.pick(stray)));
      case FaultKind::undefined_name: {
        std::string name = "NOWHERE" + n;
        if (mode == ParseMode::data) return pass2(name, name);
        if (rnd_.one_in(3)) return pass2(word(immediate) + " #" + name, name);
        return pass2(word(plain) + " " + name, name);
      }
      case FaultKind::glued_operand: {
        std::string glued = operand(names);
        glued += ";" + std::string(rnd_.pick(comment));
        return pass2(word(plain) + " " + glued, upper(glued));
      }
      case FaultKind::glued_words:
        text = word(plain);
        text += " " + operand(names);
        text += ";" + std::string(rnd_.pick(comment));
        return pass1(text + " " + std::string(rnd_.pick(more)));
      case FaultKind::glued_mnemonic: text = word(none); return pass1(text + ";" + std::string(rnd_.pick(comment)));
      case FaultKind::misspelled_register:
        text = word(by_register);
        return pass1(text + " " + std::string(rnd_.pick(registers)));
      case FaultKind::misspelled_immediate: text = word(by_immediate); return pass1(text + " #" + operand(names));
      case FaultKind::label_in_data: return pass2(":TABLE" + n, ":TABLE" + n);
      default: return pass1({});
    }
  }

  // Every place where a fault of `kind` can be put in at this placement:
  // before a statement's first token, of a mode that the fault fits. Not
  // just before a register in instruction position on the same line: it
  // would read as the faulty statement's operand as well as an instruction.
  [[nodiscard]] std::vector<Change> put_in(FaultKind kind) const
  {
    std::vector<Change> out;
    for (const Statement& s : r_.statements) {
      bool register_op = s.mode == ParseMode::code && register_number(r_.tokens[s.first].text) >= 0;
      if (!fits(kind, s.mode) || (register_op && placement_ != Placement::own_line)) continue;
      bool first = r_.first_on_line(s.first);
      const Line& line = r_.line(s.first);
      std::size_t at = r_.tokens[s.first].range.begin;
      if (placement_ == Placement::own_line && first) {
        out.push_back({kind, s.mode, {line.begin, line.begin}, {}, 0, r_.eol.size(), {line.begin, line.begin}});
      } else if (placement_ != Placement::own_line && first == (placement_ == Placement::line_start) &&
                 line.end - line.begin + LONGEST_FAULT <= LONGEST_LINE) {
        out.push_back({kind, s.mode, {at, at}, {}, 0, 0, {line.begin, line.end}});
      }
    }
    return out;
  }

  // The text of a fault put in, made for its place alone: on a line of its
  // own, or before the token it is put in front of.
  void fill(Change& c)
  {
    FaultText f = text_of(c.kind, c.mode, c.range.begin);
    if (placement_ == Placement::own_line) {
      std::string indent = rnd_.one_in(2) ? "        " : "";
      c.lead = static_cast<std::ptrdiff_t>(indent.size());
      c.text = indent + f.text + r_.eol;
    } else {
      c.text = f.text + " ";
    }
    c.pass = f.pass;
    c.name = f.name;
  }

  // A change of the tokens from `first` to `last`, if they stand at this
  // placement: `range` becomes `text`.
  void change(std::vector<Change>& out, FaultKind kind, std::size_t first, std::size_t last, SourceRange range,
              std::string text, bool tried = false)
  {
    if (r_.placement_of(first, last) != placement_) return;
    const Line& line = r_.line(first);
    if (line.end - line.begin > LONGEST_LINE) return;
    auto lead = static_cast<std::ptrdiff_t>(r_.tokens[first].range.begin) - static_cast<std::ptrdiff_t>(range.begin);
    out.push_back({kind, ParseMode::code, range, std::move(text), lead, 0, {line.begin, line.end}, tried});
  }

  // Every place where a fault of `kind` can be made of the program's own
  // tokens at this placement.
  std::vector<Change> changed(FaultKind kind)
  {
    std::vector<Change> out;
    if (kind == FaultKind::byte_order_mark) {
      if (placement_ == Placement::own_line) {
        out.push_back({kind, ParseMode::symbol, {0, 0}, std::string(BOM) + r_.eol, 0, r_.eol.size(), {0, 0}, true});
      } else if (placement_ == Placement::line_start && r_.lines[0].end > 0 && r_.lines[0].end <= LONGEST_LINE &&
                 r_.source[0] != ' ' && r_.source[0] != '\t') {
        // Glued to the first line's first token, or to the ";" of its comment.
        out.push_back({kind, ParseMode::symbol, {0, 0}, std::string(BOM), 0, 0, {0, 0}, true});
      }
      return out;
    }
    bool seen_section = false;
    for (const Statement& s : r_.statements) {
      std::size_t t = s.first;
      std::string_view text = r_.text(t);
      SourceRange token = r_.tokens[t].range;
      SourceRange dot{token.begin, token.begin + 1};
      bool section = r_.tokens[t].text == ".CODE" || r_.tokens[t].text == ".DATA";
      bool origin_here = section && t + 1 < r_.tokens.size() && r_.line_of[t + 1] == r_.line_of[t];
      if (kind == FaultKind::colon_last && s.mode == ParseMode::code && text.starts_with(':')) {
        change(out, kind, t, t, token, std::string(text.substr(1)) + ":");
      } else if (kind == FaultKind::dotless_end && s.mode == ParseMode::code && r_.tokens[t].text == ".END") {
        change(out, kind, t, t, dot, "");
      } else if (kind == FaultKind::dotless_directive && s.mode == ParseMode::code && origin_here) {
        change(out, kind, t, t + 1, dot, "");
      } else if (kind == FaultKind::missing_origin && origin_here && t + 2 < r_.tokens.size() &&
                 !is_number(r_.tokens[t + 2].text)) {
        change(out, kind, t, t + 1, {token.end, r_.tokens[t + 1].range.end}, "", true);
      } else if (kind == FaultKind::code_before_code && !seen_section && s.mode == ParseMode::symbol &&
                 r_.tokens[t].text == ".CODE" && origin_here) {
        // The directive and its origin go, with the blanks before a token after them.
        std::size_t end = r_.tokens[t + 1].range.end;
        if (!r_.last_on_line(t + 1)) end = r_.tokens[t + 2].range.begin;
        change(out, kind, t, t + 1, {token.begin, end}, "", true);
      }
      seen_section = seen_section || section;
    }
    return out;
  }

  // Where vesk's error for a change alone lies; the change claims the lines
  // up to it. False when that is no pass-1 error at or after the fault.
  bool reach(Change& c) const
  {
    FirstError e = first_error(applied(r_.source, c));
    auto start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(c.range.begin) + c.lead);
    std::size_t changed_end = c.range.begin + c.text.size();
    if (e.end != RunEnd::pass1_error || e.offset < start) return false;
    std::size_t at = e.offset < changed_end ? c.range.begin : e.offset - c.text.size() + (c.range.end - c.range.begin);
    std::size_t l = 0;
    while (l + 1 < r_.lines.size() && r_.lines[l + 1].begin <= at) ++l;
    c.claim.end = std::max(c.claim.end, r_.lines[l].end);
    return r_.lines[l].end - r_.lines[l].begin <= LONGEST_LINE;
  }

  Reading r_;
  Random rnd_;
  Placement placement_;
  std::vector<Change> changes_;
};

}  // namespace

std::string_view name_of(FaultKind kind)
{
  constexpr std::array<std::string_view, FAULT_KINDS> names = {
      "misspelled mnemonic", "missing #",          "non-decimal value",  "duplicate label",       "operand after none",
      "undefined name",      "glued ; on operand", "glued ; with words", "glued ; on mnemonic",   "misspelled, reg op",
      "misspelled, imm op",  "label colon last",   "END without dot",    "directive without dot", "missing origin",
      "code before .CODE",   "byte order mark",    "label in data"};
  return names[static_cast<std::size_t>(kind)];
}

std::string_view name_of(Placement placement)
{
  constexpr std::array<std::string_view, PLACEMENTS> names = {"own line", "line start", "mid line"};
  return names[static_cast<std::size_t>(placement)];
}

FaultyProgram inject_faults(std::string_view valid, std::uint32_t seed, Placement placement, std::size_t count)
{
  Injector injector(valid, seed, placement);
  for (std::size_t k = 0; k < count; ++k) {
    // The kinds in an order drawn from the seed: the first that has a place.
    std::array<std::size_t, FAULT_KINDS> order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (std::size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[injector.random().below(i + 1)]);
    for (std::size_t kind : order) {
      if (injector.add(static_cast<FaultKind>(kind))) break;
    }
  }
  return injector.build();
}

std::optional<FaultyProgram> inject_fault(std::string_view valid, std::uint32_t seed, FaultKind kind,
                                          Placement placement)
{
  Injector injector(valid, seed, placement);
  if (!injector.add(kind)) return std::nullopt;
  return injector.build();
}

std::string join_lines(std::string_view valid, std::uint32_t seed)
{
  Random rnd(seed);
  auto has_token = [](std::string_view line) { return line.find_first_not_of(" \t") != std::string_view::npos; };
  auto text_of = [&](std::size_t begin, std::size_t lf) {
    std::size_t end = lf == std::string_view::npos ? valid.size() : lf;
    if (lf != std::string_view::npos && end > begin && valid[end - 1] == '\r') --end;
    return valid.substr(begin, end - begin);
  };
  std::string out;
  std::size_t length = 0;  // of the line being built
  for (std::size_t begin = 0; begin < valid.size();) {
    std::size_t lf = valid.find('\n', begin);
    std::string_view line = text_of(begin, lf);
    out += line;
    length += line.size();
    if (lf == std::string_view::npos) break;
    std::string_view next = text_of(lf + 1, valid.find('\n', lf + 1));
    bool join = has_token(line) && line.find(';') == std::string_view::npos && has_token(next) &&
                length + 1 + next.size() <= 100 && rnd.one_in(2);
    out += join ? std::string_view(" ") : valid.substr(begin + line.size(), lf + 1 - begin - line.size());
    length = join ? length + 1 : 0;
    begin = lf + 1;
  }
  return out;
}

std::vector<Statement> statements_of(const std::vector<ModelToken>& tokens)
{
  std::vector<Statement> out;
  ParseMode mode = ParseMode::symbol;
  for (std::size_t i = 0; i < tokens.size();) {
    const std::string& t = tokens[i].text;
    std::size_t count = 1;
    ParseMode next = mode;
    if (t == ".SYMBOL") {
      next = ParseMode::symbol;
    } else if (t == ".CODE" || t == ".DATA") {
      count = 2;
      next = t == ".CODE" ? ParseMode::code : ParseMode::data;
    } else if (t == ".END") {
      out.push_back({i, 1, mode});
      break;
    } else if (mode == ParseMode::symbol) {
      count = 2;
    } else if (mode == ParseMode::code && !t.starts_with(':')) {
      count = 1 + operands_of(t);
    }
    out.push_back({i, std::min(count, tokens.size() - i), mode});
    mode = next;
    i += count;
  }
  return out;
}

FirstError first_error(std::string_view source)
{
  // One state, made fresh in place for each run: taking a new one from the
  // heap each time costs more than the run under AddressSanitizer.
  static const std::unique_ptr<Assembler> state = std::make_unique<Assembler>();
  Assembler* as = state.get();
  std::destroy_at(as);
  std::construct_at(as);
  MemoryInput input(source);
  RunResult run = assemble(*as, input);
  FirstError e;
  e.end = run.end;
  e.printed = run.diagnostic;
  if (run.end == RunEnd::complete) {
    e.object = std::string(object_text(*as));
    return e;
  }
  // "pass 1 line L error: MESSAGE symbol TOKEN\nLINE" or "pass 2 line L error: MESSAGE\n"
  std::string_view d = e.printed;
  e.pass = run.end == RunEnd::pass1_error ? 1 : 2;
  std::size_t line = d.find(" line ");
  std::size_t error = d.find(" error: ");
  e.line = std::stoll(std::string(d.substr(line + 6, error - line - 6)));
  std::string_view rest = d.substr(error + 8);
  // The token has no blank, so " symbol " before it is the last on its
  // line; a message with a newline of its own puts it on the next.
  std::string_view first = rest.substr(0, rest.find('\n'));
  std::size_t symbol = first.rfind(" symbol ");
  if (symbol == std::string_view::npos) symbol = rest.find(" symbol ", first.size());
  e.message = std::string(rest.substr(0, std::min(first.size(), symbol)));
  for (const CodeInfo& info : DIAGNOSTIC_CODES) {
    if (info.severity == Severity::error && info.title == e.message) e.code = info.code;
  }
  if (e.pass == 1) {
    std::string_view token = rest.substr(symbol + 8);
    e.token = std::string(token.substr(0, token.find('\n')));
    e.offset = as->current_token.empty() ? source.size() : token_offset(*as, as->current_token);
  }
  return e;
}

}  // namespace vesk::test

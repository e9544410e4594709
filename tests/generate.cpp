/*
 * Builds random valid assembly programs from a seed, plants known faults in them on request, and
 * models how source text splits into pieces, tokens and reader events. Builder first collects
 * lines, each with the mode it leaves behind, and counters that only move forward hand out names,
 * so each symbol and label is defined once. Then it inserts the symbols still undefined before
 * .END, and last merges in the fault lines, whose byte ranges are taken as the text grows. reshape
 * and inflate rework a finished source with lines that hold no token, and, when the meaning need
 * not be kept, with noise as well. The model functions at the end share piece_size and piece_text,
 * so tokens, events and line numbers agree on where a piece ends.
 */
#include "generate.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <random>
#include <stdexcept>

#include "vesk/state.h"

namespace vesk::test {
namespace {

struct Random {
  std::mt19937 engine;
  explicit Random(std::uint32_t seed) : engine(seed) {}
  // The C++ standard fixes the sequence of mt19937 for a seed, while the results of the std
  // distributions differ between libraries; hence the plain remainder. n must not be 0, so a list
  // handed to pick must hold something.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(engine() % n); }
  bool one_in(std::size_t n) { return below(n) == 0; }
  template <typename T>
  const T& pick(const std::vector<T>& from)
  {
    return from[below(from.size())];
  }
  // The result refers into the array, so one taken from a temporary array holds only until the end
  // of that full expression, as in fault_line's operand_after_none.
  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& from)
  {
    return from[below(N)];
  }
};

enum class Mode : std::uint8_t { symbol, code, data };

// A line of the program, without its line end.
struct Line {
  std::string text;
  // assemble_source reads this to learn which kinds of fault may stand after the line.
  Mode mode_after = Mode::symbol;  // the mode once the line is read
  // No fault line may follow such a line: it would come between a name and its value, or an
  // instruction and its operand.
  bool open = false;               // a statement goes on on the next line
};

// The order matters: fault_line takes entries 1 to 6, LDA to CALL, as mnemonics with a plain
// operand. An entry put in front of them or among them would change what it picks.
const std::array<std::string_view, 38> MNEMONICS = {
    "NOP", "LDA", "STA", "JMP", "JT",   "JF",   "CALL", "ADD", "SUB",  "AND", "OR",  "XOR", "EQ",
    "LT",  "LE",  "GT",  "GE",  "ADDI", "SUBI", "ANDI", "ORI", "XORI", "EQI", "LTI", "LEI", "GTI",
    "GEI", "MVA", "MVR", "LDX", "STX",  "MVI",  "TRAP", "RET", "NOT",  "CLR", "INC", "DEC"};

// Expects the upper-case spelling of MNEMONICS, so callers ask before spelled() changes the case.
// A mnemonic for which this is false gets an operand in instruction().
bool takes_none(std::string_view m)
{
  return m == "NOP" || m == "RET" || m == "NOT";
}

bool takes_immediate(std::string_view m)
{
  const std::array<std::string_view, 12> immediate = {"ADDI", "SUBI", "ANDI", "ORI", "XORI", "EQI",
                                                      "LTI",  "LEI",  "GTI",  "GEI", "MVI",  "TRAP"};
  return std::find(immediate.begin(), immediate.end(), m) != immediate.end();
}

// In each entry the semicolon is a token of its own, alone or followed by a blank, because only a
// token that is exactly ";" opens a comment. Without that blank the text would be read as one more
// word of the program.
const std::array<std::string_view, 9> COMMENTS = {"; load the next value",
                                                  "; step it",
                                                  "; done?",
                                                  ";",
                                                  "; ; nested",
                                                  "; x;y is part of it",
                                                  "; café",
                                                  "; TABS\tAND\tSUCH",
                                                  "; .END is no directive here"};

// Used for one program: the counters, origin_ and lines_ are not reset, so build() is called once
// per Builder. The order inside build() matters, since sections draw on the names, and
// assemble_source needs all lines and end_line_ in place.
class Builder {
 public:
  Builder(std::uint32_t seed, const ProgramOptions& options) : rnd_(seed), options_(options) {}

  Program build()
  {
    make_names();
    header();
    symbol_section(true);
    // Two to five further sections: of five draws, one gives symbols, two give code and two give
    // data. The checks after the loop add data or code if the draws gave none.
    std::size_t sections = 2 + rnd_.below(4);
    bool data_done = false;
    bool code_done = false;
    for (std::size_t s = 0; s < sections; ++s) {
      std::size_t what = rnd_.below(5);
      if (what == 0) {
        symbol_section(false);
      } else if (what <= 2) {
        code_section();
        code_done = true;
      } else {
        data_section();
        data_done = true;
      }
    }
    if (!data_done) data_section();
    if (!code_done || rnd_.one_in(2)) code_section();
    // The last section is code, where the labels not yet placed go.
    if (lines_.back().mode_after != Mode::code) code_section();
    while (next_label_ < labels_.size()) push(":" + spelled(labels_[next_label_++]), Mode::code);
    // Taken before .END is pushed, so it is that line's index. Symbols left over are inserted
    // there, and faults go at or before it, since text after .END is not read.
    end_line_ = lines_.size();
    push(rnd_.one_in(3) ? "  .end ; that is all" : ".END", Mode::code);
    if (rnd_.one_in(3)) push("after the end: lod x ; never read", Mode::code);
    if (rnd_.one_in(5)) push("", Mode::code);
    return assemble_source();
  }

 private:
  void push(std::string text, Mode mode, bool open = false) { lines_.push_back({std::move(text), mode, open}); }

  // A name written with each letter in either case, as people do.
  std::string spelled(std::string_view name)
  {
    // Style 0 lowers every letter, style 2 about half of them, and styles 1 and 3 leave the name
    // as it is. Digits, dots and underscores are not touched.
    std::size_t style = rnd_.below(4);
    std::string out(name);
    for (char& c : out) {
      bool lower = style == 0 || (style == 2 && rnd_.one_in(2));
      if (style == 3) lower = false;
      if (lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }

  void make_names()
  {
    const std::array<std::string_view, 3> symbol_stems = {"LIMIT", "COUNT_", "SIZE"};
    const std::array<std::string_view, 3> label_stems = {"LOOP", "NEXT_", "DONE"};
    // One number runs on through symbols and labels, and no stem ends in a digit, so no two names
    // are equal in any case of letters. With 3 symbols and 2 labels the names end in 0 to 2 and 3
    // to 4.
    std::size_t n = 0;
    std::size_t symbols = 3 + rnd_.below(20);
    for (std::size_t i = 0; i < symbols; ++i)
      symbols_.push_back(std::string(rnd_.pick(symbol_stems)) + std::to_string(n++));
    std::size_t labels = 2 + rnd_.below(25);
    for (std::size_t i = 0; i < labels; ++i)
      labels_.push_back(std::string(rnd_.pick(label_stems)) + std::to_string(n++));
    // Labels are defined in this order, and used anywhere: before and after.
  }

  std::string indent()
  {
    switch (rnd_.below(6)) {
      case 0: return "";
      case 1: return "\t";
      case 2: return " ";
      case 3: return " \t  ";
      default: return "        ";
    }
  }

  std::string comment()
  {
    // The blank in front keeps the semicolon apart from the word before it; "5;" would be a single
    // token.
    return rnd_.one_in(4) ? std::string(rnd_.one_in(2) ? " " : "\t") + std::string(rnd_.pick(COMMENTS)) : "";
  }

  void header()
  {
    if (rnd_.one_in(2)) push("; a generated program", Mode::symbol);
    if (rnd_.one_in(2)) push("", Mode::symbol);
    if (rnd_.one_in(3)) push("\t; with a comment after a tab", Mode::symbol);
  }

  std::string number()
  {
    // Besides ordinary values these are the edges of what counts as a number in a valid program:
    // leading zeros as in "0042", a minus sign alone, and the largest 32-bit value with its
    // negative.
    switch (rnd_.below(10)) {
      case 0: return "0";
      case 1: return "-" + std::to_string(rnd_.below(1000));
      case 2: return "00" + std::to_string(rnd_.below(50));
      case 3: return "2147483647";
      case 4: return "-2147483647";
      case 5: return "-";
      default: return std::to_string(rnd_.below(100000));
    }
  }

  // A name whose value is known by pass 2: a symbol, a label, a register or
  // a mnemonic.
  std::string name()
  {
    // Symbols and labels are drawn from the full lists, defined so far or not. That keeps the
    // program valid only because build() places each remaining label and rest_of_symbols each
    // remaining symbol. Out of ten draws four give a symbol, four a label, one a register and one
    // a mnemonic.
    std::size_t what = rnd_.below(10);
    if (what < 4) return spelled(rnd_.pick(symbols_));
    if (what < 8) return spelled(rnd_.pick(labels_));
    if (what == 8) return rnd_.one_in(3) ? "bp" : "R" + std::to_string(rnd_.below(16));
    return spelled(rnd_.pick(MNEMONICS));
  }

  std::string plain_operand() { return rnd_.one_in(3) ? number() : name(); }

  std::string immediate_operand()
  {
    // A hash with nothing after it also stands as an immediate operand in a valid program.
    if (rnd_.one_in(12)) return "#";
    return "#" + (rnd_.one_in(2) ? number() : name());
  }

  void symbol_section(bool first)
  {
    // A program starts in symbol mode, so the first section may do without its directive; a later
    // one follows other sections and needs it.
    if (!first || rnd_.one_in(2)) push(indent() + (rnd_.one_in(2) ? ".SYMBOL" : ".symbol") + comment(), Mode::symbol);
    std::size_t count = first ? std::min<std::size_t>(2 + rnd_.below(4), symbols_.size() - next_symbol_)
                              : std::min<std::size_t>(rnd_.below(5), symbols_.size() - next_symbol_);
    // At least 2, as make_names makes at least 3 symbols. These names are defined before any code,
    // so a duplicate_label fault, which goes into code, can repeat one and be sure that it comes
    // second.
    if (first) first_symbols_ = count;
    for (std::size_t i = 0; i < count; ++i) {
      std::string name = spelled(symbols_[next_symbol_++]);
      if (rnd_.one_in(8)) {
        // The name and its value on lines of their own.
        push(indent() + name, Mode::symbol, true);
        push(indent() + number() + comment(), Mode::symbol);
      } else if (rnd_.one_in(6) && next_symbol_ < symbols_.size() && i + 1 < count) {
        std::string other = spelled(symbols_[next_symbol_++]);
        // The second name uses up one of the count too; the condition above makes sure that one is
        // left.
        ++i;
        std::string line = indent() + name;
        line += " " + number();
        line += " " + other;
        line += "\t" + number();
        push(line + comment(), Mode::symbol);
      } else {
        push(indent() + name + (rnd_.one_in(3) ? "\t" : "   ") + number() + comment(), Mode::symbol);
      }
    }
    // Any left at the end go in a section just before .END.
  }

  std::string origin()
  {
    // Starting from -200, the first origin lies between 0 and 299, and each later one is 200 to
    // 499 higher, so origins rise through the program. A data section has at most 8 lines of 8
    // words, 64 in all, and a code section at most 32 rounds of three instructions, 96 in all.
    origin_ += 200 + static_cast<std::int64_t>(rnd_.below(300));
    return std::to_string(origin_);
  }

  void section_directive(std::string_view directive, Mode mode)
  {
    std::string d = rnd_.one_in(2) ? std::string(directive) : spelled(directive);
    if (rnd_.one_in(10)) {
      // The directive waits for its origin on the next line, hence open. The second push closes
      // the statement.
      push(indent() + d, mode, true);
      push(indent() + origin() + comment(), mode);
    } else {
      push(indent() + d + " " + origin() + comment(), mode);
    }
  }

  std::string instruction()
  {
    // Walks the table in turn, so that a program with enough instructions reaches the rare
    // mnemonics too. The counter moves on even when the next line puts a random one in its place.
    std::string_view m = MNEMONICS[next_mnemonic_++ % MNEMONICS.size()];
    if (rnd_.one_in(3)) m = rnd_.pick(MNEMONICS);
    std::string text = spelled(m);
    // The text then holds no blank, which code_section relies on to tell that there is no operand
    // to move to the next line.
    if (takes_none(m)) return text;
    return text + (rnd_.one_in(4) ? "\t" : " ") + (takes_immediate(m) ? immediate_operand() : plain_operand());
  }

  // Adds one or two labels in a third of the calls, taken in order, and none once the list is used
  // up. Each is followed by a blank, so that an instruction can be appended directly.
  void labels_here(std::string& line)
  {
    std::size_t count = rnd_.one_in(3) ? 1 + rnd_.below(2) : 0;
    for (std::size_t i = 0; i < count && next_label_ < labels_.size(); ++i) {
      line += ":" + spelled(labels_[next_label_++]) + (rnd_.one_in(2) ? " " : "\t");
    }
  }

  void code_section()
  {
    section_directive(".CODE", Mode::code);
    std::size_t count = 3 + rnd_.below(30);
    for (std::size_t i = 0; i < count; ++i) {
      if (rnd_.one_in(10)) {
        push(rnd_.one_in(2) ? "" : indent() + std::string(rnd_.pick(COMMENTS)), Mode::code);
        continue;
      }
      // A statement after blanks that fill the first piece: short enough
      // that none of its tokens reaches the end of the second.
      if (options_.long_lines && rnd_.one_in(8)) {
        // At most 298 blanks, then two labels of 9 characters with their blanks, a space and an
        // instruction of 17: the text ends by character 334, well before the second piece ends at
        // 398. No comment is added, since it could run past that end.
        std::string line(MAX_PIECE + rnd_.below(100), ' ');
        labels_here(line);
        push(line + " " + instruction(), Mode::code);
        continue;
      }
      std::string line;
      if (rnd_.one_in(6)) {
        // A label alone on its line.
        std::string alone;
        labels_here(alone);
        if (!alone.empty()) push(alone + comment(), Mode::code);
      }
      labels_here(line);
      line += line.empty() ? indent() : " ";
      std::string ins = instruction();
      // An instruction holds one blank at most, the one before its operand, so this splits it
      // exactly in two. It must come before a second instruction is appended below.
      std::size_t space = ins.find_first_of(" \t");
      if (space != std::string::npos && rnd_.one_in(12)) {
        // The operand on the next line.
        push(line + ins.substr(0, space), Mode::code, true);
        push(indent() + ins.substr(space + 1) + comment(), Mode::code);
        continue;
      }
      if (rnd_.one_in(8)) ins += "  " + instruction();
      if (rnd_.one_in(25)) ins += " R1 " + plain_operand();  // a register in instruction position
      push(line + ins + comment(), Mode::code);
    }
    // Sometimes a label after the section's last instruction.
    if (rnd_.one_in(4) && next_label_ < labels_.size()) push(":" + spelled(labels_[next_label_++]), Mode::code);
  }

  void data_section()
  {
    section_directive(".DATA", Mode::data);
    std::size_t count = 1 + rnd_.below(8);
    for (std::size_t i = 0; i < count; ++i) {
      std::string line = indent();
      std::size_t words = 1 + rnd_.below(8);
      for (std::size_t w = 0; w < words; ++w) {
        if (w > 0) line += rnd_.one_in(3) ? "\t" : " ";
        // Any name will do as a data word, but an immediate with its hash is not used here.
        line += rnd_.one_in(2) ? number() : name();
      }
      push(line + comment(), Mode::data);
    }
  }

  // The symbols not yet defined, in a section before .END.
  void rest_of_symbols()
  {
    if (next_symbol_ >= symbols_.size()) return;
    std::vector<Line> rest;
    // This is the last line, not the one before .END, but both are in code mode: build() ends with
    // a code section, and the lines from .END on are pushed as code.
    Mode mode = lines_.back().mode_after;
    rest.push_back({".SYMBOL", Mode::symbol, false});
    while (next_symbol_ < symbols_.size())
      rest.push_back({spelled(symbols_[next_symbol_++]) + " " + number(), Mode::symbol, false});
    // Back to the mode of the line before, at a new origin if it had one.
    if (mode != Mode::symbol)
      rest.push_back({std::string(mode == Mode::code ? ".CODE " : ".DATA ") + origin(), mode, false});
    // Goes in front of .END and after the labels placed last, which therefore stay in the code
    // section they were put in.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(end_line_), rest.begin(), rest.end());
    // Keeps the index on .END. With .END at 40 and three symbols left, .SYMBOL, three definitions
    // and .CODE go in, and it moves to 45.
    end_line_ += rest.size();
  }

  // The text of a fault's line, with where its token lies in it.
  struct FaultLine {
    std::string text;
    // Counted from the start of the line; assemble_source adds the length of the source so far.
    std::size_t at = 0;
    std::string token;
  };

  // Builds the line as before, token and after, where token is the part that the error is expected
  // to point at. n is the fault's place in source order and makes the names BADVALUE and NOWHERE
  // differ from one fault to the next, so that one fault does not define or repeat another's name.
  FaultLine fault_line(Fault fault, Mode mode, std::size_t n)
  {
    const std::array<std::string_view, 12> misspelled = {"LDAA", "STAA", "JMPP",  "ADDD", "CAL",  "MOV",
                                                         "LOAD", "JUMP", "SUBII", "RETT", "NOPE", "Lda2"};
    const std::array<std::string_view, 7> not_decimal = {"0x10", "1.5", "+5", "12a", "ten", "--3", "5-"};
    const std::array<std::string_view, 4> predefined = {"ADD", "r1", "BP", "lda"};
    // None of these is a mnemonic or a register, so none can pass for the start of the next
    // statement after RET, NOP or NOT.
    const std::array<std::string_view, 4> stray = {"5", "x_no", "#1", "-3"};
    const std::array<std::string_view, 12> immediate = {"ADDI", "SUBI", "ANDI", "ORI", "XORI", "EQI",
                                                        "LTI",  "LEI",  "GTI",  "GEI", "MVI",  "TRAP"};
    std::string before;
    std::string token;
    std::string after;
    switch (fault) {
      case Fault::misspelled_mnemonic:
        token = spelled(rnd_.pick(misspelled));
        // Not a mnemonic's name: after a misspelt mnemonic, the analysis
        // reads one as the next statement, as it more often is.
        if (rnd_.one_in(2)) {
          std::string operand = plain_operand();
          // Compares in upper case, since spelled() may have lowered the operand. plain_operand
          // gives a mnemonic about once in fifteen draws, so the loop below seldom has to draw
          // again.
          auto is_mnemonic = [](std::string text) {
            for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return std::find(MNEMONICS.begin(), MNEMONICS.end(), text) != MNEMONICS.end();
          };
          while (is_mnemonic(operand)) operand = plain_operand();
          after = " " + operand;
        }
        break;
      case Fault::missing_hash:
        before = spelled(rnd_.pick(immediate)) + " ";
        token = rnd_.one_in(2) ? number() : spelled(rnd_.pick(symbols_));
        break;
      case Fault::non_decimal_value:
        before = "BADVALUE" + std::to_string(n) + " ";
        token = rnd_.pick(not_decimal);
        break;
      case Fault::duplicate_label:
        token =
            ":" + (rnd_.one_in(2) ? std::string(rnd_.pick(predefined)) : spelled(symbols_[rnd_.below(first_symbols_)]));
        if (rnd_.one_in(2)) after = " nop";
        break;
      case Fault::operand_after_none:
        before = spelled(rnd_.pick(std::array<std::string_view, 3>{"RET", "NOP", "NOT"})) + " ";
        token = rnd_.pick(stray);
        break;
      case Fault::undefined_name:
        token = "NOWHERE" + std::to_string(n);
        if (mode == Mode::code) {
          bool imm = rnd_.one_in(3);
          before = spelled(imm ? rnd_.pick(immediate) : MNEMONICS[1 + rnd_.below(6)]) + " ";
          // The hash belongs to the token, so the fault's range starts at it: "#NOWHERE2" and not
          // "NOWHERE2".
          if (imm) token.insert(0, "#");
        }
        break;
    }
    std::string lead = options_.long_lines && rnd_.one_in(4) ? std::string(MAX_PIECE + rnd_.below(100), ' ') : indent();
    // With eight blanks of indent and "BADVALUE0 " before it, the token starts at 8 + 10 = 18. The
    // comment comes after the token and so does not move it.
    FaultLine line{lead + before + token + after + comment(), lead.size() + before.size(), token};
    return line;
  }

  static Code code_of(Fault fault)
  {
    switch (fault) {
      case Fault::misspelled_mnemonic:
      case Fault::operand_after_none: return Code::undefined_op;
      case Fault::missing_hash: return Code::expect_immediate;
      case Fault::non_decimal_value: return Code::expect_number;
      case Fault::duplicate_label: return Code::duplicate_label;
      case Fault::undefined_name: return Code::undefined_symbol;
    }
    return Code::undefined_op;
  }

  // A non-decimal value needs a definition, so it fits symbol mode alone; an undefined name can be
  // an operand or a data word; the other kinds are about instructions and labels in code.
  static bool fits(Fault fault, Mode mode)
  {
    switch (fault) {
      case Fault::non_decimal_value: return mode == Mode::symbol;
      case Fault::undefined_name: return mode != Mode::symbol;
      default: return mode == Mode::code;
    }
  }

  Program assemble_source()
  {
    // Must come first: it inserts lines, which would shift the slots chosen below.
    rest_of_symbols();
    // Where each fault goes: before line `slot`, which a whole statement
    // ends; one slot may take several.
    struct Placed {
      std::size_t slot;
      Fault fault;
    };
    std::vector<Placed> placed;
    for (std::size_t k = 0; k < options_.faults; ++k) {
      // Covers the six kinds that fault_line, code_of and fits handle. A new kind needs a case in
      // these and a higher bound here.
      auto fault = static_cast<Fault>(rnd_.below(6));
      std::vector<std::size_t> slots;
      // The bound includes end_line_, the slot directly before .END.
      for (std::size_t slot = 0; slot <= end_line_; ++slot) {
        Mode mode = slot == 0 ? Mode::symbol : lines_[slot - 1].mode_after;
        if ((slot == 0 || !lines_[slot - 1].open) && fits(fault, mode)) slots.push_back(slot);
      }
      // Not expected to happen: slot 0 is in symbol mode, and the slot before .END is in code mode
      // after a finished statement, so each kind has a place.
      if (slots.empty()) throw std::logic_error("no place for a fault");
      placed.push_back({rnd_.pick(slots), fault});
    }
    // The merge below walks the faults with a single index and would pass over one that is out of
    // order. Sorting also puts program.faults in source order.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.slot < b.slot; });
    Program program;
    std::string_view end = options_.crlf ? "\r\n" : "\n";
    std::size_t next = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      for (; next < placed.size() && placed[next].slot == i; ++next) {
        Mode mode = i == 0 ? Mode::symbol : lines_[i - 1].mode_after;
        FaultLine line = fault_line(placed[next].fault, mode, next);
        // Must be taken before the line is appended. With 120 bytes written and the token at 18, a
        // fault "0x10" has the range 138 to 142, its end not included.
        std::size_t begin = program.source.size() + line.at;
        program.faults.push_back(
            {placed[next].fault, code_of(placed[next].fault), {begin, begin + line.token.size()}, line.token});
        program.source += line.text;
        program.source += end;
      }
      program.source += lines_[i].text;
      // Only the program's last line may lack its line end, one time in eight.
      if (i + 1 < lines_.size() || !rnd_.one_in(8)) program.source += end;
    }
    return program;
  }

  // All parts draw from this one sequence, so a draw added or removed anywhere changes everything
  // that a seed produces after it.
  Random rnd_;
  ProgramOptions options_;
  std::vector<std::string> symbols_;
  std::vector<std::string> labels_;
  std::size_t first_symbols_ = 0;  // how many the first section defines
  std::size_t next_symbol_ = 0;
  std::size_t next_label_ = 0;
  std::size_t next_mnemonic_ = 0;
  std::int64_t origin_ = -200;
  std::vector<Line> lines_;
  std::size_t end_line_ = 0;  // the .END line's index
};

// Lines that hold no token, without their line end.
std::vector<std::string> empty_lines()
{
  // Several lengths lie around the piece size. A line of 198 characters fits in one piece with its
  // newline; one of 199 is cut, and its newline becomes a piece of its own; 250 blanks make two
  // pieces. The comments stop at 199 characters, because in a longer one the rest would start a
  // new piece and be read as tokens.
  return {";",
          "; a comment",
          "   ; indented",
          "\t; after a tab",
          "",
          " ",
          "\t\t",
          std::string(15, ' ') + ";",
          std::string(16, ' ') + "; past sixteen blanks",
          "; " + std::string(194, 'c'),
          "; " + std::string(196, 'c'),
          "; " + std::string(197, 'c'),
          std::string(198, ' '),
          std::string(199, '\t'),
          std::string(250, ' ')};
}

// A line of `length` characters of tokens, blanks, comments, and now and
// then a CR or a NUL.
std::string noise_line(Random& rnd, std::size_t length)
{
  const std::array<std::string_view, 14> pieces = {"lda",   " ",   "\t",  "x1",    "; c",   ";",  "  ",
                                                   "#Loop", "-12", "nop", ":here", ".CODE", "1 ", "MiXed_42"};
  std::string line;
  while (line.size() < length) {
    if (rnd.one_in(80)) {
      line += rnd.one_in(2) ? '\r' : '\0';
    } else {
      line += rnd.pick(pieces);
    }
  }
  // The last item may overshoot, so it is cut to give the exact length, perhaps in the middle of a
  // word.
  line.resize(length);
  return line;
}

std::vector<std::string> split_lines(std::string_view source)
{
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The loop also runs with start at the end, after a final LF or for an empty source, and leaves
  // through the break without adding an empty line. So "a\nb\n" gives two lines, as does "a\nb".
  while (start <= source.size()) {
    std::size_t lf = source.find('\n', start);
    if (lf == std::string_view::npos) {
      if (start < source.size()) lines.emplace_back(source.substr(start));
      break;
    }
    lines.emplace_back(source.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

// The size of the piece at the start of `rest`: its line when at most 198
// characters come before the newline, or 199 of which the last is a CR;
// otherwise 199 characters.
std::size_t piece_size(std::string_view rest)
{
  std::size_t newline = rest.find('\n');
  if (newline != std::string_view::npos &&
      (newline < MAX_PIECE || (newline == MAX_PIECE && rest[MAX_PIECE - 1] == '\r'))) {
    return newline + 1;
  }
  // At least 1 for a rest that is not empty, which is what makes the loops of the callers advance.
  return std::min(rest.size(), MAX_PIECE);
}

// A piece's text: without its LF or CR LF, and up to its first NUL.
std::string_view piece_text(std::string_view piece)
{
  // The line end goes first, so a CR right before the LF is not part of the text, while any other
  // CR is. Without a NUL, find gives npos and substr keeps everything.
  if (piece.ends_with('\n')) piece.remove_suffix(piece.ends_with("\r\n") ? 2 : 1);
  return piece.substr(0, piece.find('\0'));
}

void carriage_returns(std::string_view text, std::size_t at, std::vector<ReaderEvent>& events)
{
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') events.push_back({ReaderEventKind::lone_cr, at + i, at + i + 1});
  }
}

// The comment and carriage returns of a piece's text at `base`.
void text_events(std::string_view text, std::size_t base, std::vector<ReaderEvent>& events)
{
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // The end of the text counts as a blank, so that a token reaching up to it is closed like the
    // others.
    bool blank = i == text.size() || text[i] == ' ' || text[i] == '\t';
    if (!blank) {
      if (start == std::string_view::npos) start = i;
      continue;
    }
    if (start == std::string_view::npos) continue;
    if (text.substr(start, i - start) == ";") {
      // The comment runs to the end of this piece's text and is reported before the carriage
      // returns inside it, which keeps the events in order of their start.
      events.push_back({ReaderEventKind::comment, base + start, base + text.size()});
      carriage_returns(text.substr(start + 1), base + start + 1, events);
      return;
    }
    // A CR is not a blank here, so each one lies within a token or a comment; looking at the
    // tokens alone misses none.
    carriage_returns(text.substr(start, i - start), base + start, events);
    start = std::string_view::npos;
  }
}

}  // namespace

Program generate_program(std::uint32_t seed, const ProgramOptions& options)
{
  return Builder(seed, options).build();
}

std::string reshape(std::string_view source, std::uint32_t seed, bool keep_meaning)
{
  Random rnd(seed);
  std::vector<std::string> lines = split_lines(source);
  std::vector<std::string> empties = empty_lines();
  std::vector<std::string> out;
  bool crlf = rnd.one_in(3);
  for (std::string& line : lines) {
    // Values from 5 up, 19 of 24, leave the line as it is.
    std::size_t what = rnd.below(24);
    // Noise adds tokens, and blanks in front can push a token across a piece's end and cut it in
    // two. When the meaning must stay, both become a run of empty lines instead.
    if (keep_meaning && (what == 1 || what == 3)) what = 0;
    if (what == 0) {
      // A run of comment and blank lines.
      std::size_t run = rnd.one_in(6) ? rnd.below(301) : rnd.below(12);
      for (std::size_t i = 0; i < run; ++i) out.push_back(rnd.pick(empties));
    } else if (what == 1) {
      out.push_back(noise_line(rnd, 196 + rnd.below(207)));
    } else if (what == 2) {
      // Blanks after the line, to a length around one or two pieces.
      line.resize(std::max(line.size(), 196 + rnd.below(207)), rnd.one_in(2) ? ' ' : '\t');
    } else if (what == 3) {
      // Blanks before it, which may cut one of its tokens at a piece's end.
      line.insert(0, std::string(190 + rnd.below(20), ' '));
    } else if (what == 4 && keep_meaning) {
      // A NUL after the line's text hides what follows it.
      line += std::string_view(" \0lod x ; hidden", 16);
    } else if (what == 4 && !line.empty()) {
      // Reached only when the meaning may change: a NUL hides the rest of the piece, and a CR
      // becomes part of a token or splits nothing.
      line.insert(rnd.below(line.size()), 1, rnd.one_in(2) ? '\0' : '\r');
    }
    out.push_back(std::move(line));
  }
  std::string result;
  for (const std::string& line : out) {
    result += line;
    result += crlf || rnd.one_in(20) ? "\r\n" : "\n";
  }
  // Takes off the final LF; after a CR LF this leaves the CR as the last byte.
  if (!keep_meaning && rnd.one_in(4) && !result.empty()) result.pop_back();
  return result;
}

std::string inflate(std::string_view source, std::size_t bytes, std::uint32_t seed)
{
  Random rnd(seed);
  std::vector<std::string> empties = empty_lines();
  std::string front;
  // Adds whole lines only, so the source still starts at the beginning of a piece and its tokens
  // stay the same, with offsets and line numbers shifted. The result passes the wanted size by at
  // most 251 bytes, as the longest line is 250 blanks and a CR LF. A source already that long
  // comes back unchanged.
  while (front.size() + source.size() < bytes) {
    front += rnd.pick(empties);
    front += rnd.one_in(3) ? "\r\n" : "\n";
  }
  return front + std::string(source);
}

std::vector<ModelToken> model_tokens(std::string_view source)
{
  std::vector<ModelToken> tokens;
  std::int64_t line = 0;
  std::size_t base = 0;
  while (base < source.size()) {
    std::size_t size = piece_size(source.substr(base));
    std::string_view text = piece_text(source.substr(base, size));
    // Counts pieces, not newlines, from 1: a line of 250 characters takes two numbers.
    ++line;
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      bool blank = i == text.size() || text[i] == ' ' || text[i] == '\t';
      if (!blank) {
        if (start == std::string_view::npos) start = i;
        continue;
      }
      if (start == std::string_view::npos) continue;
      std::string token(text.substr(start, i - start));
      // Skips the rest of this piece only. The next piece is read afresh, even if it continues the
      // same comment.
      if (token == ";") break;
      for (char& c : token) {
        // Changes ASCII letters alone, so the bytes of other characters stay as they are, whatever
        // the locale.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      tokens.push_back({{base + start, base + i}, line, std::move(token)});
      start = std::string_view::npos;
    }
    base += size;
  }
  return tokens;
}

std::vector<ReaderEvent> model_reader_events(std::string_view source)
{
  std::vector<ReaderEvent> events;
  bool goes_on = false;  // the piece before ended without its line's newline
  for (std::size_t base = 0; base < source.size();) {
    std::string_view piece = source.substr(base, piece_size(source.substr(base)));
    // An empty range at the start of the following piece. Nothing is reported when the source just
    // ends without a newline, as no piece follows.
    if (goes_on) events.push_back({ReaderEventKind::piece_cut, base, base});
    goes_on = !piece.ends_with('\n');
    std::string_view text = piece_text(piece);
    text_events(text, base, events);
    // The text is shorter than the piece because of a line end or a NUL; only the second is an
    // event. One is reported per piece, the first, since nothing after it is looked at.
    if (text.size() < piece.size() && piece[text.size()] == '\0') {
      events.push_back({ReaderEventKind::nul_byte, base + text.size(), base + text.size() + 1});
    }
    base += piece.size();
  }
  return events;
}

std::int64_t line_at(std::string_view source, std::size_t offset)
{
  std::int64_t line = 0;
  for (std::size_t base = 0; base < source.size();) {
    base += piece_size(source.substr(base));
    ++line;
    // base is now the first byte after the piece. In a line of 250 characters offset 198 gives 1
    // and offset 199 gives 2. An offset at or past the end gives the last piece's number, and an
    // empty source gives 0.
    if (offset < base) break;
  }
  return line;
}

}  // namespace vesk::test

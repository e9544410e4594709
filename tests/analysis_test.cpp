// The analysis, as the teaching tools meet it: its outcome is the
// program's byte for byte, every token it records lies where the reader's
// rules put it, the listing is the object text line by line, every use of
// a name leads to its definition, and after an error it goes on to report
// each of the others at its own token. Checked on hand-picked sources and
// on a few thousand generated ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "generate.h"
#include "support.h"
#include "vesk/analysis.h"

namespace vesk {
namespace {

std::string upper(std::string_view text)
{
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string_view text_of(std::string_view source, SourceRange r)
{
  return source.substr(r.begin, r.end - r.begin);
}

// What vesk printed, taken apart: the pass, the line number and the
// message text without the token.
struct Printed {
  int pass = 0;
  std::int64_t line = 0;
  std::string message;
};

Printed taken_apart(std::string_view diagnostic)
{
  Printed p;
  p.pass = diagnostic.starts_with("pass 1 ") ? 1 : diagnostic.starts_with("pass 2 ") ? 2 : 0;
  std::size_t line = diagnostic.find(" line ");
  std::size_t error = diagnostic.find(" error: ");
  if (p.pass == 0 || line == std::string_view::npos || error == std::string_view::npos) return p;
  p.line = std::stoll(std::string(diagnostic.substr(line + 6, error - line - 6)));
  std::string_view rest = diagnostic.substr(error + 8);
  std::size_t stop = std::min(rest.find('\n'), p.pass == 1 ? rest.find(" symbol ") : std::string_view::npos);
  p.message = std::string(rest.substr(0, stop));
  return p;
}

// The outcome is the program's: how it ended, what it printed first and
// the object text that it writes.
void expect_outcome(const Analysis& a, const test::Outcome& vesk, const std::string& what)
{
  EXPECT_EQ(a.end, vesk.end) << what;
  EXPECT_EQ(a.first_diagnostic, vesk.diagnostic) << what;
  if (vesk.end == RunEnd::pass1_error) {
    EXPECT_EQ(a.object, "") << what;
  } else {
    EXPECT_EQ(a.object, vesk.object) << what;
  }
}

// Every recorded token is one that the reader's rules hand out, at the
// same bytes and with the line number of its piece; the tokens that are
// not recorded before the last one are the tokens at fault of errors.
void expect_positions(std::string_view source, const Analysis& a, const std::string& what)
{
  std::vector<test::ModelToken> model = test::model_tokens(source);
  std::size_t m = 0;
  std::size_t previous_end = 0;
  for (std::size_t i = 0; i < a.tokens.size(); ++i) {
    const TokenInfo& t = a.tokens[i];
    // Built only for a failure's message.
    auto at = [&] { return what + ", token " + std::to_string(i) + " at " + std::to_string(t.range.begin); };
    ASSERT_LT(t.range.begin, t.range.end) << at();
    ASSERT_LE(t.range.end, source.size()) << at();
    ASSERT_GE(t.range.begin, previous_end) << at() << ": out of order or overlapping";
    previous_end = t.range.end;
    EXPECT_EQ(text_of(source, t.range).find_first_of(" \t\n"), std::string_view::npos) << at();
    // The model's tokens that this one skips were never handed to a hook:
    // each is an error's token.
    for (; m < model.size() && model[m].range.begin < t.range.begin; ++m) {
      bool at_fault = std::any_of(a.diagnostics.begin(), a.diagnostics.end(), [&](const Diagnostic& d) {
        return d.severity == Severity::error && d.range.begin == model[m].range.begin;
      });
      EXPECT_TRUE(at_fault) << at() << ": skips " << testing::PrintToString(model[m].text) << " at "
                            << model[m].range.begin;
    }
    ASSERT_LT(m, model.size()) << at() << ": no such token";
    ASSERT_EQ(model[m].range.begin, t.range.begin) << at() << ": no token starts here";
    EXPECT_EQ(model[m].range.end, t.range.end) << at();
    EXPECT_EQ(model[m].line, t.line) << at() << " " << testing::PrintToString(model[m].text);
    EXPECT_EQ(upper(text_of(source, t.range)), model[m].text) << at();
    ++m;
  }
  if (a.end != RunEnd::pass1_error) {
    // A program that parsed was read to its .END, and no further.
    ASSERT_FALSE(a.tokens.empty()) << what;
    EXPECT_EQ(upper(text_of(source, a.tokens.back().range)), ".END") << what;
    EXPECT_EQ(a.tokens.back().role, TokenRole::directive) << what;
  }
}

// The listing is the object text, line by line, and each line leads to
// the tokens it came from.
void expect_listing(std::string_view source, const Analysis& a, const std::string& what)
{
  std::string joined;
  for (const ObjectLine& line : a.object_lines) {
    ASSERT_LE(line.text.end, a.object.size()) << what;
    joined += text_of(a.object, line.text);
    joined += "\n";
  }
  ASSERT_EQ(joined, a.object) << what;
  auto token = [&](std::int32_t index) -> const TokenInfo* {
    return index >= 0 && static_cast<std::size_t>(index) < a.tokens.size() ? &a.tokens[static_cast<std::size_t>(index)]
                                                                           : nullptr;
  };
  for (std::size_t i = 0; i < a.object_lines.size(); ++i) {
    const ObjectLine& line = a.object_lines[i];
    std::string_view text = text_of(a.object, line.text);
    auto at = [&] {
      return what + ", object line " + std::to_string(i) + " " + testing::PrintToString(std::string(text));
    };
    const TokenInfo* from = token(line.token);
    const TokenInfo* value = token(line.value_token);
    switch (line.kind) {
      case ObjectLineKind::address: {
        ASSERT_TRUE(value != nullptr && value->role == TokenRole::origin) << at();
        EXPECT_EQ(text, "a " + std::to_string(line.value)) << at();
        EXPECT_EQ(std::stoll(std::string(text_of(source, value->range))), line.value) << at();
        EXPECT_EQ(line.address, line.value) << at();
        ASSERT_TRUE(from != nullptr && from->role == TokenRole::directive) << at();
        EXPECT_TRUE(upper(text_of(source, from->range)) == ".CODE" || upper(text_of(source, from->range)) == ".DATA")
            << at();
        break;
      }
      case ObjectLineKind::instruction: {
        ASSERT_TRUE(from != nullptr && from->role == TokenRole::mnemonic) << at();
        EXPECT_TRUE(text.starts_with("L ") || text.starts_with("R ") || text.starts_with("I ")) << at();
        EXPECT_EQ(from->address, line.address) << at();
        bool none = line.opcode == 0 || line.opcode == 36 || line.opcode == 37;
        if (none) {
          EXPECT_EQ(line.value_token, -1) << at();
        } else {
          ASSERT_TRUE(value != nullptr && value->role == TokenRole::operand) << at();
          EXPECT_GT(line.value_token, line.token) << at();
        }
        EXPECT_TRUE(text.ends_with(" " + std::to_string(line.value))) << at();
        break;
      }
      case ObjectLineKind::word:
        ASSERT_TRUE(from != nullptr && from->role == TokenRole::data_word) << at();
        EXPECT_EQ(line.value_token, line.token) << at();
        EXPECT_EQ(text, "w " + std::to_string(line.value)) << at();
        EXPECT_EQ(from->address, line.address) << at();
        break;
      case ObjectLineKind::end:
        EXPECT_EQ(text, "e") << at();
        EXPECT_EQ(i + 1, a.object_lines.size()) << at();
        ASSERT_TRUE(from != nullptr) << at();
        EXPECT_EQ(upper(text_of(source, from->range)), ".END") << at();
        break;
    }
    // An operand or word that names something gives that name's value.
    if (value != nullptr && value->symbol > 0 && line.kind != ObjectLineKind::address) {
      auto name =
          std::find_if(a.names.begin(), a.names.end(), [&](const NameInfo& n) { return n.symbol == value->symbol; });
      ASSERT_NE(name, a.names.end()) << at();
      EXPECT_EQ(name->value, line.value) << at() << " " << name->name;
      if (name->kind == NameKind::label) {
        EXPECT_EQ(a.tokens[static_cast<std::size_t>(name->definition)].address, line.value)
            << at() << " " << name->name;
      }
    }
  }
  if (a.end == RunEnd::complete) {
    ASSERT_FALSE(a.object_lines.empty()) << what;
    EXPECT_EQ(a.object_lines.back().kind, ObjectLineKind::end) << what;
  }
}

// A token that no role took (the token at fault, or one on the rest of its
// line) still uses the program's name it spells.
bool uses_a_name(TokenRole role)
{
  return role == TokenRole::operand || role == TokenRole::data_word || role == TokenRole::mnemonic ||
         role == TokenRole::unknown;
}

// The name a use's text spells: itself, or without the # of an immediate.
bool spells(std::string_view use, const std::string& name)
{
  std::string text = upper(use);
  return text == name || (text.starts_with('#') && text.substr(1) == name);
}

// Every use of a name leads to its definition, and each name lists
// exactly its uses.
void expect_cross_reference(std::string_view source, const Analysis& a, const std::string& what)
{
  std::vector<std::vector<std::int32_t>> uses;
  for (std::size_t t = 0; t < a.tokens.size(); ++t) {
    const TokenInfo& token = a.tokens[t];
    if (token.symbol <= 0 || !uses_a_name(token.role)) continue;
    auto name =
        std::find_if(a.names.begin(), a.names.end(), [&](const NameInfo& n) { return n.symbol == token.symbol; });
    auto at = [&] { return what + ", use " + testing::PrintToString(std::string(text_of(source, token.range))); };
    ASSERT_NE(name, a.names.end()) << at() << ": names nothing";
    EXPECT_TRUE(spells(text_of(source, token.range), name->name)) << at() << " as " << name->name;
    if (name->definition >= 0) {
      const TokenInfo& def = a.tokens[static_cast<std::size_t>(name->definition)];
      EXPECT_EQ(def.symbol, token.symbol) << at();
      EXPECT_TRUE(def.role == TokenRole::label || def.role == TokenRole::symbol_name) << at();
      std::string_view defined = text_of(source, def.range);
      // A label written "NAME:" is read, once an error, as :NAME.
      if (def.role == TokenRole::label)
        defined = defined.starts_with(':') ? defined.substr(1) : defined.substr(0, defined.size() - 1);
      EXPECT_EQ(upper(defined), name->name) << at();
    }
  }
  for (const NameInfo& name : a.names) {
    std::vector<std::int32_t> expected;
    for (std::size_t t = 0; t < a.tokens.size(); ++t) {
      if (a.tokens[t].symbol == name.symbol && uses_a_name(a.tokens[t].role)) {
        expected.push_back(static_cast<std::int32_t>(t));
      }
    }
    EXPECT_EQ(name.uses, expected) << what << ", name " << name.name;
    EXPECT_TRUE(std::is_sorted(name.uses.begin(), name.uses.end())) << what << ", name " << name.name;
  }
  EXPECT_TRUE(std::is_sorted(a.names.begin(), a.names.end(), [](const NameInfo& x, const NameInfo& y) {
    return x.symbol < y.symbol;
  })) << what;
}

// The error that the program prints comes first; the other errors follow
// in source order, and the warnings after them.
void expect_diagnostics(const Analysis& a, const test::Outcome& vesk, const std::string& what)
{
  auto first_warning = std::find_if(a.diagnostics.begin(), a.diagnostics.end(),
                                    [](const Diagnostic& d) { return d.severity == Severity::warning; });
  EXPECT_TRUE(std::all_of(first_warning, a.diagnostics.end(),
                          [](const Diagnostic& d) { return d.severity == Severity::warning; }))
      << what << ": an error after a warning";
  for (const Diagnostic& d : a.diagnostics) {
    EXPECT_EQ(d.severity, code_info(d.code).severity) << what << " " << d.message;
    EXPECT_TRUE(d.help().starts_with(code_info(d.code).help)) << what << " " << d.message;
  }
  auto by_place = [](const Diagnostic& x, const Diagnostic& y) { return x.range.begin < y.range.begin; };
  EXPECT_TRUE(std::is_sorted(first_warning, a.diagnostics.end(), by_place)) << what;
  if (vesk.end == RunEnd::complete) {
    EXPECT_EQ(first_warning, a.diagnostics.begin())
        << what << ": errors in a program that assembles, the first " << a.diagnostics.front().message;
    return;
  }
  ASSERT_NE(first_warning, a.diagnostics.begin()) << what << ": no error";
  EXPECT_TRUE(std::is_sorted(a.diagnostics.begin() + 1, first_warning, by_place)) << what;
  Printed printed = taken_apart(vesk.diagnostic);
  const Diagnostic& first = a.diagnostics.front();
  EXPECT_TRUE(first.message.starts_with(printed.message))
      << what << ": " << testing::PrintToString(first.message) << " for " << testing::PrintToString(vesk.diagnostic);
  EXPECT_EQ(first.line, printed.line) << what;
}

// Every property at once, on one source.
void expect_properties(std::string_view source, const std::string& what)
{
  Analysis a = analyse(source);
  test::Outcome vesk = test::assemble_text(source);
  expect_outcome(a, vesk, what);
  expect_positions(source, a, what);
  expect_listing(source, a, what);
  expect_cross_reference(source, a, what);
  expect_diagnostics(a, vesk, what);
}

std::vector<std::filesystem::path> sources_in(const std::string& directory)
{
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().extension() == ".s") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Sources that people wrote, and the edge cases of the reader and the
// passes.
std::vector<std::string> hand_picked()
{
  using namespace std::string_literals;
  return {
      "",
      ".END",
      ".CODE 0\nRET 5\n.END\n",
      ".CODE 0\n  lod x\n  LDA y\n.END\n",
      ".CODE 0\nLDA NOWHERE\n.END\n",
      ".CODE 0\nLDA #5 ; a name #5\n.END\n",
      ".CODE X\nNOP\n:L JMP L\n.DATA Y\n1 2\n.END\n",
      ".SYMBOL\nA 1\nA 2\nB 0x10\n.CODE 0\nLDA A\nLDA B\n.END\n",
      ".CODE 0\n:LOOP NOP\n:LOOP NOP\nJMP LOOP\n.END\n",
      ".CODE 0\nR7 X\nR1 X\n.DATA 5\nLDA ADD\n.END\n",
      ".CODE 0\nJMP .END\n.END\n",
      ".CODE 0\nLDA x\n.END after the end\n",
      ".CODE 0\nLDA\n",
      ".CODE 2147483647\nNOP\nNOP\n.END\n",
      ".DATA 0\n4294967296 -2147483648\n.END\n",
      ".CODE 0\n JMP THIS_NAME_IS_FAR_TOO_LONG_FOR_VESK\n.END\n",
      ".CODE 0\r\nlda x\r\nx:\r\n.END\r\n",
      ".CODE 0\nlda a\0b c\nNOP\n.END\n"s,
      ".CODE 0\n" + std::string(196, ' ') + "lda x\n:X .END\n",
      ".CODE 0\n" + std::string(197, ' ') + "lda x\r\n:X .END\n",
      "\r" + std::string(198, ' ') + "\r\n.CODE 0 NOP .END x\r",
      ".CODE 0\nLDA x;y\nNOP;\n.END\n",
  };
}

TEST(Analysis, OutcomePositionsListingAndNamesHoldOnWrittenSources)
{
  std::size_t count = 0;
  for (const std::string& dir : {std::string(VESK_EXAMPLES_DIR), std::string(VESK_GOLDEN_DIR)}) {
    for (const std::filesystem::path& path : sources_in(dir)) {
      expect_properties(test::read_file(path.string()), path.filename().string());
      ++count;
    }
  }
  for (const std::string& source : hand_picked()) {
    expect_properties(source, testing::PrintToString(source));
    ++count;
  }
  EXPECT_GT(count, 30U);
}

TEST(Analysis, GeneratedProgramsAssembleAndTheirAnalysisHolds)
{
  for (std::uint32_t seed = 1; seed <= 1000; ++seed) {
    test::ProgramOptions options;
    options.crlf = seed % 5 == 0;
    options.long_lines = seed % 3 == 0;
    test::Program p = test::generate_program(seed, options);
    std::string what = "program " + std::to_string(seed);
    test::Outcome vesk = test::assemble_text(p.source);
    ASSERT_EQ(vesk.end, RunEnd::complete) << what << ": " << vesk.diagnostic << p.source;
    expect_properties(p.source, what);
  }
}

TEST(Analysis, PropertiesHoldInEveryShapeOfSource)
{
  for (std::uint32_t seed = 1; seed <= 1500; ++seed) {
    test::ProgramOptions options;
    options.faults = seed % 4 == 0 ? 1 + seed % 5 : 0;
    test::Program p = test::generate_program(seed + 10'000, options);
    bool keep_meaning = seed % 2 == 1;
    std::string source = test::reshape(p.source, seed, keep_meaning);
    std::string what = "reshaped " + std::to_string(seed);
    expect_properties(source, what);
    if (keep_meaning && options.faults == 0) {
      // The same program in another shape: the same object text.
      EXPECT_EQ(analyse(source).object, test::assemble_text(p.source).object) << what;
    }
    if (HasFailure()) {
      ADD_FAILURE() << what << " is " << testing::PrintToString(source);
      return;
    }
  }
}

TEST(Analysis, PropertiesHoldInSourcesLargerThanTheReadersBlock)
{
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    test::ProgramOptions options;
    options.faults = seed % 2 == 0 ? seed / 2 : 0;
    options.crlf = seed % 3 == 0;
    test::Program p = test::generate_program(seed + 20'000, options);
    std::string source = test::inflate(p.source, 128 * 1024 + seed * 20'000, seed);
    if (seed > 4) source = test::reshape(source, seed);
    ASSERT_GT(source.size(), READ_BLOCK_SIZE);
    expect_properties(source, "inflated " + std::to_string(seed));
  }
}

const char* name_of(test::Fault fault)
{
  switch (fault) {
    case test::Fault::misspelled_mnemonic: return "misspelled mnemonic";
    case test::Fault::missing_hash: return "missing #";
    case test::Fault::non_decimal_value: return "non-decimal value";
    case test::Fault::duplicate_label: return "duplicate label";
    case test::Fault::operand_after_none: return "operand after a mnemonic without one";
    case test::Fault::undefined_name: return "undefined name";
  }
  return "?";
}

// Goes on after every error: each of the faults put in is reported, at its
// token and with its code, and nothing else is; the program prints the
// first of them in its own order.
TEST(Analysis, ReportsExactlyTheFaultsPutIntoAProgram)
{
  std::size_t programs = 0;
  for (std::uint32_t seed = 1; seed <= 600; ++seed) {
    test::ProgramOptions options;
    options.faults = 1 + seed % 6;
    options.crlf = seed % 7 == 0;
    options.long_lines = seed % 5 == 0;
    test::Program p = test::generate_program(seed + 30'000, options);
    std::string what = "faulty program " + std::to_string(seed) + ":\n" + p.source;
    for (const test::Injected& f : p.faults) what += "\n  put in: " + std::string(name_of(f.fault)) + " " + f.token;
    Analysis a = analyse(p.source);
    test::Outcome vesk = test::assemble_text(p.source);
    expect_outcome(a, vesk, what);
    expect_positions(p.source, a, what);
    expect_listing(p.source, a, what);
    expect_cross_reference(p.source, a, what);
    expect_diagnostics(a, vesk, what);

    std::vector<const Diagnostic*> errors;
    for (const Diagnostic& d : a.diagnostics) {
      if (d.severity == Severity::error) errors.push_back(&d);
    }
    ASSERT_EQ(errors.size(), p.faults.size()) << what;
    // The program's first error: the first pass-1 fault, or if there is
    // none, the first undefined name.
    auto first = std::find_if(p.faults.begin(), p.faults.end(),
                              [](const test::Injected& f) { return f.fault != test::Fault::undefined_name; });
    if (first == p.faults.end()) first = p.faults.begin();
    std::vector<const test::Injected*> expected{&*first};
    for (const test::Injected& f : p.faults) {
      if (&f != &*first) expected.push_back(&f);
    }
    std::vector<test::ModelToken> model = test::model_tokens(p.source);
    for (std::size_t i = 0; i < errors.size(); ++i) {
      const Diagnostic& d = *errors[i];
      const test::Injected& f = *expected[i];
      std::string at =
          what + "\n  error " + std::to_string(i) + ": " + d.message + ", expected " + name_of(f.fault) + " " + f.token;
      EXPECT_EQ(d.code, f.code) << at;
      EXPECT_EQ(d.range.begin, f.range.begin) << at;
      EXPECT_EQ(d.range.end, f.range.end) << at;
      // A pass-2 message names the symbol, without the # of an immediate.
      std::string named = upper(f.token);
      if (f.fault == test::Fault::undefined_name && named.starts_with('#')) named.erase(0, 1);
      EXPECT_TRUE(d.message.ends_with(" " + named)) << at;
      if (f.fault == test::Fault::operand_after_none) {
        EXPECT_NE(d.help().find("takes no operand"), std::string::npos) << at;
      }
      auto token = std::find_if(model.begin(), model.end(),
                                [&](const test::ModelToken& t) { return t.range.begin == f.range.begin; });
      ASSERT_NE(token, model.end()) << at;
      EXPECT_EQ(d.line, token->line) << at;
      if (i == 0) {
        Printed printed = taken_apart(vesk.diagnostic);
        EXPECT_EQ(printed.pass, f.fault == test::Fault::undefined_name ? 2 : 1) << at;
        EXPECT_EQ(printed.line, token->line) << at;
        if (printed.pass == 1) {
          EXPECT_NE(vesk.diagnostic.find(" symbol " + upper(f.token) + "\n"), std::string::npos)
              << at << vesk.diagnostic;
        }
      }
    }
    ++programs;
    if (HasFailure()) return;
  }
  EXPECT_EQ(programs, 600U);
}

// How it goes on after an error, case by case: the errors it reports, in
// order, by code and token.
TEST(Analysis, GoesOnAfterAnErrorAtTheNextLine)
{
  struct Case {
    std::string source;
    std::vector<std::pair<Code, std::string>> errors;
  };
  const std::vector<Case> cases = {
      // A name whose definition failed is not reported again where it is used.
      {".SYMBOL\nB 0x10\n.CODE 0\nLDA B\n.END\n", {{Code::expect_number, "0x10"}}},
      {".CODE X\nNOP\n:L JMP L\n.END\n", {{Code::expect_number, "X"}}},
      // The rest of the line is skipped, the next line read.
      {".CODE 0 lod x nop\nnop\nlod\n.END\n", {{Code::undefined_op, "lod"}, {Code::undefined_op, "lod"}}},
      {".DATA 0\n4294967296 x\n.END\n", {{Code::number_range, "4294967296"}, {Code::undefined_symbol, "x"}}},
      // Pass 2 runs over what parsed; the program's first error stays first.
      {".CODE 0\nLDA NOWHERE\nLDAX 1\nJMP THERE\n.END\n",
       {{Code::undefined_op, "LDAX"}, {Code::undefined_symbol, "NOWHERE"}, {Code::undefined_symbol, "THERE"}}},
      {".CODE 0\nRET 5\nADDI 1\n:R1\n.END\n",
       {{Code::undefined_op, "5"}, {Code::expect_immediate, "1"}, {Code::duplicate_label, ":R1"}}},
      // Errors that end the source end the analysis.
      {".CODE 0\nlod\nLDA\n", {{Code::undefined_op, "lod"}, {Code::unexpected_eof, ""}}},
  };
  for (const Case& c : cases) {
    Analysis a = analyse(c.source);
    std::vector<std::pair<Code, std::string>> errors;
    for (const Diagnostic& d : a.diagnostics) {
      if (d.severity == Severity::error) errors.emplace_back(d.code, std::string(text_of(c.source, d.range)));
    }
    std::string what = testing::PrintToString(c.source);
    EXPECT_EQ(errors.size(), c.errors.size()) << what;
    for (std::size_t i = 0; i < std::min(errors.size(), c.errors.size()); ++i) {
      EXPECT_EQ(code_info(errors[i].first).name, code_info(c.errors[i].first).name) << what << " error " << i;
      EXPECT_EQ(errors[i].second, c.errors[i].second) << what << " error " << i;
    }
    expect_properties(c.source, what);
  }
}

// Asked to keep at most a few diagnostics, the analysis keeps the first of
// them (the program's own first) and says it cut the rest; at an error past
// them it stops reading. Its outcome stays the program's.
TEST(Analysis, KeepsAtMostTheDiagnosticsAskedFor)
{
  struct Case {
    std::string source;
    std::size_t most;
    std::size_t kept;
    bool cut;
  };
  const std::string errors = ".CODE 0\nX1\nX2\nX3\nX4\n:L JMP L\n.END\n";  // four errors
  const std::string pass2 = ".CODE 0\nLDA A\nLDA B\nLDA C\n.END\n";        // three, in pass 2
  const std::string warnings = ".SYMBOL\nA 1\nB 2\nC 3\n.CODE 0\n.END\n";  // three unused names
  const std::vector<Case> cases = {
      {errors, 4, 4, false}, {errors, 3, 3, true}, {errors, 1, 1, true},    {errors, 0, 1, true},
      {pass2, 3, 3, false},  {pass2, 2, 2, true},  {warnings, 3, 3, false}, {warnings, 2, 2, true},
  };
  for (const Case& c : cases) {
    std::string what = testing::PrintToString(c.source) + " at most " + std::to_string(c.most);
    Analysis all = analyse(c.source);
    Analysis some = analyse(c.source, c.most);
    EXPECT_EQ(some.diagnostics.size(), c.kept) << what;
    EXPECT_EQ(some.diagnostics_cut, c.cut) << what;
    EXPECT_FALSE(all.diagnostics_cut) << what;
    for (std::size_t i = 0; i < std::min(some.diagnostics.size(), all.diagnostics.size()); ++i) {
      EXPECT_EQ(some.diagnostics[i].message, all.diagnostics[i].message) << what << " diagnostic " << i;
    }
    EXPECT_EQ(some.end, all.end) << what;
    EXPECT_EQ(some.first_diagnostic, all.first_diagnostic) << what;
    EXPECT_EQ(some.object, all.object) << what;
  }
  // Stopped at the fourth error, the analysis read no further: the label
  // after it is no token of the analysis.
  Analysis some = analyse(errors, 3);
  EXPECT_TRUE(std::none_of(some.tokens.begin(), some.tokens.end(),
                           [](const TokenInfo& t) { return t.role == TokenRole::label; }));
}

// A line is read in pieces when it is longer than a piece: 198 characters
// before its LF (or CR LF), 199 for a last line without one. Every such
// line is reported once, from where its second piece starts, however the
// lines around it run; with and without carriage returns, which the
// analysis reads by another way.
TEST(Analysis, FindsEveryLineLongerThanAPiece)
{
  const auto lengths = std::to_array<std::size_t>({0, 1, 20, 197, 198, 199, 200, 397, 398, 399, 600});
  for (std::uint32_t round = 0; round < 400; ++round) {
    std::mt19937 random(round);  // each round is the same layout every time
    bool crlf = round % 4 == 3;
    std::string source;
    std::vector<SourceRange> expected;
    std::size_t lines = 1 + random() % 40;
    for (std::size_t i = 0; i < lines; ++i) {
      std::size_t length = random() % 3 == 0 ? random() % 450 : lengths[random() % lengths.size()];
      bool last = i + 1 == lines && random() % 2 == 0;
      std::size_t start = source.size();
      source.append(length, 'x');
      if (!last) source += crlf ? "\r\n" : "\n";
      // The range runs to the LF, over a CR before it.
      std::size_t end = start + length + (crlf && !last ? 1 : 0);
      if (length > (last ? MAX_PIECE : MAX_PIECE - 1)) {
        expected.push_back({start + MAX_PIECE - 1, std::max(end, start + MAX_PIECE)});
      }
    }
    Analysis a = analyse(source);
    std::vector<SourceRange> found;
    for (const Diagnostic& d : a.diagnostics) {
      if (d.code == Code::line_in_pieces) found.push_back(d.range);
    }
    std::string what = "round " + std::to_string(round) + ": " + testing::PrintToString(source);
    ASSERT_EQ(found.size(), expected.size()) << what;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].begin, expected[i].begin) << what << " line in pieces " << i;
      EXPECT_EQ(found[i].end, expected[i].end) << what << " line in pieces " << i;
    }
  }
}

// The real program prints what the analysis says it prints and writes the
// object text that it says, or none.
TEST(Analysis, OutcomeIsWhatTheProgramPrintsAndWrites)
{
  std::vector<std::string> sources = hand_picked();
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    test::ProgramOptions options;
    options.faults = seed % 3 == 0 ? 0 : seed % 4;
    options.crlf = seed % 2 == 0;
    sources.push_back(test::generate_program(seed + 40'000, options).source);
  }
  test::Program undefined_only = test::generate_program(40'100);
  undefined_only.source.insert(undefined_only.source.rfind(".END"), "\n.CODE 9000 LDA NOWHERE\n");
  sources.push_back(undefined_only.source);
  bool saw_pass2_error = false;
  for (const std::string& source : sources) {
    std::string what = testing::PrintToString(source);
    Analysis a = analyse(source);
    saw_pass2_error = saw_pass2_error || a.end == RunEnd::pass2_error;
    test::ScratchDir dir;
    test::write_file(dir.file("prog.s"), source);
    test::Process p = test::run_vesk({"prog.s"}, dir.path());
    EXPECT_EQ(p.out, a.first_diagnostic) << what;
    EXPECT_EQ(p.status, a.end == RunEnd::complete ? 0 : 1) << what;
    EXPECT_EQ(test::file_exists(dir.file("prog.obj")), a.end != RunEnd::pass1_error) << what;
    if (a.end != RunEnd::pass1_error) {
      EXPECT_EQ(test::read_file(dir.file("prog.obj")), a.object) << what;
    }
  }
  EXPECT_TRUE(saw_pass2_error);
}

}  // namespace
}  // namespace vesk

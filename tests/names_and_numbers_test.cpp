// Names near the length limit stay apart byte for byte, and decimal numbers
// of every length keep their value wherever a program writes them: as data
// words, origins, symbol values and operands.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support.h"

namespace vesk {
namespace {

// The object file and standard output of one run through the program.
struct ProgramRun {
  std::string out;
  int status = -1;
  std::optional<std::string> object;
};

ProgramRun run_program(const std::string& source)
{
  test::ScratchDir dir;
  test::write_file(dir.file("prog.s"), source);
  test::Process p = test::run_vesk({"prog.s"}, dir.path());
  ProgramRun run{p.out, p.status, std::nullopt};
  if (test::file_exists(dir.file("prog.obj"))) run.object = test::read_file(dir.file("prog.obj"));
  return run;
}

std::string upper(std::string text)
{
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Characters of every sort that a name may hold, none twice in a row, so
// that a lost or doubled byte changes the name.
const std::string MIXED = "QwErTyUiOp_AsDfGhJkL.ZxCvBnM-12$x7Yq9@z";

// A character that differs from c even after upper-casing.
char other_than(char c)
{
  if (c >= 'a' && c <= 'z') return c == 'z' ? 'a' : static_cast<char>(c + 1);
  if (c >= 'A' && c <= 'Z') return c == 'Z' ? 'A' : static_cast<char>(c + 1);
  if (c >= '0' && c <= '9') return c == '9' ? '0' : static_cast<char>(c + 1);
  return c == '_' ? '.' : '_';
}

// A name of `length` characters, then every name that differs from it in
// one position, then the names of the other lengths from 25 to 31 that
// start like it.
std::vector<std::string> near_names(std::size_t length)
{
  std::string base = MIXED.substr(0, length);
  std::vector<std::string> names = {base};
  for (std::size_t i = 0; i < length; ++i) {
    std::string name = base;
    name[i] = other_than(name[i]);
    names.push_back(name);
  }
  for (std::size_t other = 25; other <= 31; ++other) {
    if (other != length) names.push_back(MIXED.substr(0, other));
  }
  return names;
}

TEST(NamesInPrograms, DifferingInOneCharacterNearTheLimitAreSeparateSymbols)
{
  for (std::size_t length = 25; length <= 31; ++length) {
    const std::vector<std::string> names = near_names(length);
    // Symbols with values of their own, used upper-cased as operands in the
    // reverse order and as data words in order.
    std::string source = ".SYMBOL\n";
    std::string code = "a 0\n";
    std::string data = "a 100\n";
    for (std::size_t i = 0; i < names.size(); ++i) source += names[i] + " " + std::to_string(7000 + 13 * i) + "\n";
    source += ".CODE 0\n";
    for (std::size_t i = names.size(); i-- > 0;) {
      source += "  LDA " + upper(names[i]) + "\n";
      code += "L 1 " + std::to_string(7000 + 13 * i) + "\n";
    }
    source += ".DATA 100\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
      source += "  " + names[i] + "\n";
      data += "w " + std::to_string(7000 + 13 * i) + "\n";
    }
    source += ".END\n";
    ProgramRun run = run_program(source);
    EXPECT_EQ(run.out, "") << "symbols of " << length << " characters";
    EXPECT_EQ(run.status, 0) << "symbols of " << length << " characters";
    EXPECT_EQ(run.object, code + data + "e\n") << "symbols of " << length << " characters";

    // The same names as labels, one instruction apart.
    std::string labels = ".CODE 500\n";
    std::string expected = "a 500\n";
    for (const std::string& name : names) {
      labels += ":" + name + " NOP\n";
      expected += "L 0 0\n";
    }
    labels += ".DATA 0\n";
    expected += "a 0\n";
    for (std::size_t i = names.size(); i-- > 0;) {
      labels += upper(names[i]) + "\n";
      expected += "w " + std::to_string(500 + i) + "\n";
    }
    labels += ".END\n";
    run = run_program(labels);
    EXPECT_EQ(run.out, "") << "labels of " << length << " characters";
    EXPECT_EQ(run.object, expected + "e\n") << "labels of " << length << " characters";
  }
}

TEST(NamesInPrograms, ThirtyTwoCharactersOrMoreAreTooLong)
{
  struct Case {
    std::string line;   // before the name
    std::string shown;  // what stands before the name in the token
  };
  const std::vector<Case> places = {
      {"", ""},                       // a symbol's name
      {".CODE 0 :", ":"},             // a label
      {".CODE 0 LDA ", ""},           // a plain operand
      {".CODE 0 ADDI #", "#"},        // an immediate operand
      {".DATA 0 ", ""},               // a data word
      {".SYMBOL A 1 .DATA 0 A ", ""}  // a data word after a good one
  };
  std::string long_mixed;
  while (long_mixed.size() < 150) long_mixed += MIXED;
  for (std::size_t length : {32U, 33U, 40U, 64U, 150U}) {
    std::string name = long_mixed.substr(0, length);
    for (const Case& c : places) {
      std::string line = c.line + name + (c.line.empty() ? " 1" : "") + "\n";
      std::string expected = "pass 1 line 1 error: name too long symbol " + c.shown + upper(name) + "\n" + line;
      test::Outcome o = test::assemble_text(line + ".END\n");
      EXPECT_EQ(o.diagnostic, expected) << testing::PrintToString(line);
      EXPECT_EQ(o.end, RunEnd::pass1_error) << testing::PrintToString(line);
    }
  }

  // A name of 31 characters does not stand for the longer names it starts.
  std::string defined = MIXED.substr(0, 31);
  std::string source = defined + " 5\n.DATA 0 " + defined + "\n" + defined + "Z\n.END\n";
  ProgramRun run = run_program(source);
  EXPECT_EQ(run.out, "pass 1 line 3 error: name too long symbol " + upper(defined) + "Z\n" + defined + "Z\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(run.object.has_value());
}

// A number as written and its value; no value: out of range.
struct Number {
  std::string text;
  std::optional<std::int64_t> value;
};

std::vector<Number> numbers()
{
  return {
      // Every digit count from 1 to 10, with and without "-".
      {"7", 7},
      {"-7", -7},
      {"42", 42},
      {"-42", -42},
      {"305", 305},
      {"-305", -305},
      {"1234", 1234},
      {"-1234", -1234},
      {"90817", 90817},
      {"-90817", -90817},
      {"100200", 100200},
      {"-100200", -100200},
      {"3004005", 3004005},
      {"-3004005", -3004005},
      {"12345678", 12345678},
      {"-12345678", -12345678},
      {"123456789", 123456789},
      {"-123456789", -123456789},
      {"1234567890", 1234567890},
      {"-1234567890", -1234567890},
      {"2147483647", 2147483647},
      {"-2147483647", -2147483647},
      // Four digits, where the object line's digits come from one table.
      {"1000", 1000},
      {"9999", 9999},
      {"-9999", -9999},
      {"4096", 4096},
      {"0123", 123},
      {"-0007", -7},
      // Leading zeros, short and past eight characters.
      {"0", 0},
      {"00", 0},
      {"0000", 0},
      {"-0", 0},
      {"00000000", 0},
      {"000000000", 0},
      {"000000001234", 1234},
      {"-00000000002147483647", -2147483647},
      {"0000000000000000000000000099", 99},
      // Out of range, ten digits and more.
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"9999999999", std::nullopt},
      {"-9999999999", std::nullopt},
      {"4294967296", std::nullopt},
      {"4294967295", std::nullopt},
      {"10000000000", std::nullopt},
      {"00002147483648", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
}

// Where a program writes a number: the source around it and the object it
// then gives, with V standing for the value.
struct Place {
  std::string name;
  std::string before;
  std::string after;
  std::string object;
};

std::vector<Place> places()
{
  return {
      {"data word", ".DATA 0 ", " .END", "a 0\nw V\ne\n"},
      {"code origin", ".CODE ", " NOP .END", "a V\nL 0 0\ne\n"},
      {"data origin", ".DATA ", " 5 .END", "a V\nw 5\ne\n"},
      {"symbol value", ".SYMBOL S ", " .CODE 0 LDA S .END", "a 0\nL 1 V\ne\n"},
      {"plain operand", ".CODE 0 LDA ", " .END", "a 0\nL 1 V\ne\n"},
      {"immediate operand", ".CODE 0 ADDI #", " .END", "a 0\nI 15 0 V\ne\n"},
  };
}

// `pattern` with every V replaced by `value`.
std::string filled(std::string pattern, const std::string& value)
{
  for (std::size_t at = pattern.find('V'); at != std::string::npos; at = pattern.find('V', at + value.size())) {
    pattern.replace(at, 1, value);
  }
  return pattern;
}

std::string with_value(const std::string& pattern, std::int64_t value)
{
  return filled(pattern, std::to_string(value));
}

TEST(NumbersInPrograms, EveryDigitCountKeepsItsValueEverywhere)
{
  for (const Place& place : places()) {
    for (const Number& n : numbers()) {
      std::string source = place.before + n.text + place.after;
      test::Outcome o = test::assemble_text(source);
      if (n.value) {
        EXPECT_EQ(o.diagnostic, "") << place.name << " " << n.text;
        EXPECT_EQ(o.object, with_value(place.object, *n.value)) << place.name << " " << n.text;
      } else {
        std::string token = (place.name == "immediate operand" ? "#" : "") + n.text;
        EXPECT_EQ(o.diagnostic, filled("pass 1 line 1 error: number out of range symbol V\n", token) + source)
            << place.name << " " << n.text;
      }
    }
  }
}

TEST(NumbersInPrograms, EveryDigitCountThroughTheProgram)
{
  // One program with every number in range in every place.
  std::string symbols = ".SYMBOL\n";
  std::string code = ".CODE 0\n";
  std::string object_code = "a 0\n";
  std::string data = ".DATA 0\n";
  std::string object_data = "a 0\n";
  std::string origins;
  std::string object_origins;
  int count = 0;
  for (const Number& n : numbers()) {
    if (!n.value) continue;
    std::string name = "S" + std::to_string(count++);
    symbols += name + " " + n.text + "\n";
    code += "  LDA " + name + filled("\n  LDA V\n  ADDI #V\n", n.text);
    object_code += with_value("L 1 V\nL 1 V\nI 15 0 V\n", *n.value);
    data += "  " + n.text + "\n";
    object_data += with_value("w V\n", *n.value);
    origins += filled(".CODE V NOP\n.DATA V 5\n", n.text);
    object_origins += with_value("a V\nL 0 0\na V\nw 5\n", *n.value);
  }
  ProgramRun run = run_program(symbols + code + data + origins + ".END\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.object, object_code + object_data + object_origins + "e\n");

  for (const Number& n : numbers()) {
    if (n.value) continue;
    std::string source = ".DATA 0 1\n  " + n.text + "\n.END\n";
    run = run_program(source);
    EXPECT_EQ(run.out, "pass 1 line 2 error: number out of range symbol " + n.text + "\n  " + n.text + "\n") << n.text;
    EXPECT_EQ(run.status, 1) << n.text;
    EXPECT_FALSE(run.object.has_value()) << n.text;
  }
}

}  // namespace
}  // namespace vesk

// One meaning between the real vesk-list --json and the real vesk-lsp:
// hovering an instruction's mnemonic shows its object line's address and
// fields, each "FIELD: MEANING", exactly as the document gives them, in
// order, and hovering a number shows the value that the document gives
// its token.
// Over generated programs (plain, CR LF, long lines, odd shapes, with
// faults), the examples and names of wide characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "generate.h"
#include "lsp_client.h"
#include "support.h"

namespace vesk::test {
namespace {

// What vesk-list's document says of a program.
json list_document(const ScratchDir& dir, const std::string& source)
{
  write_file(dir.file("prog.s"), source);
  Process p = run_program(VESK_LIST_BINARY, {"--json", "prog.s"}, dir.path());
  if (p.status != 0 && p.status != 1) throw std::runtime_error("vesk-list exited " + std::to_string(p.status) + p.err);
  return json::parse(p.out);
}

// The hover's object line, if it shows one: the line's text, then each
// line of the code block under it.
struct Shown {
  std::string text;
  std::vector<std::string> fields;
};

std::optional<Shown> shown_object_line(const std::string& hover)
{
  const std::string intro = "This line assembles to `";
  std::size_t at = hover.find(intro);
  if (at == std::string::npos) return std::nullopt;
  at += intro.size();
  const std::string open = "`:\n\n```\n";
  std::size_t tick = hover.find(open, at);
  std::size_t close = tick == std::string::npos ? tick : hover.find("\n```", tick + open.size() - 1);
  if (close == std::string::npos) return Shown{"(malformed) " + hover.substr(at), {}};
  Shown shown{hover.substr(at, tick - at), {}};
  std::size_t line = tick + open.size();
  while (line <= close) {
    std::size_t end = hover.find('\n', line);
    shown.fields.push_back(hover.substr(line, end - line));
    line = end + 1;
  }
  return shown;
}

// The value a number's hover shows: the text after its "**what** ".
std::string shown_value(const std::string& hover)
{
  std::size_t at = hover.find("** ");
  if (!hover.starts_with("**") || at == std::string::npos) return "(none) " + hover;
  return hover.substr(at + 3, hover.find('\n', at) - at - 3);
}

struct Counts {
  std::size_t programs = 0;
  std::size_t object_lines = 0;  // instruction object lines compared
  std::size_t fields = 0;
  std::size_t numbers = 0;
  std::size_t without_line = 0;  // mnemonics that have none, after an error
};

// Opens the source in the server and compares every mnemonic's and every
// number's hover with vesk-list's document of it.
class OneMeaning {
 public:
  OneMeaning() { client_.initialize(); }
  ~OneMeaning()
  {
    EXPECT_EQ(client_.request("shutdown")["result"], nullptr);
    client_.notify("exit");
    EXPECT_EQ(client_.wait(), 0);
  }
  OneMeaning(const OneMeaning&) = delete;
  OneMeaning& operator=(const OneMeaning&) = delete;
  OneMeaning(OneMeaning&&) = delete;
  OneMeaning& operator=(OneMeaning&&) = delete;

  void compare(const std::string& name, const std::string& source)
  {
    SCOPED_TRACE(name);
    json doc = list_document(dir_, source);
    uri_ = "file:///work/one-meaning-" + std::to_string(counts_.programs) + ".s";
    client_.open_and_diagnose(uri_, source);
    const json& tokens = doc["tokens"];
    std::vector<const json*> line_of(tokens.size(), nullptr);
    for (const json& line : doc["object_lines"]) {
      if (line["kind"] == "instruction" && !line["token"].is_null()) line_of[line["token"].get<std::size_t>()] = &line;
    }
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const json& t = tokens[i];
      if (t["role"] == "mnemonic") compare_mnemonic(source, t, line_of[i]);
      bool number =
          t["role"] == "origin" || t["role"] == "symbol_value" || t["role"] == "operand" || t["role"] == "data_word";
      if (number && t["symbol"].is_null() && !t["number"].is_null()) compare_number(source, t);
    }
    client_.notify("textDocument/didClose", {{"textDocument", {{"uri", uri_}}}});
    ++counts_.programs;
  }

  [[nodiscard]] const Counts& counts() const { return counts_; }

 private:
  std::string hover(const std::string& source, const json& token)
  {
    json h = client_.request("textDocument/hover",
                             at(uri_, position_at(source, token["begin"].get<std::size_t>())))["result"];
    return h.is_null() ? std::string("(no hover)") : h["contents"]["value"].get<std::string>();
  }

  void compare_mnemonic(const std::string& source, const json& token, const json* line)
  {
    std::string text = hover(source, token);
    std::optional<Shown> shown = shown_object_line(text);
    std::string where = "mnemonic " + token["text"].get<std::string>() + " at line " + token["lf_line"].dump();
    if (line == nullptr) {
      EXPECT_FALSE(shown) << where << ": the document has no object line, the hover shows one\n" << text;
      ++counts_.without_line;
      return;
    }
    if (!shown) {
      ADD_FAILURE() << where << ": the document has " << (*line)["text"] << ", the hover shows none\n" << text;
      return;
    }
    EXPECT_EQ(shown->text, (*line)["text"].get<std::string>()) << where;
    EXPECT_NE(text.find("\n\naddress " + (*line)["address"].dump() + "\n\n"), std::string::npos) << where << '\n'
                                                                                                 << text;
    std::vector<std::string> expected;
    for (const json& f : (*line)["fields"]) {
      std::string meaning = f["meaning"].get<std::string>();
      EXPECT_TRUE(meaning.starts_with(f["text"].get<std::string>() + ": ")) << where << ": " << meaning;
      expected.push_back(meaning);
    }
    EXPECT_EQ(shown->fields, expected) << where << '\n' << text;
    ++counts_.object_lines;
    counts_.fields += expected.size();
  }

  void compare_number(const std::string& source, const json& token)
  {
    std::string text = hover(source, token);
    EXPECT_EQ(shown_value(text), token["number"].dump())
        << "number " << token["text"] << " at line " << token["lf_line"] << '\n'
        << text;
    ++counts_.numbers;
  }

  LspClient client_;
  ScratchDir dir_;
  std::string uri_;
  Counts counts_;
};

void report(const std::string& what, const Counts& c)
{
  std::cout << what << ": " << c.programs << " programs, " << c.object_lines << " instruction object lines ("
            << c.fields << " fields), " << c.without_line << " mnemonics without one, " << c.numbers << " numbers\n";
}

TEST(LspOneMeaning, GeneratedProgramsHoverAsTheListingExplains)
{
  OneMeaning check;
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    ProgramOptions options;
    options.crlf = seed % 5 == 0;
    options.long_lines = seed % 7 == 0;
    check.compare("seed " + std::to_string(seed), generate_program(seed, options).source);
  }
  report("generated", check.counts());
  EXPECT_GT(check.counts().object_lines, 5000U);
  EXPECT_GT(check.counts().numbers, 5000U);
}

// Sources in odd shapes (NUL bytes, lone carriage returns, runs of blank
// and comment lines, lines longer than a piece) that assemble as before.
TEST(LspOneMeaning, ReshapedProgramsHoverAsTheListingExplains)
{
  OneMeaning check;
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    check.compare("seed " + std::to_string(seed), reshape(generate_program(seed).source, seed, true));
  }
  report("reshaped", check.counts());
  EXPECT_GT(check.counts().object_lines, 1000U);
}

// With a fault in, vesk may write no object line, or stop part way; the
// hover shows one exactly where the document has one.
TEST(LspOneMeaning, ProgramsWithFaultsShowOnlyTheLinesWritten)
{
  OneMeaning check;
  for (std::uint32_t seed = 1; seed <= 150; ++seed) {
    ProgramOptions options;
    options.faults = 1 + seed % 2;
    check.compare("seed " + std::to_string(seed), generate_program(seed, options).source);
  }
  report("with faults", check.counts());
  EXPECT_GT(check.counts().without_line, 100U);
  EXPECT_GT(check.counts().object_lines, 100U);
}

TEST(LspOneMeaning, ExamplesAndNumbersOfEveryShape)
{
  OneMeaning check;
  std::vector<std::filesystem::path> examples;
  for (const auto& entry : std::filesystem::directory_iterator(VESK_EXAMPLES_DIR)) {
    if (entry.path().extension() == ".s") examples.push_back(entry.path());
  }
  std::sort(examples.begin(), examples.end());
  for (const auto& file : examples) check.compare(file.filename().string(), read_file(file.string()));
  // Numbers that read other than they are written, in every place one stands.
  check.compare("numbers",
                ".SYMBOL\nA -\nB 007\nC -0\n.CODE 007\nLDA -\nADDI #-\nJMP 007\nLTI #007\nSUBI #-12\nLDA -0\n"
                ".DATA -\n-\n007\n-2147483647\n.END\n");
  // Names of two- to four-byte characters, before a mnemonic on its line:
  // the hover is asked at the mnemonic's place counted in UTF-16.
  check.compare("wide names",
                ".SYMBOL\n\u00c9T\u00c9 5\n.CODE 0\n:\u65e5\U0001F600 LDA \u00c9T\u00c9\n"
                " ADDI #\u00c9T\u00c9\n JMP \u65e5\U0001F600\n.END\n");
  report("examples and numbers", check.counts());
  EXPECT_EQ(check.counts().programs, examples.size() + 2);
}

}  // namespace
}  // namespace vesk::test

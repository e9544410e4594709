// vesk-list's formats in the process, where the real program cannot be
// made to show a case: a writer whose sink fails, and analyses changed by
// hand to hold what the analysis may give (a cut list of diagnostics,
// proven fixes, the reader's log). The document of such an analysis is
// checked against every table of docs/vesk-list.md: each object holds the
// keys its table lists, in that order.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "list.h"
#include "support.h"
#include "vesk/analysis.h"

namespace vesk {
namespace {

using Json = nlohmann::ordered_json;

// What a format writes, as one string.
template <typename Format>
std::string written(Format format)
{
  std::string text;
  list::Writer out([&](std::string_view part) {
    text += part;
    return true;
  });
  format(out);
  out.flush();
  return text;
}

std::string listing(std::string_view source, const Analysis& analysis)
{
  return written([&](list::Writer& out) { list::write_listing(out, "prog.s", source, analysis); });
}

Json document(std::string_view source, const Analysis& analysis)
{
  return Json::parse(written([&](list::Writer& out) { list::write_json(out, "prog.s", source, analysis); }));
}

TEST(ListFormat, WriterHandsOnFullBuffersInOrder)
{
  std::vector<std::string> parts;
  list::Writer out(
      [&](std::string_view part) {
        parts.emplace_back(part);
        return true;
      },
      4);
  out << "ab"
      << "cdefghij" << 'k' << 1234 << std::size_t{5};
  out.repeat('-', 6);
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(parts, (std::vector<std::string>{"abcd", "efgh", "ijk1", "2345", "----", "--"}));
}

TEST(ListFormat, WriterDropsEverythingAfterTheSinkFails)
{
  std::string text;
  int calls = 0;
  list::Writer out(
      [&](std::string_view part) {
        text += part;
        return ++calls < 2;
      },
      4);
  out << "abcdefghijklmnop";
  EXPECT_FALSE(out.ok());
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(text, "abcdefgh");
  EXPECT_EQ(calls, 2);
}

struct OptionsCase {
  bool json;
  std::optional<std::size_t> max_errors;
  std::size_t errors;  // AnalysisOptions::max_errors
  std::size_t proven;  // AnalysisOptions::prove_fixes
};

TEST(ListFormat, OptionsForTheAnalysis)
{
  const std::vector<OptionsCase> cases = {
      {false, std::nullopt, 20, SIZE_MAX},  {false, 0, SIZE_MAX, SIZE_MAX}, {false, 3, 3, SIZE_MAX},
      {true, std::nullopt, SIZE_MAX, 1000}, {true, 0, SIZE_MAX, 1000},      {true, 7, 7, 1000},
  };
  for (const OptionsCase& c : cases) {
    AnalysisOptions options = list::analysis_options(c.json, c.max_errors);
    std::string what = std::string(c.json ? "json" : "text") + " " + std::to_string(c.max_errors.value_or(99));
    EXPECT_EQ(options.max_diagnostics, SIZE_MAX) << what;
    EXPECT_EQ(options.max_errors, c.errors) << what;
    EXPECT_EQ(options.prove_fixes, c.proven) << what;
  }
}

// Where the analysis stopped at the limit, both formats say so.
TEST(ListFormat, BothFormatsSayWhereTheAnalysisStopped)
{
  const std::string source = ".CODE 0\n        LOD X\n        LOD Y\n.END\n";
  Analysis analysis = analyse(source, AnalysisOptions{SIZE_MAX, 2, 0});
  analysis.diagnostics_cut = true;
  const std::string ending = "stopped after 2 errors: --max-errors 0 lists every one\n2 errors, 0 warnings\n";
  std::string text = listing(source, analysis);
  ASSERT_GE(text.size(), ending.size());
  EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
  EXPECT_EQ(document(source, analysis)["diagnostics_cut"], true);

  analysis.diagnostics_cut = false;
  EXPECT_EQ(listing(source, analysis).find("stopped after"), std::string::npos);
  EXPECT_EQ(document(source, analysis)["diagnostics_cut"], false);
}

// A fix with one edit.
Fix fix(std::string title, std::size_t begin, std::size_t end, std::string text)
{
  return Fix{std::move(title), {TextEdit{{begin, end}, std::move(text)}}};
}

// The many-mistakes program's analysis, with what the analysis may not
// give yet put in by hand: a proven fix and unproven candidates, numbers,
// the .END, and one of each range the reader logs.
struct Sample {
  std::string source = test::read_file(VESK_LIST_GOLDEN_DIR "/many_mistakes.s");
  Analysis analysis = analyse(source);

  Sample()
  {
    std::vector<Diagnostic>& d = analysis.diagnostics;
    EXPECT_GE(d.size(), 2U);
    d[0].fixes = {fix("Write the label :LOOP", d[0].range.begin, d[0].range.end, ":LOOP")};
    d[0].fixes_proven = true;
    d[1].fixes = {fix("Change to LDA", d[1].range.begin, d[1].range.end, "LDA")};
    d[1].fixes_proven = false;
    for (TokenInfo& t : analysis.tokens) {
      std::string_view text = std::string_view(source).substr(t.range.begin, t.range.end - t.range.begin);
      if (text == "100") t.number = Number{true, true, 100};
      if (text == ".END") t.ends_program = true;
    }
    std::size_t semicolon = source.find(';');
    analysis.comments = {{semicolon, source.find('\n', semicolon)}};
    analysis.piece_cuts = {{source.find("123456") + 4, source.find("123456") + 4}};
    analysis.nul_bytes = {{source.find('\0'), source.find('\0') + 1}};
    analysis.lone_crs = {{source.find("\rin"), source.find("\rin") + 1}};
  }
};

// The objects at a path of the document such as "names[].uses[]": a key
// for each step, "[]" for each element of an array. Nulls are left out.
void objects_at(const Json& value, std::string_view path, std::vector<const Json*>& found)
{
  if (value.is_null()) return;
  if (path.empty()) {
    found.push_back(&value);
    return;
  }
  if (path.starts_with("[]")) {
    for (const Json& element : value) objects_at(element, path.substr(std::min<std::size_t>(path.size(), 3)), found);
    return;
  }
  std::size_t step = std::min(path.find_first_of(".["), path.size());
  std::string key(path.substr(0, step));
  if (step < path.size() && path[step] == '.') ++step;
  if (value.contains(key)) objects_at(value[key], path.substr(step), found);
}

// Each table of the JSON part of docs/vesk-list.md: the paths it is for
// (empty for the document itself) and the keys it lists, in order.
struct Table {
  std::vector<std::string> paths;
  std::vector<std::string> keys;
};

// The `quoted` words of a line, in order.
std::vector<std::string> backquoted(std::string_view line)
{
  std::vector<std::string> words;
  for (std::size_t at = line.find('`'); at != std::string_view::npos; at = line.find('`', at)) {
    std::size_t end = line.find('`', at + 1);
    if (end == std::string_view::npos) break;
    words.emplace_back(line.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return words;
}

std::vector<Table> documented_tables()
{
  std::string docs = test::read_file(VESK_DOCS_DIR "/vesk-list.md");
  std::istringstream in(docs.substr(docs.find("## The JSON document")));
  std::vector<Table> tables{{{""}, {}}};
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("**`")) {
      tables.push_back({backquoted(line.substr(0, line.rfind("**"))), {}});
    } else if (line.starts_with("| `")) {
      std::vector<std::string> keys = backquoted(line.substr(0, line.find(" | ")));
      tables.back().keys.insert(tables.back().keys.end(), keys.begin(), keys.end());
    }
  }
  return tables;
}

TEST(ListFormat, EveryObjectHoldsTheKeysItsTableLists)
{
  Sample sample;
  // A program with every form of object line, since the sample has none.
  std::string registers = test::read_file(VESK_EXAMPLES_DIR "/registers.s");
  std::vector<Json> docs = {document(sample.source, sample.analysis), document(registers, analyse(registers))};
  std::vector<Table> tables = documented_tables();
  ASSERT_EQ(tables.size(), 13U);
  for (const Table& table : tables) {
    for (const std::string& path : table.paths) {
      std::vector<const Json*> objects;
      for (const Json& doc : docs) objects_at(doc, path, objects);
      EXPECT_FALSE(objects.empty()) << "no object at " << path;
      for (const Json* object : objects) {
        std::vector<std::string> keys;
        for (const auto& item : object->items()) keys.push_back(item.key());
        EXPECT_EQ(keys, table.keys) << path;
      }
    }
  }
}

// Only proven fixes are printed: in the document as their edits, in the
// listing as their titles under the help.
TEST(ListFormat, ProvenFixesAndOnlyThoseArePrinted)
{
  Sample sample;
  const Diagnostic& d = sample.analysis.diagnostics[0];
  Json doc = document(sample.source, sample.analysis);
  const Json& proven = doc["diagnostics"][0];
  EXPECT_EQ(proven["fixes_proven"], true);
  Json expected =
      Json::parse(R"([{"title": "Write the label :LOOP", "edits": [{"begin": )" + std::to_string(d.range.begin) +
                  R"(, "end": )" + std::to_string(d.range.end) + R"(, "text": ":LOOP"}]}])");
  EXPECT_EQ(proven["fixes"], expected);
  EXPECT_EQ(doc["diagnostics"][1]["fixes_proven"], false);
  EXPECT_EQ(doc["diagnostics"][1]["fixes"], Json::array());

  std::string text = listing(sample.source, sample.analysis);
  std::string help = "help: " + d.help() + "\n";
  std::size_t at = text.find(help);
  ASSERT_NE(at, std::string::npos);
  std::string indent = text.substr(text.rfind('\n', at) + 1, at - text.rfind('\n', at) - 1);
  std::string fix_line = indent + "fix: Write the label :LOOP\n";
  EXPECT_EQ(text.substr(at + help.size(), fix_line.size()), fix_line);
  EXPECT_EQ(text.find("fix: Change to LDA"), std::string::npos);
}

// The token facts and the reader's log, as the analysis gives them.
TEST(ListFormat, TokenFactsAndTheReadersLogArePrinted)
{
  Sample sample;
  Json doc = document(sample.source, sample.analysis);
  ASSERT_EQ(doc["tokens"].size(), sample.analysis.tokens.size());
  std::size_t numbers = 0;
  for (std::size_t k = 0; k < sample.analysis.tokens.size(); ++k) {
    const Json& token = doc["tokens"][k];
    const Number& n = sample.analysis.tokens[k].number;
    std::string text = token["text"];
    EXPECT_EQ(token["number"], n.is_number && n.in_range ? Json(n.value) : Json(nullptr)) << text;
    EXPECT_EQ(token["ends_program"], text == ".END") << text;
    if (text == "100") {
      EXPECT_EQ(token["number"], 100);
    }
    if (text == "#1") {
      EXPECT_EQ(token["number"], 1);
    }
    numbers += token["number"].is_null() ? 0 : 1;
  }
  EXPECT_GT(numbers, 2U);
  std::size_t nul = sample.source.find('\0');
  EXPECT_EQ(doc["nul_bytes"], Json::parse(R"([{"begin": )" + std::to_string(nul) + R"(, "end": )" +
                                          std::to_string(nul + 1) + R"(, "lf_line": 18, "column": 11}])"));
  EXPECT_EQ(doc["comments"][0]["begin"], 0);
  EXPECT_EQ(doc["comments"][0]["lf_line"], 1);
  EXPECT_EQ(doc["piece_cuts"][0]["begin"], doc["piece_cuts"][0]["end"]);
  EXPECT_EQ(doc["lone_crs"][0]["lf_line"], 19);
}

// The part of a listing from the line `from` starts, up to the line `to`
// starts (or the end).
std::string part(const std::string& text, const std::string& from, const std::string& to)
{
  std::size_t begin = text.find(from);
  if (begin == std::string::npos) return "(no " + from + ")";
  return text.substr(begin, text.find(to, begin) - begin);
}

struct ColumnsCase {
  std::string what;
  std::string source;
  std::string from, to;  // the part of the listing compared
  std::string expected;
};

// Every column is as wide as its widest cell or its heading: an address of
// six digits, a long object line, a line number of five digits, a kind,
// a value of eleven characters, and the columns of names.
TEST(ListFormat, ColumnsAreAsWideAsTheirWidestCell)
{
  std::string tall = ".CODE 0\nNOP\n" + std::string(9997, '\n') + ".END\n";
  const std::vector<ColumnsCase> cases = {
      {"wide address and object", ".CODE 123456\n        ADDI #-2147483647\n.END\n", "  ADDR", "\nNames",
       "  ADDR  OBJECT              LINE  SOURCE\n"
       "123456  a 123456               1  .CODE 123456\n"
       "123456  I 15 0 -2147483647     2          ADDI #-2147483647\n"
       "        e                      3  .END\n"},
      {"the narrowest columns", ".CODE 0 NOP .END", "ADDR", "\nNames",
       "ADDR  OBJECT  LINE  SOURCE\n"
       "   0  a 0        1  .CODE 0 NOP .END\n"
       "   0  L 0 0\n"
       "      e\n"},
      {"five-digit lines", tall, "ADDR", "\n                  3\n",
       "ADDR  OBJECT   LINE  SOURCE\n"
       "   0  a 0         1  .CODE 0\n"
       "   0  L 0 0       2  NOP"},
      {"the last of the five-digit lines", tall, "               9999\n", "\nNames",
       "               9999\n"
       "      e       10000  .END\n"},
      {"wide names, kinds and values",
       ".SYMBOL\nNEG -2147483647\nB 2147483647\n.CODE 0\n:START   LDA NEG\n        LDA B\n        JMP NOWHERE\n"
       "        JMP START\n.END\n",
       "Names by name", "\nOutcome",
       "Names by name\n\n"
       "NAME     KIND             VALUE  DEFINED  USED\n"
       "B        symbol      2147483647  3:1      6:13\n"
       "JMP      mnemonic             3  -        7:9, 8:9\n"
       "LDA      mnemonic             1  -        5:10, 6:9\n"
       "NEG      symbol     -2147483647  2:1      5:14\n"
       "NOWHERE  undefined            -  -        7:13\n"
       "START    label                0  5:1      8:13\n"
       "\n"
       "Names by value\n\n"
       "NAME     KIND             VALUE  DEFINED  USED\n"
       "NEG      symbol     -2147483647  2:1      5:14\n"
       "START    label                0  5:1      8:13\n"
       "LDA      mnemonic             1  -        5:10, 6:9\n"
       "JMP      mnemonic             3  -        7:9, 8:9\n"
       "B        symbol      2147483647  3:1      6:13\n"
       "NOWHERE  undefined            -  -        7:13\n"},
      {"a name wider than its heading, in UTF-8",
       ".SYMBOL\nCAF\xc3\x89"
       "AULAIT 1\n.CODE 0\nLDA CAF\xc3\x89"
       "AULAIT\n.END\n",
       "Names by name", "\nNames by value",
       "Names by name\n\n"
       "NAME        KIND      VALUE  DEFINED  USED\n"
       "CAF\xc3\x89"
       "AULAIT  symbol        1  2:1      4:5\n"
       "LDA         mnemonic      1  -        4:1\n"},
      {"no names", "", "Names by name", "\nNames by value", "Names by name\n\n(none)\n"},
  };
  for (const ColumnsCase& c : cases) {
    EXPECT_EQ(part(listing(c.source, analyse(c.source)), c.from, c.to), c.expected) << c.what;
  }
}

// A sink that fails at once takes the first buffer and nothing after it;
// one that fails at the flush still had everything before.
TEST(ListFormat, WriterFailureAtTheFirstAndTheLastHandOn)
{
  std::vector<std::string> parts;
  auto failing_at = [&](std::size_t call) {
    return [&parts, call](std::string_view part) {
      parts.emplace_back(part);
      return parts.size() < call;
    };
  };
  list::Writer first(failing_at(1), 3);
  first << "abcdef" << 'g';
  first.repeat('-', 5) << 42;
  EXPECT_FALSE(first.ok());
  EXPECT_FALSE(first.flush());
  EXPECT_EQ(parts, (std::vector<std::string>{"abc"}));

  parts.clear();
  list::Writer last(failing_at(3), 3);
  last << "abcdef" << 'g';
  EXPECT_TRUE(last.ok());
  EXPECT_FALSE(last.flush());
  EXPECT_FALSE(last.ok());
  EXPECT_EQ(parts, (std::vector<std::string>{"abc", "def", "g"}));
  // An empty buffer is not handed on, even to a sink that has not failed.
  parts.clear();
  list::Writer empty(failing_at(1), 3);
  EXPECT_TRUE(empty.flush());
  EXPECT_TRUE(parts.empty());
}

}  // namespace
}  // namespace vesk

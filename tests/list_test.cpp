// vesk-list through the real program: its listing and its JSON document for
// every example and for tests/golden_list/many_mistakes.s, compared byte for
// byte with the files in tests/golden_list/; the JSON read back and its
// object text checked against the object file the real vesk writes; the
// exit statuses, the options, usage errors and unreadable files; its manual
// page, and the installed and packaged files.
//
// Each run copies the source into a scratch directory and names it there
// without a directory, so the output is the same wherever the checkout is.
// To write the golden files anew from what the program prints, run
//   VESK_UPDATE_GOLDEN=1 ctest --test-dir build -R List
// and read the differences before committing them.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

test::Process run_list(const std::vector<std::string>& args, const std::string& cwd)
{
  return test::run_program(VESK_LIST_BINARY, args, cwd);
}

bool updating_goldens()
{
  const char* update = std::getenv("VESK_UPDATE_GOLDEN");  // NOLINT(concurrency-mt-unsafe): read once per test
  return update != nullptr && std::string(update) == "1";
}

// Compares `actual` with the golden file `name`, or writes it there when
// the goldens are being updated.
void expect_golden(const std::string& name, const std::string& actual)
{
  std::string path = std::string(VESK_LIST_GOLDEN_DIR) + "/" + name;
  if (updating_goldens()) {
    test::write_file(path, actual);
    return;
  }
  ASSERT_TRUE(fs::exists(path)) << path << " is missing; VESK_UPDATE_GOLDEN=1 writes it";
  EXPECT_EQ(actual, test::read_file(path)) << name;
}

struct ListCase {
  std::string name;    // the golden files are NAME.txt and NAME.json
  std::string source;  // the path of the source
  int status;          // vesk-list's exit status
};

std::vector<ListCase> list_cases()
{
  const std::string examples = VESK_EXAMPLES_DIR;
  return {
      {"count", examples + "/count.s", 0},
      {"error", examples + "/error.s", 1},
      {"forward", examples + "/forward.s", 0},
      {"registers", examples + "/registers.s", 0},
      {"subroutine", examples + "/subroutine.s", 0},
      {"table_sum", examples + "/table_sum.s", 0},
      {"many_mistakes", std::string(VESK_LIST_GOLDEN_DIR) + "/many_mistakes.s", 1},
  };
}

TEST(List, EveryExampleIsInTheTable)
{
  std::size_t examples = 0;
  for (const auto& entry : fs::directory_iterator(VESK_EXAMPLES_DIR)) {
    if (entry.path().extension() == ".s") ++examples;
  }
  EXPECT_EQ(list_cases().size(), examples + 1);
}

TEST(List, ListingMatchesTheGoldenFile)
{
  for (const ListCase& c : list_cases()) {
    test::ScratchDir dir;
    test::write_file(dir.file(c.name + ".s"), test::read_file(c.source));
    test::Process p = run_list({c.name + ".s"}, dir.path());
    EXPECT_EQ(p.status, c.status) << c.name;
    EXPECT_EQ(p.err, "") << c.name;
    expect_golden(c.name + ".txt", p.out);
  }
}

TEST(List, JsonMatchesTheGoldenFile)
{
  for (const ListCase& c : list_cases()) {
    test::ScratchDir dir;
    test::write_file(dir.file(c.name + ".s"), test::read_file(c.source));
    test::Process p = run_list({"--json", c.name + ".s"}, dir.path());
    EXPECT_EQ(p.status, c.status) << c.name;
    EXPECT_EQ(p.err, "") << c.name;
    expect_golden(c.name + ".json", p.out);
  }
}

// The document read back: its version, its file, and an object text that
// is the object file vesk writes, or none where vesk writes none.
TEST(List, JsonObjectTextIsTheObjectFileVeskWrites)
{
  for (const ListCase& c : list_cases()) {
    test::ScratchDir dir;
    std::string source = test::read_file(c.source);
    test::write_file(dir.file("prog.s"), source);
    test::Process p = run_list({"--json", "prog.s"}, dir.path());
    Json doc = Json::parse(p.out);
    EXPECT_EQ(doc["version"], 3) << c.name;
    EXPECT_EQ(doc["file"], "prog.s") << c.name;
    test::Process vesk = test::run_vesk({"prog.s"}, dir.path());
    const Json& outcome = doc["outcome"];
    if (test::file_exists(dir.file("prog.obj"))) {
      ASSERT_TRUE(outcome["object"].is_string()) << c.name;
      EXPECT_EQ(outcome["object"].get<std::string>(), test::read_file(dir.file("prog.obj"))) << c.name;
    } else {
      EXPECT_TRUE(outcome["object"].is_null()) << c.name;
      EXPECT_EQ(outcome["end"], "pass1_error") << c.name;
    }
    EXPECT_EQ(outcome["end"] == "complete", vesk.status == 0) << c.name;
    EXPECT_EQ(outcome["first_diagnostic"].is_null() ? "" : outcome["first_diagnostic"].get<std::string>(), vesk.out)
        << c.name;

    // The object lines are the object text, line by line.
    std::string lines;
    for (const Json& line : doc["object_lines"]) lines += line["text"].get<std::string>() + "\n";
    EXPECT_EQ(lines, outcome["object"].is_null() ? "" : outcome["object"].get<std::string>()) << c.name;
    // Each token's text is its bytes of the source (these sources are ASCII).
    for (const Json& token : doc["tokens"]) {
      auto begin = token["begin"].get<std::size_t>();
      auto end = token["end"].get<std::size_t>();
      EXPECT_EQ(token["text"].get<std::string>(), source.substr(begin, end - begin)) << c.name;
    }
    // Every diagnostic has a code that the documentation lists.
    for (const Json& d : doc["diagnostics"]) {
      std::string code = d["code"];
      EXPECT_TRUE(code.size() == 3 && (code[0] == 'E' || code[0] == 'W')) << code;
      EXPECT_EQ(d["severity"], code[0] == 'E' ? "error" : "warning") << code;
    }
  }
}

// An instruction line's form is how its text starts, and its function the
// number after that; other lines have neither.
void check_forms(const Json& doc, const std::string& name)
{
  for (const Json& line : doc["object_lines"]) {
    std::string text = line["text"];
    if (line["kind"] != "instruction") {
      EXPECT_TRUE(line["form"].is_null() && line["function"].is_null()) << name << ": " << text;
      continue;
    }
    std::string form = line["form"];
    EXPECT_TRUE(form == "L" || form == "R 13" || form == "R 14" || form == "I 15") << name << ": " << text;
    ASSERT_EQ(text.substr(0, form.size() + 1), form + " ") << name;
    EXPECT_EQ(std::stoi(text.substr(form.size() + 1)), line["function"].get<int>()) << name << ": " << text;
  }
}

// A token's number, where there is one, is its text read as vesk reads a
// number (an immediate without its "#"); a name has none. At most one
// token ends the program, and it is a .END.
void check_token_facts(const Json& doc, const std::string& name)
{
  int ends = 0;
  for (const Json& token : doc["tokens"]) {
    std::string text = token["text"];
    std::string digits = text.substr(text.starts_with("#") ? 1 : 0);
    bool number = !digits.empty() && digits.find_first_not_of("-0123456789") == std::string::npos &&
                  digits.find('-', 1) == std::string::npos;
    if (!number) {
      EXPECT_TRUE(token["number"].is_null()) << name << ": " << text;
    }
    if (!token["number"].is_null()) {
      EXPECT_EQ(token["number"].get<long long>(), digits == "-" ? 0 : std::stoll(digits)) << name << ": " << text;
    }
    if (token["ends_program"].get<bool>()) {
      ++ends;
      std::string upper = text;
      std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
      EXPECT_EQ(upper, ".END") << name;
    }
  }
  EXPECT_LE(ends, 1) << name;
}

// The reader's log: each range holds what its name says, and starts where
// its line and column say.
void check_reader_log(const Json& doc, const std::string& source, const std::string& name)
{
  for (const char* key : {"comments", "piece_cuts", "nul_bytes", "lone_crs"}) {
    for (const Json& range : doc[key]) {
      auto begin = range["begin"].get<std::size_t>();
      auto end = range["end"].get<std::size_t>();
      ASSERT_TRUE(begin <= end && end <= source.size()) << name << ": " << key;
      std::string bytes = source.substr(begin, end - begin);
      std::size_t line_start = source.rfind('\n', begin == 0 ? 0 : begin - 1);
      line_start = begin == 0 || line_start == std::string::npos ? 0 : line_start + 1;
      EXPECT_EQ(range["lf_line"], 1 + std::count(source.begin(), source.begin() + static_cast<long>(begin), '\n'));
      EXPECT_EQ(range["column"], begin - line_start + 1) << name << ": " << key;
      if (std::string(key) == "comments") {
        EXPECT_TRUE(bytes.starts_with(";")) << name << ": " << bytes;
      }
      if (std::string(key) == "piece_cuts") {
        EXPECT_EQ(bytes, "") << name;
      }
      if (std::string(key) == "nul_bytes") {
        EXPECT_EQ(bytes, std::string(1, '\0')) << name;
      }
      if (std::string(key) == "lone_crs") {
        EXPECT_EQ(bytes, "\r") << name;
      }
    }
  }
}

// A diagnostic offers fixes only once they are proven; a proven fix, made
// to the source, takes its diagnostic away and brings no other.
void check_fixes(const Json& doc, const std::string& source, const std::string& name)
{
  for (const Json& d : doc["diagnostics"]) {
    if (!d["fixes_proven"].get<bool>()) {
      EXPECT_TRUE(d["fixes"].empty()) << name;
    }
    for (const Json& fix : d["fixes"]) {
      EXPECT_FALSE(fix["title"].get<std::string>().empty()) << name;
      std::string fixed;
      std::size_t at = 0;
      for (const Json& edit : fix["edits"]) {
        auto begin = edit["begin"].get<std::size_t>();
        auto end = edit["end"].get<std::size_t>();
        ASSERT_TRUE(at <= begin && begin <= end && end <= source.size()) << name;
        fixed += source.substr(at, begin - at) + edit["text"].get<std::string>();
        at = end;
      }
      fixed += source.substr(at);
      test::ScratchDir dir;
      test::write_file(dir.file("fixed.s"), fixed);
      Json after = Json::parse(run_list({"--json", "fixed.s"}, dir.path()).out);
      EXPECT_EQ(after["diagnostics"].size() + 1, doc["diagnostics"].size()) << name << ": " << fix["title"];
    }
  }
}

// The fields that the analysis may leave empty mean what the docs say
// wherever it fills them.
TEST(List, JsonFieldsMeanWhatTheDocumentSays)
{
  for (const ListCase& c : list_cases()) {
    test::ScratchDir dir;
    std::string source = test::read_file(c.source);
    test::write_file(dir.file("prog.s"), source);
    Json doc = Json::parse(run_list({"--json", "prog.s"}, dir.path()).out);
    EXPECT_EQ(doc["diagnostics_cut"], false) << c.name;
    check_forms(doc, c.name);
    check_token_facts(doc, c.name);
    check_reader_log(doc, source, c.name);
    check_fixes(doc, source, c.name);
  }
}

// The many-mistakes program shows every warning code at least once.
TEST(List, ManyMistakesHasEveryWarning)
{
  test::ScratchDir dir;
  test::write_file(dir.file("prog.s"), test::read_file(VESK_LIST_GOLDEN_DIR "/many_mistakes.s"));
  Json doc = Json::parse(run_list({"--json", "prog.s"}, dir.path()).out);
  std::vector<std::string> codes;
  for (const Json& d : doc["diagnostics"]) codes.push_back(d["code"]);
  for (const char* code : {"E01", "W01", "W02", "W03", "W04", "W05", "W06", "W07", "W08"}) {
    EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
  }
}

// Bytes that are not UTF-8 still give valid JSON, with U+FFFD in their
// place; the listing prints them as they are.
TEST(List, BytesThatAreNotUtf8GiveValidJson)
{
  test::ScratchDir dir;
  test::write_file(dir.file("prog.s"), ".CODE 0\n        LDA \xff\xfe\n.END\n");
  test::Process p = run_list({"--json", "prog.s"}, dir.path());
  Json doc = Json::parse(p.out);
  bool found = false;
  for (const Json& token : doc["tokens"]) {
    if (token["text"] == "\xef\xbf\xbd\xef\xbf\xbd") found = true;
  }
  EXPECT_TRUE(found) << p.out;
  test::Process text = run_list({"prog.s"}, dir.path());
  EXPECT_NE(text.out.find("LDA \xff\xfe\n"), std::string::npos) << text.out;
}

// Each byte that is no part of valid UTF-8 becomes one U+FFFD, however the
// bad sequence is made; well-formed characters and DEL stay as they are,
// and the other control characters are escaped.
TEST(List, JsonGivesOneReplacementCharacterForEachBadByte)
{
  const std::string fffd = "\xef\xbf\xbd";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A\xff\xfe", "A" + fffd + fffd},
      {"A\x80\xbf", "A" + fffd + fffd},                        // continuation bytes alone
      {"A\xe2\x82Z", "A" + fffd + fffd + "Z"},                 // a three-byte character cut short
      {"A\xf0\x9f\x98", "A" + fffd + fffd + fffd},             // a four-byte one cut short, at the end
      {"A\xc0\xaf", "A" + fffd + fffd},                        // an overlong "/"
      {"A\xed\xa0\x80", "A" + fffd + fffd + fffd},             // a surrogate
      {"A\xf4\x90\x80\x80", "A" + fffd + fffd + fffd + fffd},  // past U+10FFFF
      {"CAF\xc3\x89", "CAF\xc3\x89"},                          // well-formed: kept
      {"A\xf0\x9f\x98\x80\xc3", "A\xf0\x9f\x98\x80" + fffd},
      {"A\x7f\"\\", "A\x7f\"\\"},
      // A character cut in two where the line's first piece ends: the
      // token ends at the cut, and its half is a bad byte there.
      {std::string(186, 'A') + "\xc3\xa9", std::string(186, 'A') + fffd},
  };
  for (const auto& [token, expected] : cases) {
    test::ScratchDir dir;
    test::write_file(dir.file("prog.s"), ".CODE 0\n        LDA " + token + "\n.END\n");
    test::Process p = run_list({"--json", "prog.s"}, dir.path());
    Json doc = Json::parse(p.out);  // throws on a document that is not valid JSON
    ASSERT_GE(doc["tokens"].size(), 4U) << token;
    EXPECT_EQ(doc["tokens"][3]["text"], expected) << token;
  }
  // Control characters as JSON escapes, in a message that quotes them.
  test::ScratchDir dir;
  test::write_file(dir.file("prog.s"), ".CODE 0\n        A\x01\x1b\n.END\n");
  test::Process p = run_list({"--json", "prog.s"}, dir.path());
  EXPECT_NE(p.out.find(R"("message": "undefined op A\u0001\u001b")"), std::string::npos) << p.out;
}

// The names tables show a name in the form every tool shows it: an ESC
// as ^[, never raw, so that it cannot reach the terminal; UTF-8 as it is,
// and each byte that is no part of UTF-8 as one U+FFFD, as the JSON
// document and the playground show it. Columns line up as a terminal shows
// them: a UTF-8 character takes one column, a shown control byte two.
TEST(List, NamesAreShownAsSourceTextAndAlignedByColumns)
{
  test::ScratchDir dir;
  test::write_file(dir.file("prog.s"),
                   ".SYMBOL\nA\x1b[31mRED 5\nCAF\xc3\x89 6\nB\xff 7\n.CODE 0\n        LDA A\x1b[31mRED\n"
                   "        LDA CAF\xc3\x89\n        LDA B\xff\n.END\n");
  test::Process p = run_list({"prog.s"}, dir.path());
  EXPECT_EQ(p.out.find('\x1b'), std::string::npos);
  const std::string by_name =
      "Names by name\n\n"
      "NAME        KIND      VALUE  DEFINED  USED\n"
      "A^[[31MRED  symbol        5  2:1      6:13\n"
      "B\xef\xbf\xbd          symbol        7  4:1      8:13\n"
      "CAF\xc3\x89        symbol        6  3:1      7:13\n"
      "LDA         mnemonic      1  -        6:9, 7:9, 8:9\n";
  EXPECT_NE(p.out.find(by_name), std::string::npos) << p.out;
  const std::string by_value =
      "Names by value\n\n"
      "NAME        KIND      VALUE  DEFINED  USED\n"
      "LDA         mnemonic      1  -        6:9, 7:9, 8:9\n"
      "A^[[31MRED  symbol        5  2:1      6:13\n"
      "CAF\xc3\x89        symbol        6  3:1      7:13\n"
      "B\xef\xbf\xbd          symbol        7  4:1      8:13\n";
  EXPECT_NE(p.out.find(by_value), std::string::npos) << p.out;
}

// A caret marks as many columns as its token takes once shown, by the
// same rule as the names tables.
TEST(List, CaretsMarkTheColumnsTheTokenTakes)
{
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"L\x80\x80"
       "D",
       "^~~~"},                 // two stray continuation bytes: a column each
      {"CAF\xc3\x89", "^~~~"},  // five bytes, four characters
      {"A\x01"
       "B",
       "^~~~"},  // ^A takes two
  };
  for (const auto& [token, marks] : cases) {
    test::ScratchDir dir;
    test::write_file(dir.file("prog.s"), ".CODE 0\n        " + token + "\n.END\n");
    test::Process p = run_list({"prog.s"}, dir.path());
    EXPECT_NE(p.out.find("\n" + std::string(28, ' ') + marks + " error: undefined op"), std::string::npos) << p.out;
  }
}

// An error at the very end of the source, after its last line end, is
// listed under a row of its own after the last line; one at the end of a
// last line without a line end, under that line.
TEST(List, ErrorAtTheEndOfTheSourceIsListedAfterTheLastRow)
{
  const std::vector<std::pair<std::string, std::string>> cases = {
      {".CODE 0\nNOP\n",
       "                 2  NOP\n                 3\n                    ^ error: unexpected end of file"},
      {".CODE 0\nNOP\n\n",
       "                 3\n                 4\n                    ^ error: unexpected end of file"},
      {".CODE 0\nNOP", "                 2  NOP\n                       ^ error: unexpected end of file"},
  };
  for (const auto& [source, rows] : cases) {
    test::ScratchDir dir;
    test::write_file(dir.file("prog.s"), source);
    test::Process p = run_list({"prog.s"}, dir.path());
    EXPECT_NE(p.out.find("SOURCE\n" + std::string(17, ' ') + "1  .CODE 0\n"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find(rows + " [E10]\n"), std::string::npos) << testing::PrintToString(source) << "\n" << p.out;
  }
}

struct StatusCase {
  std::string what;
  std::string source;
  int status;
};

TEST(List, ExitStatusSaysWhetherThereIsAnError)
{
  const std::vector<StatusCase> cases = {
      {"no error, no warning", ".CODE 0\n        NOP\n.END\n", 0},
      {"a warning only", ".CODE 0\n:UNUSED  NOP\n.END\n", 0},
      {"a pass-1 error", ".CODE 0\n        LOD X\n.END\n", 1},
      {"a pass-2 error", ".CODE 0\n        JMP NOWHERE\n.END\n", 1},
      {"no .END", ".CODE 0\n        NOP\n", 1},
      {"an empty file", "", 1},
  };
  for (const StatusCase& c : cases) {
    test::ScratchDir dir;
    test::write_file(dir.file("prog.s"), c.source);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"prog.s"}, {"--json", "prog.s"}}) {
      test::Process p = run_list(args, dir.path());
      EXPECT_EQ(p.status, c.status) << c.what;
      EXPECT_EQ(p.err, "") << c.what;
    }
    // It writes no file: the source is all there is.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << c.what;
  }
}

TEST(List, DiagnosticLinesNameTheFileAsGiven)
{
  test::ScratchDir dir;
  fs::create_directory(dir.file("src"));
  test::write_file(dir.file("src/prog.s"), ".CODE 0\n        NOP\n        LOD X\n.END\n");
  test::Process p = run_list({"./src/prog.s"}, dir.path());
  EXPECT_NE(p.out.find("\n./src/prog.s:3:9: error: undefined op LOD [E01]\n"), std::string::npos) << p.out;
  EXPECT_EQ(p.status, 1);
}

TEST(List, VersionAndHelp)
{
  test::ScratchDir dir;
  test::Process p = run_list({"--version"}, dir.path());
  EXPECT_EQ(p.out, "vesk-list 1.0.0\n");
  EXPECT_EQ(p.err, "");
  EXPECT_EQ(p.status, 0);
  p = run_list({"--help"}, dir.path());
  EXPECT_EQ(p.out, "usage: vesk-list [--json] [--max-errors N] inputfile\n");
  EXPECT_EQ(p.status, 0);
}

TEST(List, UsageErrorsPrintTheUsageLine)
{
  test::ScratchDir dir;
  test::write_file(dir.file("a.s"), ".CODE 0 NOP .END\n");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--json"},
      {"--frob", "a.s"},
      {"-j", "a.s"},
      {"-"},
      {"a.s", "a.s"},
      {"--", "--json", "a.s"},
      {"--max-errors", "a.s"},
      {"a.s", "--max-errors"},
      {"--max-errors", "", "a.s"},
      {"--max-errors", "-1", "a.s"},
      {"--max-errors", "+3", "a.s"},
      {"--max-errors", "3x", "a.s"},
      {"--max-errors", " 3", "a.s"},
      {"--max-errors", "99999999999999999999999", "a.s"},
      {"--max-errors=3", "a.s"},
  };
  for (const std::vector<std::string>& args : cases) {
    test::Process p = run_list(args, dir.path());
    std::string shown;
    for (const std::string& arg : args) shown += "[" + arg + "]";
    EXPECT_EQ(p.out, "") << shown;
    EXPECT_EQ(p.err, "usage: vesk-list [--json] [--max-errors N] inputfile\n") << shown;
    EXPECT_EQ(p.status, 2) << shown;
  }
}

TEST(List, DoubleDashTakesTheNextArgumentAsTheFile)
{
  test::ScratchDir dir;
  test::write_file(dir.file("-x.s"), ".CODE 0 NOP .END\n");
  test::Process p = run_list({"--json", "--", "-x.s"}, dir.path());
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(Json::parse(p.out)["file"], "-x.s");
}

// After "--" even --version is a file name.
TEST(List, DoubleDashTakesAnOptionsNameAsTheFile)
{
  test::ScratchDir dir;
  test::write_file(dir.file("--version"), ".CODE 0 NOP .END\n");
  test::Process p = run_list({"--", "--version"}, dir.path());
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.out.substr(0, p.out.find('\n')), "Listing of --version");
}

// A source with `count` errors, each a line "LOD X".
std::string source_with_errors(int count)
{
  std::string source = ".CODE 0\n";
  for (int i = 0; i < count; ++i) source += "        LOD X\n";
  return source + ".END\n";
}

struct LimitCase {
  std::vector<std::string> options;  // before the file name
  std::size_t limit;                 // the errors it allows, 0 for all
};

// --max-errors N gives the analysis its limit: the listing's default is
// 20 errors, the document's none, and 0 is none. Where the analysis
// stopped there, the document says so and holds N errors, and the listing
// says so under its diagnostics; where it did not, every error is there.
TEST(List, MaxErrorsLimitsTheErrorsOfBothFormats)
{
  const std::vector<LimitCase> cases = {
      {{}, 20},
      {{"--max-errors", "3"}, 3},
      {{"--max-errors", "0"}, 0},
      {{"--max-errors", "7", "--max-errors", "25"}, 25},
      {{"--json"}, 0},
      {{"--json", "--max-errors", "3"}, 3},
      {{"--max-errors", "1", "--json"}, 1},
  };
  test::ScratchDir dir;
  test::write_file(dir.file("prog.s"), source_with_errors(25));
  for (const LimitCase& c : cases) {
    std::vector<std::string> args = c.options;
    args.emplace_back("prog.s");
    std::string shown;
    for (const std::string& arg : c.options) shown += arg + " ";
    test::Process p = run_list(args, dir.path());
    EXPECT_EQ(p.status, 1) << shown;
    bool json = std::find(args.begin(), args.end(), "--json") != args.end();
    // The same limit, read back from the document.
    std::vector<std::string> json_args = {"--json", "--max-errors", std::to_string(c.limit), "prog.s"};
    Json doc = Json::parse(json ? p.out : run_list(json_args, dir.path()).out);
    std::size_t errors = doc["diagnostics"].size();
    bool cut = doc["diagnostics_cut"].get<bool>();
    EXPECT_EQ(errors, cut ? c.limit : 25U) << shown;
    EXPECT_TRUE(c.limit != 0 || !cut) << shown;
    if (json) continue;
    std::string ending = std::to_string(errors) + " errors, 0 warnings\n";
    if (cut) ending.insert(0, "stopped after " + std::to_string(errors) + " errors: --max-errors 0 lists every one\n");
    ASSERT_GE(p.out.size(), ending.size()) << shown;
    EXPECT_EQ(p.out.substr(p.out.size() - ending.size()), ending) << shown;
    EXPECT_EQ(p.out.find("stopped after") != std::string::npos, cut) << shown;
  }
}

TEST(List, SourceThatCannotBeReadIsAUsageError)
{
  test::ScratchDir dir;
  fs::create_directory(dir.file("folder.s"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"missing.s", "vesk-list: cannot read missing.s: No such file or directory\n"},
      {"", "vesk-list: cannot read : No such file or directory\n"},
      {"folder.s", "vesk-list: cannot read folder.s: Is a directory\n"},
  };
  for (const auto& [name, message] : cases) {
    test::Process p = run_list({name}, dir.path());
    EXPECT_EQ(p.out, "") << name;
    EXPECT_EQ(p.err, message) << name;
    EXPECT_EQ(p.status, 2) << name;
  }
}

// A regular file over 1 GiB is refused by its size, before any of it is
// read (the file is sparse, so it takes no room on the disk).
TEST(List, SourceOverOneGibibyteIsRefused)
{
  test::ScratchDir dir;
  test::write_file(dir.file("huge.s"), "");
  fs::resize_file(dir.file("huge.s"), (std::uintmax_t{1} << 30) + 1);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"huge.s"}, {"--json", "huge.s"}}) {
    test::Process p = run_list(args, dir.path());
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "vesk-list: cannot read huge.s: larger than 1 GiB\n");
    EXPECT_EQ(p.status, 2);
  }
}

// Runs vesk-list on /dev/stdin, a pipe that this process fills with
// `input`, its output thrown away; its peak resident memory in KiB.
long peak_kib_reading_a_pipe(const std::vector<std::string>& options, const std::string& input)
{
  std::array<int, 2> pipe{};
  if (::pipe(pipe.data()) != 0) throw std::runtime_error("pipe");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe[0], STDIN_FILENO);
    ::close(pipe[0]);
    ::close(pipe[1]);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    std::vector<std::string> args = {VESK_LIST_BINARY};
    args.insert(args.end(), options.begin(), options.end());
    args.emplace_back("/dev/stdin");
    std::vector<char*> argv(args.size() + 1, nullptr);
    std::transform(args.begin(), args.end(), argv.begin(), [](std::string& a) { return a.data(); });
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe[0]);
  auto old = std::signal(SIGPIPE, SIG_IGN);  // should it stop reading, the test still ends
  for (std::size_t done = 0; done < input.size();) {
    ssize_t put = ::write(pipe[1], input.data() + done, input.size() - done);
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  ::close(pipe[1]);
  (void)std::signal(SIGPIPE, old);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;  // NOLINT(cppcoreguidelines-pro-type-union-access): glibc declares it in a union
}

// Runs vesk-list with `args` in `cwd`, its output thrown away; its peak
// resident memory in KiB.
long peak_kib_listing(const std::vector<std::string>& args, const std::string& cwd)
{
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    std::vector<std::string> all = {VESK_LIST_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv(all.size() + 1, nullptr);
    std::transform(all.begin(), all.end(), argv.begin(), [](std::string& a) { return a.data(); });
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;  // NOLINT(cppcoreguidelines-pro-type-union-access): glibc declares it in a union
}

// A regular file over 1 GiB is refused by its size alone: refusing it
// takes a small part of the memory that reading it would.
TEST(List, SourceOverOneGibibyteIsRefusedUnread)
{
  test::ScratchDir dir;
  test::write_file(dir.file("huge.s"), "");
  fs::resize_file(dir.file("huge.s"), (std::uintmax_t{1} << 30) + 1);
  EXPECT_LT(peak_kib_listing({"huge.s"}, dir.path()), 256L << 10);
}

// A source read from a pipe, whose size is known only at its end, takes
// memory in proportion to its size: 24 MiB more of comments and blank
// lines take at most 4 bytes of memory a byte more, in either format.
TEST(List, SourceFromAPipeTakesMemoryInProportion)
{
  const std::string program = ".CODE 0\n:L      JMP  L\n.END\n";
  auto comments = [&](std::size_t mib) {
    std::string text;
    while (text.size() < (mib << 20)) text += "; a comment line, with words in it\n\n        ; indented\n";
    return text + program;
  };
  const std::string small = comments(8);
  const std::string large = comments(32);
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--json"}}) {
    long growth_kib = peak_kib_reading_a_pipe(options, large) - peak_kib_reading_a_pipe(options, small);
    auto bytes = static_cast<double>(large.size() - small.size());
    EXPECT_LE(static_cast<double>(growth_kib) * 1024, 4 * bytes) << (options.empty() ? "listing" : "json");
  }
}

// The README's sample is what vesk-list prints for examples/error.s.
TEST(List, ReadmeSampleIsWhatTheProgramPrints)
{
  std::string readme = test::read_file(VESK_SOURCE_DIR "/README.md");
  const std::string start = "```console\n$ vesk-list examples/error.s\n";
  std::size_t at = readme.find(start);
  ASSERT_NE(at, std::string::npos);
  at += start.size();
  std::string sample = readme.substr(at, readme.find("```\n", at) - at);
  test::ScratchDir dir;
  fs::create_directory(dir.file("examples"));
  test::write_file(dir.file("examples/error.s"), test::read_file(VESK_EXAMPLES_DIR "/error.s"));
  EXPECT_EQ(run_list({"examples/error.s"}, dir.path()).out, sample);
}

// The samples in docs/vesk-list.md are what the program prints: the
// listing's rows, in order, and the beginning of the JSON document.
TEST(List, DocumentSamplesAreWhatTheProgramPrints)
{
  std::string docs = test::read_file(VESK_DOCS_DIR "/vesk-list.md");
  test::ScratchDir dir;
  test::write_file(dir.file("error.s"), test::read_file(VESK_EXAMPLES_DIR "/error.s"));
  std::string listing = run_list({"error.s"}, dir.path()).out;
  const std::string start = "From `vesk-list examples/error.s`:\n\n```\n";
  std::size_t at = docs.find(start);
  ASSERT_NE(at, std::string::npos);
  at += start.size();
  std::istringstream rows(docs.substr(at, docs.find("```\n", at) - at));
  std::size_t found = 0;
  for (std::string row; std::getline(rows, row);) {
    if (row == "...") continue;
    found = listing.find(row + "\n", found);
    ASSERT_NE(found, std::string::npos) << row;
  }

  test::write_file(dir.file("nop.s"), ".CODE 0 NOP .END\n");
  std::string document = run_list({"--json", "nop.s"}, dir.path()).out;
  const std::string json = "```json\n";
  at = docs.find(json, docs.find("A short example"));
  ASSERT_NE(at, std::string::npos);
  at += json.size();
  std::string sample = docs.substr(at, docs.find("    ...\n", at) - at);
  EXPECT_EQ(document.substr(0, sample.size()), sample);
}

// These run the tools a user would, so they go through the shell.
std::string shell_word(const std::string& word)
{
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int shell(const std::string& command, std::string& output, const std::string& dir)
{
  std::string log = dir + "/.shell-output";
  int status = std::system(("(" + command + ") >" + log + " 2>&1").c_str());  // NOLINT(cert-env33-c)
  output = test::read_file(log);
  fs::remove(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have(const std::string& tool)
{
  std::string ignored;
  test::ScratchDir dir;
  return shell("command -v " + tool, ignored, dir.path()) == 0;
}

// Output that cannot be written (a full device) ends with status 2 and a
// message, whether it fails at the one write of a short text or part way
// through a long one.
TEST(List, OutputThatCannotBeWrittenIsStatus2)
{
  test::ScratchDir dir;
  test::write_file(dir.file("short.s"), ".CODE 0 NOP .END\n");
  std::string long_source = ".CODE 0\n";
  for (int i = 0; i < 4000; ++i) long_source += "        NOP\n";
  test::write_file(dir.file("long.s"), long_source + ".END\n");
  for (const char* file : {"short.s", "long.s"}) {
    for (const char* options : {"", "--json "}) {
      std::string err;
      std::string command =
          "cd " + shell_word(dir.path()) + " && " + shell_word(VESK_LIST_BINARY) + " " + options + file + " >/dev/full";
      EXPECT_EQ(shell(command, err, dir.path()), 2) << command;
      EXPECT_EQ(err, "vesk-list: cannot write standard output\n") << command;
    }
  }
}

// vesk-list's standard output for /dev/stdin, a pipe that this process
// fills with `input`.
std::string listing_of_a_pipe(const std::vector<std::string>& options, const std::string& input, const std::string& dir)
{
  std::string command = shell_word(VESK_LIST_BINARY);
  for (const std::string& option : options) command += " " + option;
  command += " /dev/stdin >" + shell_word(dir + "/piped.out");
  FILE* to = ::popen(command.c_str(), "w");  // NOLINT(cert-env33-c): the test runs the program as a shell would
  if (to == nullptr) return "";
  bool written = std::fwrite(input.data(), 1, input.size(), to) == input.size();
  bool ended = ::pclose(to) == 0;
  return written && ended ? test::read_file(dir + "/piped.out") : "";
}

// A source from a pipe, which has no size to read ahead, is read to its
// end however far past the first MiB read it goes: the same listing and
// document as the file gives, but for its name; and a stream that goes on
// past 1 GiB is refused.
TEST(List, StreamIsReadToItsEnd)
{
  test::ScratchDir dir;
  std::string source = ".CODE 0\n";
  while (source.size() < (std::size_t{2} << 20)) source += "; a comment line, with words in it\n\n";
  source += ":L      JMP  L\n.END\n";
  test::write_file(dir.file("prog.s"), source);
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--json"}}) {
    std::string file =
        run_list(options.empty() ? std::vector<std::string>{"prog.s"} : std::vector<std::string>{"--json", "prog.s"},
                 dir.path())
            .out;
    std::string piped = listing_of_a_pipe(options, source, dir.path());
    ASSERT_GT(file.size(), source.size()) << options.size();
    // The listing and the document name the source by its path.
    for (std::size_t at = piped.find("/dev/stdin"); at != std::string::npos; at = piped.find("/dev/stdin", at)) {
      piped.replace(at, 10, "prog.s");
    }
    EXPECT_TRUE(piped == file) << options.size();
  }
  test::Process zero = run_list({"/dev/zero"}, dir.path());
  EXPECT_EQ(zero.err, "vesk-list: cannot read /dev/zero: larger than 1 GiB\n");
  EXPECT_EQ(zero.status, 2);
}

TEST(List, InstallPutsTheProgramBesideVesk)
{
  test::ScratchDir dir;
  std::string out;
  std::string prefix = dir.file("prefix");
  ASSERT_EQ(
      shell(shell_word(VESK_CMAKE) + " --install " + shell_word(VESK_BUILD_DIR) + " --prefix " + shell_word(prefix),
            out, dir.path()),
      0)
      << out;
  for (const char* file : {"bin/vesk", "bin/vesk-list", "share/man/man1/vesk-list.1", "share/doc/vesk/vesk-list.md"}) {
    EXPECT_TRUE(fs::exists(prefix + "/" + file)) << file;
  }
  test::write_file(dir.file("p.s"), ".CODE 0 NOP .END\n");
  test::Process p = test::run_program(prefix + "/bin/vesk-list", {"--version"}, dir.path());
  EXPECT_EQ(p.out, "vesk-list 1.0.0\n");
}

TEST(List, DebianPackageHoldsTheProgramAndItsManualPage)
{
  if (!have("dpkg-deb") || !have("dpkg-shlibdeps")) GTEST_SKIP() << "dpkg-deb or dpkg-shlibdeps is not installed";
  test::ScratchDir dir;
  std::string out;
  ASSERT_EQ(shell(shell_word(VESK_CPACK) + " --config " + shell_word(VESK_BUILD_DIR "/CPackConfig.cmake") + " -B " +
                      shell_word(dir.path()),
                  out, dir.path()),
            0)
      << out;
  std::string deb;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  }
  ASSERT_FALSE(deb.empty()) << out;
  ASSERT_EQ(shell("dpkg-deb -c " + shell_word(deb), out, dir.path()), 0);
  for (const char* file :
       {"./usr/bin/vesk-list", "./usr/share/man/man1/vesk-list.1.gz", "./usr/share/doc/vesk/vesk-list.md"}) {
    EXPECT_NE(out.find(std::string(file) + "\n"), std::string::npos) << file << "\n" << out;
  }
  std::string root = dir.file("root");
  ASSERT_EQ(shell("dpkg-deb -x " + shell_word(deb) + " " + shell_word(root), out, dir.path()), 0) << out;
  EXPECT_EQ(shell("readelf -S " + shell_word(root + "/usr/bin/vesk-list") + " | grep -E '[.](symtab|debug_|comment)'",
                  out, dir.path()),
            1)
      << "the program is not stripped:\n"
      << out;
  // Compressed as the other pages are: gzip -9n, no name and no time.
  std::string page = root + "/usr/share/man/man1/vesk-list.1.gz";
  std::string bytes = test::read_file(page);
  ASSERT_GE(bytes.size(), 10U);
  EXPECT_EQ(bytes.substr(0, 3), "\x1f\x8b\x08");
  EXPECT_EQ(bytes[3] & 0x08, 0) << "the header holds a file name";
  EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << "the header holds a time";
  EXPECT_EQ(bytes[8], 2) << "not compressed with -9";
  ASSERT_EQ(shell("gzip -dc " + shell_word(page), out, dir.path()), 0);
  EXPECT_EQ(out, test::read_file(VESK_DOCS_DIR "/vesk-list.1"));
}

}  // namespace
}  // namespace vesk

// vesk-list's command line through the real program: which argument is
// an option and which the file, --max-errors at the edges of its values,
// and the status when the version or the usage cannot be written.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support.h"

namespace vesk {
namespace {

const std::string USAGE = "usage: vesk-list [--json] [--max-errors N] inputfile\n";
const std::string VERSION = "vesk-list 1.0.0\n";

test::Process run_list(const std::vector<std::string>& args, const std::string& cwd)
{
  return test::run_program(VESK_LIST_BINARY, args, cwd);
}

std::string shown(const std::vector<std::string>& args)
{
  std::string text;
  for (const std::string& arg : args) text += "[" + arg + "]";
  return text;
}

struct ArgsCase {
  std::vector<std::string> args;
  std::string out;  // what standard output starts with
  std::string err;
  int status;
};

// Options are read up to "--" wherever they stand, the first of --version
// and --help answers at once, and after "--" every argument is a file name.
TEST(ListOptions, EachArgumentIsAnOptionOrTheFile)
{
  const std::string listing = "Listing of prog.s\n";
  const std::string json = "{\n  \"version\": 3,\n  \"file\": \"prog.s\",\n";
  const std::string missing = "vesk-list: cannot read ";
  const std::vector<ArgsCase> cases = {
      {{"prog.s"}, listing, "", 0},
      {{"prog.s", "--version"}, VERSION, "", 0},
      {{"--version", "--frob"}, VERSION, "", 0},
      {{"--version", "--help"}, VERSION, "", 0},
      {{"--help", "--version"}, USAGE, "", 0},
      {{"--frob", "--version"}, "", USAGE, 2},
      {{"prog.s", "--json"}, json, "", 0},
      {{"--json", "--json", "prog.s"}, json, "", 0},
      {{"--json", "--", "prog.s"}, json, "", 0},
      {{"--", "prog.s", "--json"}, "", USAGE, 2},
      {{"prog.s", "--", "other.s"}, "", USAGE, 2},
      {{"--", "--help"}, "", missing + "--help: No such file or directory\n", 2},
      {{"--", "--"}, "", missing + "--: No such file or directory\n", 2},
      {{"--", "-"}, "", missing + "-: No such file or directory\n", 2},
      {{"--max-errors", "1", "--", "prog.s"}, listing, "", 0},
      {{"--max-errors", "--", "prog.s"}, "", USAGE, 2},
      {{"--"}, "", USAGE, 2},
  };
  test::ScratchDir dir;
  test::write_file(dir.file("prog.s"), ".CODE 0 NOP .END\n");
  for (const ArgsCase& c : cases) {
    test::Process p = run_list(c.args, dir.path());
    EXPECT_EQ(p.out.substr(0, c.out.size()), c.out) << shown(c.args);
    EXPECT_EQ(p.out.empty(), c.out.empty()) << shown(c.args);
    EXPECT_EQ(p.err, c.err) << shown(c.args);
    EXPECT_EQ(p.status, c.status) << shown(c.args);
  }
}

struct LimitCase {
  std::string count;   // the argument of --max-errors
  std::size_t errors;  // the errors listed of five
  bool cut;            // whether the analysis stopped at the limit
};

// Where --max-errors N is at or past the errors there are, all are listed
// and nothing says the analysis stopped; below, exactly N, and it says so.
// N is decimal digits of any size_t.
TEST(ListOptions, MaxErrorsAtTheEdgesOfItsValues)
{
  const std::vector<LimitCase> cases = {
      {"1", 1, true},  {"4", 4, true},   {"5", 5, false},  {"6", 5, false},
      {"0", 5, false}, {"00", 5, false}, {"004", 4, true}, {"18446744073709551615", 5, false},
  };
  std::string source = ".CODE 0\n";
  for (int i = 0; i < 5; ++i) source += "        LOD X\n";
  test::ScratchDir dir;
  test::write_file(dir.file("prog.s"), source + ".END\n");
  for (const LimitCase& c : cases) {
    test::Process p = run_list({"--max-errors", c.count, "prog.s"}, dir.path());
    std::string errors = std::to_string(c.errors) + (c.errors == 1 ? " error" : " errors");
    std::string ending = errors + ", 0 warnings\n";
    if (c.cut) ending.insert(0, "stopped after " + errors + ": --max-errors 0 lists every one\n");
    std::string last = "prog.s:" + std::to_string(c.errors + 1) + ":9: error: undefined op LOD [E01]\n";
    ASSERT_GE(p.out.size(), ending.size() + last.size()) << c.count;
    EXPECT_EQ(p.out.substr(p.out.size() - ending.size() - last.size()), last + ending) << c.count;
    EXPECT_EQ(p.status, 1) << c.count;

    test::Process json = run_list({"--json", "--max-errors", c.count, "prog.s"}, dir.path());
    std::string cut = std::string("\"diagnostics_cut\": ") + (c.cut ? "true" : "false");
    EXPECT_NE(json.out.find(cut), std::string::npos) << c.count;
    std::size_t listed = 0;
    for (std::size_t at = json.out.find("\"severity\""); at != std::string::npos;
         at = json.out.find("\"severity\"", at + 1)) {
      ++listed;
    }
    EXPECT_EQ(listed, c.errors) << c.count;
  }
  for (const char* count : {"18446744073709551616", "1e3", "0x10", "-0"}) {
    test::Process p = run_list({"--max-errors", count, "prog.s"}, dir.path());
    EXPECT_EQ(p.err, USAGE) << count;
    EXPECT_EQ(p.status, 2) << count;
  }
}

// The exit status of a shell command that runs vesk-list in `dir`.
int run_in_shell(const std::string& dir, const std::string& arguments)
{
  std::string command = "cd '" + dir + "' && '" + VESK_LIST_BINARY + "' " + arguments;
  int status = std::system(command.c_str());  // NOLINT(cert-env33-c): the test's own command line
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The version and the usage are output too: where they cannot be written
// the status is 2, and where standard output is closed they go nowhere.
TEST(ListOptions, VersionAndHelpThatCannotBeWrittenAreStatus2)
{
  test::ScratchDir dir;
  for (const char* option : {"--version", "--help"}) {
    EXPECT_EQ(run_in_shell(dir.path(), std::string(option) + " >/dev/full 2>/dev/null"), 2) << option;
    test::Launch closed;
    closed.close_stdout = true;
    test::Process p = test::run_program(VESK_LIST_BINARY, {option}, dir.path(), closed);
    EXPECT_EQ(p.status, 0) << option;
    EXPECT_EQ(p.err, "") << option;
  }
}

}  // namespace
}  // namespace vesk

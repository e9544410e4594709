// The documentation's examples are assembled and compared with the output
// shown under them: a ```vesk block followed by a ```text block holding
// either the diagnostic or the object file. A ```sh block followed by a
// ```text block is a command, run by the shell with vesk on the PATH, and
// the text is what it prints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace vesk {
namespace {

struct Example {
  std::string source;  // a source, or a shell command
  std::string output;
  int line;  // where the source block starts, for failure messages
  bool command = false;
};

// The ```vesk and ```sh blocks of a Markdown text whose next block is a
// ```text block.
std::vector<Example> examples_in(const std::string& markdown)
{
  struct Block {
    std::string info;  // what follows the opening fence
    std::string text;
    int line;
  };
  std::vector<Block> blocks;
  std::istringstream in(markdown);
  std::string line;
  bool inside = false;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!inside && line.rfind("```", 0) == 0) {
      blocks.push_back({line.substr(3), "", number});
      inside = true;
    } else if (inside && line == "```") {
      inside = false;
    } else if (inside) {
      blocks.back().text += line + "\n";
    }
  }
  std::vector<Example> found;
  for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
    bool command = blocks[i].info == "sh";
    if ((blocks[i].info == "vesk" || command) && blocks[i + 1].info == "text") {
      found.push_back({blocks[i].text, blocks[i + 1].text, blocks[i].line, command});
    }
  }
  return found;
}

// A word for the shell, quoted whatever it holds.
std::string shell_word(const std::string& word)
{
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What a command prints, standard output and error, run by sh in an empty
// directory with the vesk that was built first on the PATH.
std::string run_command(const std::string& command)
{
  test::ScratchDir dir;
  std::string bin = std::filesystem::path(VESK_BINARY).parent_path().string();
  test::write_file(dir.file("example.sh"), "PATH=" + shell_word(bin) + ":\"$PATH\"\n" + command);
  std::string output = dir.file("example.out");
  std::string run = "cd " + shell_word(dir.path()) + " && sh ./example.sh >" + shell_word(output) + " 2>&1";
  int status = std::system(run.c_str());  // NOLINT(cert-env33-c)
  EXPECT_NE(status, -1);
  return test::read_file(output);
}

void check_examples(const char* path, std::size_t at_least)
{
  std::vector<Example> all = examples_in(test::read_file(path));
  EXPECT_GE(all.size(), at_least) << path;
  for (const Example& e : all) {
    if (e.command) {
      EXPECT_EQ(run_command(e.source), e.output) << path << ":" << e.line;
      continue;
    }
    test::Outcome o = test::assemble_text(e.source);
    std::string shown = o.end == RunEnd::complete ? o.object : o.diagnostic;
    EXPECT_EQ(shown, e.output) << path << ":" << e.line;
  }
}

TEST(Docs, LanguageReferenceExamplesAssembleAsShown)
{
  check_examples(VESK_DOCS_DIR "/language.md", 23);
}

TEST(Docs, ReadmeExamplesAssembleAsShown)
{
  check_examples(VESK_SOURCE_DIR "/README.md", 1);
  // The tour shows the example program as it is in examples/.
  std::string readme = test::read_file(VESK_SOURCE_DIR "/README.md");
  EXPECT_NE(readme.find("```vesk\n" + test::read_file(VESK_EXAMPLES_DIR "/count.s") + "```\n"), std::string::npos);
  EXPECT_NE(readme.find("```text\n" + test::read_file(VESK_EXAMPLES_DIR "/count.obj") + "```\n"), std::string::npos);
}

}  // namespace
}  // namespace vesk

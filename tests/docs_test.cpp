// The documentation's examples are assembled and compared with the output
// shown under them: a ```vesk block followed by a ```text block holding
// either the diagnostic or the object file.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace vesk {
namespace {

struct Example {
  std::string source;
  std::string output;
  int line;  // where the source block starts, for failure messages
};

// The ```vesk blocks of a Markdown text whose next block is a ```text block.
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
    if (blocks[i].info == "vesk" && blocks[i + 1].info == "text") {
      found.push_back({blocks[i].text, blocks[i + 1].text, blocks[i].line});
    }
  }
  return found;
}

void check_examples(const char* path, std::size_t at_least)
{
  std::vector<Example> all = examples_in(test::read_file(path));
  EXPECT_GE(all.size(), at_least) << path;
  for (const Example& e : all) {
    test::Outcome o = test::assemble_text(e.source);
    std::string shown = o.end == RunEnd::complete ? o.object : o.diagnostic;
    EXPECT_EQ(shown, e.output) << path << ":" << e.line;
  }
}

TEST(Docs, LanguageReferenceExamplesAssembleAsShown)
{
  check_examples(VESK_DOCS_DIR "/language.md", 15);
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

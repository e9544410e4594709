// docs/language.md has an entry for every error and warning code of the
// analysis, as DIAGNOSTIC_CODES has it: an anchor named by the code, which
// tools link to, a heading with the code and its title, a row in the index
// of codes, and the help text word for word; and it names no code that the
// table lacks.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support.h"
#include "vesk/analysis.h"

namespace vesk {

// A code's name for the test's name and its failure messages.
void PrintTo(const CodeInfo& code, std::ostream* out)
{
  *out << code.name;
}

namespace {

std::string language_reference()
{
  return test::read_file(VESK_DOCS_DIR "/language.md");
}

// The text with every run of whitespace made one space, and none at the ends:
// a help text as it reads, whatever the line wrapping.
std::string collapsed(std::string_view text)
{
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (!blank) {
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string anchor(std::string_view name)
{
  return "<a id=\"" + std::string(name) + "\"></a>";
}

// The lines of a code's entry: from its anchor to the next anchor or the
// next heading above an entry's level.
std::vector<std::string> entry_lines(const std::string& markdown, std::string_view name)
{
  std::vector<std::string> lines;
  std::size_t at = markdown.find(anchor(name));
  if (at == std::string::npos) return lines;
  std::istringstream in(markdown.substr(at + anchor(name).size()));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("<a id=", 0) == 0 || line.rfind("## ", 0) == 0 || line.rfind("### ", 0) == 0) break;
    lines.push_back(line);
  }
  return lines;
}

class CodeEntry : public testing::TestWithParam<CodeInfo> {};

TEST_P(CodeEntry, HasAnAnchorTheTitleAndTheHelpText)
{
  const CodeInfo& code = GetParam();
  std::string markdown = language_reference();
  std::string name(code.name);
  std::string title(code.title);

  EXPECT_EQ(occurrences(markdown, anchor(name)), 1U) << "the anchor " << anchor(name);

  std::vector<std::string> lines = entry_lines(markdown, name);
  std::size_t first = 0;
  while (first < lines.size() && lines[first].empty()) ++first;
  ASSERT_LT(first, lines.size()) << name << ": nothing after the anchor";
  EXPECT_EQ(lines[first], "#### " + name + " " + title) << name << ": the heading right after the anchor";

  // The paragraph that starts with "Help:" is the help text, whole.
  std::vector<std::string> helps;
  for (std::size_t i = first + 1; i < lines.size(); ++i) {
    if (lines[i].rfind("Help:", 0) != 0) continue;
    std::string paragraph;
    for (std::size_t j = i; j < lines.size() && !lines[j].empty(); ++j) paragraph += lines[j] + "\n";
    helps.push_back(collapsed(paragraph));
  }
  ASSERT_EQ(helps.size(), 1U) << name << ": one paragraph starting \"Help:\"";
  EXPECT_EQ(helps.front(), "Help: " + collapsed(code.help)) << name;

  EXPECT_EQ(occurrences(markdown, "| [" + name + "](#" + name + ") | " + title + " |"), 1U)
      << name << ": its row in the index of codes";
}

INSTANTIATE_TEST_SUITE_P(Docs, CodeEntry, testing::ValuesIn(DIAGNOSTIC_CODES),
                         [](const testing::TestParamInfo<CodeInfo>& info) { return std::string(info.param.name); });

TEST(Docs, NameNoCodeTheTableLacks)
{
  std::set<std::string> known;
  for (const CodeInfo& code : DIAGNOSTIC_CODES) known.emplace(code.name);
  std::string markdown = language_reference();
  // Anchors, links and mentions alike: <a id="E01"></a>, (#E01), E01.
  const std::regex code_like(R"(\b[EW][0-9]{2,}\b)");
  for (auto it = std::sregex_iterator(markdown.begin(), markdown.end(), code_like); it != std::sregex_iterator();
       ++it) {
    EXPECT_TRUE(known.count(it->str()) == 1) << it->str() << " is named in docs/language.md but is no code";
  }
}

}  // namespace
}  // namespace vesk

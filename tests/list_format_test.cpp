// vesk-list's formats in the process, where the real program cannot be
// made to show a case: a writer whose sink fails, and analyses changed by
// hand to hold what the analysis may give (a cut list of diagnostics).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "list.h"
#include "vesk/analysis.h"

namespace vesk {
namespace {

using Json = nlohmann::json;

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

}  // namespace
}  // namespace vesk

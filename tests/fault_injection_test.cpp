// Faults put into valid programs, with vesk itself as the oracle: each
// fault has the edit that mends it, and vesk, run again after each mend,
// reports the faults one at a time. The analysis of the faulty program,
// which goes on after each error, must report just those errors, by code,
// token and line. Then each fix the analysis offers is applied and checked
// with vesk, and valid programs must get no warning that the language's
// rules do not call for. Each test prints its table before it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "faults.h"
#include "generate.h"
#include "support.h"
#include "vesk/analysis.h"
#include "vesk/symbols.h"

namespace vesk {
namespace {

using test::FaultKind;
using test::Placement;

constexpr std::size_t NO_FAULT = SIZE_MAX;
constexpr std::uint32_t ROUNDS = 5000;  // programs at each placement

std::string upper(std::string_view text)
{
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::size_t shifted(std::size_t offset, std::ptrdiff_t by)
{
  return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(offset) + by);
}

// (fault, placement) pairs whose errors no analysis could match from the
// faulty source alone, each with its reason.
struct Excused {
  FaultKind kind;
  Placement placement;
  std::string_view reason;
};
// To the mend that deletes the fault, the tokens after it are code; to
// whoever glued the ";", the rest of the line is a comment. The analysis
// cannot tell which; a rule that resumes at a mnemonic after the comment's
// words would match here and misread comments such as "x;load it and add".
constexpr std::string_view GLUED = "after the comment's words: code by the mend, comment by the ;";
constexpr std::array<Excused, 4> EXCUSED{{
    {FaultKind::glued_words, Placement::line_start, GLUED},
    {FaultKind::glued_words, Placement::mid_line, GLUED},
    {FaultKind::glued_mnemonic, Placement::line_start, GLUED},
    {FaultKind::glued_mnemonic, Placement::mid_line, GLUED},
}};

bool excused(FaultKind kind, Placement placement)
{
  return std::any_of(EXCUSED.begin(), EXCUSED.end(),
                     [&](const Excused& e) { return e.kind == kind && e.placement == placement; });
}

// An error as vesk or the analysis reports it, with the fault it comes
// from: for vesk the one it was blamed on and mended, for the analysis the
// last that starts at or before it.
struct Reported {
  Code code = Code::undefined_op;
  std::string token;  // upper-cased; for pass 2, the name without a value
  std::int64_t line = 0;
  std::size_t fault = NO_FAULT;
  std::size_t at = SIZE_MAX;  // the analysis's: where its token starts
};

bool operator<(const Reported& a, const Reported& b)
{
  return std::tie(a.code, a.token, a.line) < std::tie(b.code, b.token, b.line);
}

std::string listed(const std::vector<Reported>& errors)
{
  std::string out;
  for (const Reported& r : errors) {
    out += " [" + std::string(code_info(r.code).name) + " " + r.token + " line " + std::to_string(r.line) + "]";
  }
  return out.empty() ? " none" : out;
}

// vesk's errors, fault by fault.
struct Oracle {
  std::vector<Reported> errors;
  std::string problem;  // why vesk's runs could not be followed to the end; empty when they were
};

// Runs vesk, blames its error on the last fault not yet mended that starts
// at or before it (pass 1: at its token; pass 2: on its line), mends that
// fault, and runs it again, until the program assembles.
Oracle vesk_errors(const test::FaultyProgram& program)
{
  Oracle out;
  std::string text = program.source;
  std::vector<test::PlacedFault> faults = program.faults;
  std::vector<bool> mended(faults.size(), false);
  for (std::size_t run = 0; run <= faults.size(); ++run) {
    test::FirstError e = test::first_error(text);
    if (e.end == RunEnd::complete) return out;
    if (code_info(e.code).title != e.message) {
      out.problem = "a message of no code: " + e.printed;
      return out;
    }
    if (e.pass == 1 && (upper(std::string_view(text).substr(e.offset, e.token.size())) != e.token ||
                        test::line_at(text, e.offset) != e.line)) {
      out.problem = "the token is not where vesk says: " + e.printed;
      return out;
    }
    std::size_t blamed = NO_FAULT;
    for (std::size_t f = 0; f < faults.size(); ++f) {
      bool before = e.pass == 1 ? faults[f].start <= e.offset : test::line_at(text, faults[f].start) <= e.line;
      if (!mended[f] && before) blamed = f;
    }
    if (blamed == NO_FAULT || faults[blamed].pass != e.pass) {
      out.problem = "no fault found in that pass at or before " + e.printed;
      return out;
    }
    out.errors.push_back({e.code, e.pass == 1 ? e.token : faults[blamed].name, e.line, blamed});
    const TextEdit mend = faults[blamed].mend;
    text.replace(mend.range.begin, mend.range.end - mend.range.begin, mend.text);
    auto by =
        static_cast<std::ptrdiff_t>(mend.text.size()) - static_cast<std::ptrdiff_t>(mend.range.end - mend.range.begin);
    for (std::size_t f = blamed + 1; f < faults.size(); ++f) {
      faults[f].start = shifted(faults[f].start, by);
      faults[f].mend.range = {shifted(faults[f].mend.range.begin, by), shifted(faults[f].mend.range.end, by)};
    }
    mended[blamed] = true;
  }
  out.problem = "vesk still fails once every fault is mended";
  return out;
}

// The token that a diagnostic's message ends with, upper-cased.
std::string token_of(const Diagnostic& d)
{
  std::string_view title = code_info(d.code).title;
  std::string_view message = d.message;
  if (message == title) return {};
  if (message.starts_with(title) && message.size() > title.size() && message[title.size()] == ' ') {
    return upper(message.substr(title.size() + 1));
  }
  return upper(message.substr(message.rfind(' ') + 1));
}

std::size_t blame(const test::FaultyProgram& program, std::size_t offset)
{
  std::size_t blamed = NO_FAULT;
  for (std::size_t f = 0; f < program.faults.size(); ++f) {
    if (program.faults[f].start <= offset) blamed = f;
  }
  return blamed;
}

std::vector<Reported> analysis_errors(const test::FaultyProgram& program, const Analysis& a)
{
  std::vector<Reported> out;
  for (const Diagnostic& d : a.diagnostics) {
    if (d.severity == Severity::error) {
      out.push_back({d.code, token_of(d), d.line, blame(program, d.range.begin), d.range.begin});
    }
  }
  return out;
}

// The two lists compared as multisets.
struct Difference {
  std::vector<Reported> spurious;  // the analysis's, which vesk never reported
  std::vector<Reported> missed;    // vesk's, which the analysis did not report
  [[nodiscard]] bool empty() const { return spurious.empty() && missed.empty(); }
};

Difference compare(std::vector<Reported> vesk, std::vector<Reported> analysis)
{
  std::stable_sort(vesk.begin(), vesk.end());
  std::stable_sort(analysis.begin(), analysis.end());
  Difference d;
  std::set_difference(analysis.begin(), analysis.end(), vesk.begin(), vesk.end(), std::back_inserter(d.spurious));
  std::set_difference(vesk.begin(), vesk.end(), analysis.begin(), analysis.end(), std::back_inserter(d.missed));
  return d;
}

// Blames each difference on the fault it comes from: the first whose mend
// alone makes a spurious error go (a mend that deletes the error's token
// proves nothing), or a missed one appear. Where none does on its own, the
// fault blamed by place stays blamed.
void blame_causes(const test::FaultyProgram& program, Difference& d)
{
  std::vector<std::optional<std::vector<Reported>>> without(program.faults.size());
  // The analysis's errors with fault `f` mended, analysed when first asked for.
  auto errors_without = [&](std::size_t f) -> const std::vector<Reported>& {
    if (!without[f]) {
      std::string source = program.source;
      const TextEdit& m = program.faults[f].mend;
      source.replace(m.range.begin, m.range.end - m.range.begin, m.text);
      std::vector<Reported> errors = analysis_errors({source, {}}, analyse(source));
      std::sort(errors.begin(), errors.end());
      without[f] = std::move(errors);
    }
    return *without[f];
  };
  auto removes = [&](std::size_t f, const Reported& r) {
    const SourceRange& mended = program.faults[f].mend.range;
    if (r.at >= mended.begin && r.at < mended.end) return false;
    const std::vector<Reported>& errors = errors_without(f);
    return !std::binary_search(errors.begin(), errors.end(), r);
  };
  for (Reported& r : d.spurious) {
    for (std::size_t f = 0; f < without.size(); ++f) {
      if (removes(f, r)) {
        r.fault = f;
        break;
      }
    }
  }
  for (Reported& r : d.missed) {
    for (std::size_t f = 0; f < without.size(); ++f) {
      const std::vector<Reported>& errors = f == r.fault ? std::vector<Reported>{} : errors_without(f);
      if (std::binary_search(errors.begin(), errors.end(), r)) {
        r.fault = f;
        break;
      }
    }
  }
}

std::string described(const test::FaultyProgram& program)
{
  std::string out = "program:\n" + program.source + "\n";
  for (const test::PlacedFault& f : program.faults) {
    out += "  fault: " + std::string(name_of(f.kind)) + " at byte " + std::to_string(f.start) + ", mended by " +
           testing::PrintToString(f.mend.text) + " at " + std::to_string(f.mend.range.begin) + ".." +
           std::to_string(f.mend.range.end) + "\n";
  }
  return out;
}

std::string described(const test::FaultyProgram& program, const std::vector<Reported>& vesk,
                      const std::vector<Reported>& analysis, const Difference& d)
{
  return described(program) + "  vesk, fault by fault:" + listed(vesk) + "\n  analysis:" + listed(analysis) +
         "\n  spurious:" + listed(d.spurious) + "\n  missed:" + listed(d.missed) + "\n";
}

// Round `round`'s valid program, and the same with some lines joined, for
// the faults that go first on a line or between two of its tokens.
struct Valid {
  std::string program;
  std::string joined;
};

Valid valid_programs(std::uint32_t round)
{
  test::ProgramOptions options;
  options.crlf = round % 7 == 0;
  options.long_lines = round % 5 == 0;
  std::string program = test::generate_program(round + 60'000, options).source;
  std::string joined = test::join_lines(program, round);
  return {std::move(program), std::move(joined)};
}

// Round `round`'s faulty program at a placement: 1 to 6 faults.
test::FaultyProgram faulty_program(const Valid& valid, std::uint32_t round, Placement placement)
{
  auto seed = static_cast<std::uint32_t>(round * test::PLACEMENTS + static_cast<std::uint32_t>(placement));
  return test::inject_faults(placement == Placement::own_line ? valid.program : valid.joined, seed, placement,
                             1 + round % 6);
}

struct Tally {
  std::size_t programs = 0;
  std::size_t faults = 0;
  std::size_t vesk = 0;
  std::size_t analysis = 0;
  std::size_t spurious = 0;
  std::size_t missed = 0;
  std::size_t excused = 0;
};

void print_tables(const std::array<Tally, test::PLACEMENTS>& placements,
                  const std::array<std::array<Tally, test::PLACEMENTS>, test::FAULT_KINDS>& kinds,
                  const std::array<Tally, test::PLACEMENTS>& unblamed)
{
  std::printf("\nFault injection: the analysis's errors against vesk's, found by mending one fault at a time\n");
  std::printf("%-12s %9s %8s %12s %16s %9s %7s %8s\n", "placement", "programs", "faults", "vesk errors",
              "analysis errors", "spurious", "missed", "excused");
  for (std::size_t p = 0; p < test::PLACEMENTS; ++p) {
    const Tally& t = placements[p];
    std::printf("%-12s %9zu %8zu %12zu %16zu %9zu %7zu %8zu\n", std::string(name_of(static_cast<Placement>(p))).c_str(),
                t.programs, t.faults, t.vesk, t.analysis, t.spurious, t.missed, t.excused);
  }
  for (const Excused& e : EXCUSED) {
    std::printf("excused: %s at %s: %s\n", std::string(name_of(e.kind)).c_str(),
                std::string(name_of(e.placement)).c_str(), std::string(e.reason).c_str());
  }
  std::printf(
      "\nBy fault kind, each difference blamed on the fault whose mend alone removes it, or else on the\n"
      "last fault at or before it:\n%-22s",
      "");
  for (std::size_t p = 0; p < test::PLACEMENTS; ++p) {
    std::printf(" | %-24s", std::string(name_of(static_cast<Placement>(p))).c_str());
  }
  std::printf("\n%-22s", "fault kind");
  for (std::size_t p = 0; p < test::PLACEMENTS; ++p) std::printf(" | %6s %8s %8s", "faults", "spurious", "missed");
  std::printf("\n");
  for (std::size_t k = 0; k <= test::FAULT_KINDS; ++k) {
    bool none = k == test::FAULT_KINDS;
    std::printf("%-22s", none ? "(before every fault)" : std::string(name_of(static_cast<FaultKind>(k))).c_str());
    for (std::size_t p = 0; p < test::PLACEMENTS; ++p) {
      const Tally& t = none ? unblamed[p] : kinds[k][p];
      std::printf(" | %6zu %8zu %8zu", t.faults, t.spurious, t.missed);
    }
    std::printf("\n");
  }
}

// Every fault at every placement, in a few thousand generated programs
// each: the analysis reports just the errors vesk reports one by one.
TEST(FaultInjection, AnalysisReportsTheErrorsVeskFindsFaultByFault)
{
  std::array<Tally, test::PLACEMENTS> placements{};
  std::array<std::array<Tally, test::PLACEMENTS>, test::FAULT_KINDS> kinds{};
  std::array<Tally, test::PLACEMENTS> unblamed{};
  // The smallest program with a difference, at each placement: fewest
  // faults first, then fewest bytes.
  std::array<std::string, test::PLACEMENTS> example{};
  std::array<std::pair<std::size_t, std::size_t>, test::PLACEMENTS> example_size{};
  example_size.fill({SIZE_MAX, SIZE_MAX});
  std::string problem;
  for (std::uint32_t round = 1; round <= ROUNDS; ++round) {
    Valid valid = valid_programs(round);
    test::FirstError was = test::first_error(valid.program);
    test::FirstError joined = test::first_error(valid.joined);
    ASSERT_EQ(was.end, RunEnd::complete) << was.printed << valid.program;
    ASSERT_EQ(joined.object, was.object) << "joined lines changed the program:\n" << valid.joined;
    for (std::size_t p = 0; p < test::PLACEMENTS; ++p) {
      auto placement = static_cast<Placement>(p);
      test::FaultyProgram program = faulty_program(valid, round, placement);
      Oracle vesk = vesk_errors(program);
      if (!vesk.problem.empty()) {
        if (problem.empty())
          problem = "round " + std::to_string(round) + ": " + vesk.problem + "\n" + described(program);
        continue;
      }
      std::vector<Reported> analysis = analysis_errors(program, analyse(program.source));
      Difference d = compare(vesk.errors, analysis);
      blame_causes(program, d);
      Tally& t = placements[p];
      ++t.programs;
      t.faults += program.faults.size();
      t.vesk += vesk.errors.size();
      t.analysis += analysis.size();
      for (const test::PlacedFault& f : program.faults) ++kinds[static_cast<std::size_t>(f.kind)][p].faults;
      bool counted = false;
      auto count = [&](const Reported& r, bool spurious) {
        Tally& k = r.fault == NO_FAULT ? unblamed[p] : kinds[static_cast<std::size_t>(program.faults[r.fault].kind)][p];
        (spurious ? k.spurious : k.missed) += 1;
        if (r.fault != NO_FAULT && excused(program.faults[r.fault].kind, placement)) {
          ++t.excused;
          return;
        }
        (spurious ? t.spurious : t.missed) += 1;
        counted = true;
      };
      for (const Reported& r : d.spurious) count(r, true);
      for (const Reported& r : d.missed) count(r, false);
      std::pair<std::size_t, std::size_t> size{program.faults.size(), program.source.size()};
      if (counted && size < example_size[p]) {
        example_size[p] = size;
        example[p] = described(program, vesk.errors, analysis, d);
      }
    }
  }
  print_tables(placements, kinds, unblamed);
  EXPECT_EQ(problem, "") << "vesk's errors could not be blamed on the faults put in";
  for (std::size_t p = 0; p < test::PLACEMENTS; ++p) {
    const Tally& t = placements[p];
    std::string at(name_of(static_cast<Placement>(p)));
    EXPECT_GE(t.programs, ROUNDS) << at;
    EXPECT_TRUE(t.spurious == 0 && t.missed == 0)
        << at << ": " << t.spurious << " spurious and " << t.missed << " missed errors; the smallest case:\n"
        << example[p];
  }
}

// Small programs with every kind of place, one for each placement: faults
// put in go before a line of each mode; labels, directives and .END stand
// alone, first on their line, or between two tokens.
const std::array<std::string_view, test::PLACEMENTS> SMALL_PROGRAMS = {
    ".SYMBOL\nLIMIT 5\n.CODE 0\n:LOOP\n        LDA LIMIT\n        JMP LOOP\n.DATA 100\n        1 2\n.CODE 200\n"
    "        RET\n.END\n",
    ".SYMBOL LIMIT 5\nSIZE 6\n.CODE 0 :LOOP LDA LIMIT\n:NEXT JMP LOOP\n.DATA 100 1 2\n3 4\n.CODE 200 RET\n"
    ".END after\n",
    ".SYMBOL\nLIMIT 5 SIZE 6\nSIZE2 7 .CODE 0 :LOOP LDA LIMIT\nNOP :NEXT JMP LOOP .DATA 100 1 2\n"
    "3 .CODE 200 RET .END after\n",
};

// Each fault at each placement on its own, in those programs: vesk finds
// it with one error, and the analysis reports just that one.
TEST(FaultInjection, EachFaultAtEachPlacementInASmallProgram)
{
  for (std::string_view valid : SMALL_PROGRAMS) {
    ASSERT_EQ(test::first_error(valid).end, RunEnd::complete) << valid;
  }
  std::printf("\nEach fault on its own in a small program: ok, or spurious/missed errors\n%-22s", "fault kind");
  for (std::size_t p = 0; p < test::PLACEMENTS; ++p)
    std::printf(" %-12s", std::string(name_of(static_cast<Placement>(p))).c_str());
  std::printf("\n");
  std::string failures;
  for (std::size_t k = 0; k < test::FAULT_KINDS; ++k) {
    auto kind = static_cast<FaultKind>(k);
    std::printf("%-22s", std::string(name_of(kind)).c_str());
    for (std::size_t p = 0; p < test::PLACEMENTS; ++p) {
      auto placement = static_cast<Placement>(p);
      std::optional<test::FaultyProgram> program = test::inject_fault(SMALL_PROGRAMS[p], 1, kind, placement);
      std::string what = std::string(name_of(kind)) + " at " + std::string(name_of(placement));
      if (!program) {
        // A byte order mark has one place, the very start.
        EXPECT_TRUE(kind == FaultKind::byte_order_mark && placement == Placement::mid_line) << what << ": no place";
        std::printf(" %-12s", "n/a");
        continue;
      }
      Oracle vesk = vesk_errors(*program);
      EXPECT_EQ(vesk.problem, "") << what << "\n" << described(*program);
      EXPECT_EQ(vesk.errors.size(), 1U) << what << "\n" << described(*program);
      std::vector<Reported> analysis = analysis_errors(*program, analyse(program->source));
      Difference d = compare(vesk.errors, analysis);
      std::string cell = d.empty() ? "ok" : std::to_string(d.spurious.size()) + "/" + std::to_string(d.missed.size());
      if (!d.empty() && excused(kind, placement)) cell += " excused";
      std::printf(" %-12s", cell.c_str());
      if (!d.empty() && !excused(kind, placement)) {
        failures += "\n" + what + ": " + described(*program, vesk.errors, analysis, d);
      }
    }
    std::printf("\n");
  }
  EXPECT_TRUE(failures.empty()) << failures;
}

// Where an offset of the source lies once the fix's edits are made: a
// range's start, or its end, inside an edit goes to the edit's start or end.
std::size_t mapped(std::size_t offset, const Fix& fix, bool end)
{
  std::ptrdiff_t by = 0;
  for (const TextEdit& e : fix.edits) {
    if (offset <= e.range.begin) break;
    if (offset < e.range.end || (end && offset == e.range.end)) {
      return shifted(e.range.begin, by) + (end ? e.text.size() : 0);
    }
    by += static_cast<std::ptrdiff_t>(e.text.size()) - static_cast<std::ptrdiff_t>(e.range.end - e.range.begin);
  }
  return shifted(offset, by);
}

bool touches(SourceRange token, SourceRange edit)
{
  return token.begin <= edit.end && edit.begin <= token.end;
}

// The object lines that come from no token inside or beside an edit.
std::vector<std::string> lines_outside(const Analysis& a, const std::vector<SourceRange>& edits)
{
  std::vector<std::string> out;
  for (const ObjectLine& line : a.object_lines) {
    auto inside = [&](std::int32_t token) {
      if (token < 0 || static_cast<std::size_t>(token) >= a.tokens.size()) return false;
      SourceRange range = a.tokens[static_cast<std::size_t>(token)].range;
      return std::any_of(edits.begin(), edits.end(), [&](SourceRange e) { return touches(range, e); });
    };
    if (!inside(line.token) && !inside(line.value_token)) {
      out.emplace_back(a.object.substr(line.text.begin, line.text.end - line.text.begin));
    }
  }
  return out;
}

// What is wrong with a fix of diagnostic `d` of `before`, the analysis of
// `source`, which vesk ran to `was`; empty when it keeps its promises: the
// diagnostic is gone, vesk does no worse, and a program that assembles
// before and after gives the same object lines outside the edits.
std::string fix_problem(std::string_view source, const Analysis& before, const test::FirstError& was,
                        const Diagnostic& d, const Fix& fix)
{
  std::size_t at = 0;
  for (const TextEdit& e : fix.edits) {
    if (e.range.begin < at || e.range.end < e.range.begin || e.range.end > source.size()) {
      return "edits out of order, overlapping or past the end";
    }
    at = e.range.end;
  }
  std::string fixed = apply_fix(source, fix);
  Analysis after = analyse(fixed);
  // The same diagnostic has the same code and the bytes that the old ones
  // became; another of that code on some of them is about another name.
  SourceRange place{mapped(d.range.begin, fix, false), mapped(d.range.end, fix, true)};
  for (const Diagnostic& e : after.diagnostics) {
    if (e.code == d.code && e.range.begin == place.begin && e.range.end == place.end) {
      return "the diagnostic is still there: " + e.message;
    }
  }
  test::FirstError now = test::first_error(fixed);
  if (was.end == RunEnd::complete && now.end != RunEnd::complete) return "vesk no longer assembles it: " + now.printed;
  if (was.end == RunEnd::pass2_error && now.end == RunEnd::pass1_error) {
    return "a pass-1 error where there was a pass-2 error: " + now.printed;
  }
  if (was.end == RunEnd::pass1_error && now.end == RunEnd::pass1_error &&
      now.line < test::line_at(fixed, mapped(was.offset, fix, false))) {
    return "an error on an earlier line: " + now.printed;
  }
  if (was.end == RunEnd::complete && now.end == RunEnd::complete) {
    std::vector<SourceRange> edits;
    std::vector<SourceRange> edited;
    std::ptrdiff_t by = 0;
    for (const TextEdit& e : fix.edits) {
      edits.push_back(e.range);
      edited.push_back({shifted(e.range.begin, by), shifted(e.range.begin, by) + e.text.size()});
      by += static_cast<std::ptrdiff_t>(e.text.size()) - static_cast<std::ptrdiff_t>(e.range.end - e.range.begin);
    }
    if (lines_outside(before, edits) != lines_outside(after, edited)) {
      return "object lines from outside the edits changed";
    }
  }
  return {};
}

// The check of fixes, on fixes made by hand: it keeps the good ones and
// names what is wrong with each of the others.
TEST(FaultInjection, FixCheckTellsGoodFixesFromBad)
{
  struct Case {
    std::string source;
    Code code;  // of the diagnostic fixed
    std::vector<TextEdit> edits;
    std::string problem;  // what the check says, in part; empty for a good fix
  };
  const std::string misspelt = ".CODE 0\nLDAA 5\n.END\n";
  const std::string register_op = ".SYMBOL\nX 5\n.CODE 0\nR1 X\n:L JMP L\n.END\n";
  const std::string undefined = ".CODE 0\nLDA X\n.END\n";
  const std::vector<Case> cases = {
      {misspelt, Code::undefined_op, {{{8, 12}, "LDA"}}, ""},
      {misspelt, Code::undefined_op, {{{8, 12}, "LDAB"}}, "still there"},
      {misspelt, Code::undefined_op, {{{8, 11}, "NOPE"}, {{9, 12}, "LDA"}}, "out of order"},
      {".CODE 0\nNOP\nLDAA 5\n.END\n", Code::undefined_op, {{{8, 11}, "NOPE"}, {{12, 16}, "LDA"}}, "earlier line"},
      {register_op, Code::register_as_mnemonic, {{{20, 22}, "LDA"}}, ""},
      {register_op, Code::register_as_mnemonic, {{{20, 24}, "NOP LDA X"}}, "object lines"},
      {register_op, Code::register_as_mnemonic, {{{20, 22}, "R7"}}, "no longer assembles"},
      {undefined, Code::undefined_symbol, {{{14, 14}, ".SYMBOL\nX 5\n"}}, ""},
      {undefined, Code::undefined_symbol, {{{12, 13}, "5 X"}}, "pass-1 error where"},
      // X;LOAD is gone; that X has no value either is another diagnostic.
      {".CODE 0\nLDA X;load\n.END\n", Code::undefined_symbol, {{{13, 14}, " ; "}}, ""},
  };
  for (const Case& c : cases) {
    Analysis a = analyse(c.source);
    auto d =
        std::find_if(a.diagnostics.begin(), a.diagnostics.end(), [&](const Diagnostic& x) { return x.code == c.code; });
    ASSERT_NE(d, a.diagnostics.end()) << c.source;
    std::string problem = fix_problem(c.source, a, test::first_error(c.source), *d, Fix{"by hand", c.edits});
    std::string what = testing::PrintToString(c.source) + " fixed to " +
                       testing::PrintToString(apply_fix(c.source, Fix{"by hand", c.edits}));
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "") << what;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << what << ": " << problem;
    }
  }
}

// Every proven fix that the analysis offers for the faulty programs, each
// applied and checked through vesk.
TEST(FaultInjection, EveryProvenFixKeepsItsPromises)
{
  std::size_t programs = 0;
  std::size_t diagnostics = 0;
  std::size_t with_fixes = 0;
  std::size_t offered = 0;
  std::size_t unproven = 0;
  std::size_t failed = 0;
  std::string first_failure;
  AnalysisOptions options;
  options.prove_fixes = SIZE_MAX;
  // A tenth of the rounds: each fix costs analyses of its own, to prove it
  // and to check it.
  for (std::uint32_t round = 10; round <= ROUNDS; round += 10) {
    Valid valid = valid_programs(round);
    for (std::size_t p = 0; p < test::PLACEMENTS; ++p) {
      test::FaultyProgram program = faulty_program(valid, round, static_cast<Placement>(p));
      Analysis a = analyse(program.source, options);
      test::FirstError was = test::first_error(program.source);
      ++programs;
      for (const Diagnostic& d : a.diagnostics) {
        ++diagnostics;
        if (!d.fixes_proven) {
          unproven += d.fixes.size();
          continue;
        }
        with_fixes += d.fixes.empty() ? 0 : 1;
        for (const Fix& fix : d.fixes) {
          ++offered;
          std::string problem = fix_problem(program.source, a, was, d, fix);
          if (problem.empty()) continue;
          ++failed;
          if (first_failure.empty()) {
            first_failure =
                d.message + ": fix " + testing::PrintToString(fix.title) + ": " + problem + "\n" + described(program);
          }
        }
      }
    }
  }
  std::printf(
      "\nProven fixes: %zu programs, %zu diagnostics, %zu with fixes; %zu fixes offered and applied, "
      "%zu failed; %zu candidates left unproven\n",
      programs, diagnostics, with_fixes, offered, failed, unproven);
  EXPECT_EQ(failed, 0U) << first_failure;
}

// A data word that reads as an instruction with its line: a mnemonic
// first on its line, with just the operand it takes, as RET alone on a
// line of a data section. Any other mnemonic among data words is meant as
// its value, as in examples/registers.s.
bool reads_as_instruction(const std::vector<test::ModelToken>& tokens, std::size_t first)
{
  const test::ModelToken& t = tokens[first];
  const Instruction* instruction = nullptr;
  for (const Instruction& i : INSTRUCTION_SET) {
    if (i.mnemonic == t.text) instruction = &i;
  }
  if (instruction == nullptr || (first > 0 && tokens[first - 1].line == t.line)) return false;
  std::size_t words = 1;
  while (first + words < tokens.size() && tokens[first + words].line == t.line) ++words;
  if (instruction->operand == OperandForm::none) return words == 1;
  return words == 2 && (instruction->operand == OperandForm::plain || tokens[first + 1].text.starts_with('#'));
}

// The warnings that a valid program calls for by the language's rules
// alone, each by its code and the byte it starts at: W01 at a register in
// instruction position, W02 at a data word that reads as an instruction,
// W06 at a name that is defined and never used, W08 at the first token
// after .END.
std::vector<std::pair<Code, std::size_t>> called_for(std::string_view source)
{
  std::vector<test::ModelToken> tokens = test::model_tokens(source);
  std::vector<test::Statement> statements = test::statements_of(tokens);
  std::vector<std::pair<Code, std::size_t>> out;
  std::vector<std::pair<std::string, std::size_t>> defined;
  std::set<std::string> used;
  const std::set<std::string> registers = {"R0",  "R1",  "R2",  "R3",  "R4",  "R5",  "R6",
                                           "R10", "R11", "R12", "R13", "R14", "R15", "BP"};
  for (const test::Statement& s : statements) {
    const test::ModelToken& t = tokens[s.first];
    bool directive = t.text.starts_with('.');
    if (s.mode == test::ParseMode::symbol && !directive) defined.emplace_back(t.text, t.range.begin);
    if (s.mode == test::ParseMode::data && !directive) {
      used.insert(t.text);
      if (reads_as_instruction(tokens, s.first)) out.emplace_back(Code::mnemonic_as_data, t.range.begin);
    }
    if (s.mode != test::ParseMode::code || directive) continue;
    if (t.text.starts_with(':')) {
      defined.emplace_back(t.text.substr(1), t.range.begin);
      continue;
    }
    if (registers.contains(t.text)) out.emplace_back(Code::register_as_mnemonic, t.range.begin);
    if (s.count == 2) {
      std::string_view operand = tokens[s.first + 1].text;
      if (operand.starts_with('#')) operand.remove_prefix(1);
      used.emplace(operand);
    }
  }
  for (const auto& [name, at] : defined) {
    if (!used.contains(name)) out.emplace_back(Code::unused_name, at);
  }
  if (!statements.empty()) {
    std::size_t next = statements.back().first + 1;
    if (next < tokens.size()) out.emplace_back(Code::text_after_end, tokens[next].range.begin);
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct WarningTally {
  std::size_t sources = 0;
  std::array<std::size_t, DIAGNOSTIC_CODES.size()> given{};
  std::array<std::size_t, DIAGNOSTIC_CODES.size()> called{};
  std::array<std::size_t, DIAGNOSTIC_CODES.size()> wrong{};  // given and not called for
  std::string first_wrong;

  void add(std::string_view source, const std::string& what)
  {
    ++sources;
    std::vector<std::pair<Code, std::size_t>> expected = called_for(source);
    for (const auto& e : expected) ++called[static_cast<std::size_t>(e.first)];
    for (const Diagnostic& d : analyse(source).diagnostics) {
      if (d.severity != Severity::warning) continue;
      auto code = static_cast<std::size_t>(d.code);
      ++given[code];
      if (std::binary_search(expected.begin(), expected.end(), std::pair{d.code, d.range.begin})) continue;
      ++wrong[code];
      if (first_wrong.empty()) first_wrong = what + ": " + d.message + " at byte " + std::to_string(d.range.begin);
    }
  }

  [[nodiscard]] std::size_t wrong_count() const
  {
    std::size_t n = 0;
    for (std::size_t w : wrong) n += w;
    return n;
  }

  void print(const char* title) const
  {
    std::printf("%s: %zu sources\n  %-5s %6s %11s %12s\n", title, sources, "code", "given", "called for", "not called");
    for (const CodeInfo& info : DIAGNOSTIC_CODES) {
      auto c = static_cast<std::size_t>(info.code);
      if (info.severity != Severity::warning) continue;
      std::printf("  %-5s %6zu %11zu %12zu\n", std::string(info.name).c_str(), given[c], called[c], wrong[c]);
    }
  }
};

// The examples and a few thousand generated valid programs get only the
// warnings that the rules call for.
TEST(FaultInjection, ValidProgramsGetNoWarningTheRulesDoNotCallFor)
{
  WarningTally examples;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(VESK_EXAMPLES_DIR)) {
    if (entry.path().extension() == ".s") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  for (const std::filesystem::path& path : paths) {
    examples.add(test::read_file(path.string()), path.filename().string());
  }
  WarningTally generated;
  for (std::uint32_t round = 1; round <= 2000; ++round) {
    test::ProgramOptions options;
    options.crlf = round % 4 == 0;
    test::Program p = test::generate_program(round + 70'000, options);
    generated.add(p.source, "program " + std::to_string(round) + ":\n" + p.source);
  }
  std::printf("\nWarnings of valid programs\n");
  examples.print("examples");
  generated.print("generated");
  EXPECT_GE(examples.sources, 5U);
  EXPECT_EQ(examples.wrong_count(), 0U) << examples.first_wrong;
  EXPECT_EQ(generated.wrong_count(), 0U) << generated.first_wrong;
}

}  // namespace
}  // namespace vesk

// The analysis on small sources whose every diagnostic, token or proof is
// written out: the rules that the generated programs of the other suites
// meet too seldom to hold them (a name mended from a glued ";", a number
// named as written, a byte order mark and the limits, a comment cut after
// .END, an empty section, a label in symbol mode, a fix that moves what it
// did not edit).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vesk/analysis.h"

namespace vesk {
namespace {

const std::string BOM = "\xEF\xBB\xBF";

struct Expected {
  std::string code;  // "E07", "W06"...
  std::string message;
  std::size_t begin;
  std::size_t end;
};

std::string shown(const std::vector<Diagnostic>& diagnostics)
{
  std::string out;
  for (const Diagnostic& d : diagnostics) {
    out.append("\n  ").append(code_info(d.code).name).append(" ").append(d.message);
    out.append(" [").append(std::to_string(d.range.begin)).append(", ").append(std::to_string(d.range.end)).append(")");
  }
  return out;
}

// Every diagnostic of each source, whole and in order, under the limits
// asked for; and whether the analysis says it cut some.
TEST(Diagnostics, EachSourceGivesExactlyTheseDiagnostics)
{
  struct Case {
    std::string source;
    std::size_t most;         // AnalysisOptions::max_diagnostics
    std::size_t most_errors;  // AnalysisOptions::max_errors
    std::vector<Expected> diagnostics;
    bool cut;
  };
  const std::string bom_errors = BOM + ".CODE 0\nLDA A\nLDA B\nLDA C\n.END\n";  // the mark's error, then three
  const std::vector<Expected> bom_all = {{"E06", "duplicate symbol LDA", 11, 14},
                                         {"E07", "undefined symbol A", 15, 16},
                                         {"E07", "undefined symbol B", 21, 22},
                                         {"E07", "undefined symbol C", 27, 28}};
  const std::string six_nops = "NOP\nNOP\nNOP\nNOP\nNOP\nNOP\n";
  std::string records_full = ".CODE 0\nLDA LATER\n";  // LATER is defined past the last record
  for (int k = 0; k < 2600; ++k) records_full += "LTI #1\n";
  records_full += ":LATER NOP\n.END\n";
  const std::string spaces(240, ' ');
  const std::vector<Case> cases = {
      // A glued ";": the token as read, then the name once mended, unless
      // the mended name has a value.
      {".CODE 0\nLDA NOWHERE;x\n.END\n",
       SIZE_MAX,
       SIZE_MAX,
       {{"E07", "undefined symbol NOWHERE;X", 12, 21}, {"E07", "undefined symbol NOWHERE", 12, 19}},
       false},
      {".CODE 0\n:NOWHERE NOP\nLDA NOWHERE;x\n.END\n",
       SIZE_MAX,
       SIZE_MAX,
       {{"E07", "undefined symbol NOWHERE;X", 25, 34}, {"W06", "label NOWHERE is never used", 8, 16}},
       false},
      // A number that means no value is named as written, without its "#".
      {".CODE 0\nADDI #-2147483648\n.END\n",
       SIZE_MAX,
       SIZE_MAX,
       {{"E07", "undefined symbol -2147483648", 13, 25}},
       false},
      {".CODE 0\nLDA -02147483648\n.END\n",
       SIZE_MAX,
       SIZE_MAX,
       {{"E07", "undefined symbol -02147483648", 12, 24}},
       false},
      // A line's length counts neither its LF nor the CR before it.
      {".CODE 0\r\n" + spaces + "NOP\r\n.END\r\n",
       SIZE_MAX,
       SIZE_MAX,
       {{"W03", "line of 243 characters is read in pieces of 199", 207, 253}},
       false},
      {".CODE 0\n" + spaces + "NOP\n.END\n",
       SIZE_MAX,
       SIZE_MAX,
       {{"W03", "line of 243 characters is read in pieces of 199", 206, 251}},
       false},
      // After a byte order mark: the mark's error, then what the source
      // without it gives, the unused names among it; a first token that the
      // mark starts is not reported unused.
      {BOM + ".CODE 0\n:L NOP\n.END\n",
       SIZE_MAX,
       SIZE_MAX,
       {{"E03", "expect number NOP", 14, 17}, {"W06", "label L is never used", 11, 13}},
       false},
      {BOM + "X 5\n.CODE 0\n.END\n", SIZE_MAX, SIZE_MAX, {}, false},
      // ... and the limits hold with the mark's error among them.
      {bom_errors, SIZE_MAX, SIZE_MAX, bom_all, false},
      {bom_errors, 4, SIZE_MAX, bom_all, false},
      {bom_errors, 3, SIZE_MAX, {bom_all[0], bom_all[1], bom_all[2]}, true},
      {bom_errors, 2, SIZE_MAX, {bom_all[0], bom_all[1]}, true},
      {bom_errors, 1, SIZE_MAX, {bom_all[0]}, true},
      {bom_errors, SIZE_MAX, 4, bom_all, false},
      {bom_errors, SIZE_MAX, 2, {bom_all[0], bom_all[1]}, true},
      {bom_errors, SIZE_MAX, 1, {bom_all[0]}, true},
      // Read with the mark, this source has a warning past the one kept;
      // without it, nothing more.
      {BOM + ".DATA 0\n1\n2\n3\n.END\n", 1, SIZE_MAX, {{"E03", "expect number .END", 17, 21}}, false},
      // After .END, text in a comment gets no word, even where the comment
      // ends at a piece's end and the rest of its line is read as tokens.
      {".END ; note\nTAIL\n", SIZE_MAX, SIZE_MAX, {{"W08", "text after .END is not read: TAIL", 12, 16}}, false},
      {".END ; " + std::string(200, 'c') + " TAIL\n", SIZE_MAX, SIZE_MAX, {}, false},
      {".CODE 0\n.END ; " + std::string(200, 'c') + " TAIL\n", SIZE_MAX, SIZE_MAX, {}, false},
      // The words after a glued ";" are its comment, once mended: no error
      // of their own.
      {".DATA 0\nX;y Z\n.END\n",
       SIZE_MAX,
       SIZE_MAX,
       {{"E07", "undefined symbol X;Y", 8, 11}, {"E07", "undefined symbol X", 8, 9}},
       false},
      // A line in pieces names the tokens that the cut splits: one that
      // starts the line, and one that ends the source.
      {".CODE 0\n" + std::string(198, 'N') + "OP\n.END\n",
       SIZE_MAX,
       SIZE_MAX,
       {{"E01", "undefined op " + std::string(198, 'N') + "O", 8, 207},
        {"W03",
         "line of 200 characters is read in pieces of 199, which cuts " + std::string(198, 'N') + "OP into " +
             std::string(198, 'N') + "O and P",
         206, 208}},
       false},
      {".CODE 0\n" + std::string(194, ' ') + "NOP NOP",
       SIZE_MAX,
       SIZE_MAX,
       {{"E01", "undefined op N", 206, 207},
        {"E10", "unexpected end of file", 209, 209},
        {"W03", "line of 201 characters is read in pieces of 199, which cuts NOP into N and OP", 206, 209}},
       false},
      // ... and only those of its own line.
      {".CODE 0\n" + std::string(194, ' ') + "NOP NOP\n" + std::string(194, ' ') + "NOP NOP\n.END\n",
       SIZE_MAX,
       SIZE_MAX,
       {{"E01", "undefined op N", 206, 207},
        {"E01", "undefined op N", 408, 409},
        {"W03", "line of 201 characters is read in pieces of 199, which cuts NOP into N and OP", 206, 209},
        {"W03", "line of 201 characters is read in pieces of 199, which cuts NOP into N and OP", 408, 411}},
       false},
      {".CODE 0\n" + std::string(194, ' ') + "NOP NOP\n" + std::string(198, 'N') + "OP\n.END\n",
       SIZE_MAX,
       SIZE_MAX,
       {{"E01", "undefined op N", 206, 207},
        {"E01", "undefined op " + std::string(198, 'N') + "O", 210, 409},
        {"W03", "line of 201 characters is read in pieces of 199, which cuts NOP into N and OP", 206, 209},
        {"W03",
         "line of 200 characters is read in pieces of 199, which cuts " + std::string(198, 'N') + "OP into " +
             std::string(198, 'N') + "O and P",
         408, 410}},
       false},
      // Sections that meet without sharing an address do not overlap,
      // whichever comes first.
      {".CODE 0\nNOP\n.CODE 1\nNOP\n.END\n", SIZE_MAX, SIZE_MAX, {}, false},
      {".CODE 1\nNOP\n.CODE 0\nNOP\n.END\n", SIZE_MAX, SIZE_MAX, {}, false},
      // An empty section overlaps nothing, even inside a later one.
      // At the end of the file every name has been read: the uses of
      // names that have none are still errors. Past a full record stream
      // the unread rest may define them.
      {".CODE 0\nLDA LIMT\nLTI #B\nRET\n",
       SIZE_MAX,
       SIZE_MAX,
       {{"E10", "unexpected end of file", 28, 28},
        {"E07", "undefined symbol LIMT", 12, 16},
        {"E07", "undefined symbol B", 21, 23}},
       false},
      {records_full, SIZE_MAX, SIZE_MAX, {{"E09", "out of memory #1", 17508, 17510}}, false},
      {".CODE 5\n.CODE 0\n" + six_nops + ".END\n", SIZE_MAX, SIZE_MAX, {}, false},
      {".CODE 0\n" + six_nops + ".CODE 5\n.END\n", SIZE_MAX, SIZE_MAX, {}, false},
      {".CODE 5\nNOP\n.CODE 0\n" + six_nops + ".END\n",
       SIZE_MAX,
       SIZE_MAX,
       {{"W07", "section at 0 fills addresses that the section at 5 fills too", 12, 17}},
       false},
  };
  for (const Case& c : cases) {
    Analysis a = analyse(c.source, AnalysisOptions{c.most, c.most_errors, 0});
    std::string what = testing::PrintToString(c.source) + " at most " + std::to_string(c.most) + " diagnostics, " +
                       std::to_string(c.most_errors) + " errors; got" + shown(a.diagnostics);
    ASSERT_EQ(a.diagnostics.size(), c.diagnostics.size()) << what;
    for (std::size_t i = 0; i < c.diagnostics.size(); ++i) {
      const Diagnostic& d = a.diagnostics[i];
      const Expected& e = c.diagnostics[i];
      EXPECT_EQ(code_info(d.code).name, e.code) << what << " diagnostic " << i;
      EXPECT_EQ(d.message, e.message) << what << " diagnostic " << i;
      EXPECT_EQ(d.range.begin, e.begin) << what << " diagnostic " << i;
      EXPECT_EQ(d.range.end, e.end) << what << " diagnostic " << i;
    }
    EXPECT_EQ(a.diagnostics_cut, c.cut) << what;
  }
}

// The hint and every candidate fix (before any is proven) of one
// diagnostic, found by its message, for the causes the analysis can tell.
TEST(Diagnostics, HintsAndCandidateFixesNameTheLikelyCause)
{
  struct Edit {
    std::size_t begin;
    std::size_t end;
    std::string text;
  };
  struct CandidateFix {
    std::string title;
    std::vector<Edit> edits;
  };
  struct Case {
    std::string source;
    std::string message;  // of the diagnostic
    std::string hint;
    std::vector<CandidateFix> fixes;
  };
  const std::string glued_hint =
      "A \";\" starts a comment only as a token of its own, with a blank on each side: here it is part of the token ";
  const std::string code_without_dot =
      "A directive starts with a dot: CODE here defines a symbol, and the source stays in symbol mode.";
  const std::string in_code = "Make this line an instruction in a .CODE section";
  const std::vector<Case> cases = {
      // A directive without its dot: CODE just before code in symbol mode,
      // END in code, or the last token of a source without .END.
      {"CODE 0\nLDA 5\n.END\n", "duplicate symbol LDA", code_without_dot, {{"Write .CODE", {{0, 0, "."}}}}},
      {"X 1\ncode 0\nLDA 5\n.END\n", "duplicate symbol LDA", code_without_dot, {{"Write .CODE", {{4, 4, "."}}}}},
      {".CODE 0\nEND\n", "undefined op END", "A directive starts with a dot.", {{"Write .END", {{8, 8, "."}}}}},
      {".CODE 0\nNOP\n", "unexpected end of file", "", {{"End the program with .END", {{12, 12, ".END\n"}}}}},
      // An operand after a mnemonic that takes none.
      {".CODE 0\nRET 5\n.END\n", "undefined op 5", "RET takes no operand.", {{"Remove 5", {{11, 13, ""}}}}},
      // A mnemonic in symbol mode, at the start or after .SYMBOL.
      {".CODE 0\n.SYMBOL\nLDA 5\n.END\n",
       "duplicate symbol LDA",
       "A source starts in symbol mode, where LDA is read as the name of a symbol: start code with .CODE and its "
       "origin.",
       {{"Start a code section at 0 before it", {{16, 16, ".CODE 0\n"}}}}},
      // A carriage return that starts the piece after a comment's is the
      // next token's.
      {".CODE 0\n; " + std::string(197, 'c') + "\rX\n.END\n",
       "carriage return inside a line is part of a token",
       "",
       {}},
      // A byte order mark.
      {BOM + ".CODE 0\nNOP\n.END\n",
       "duplicate symbol NOP",
       "The source starts with a UTF-8 byte order mark, which vesk reads as part of its first token.",
       {{"Remove the byte order mark", {{0, 3, ""}}},
        {"Start a code section at 0 before it", {{11, 11, ".CODE 0\n"}}}}},
      // A misspelt mnemonic: one edit in three characters at most.
      {".CODE 0\nLDAA 5\n.END\n", "undefined op LDAA", "", {{"Change to LDA", {{8, 12, "LDA"}}}}},
      {".CODE 0\nLDAXY 5\n.END\n", "undefined op LDAXY", "", {}},
      // A glued ";", at either end of its token.
      {".CODE 0\nLDA X ;Y\n.END\n",
       "undefined op ;Y",
       glued_hint + "\";Y\", and what follows it on the line is read.",
       {{"Put blanks around the \";\"", {{14, 15, "; "}}}}},
      {".CODE 0\nLDA X;\n.END\n",
       "undefined symbol X;",
       glued_hint + "\"X;\", and what follows it on the line is read.",
       {{"Put blanks around the \";\"", {{13, 14, " ;"}}}}},
      // An undefined name is defined in the .SYMBOL section that starts the
      // source, even one that no line end follows.
      {".SYMBOL X 5 .CODE 0 LDA Y .END", "undefined symbol Y", "", {{"Define Y in .SYMBOL", {{30, 30, "\nY 0\n"}}}}},
      // A number written with "#" where it is no immediate; once mended
      // from a glued ";" there is no token to edit.
      {".DATA 0\n#5\n.END\n",
       "undefined symbol #5",
       "A plain operand written with # is not an immediate: #5 names a symbol.",
       {{"Write 5", {{8, 9, ""}}}}},
      {".DATA 0\n#5;x\n.END\n",
       "undefined symbol #5",
       "A plain operand written with # is not an immediate: #5 names a symbol.",
       {}},
      // A mnemonic among data words: its line moved into code, and the data
      // resumed after it where more words follow.
      {".DATA 0\nADDI #1\n.END\n", "mnemonic ADDI as a data word", "", {{in_code, {{8, 8, ".CODE 0\n"}}}}},
      {".DATA 0\nNOP\n5\n.END\n",
       "mnemonic NOP as a data word",
       "",
       {{in_code, {{8, 8, ".CODE 0\n"}, {12, 12, ".DATA 1\n"}}}}},
      {".DATA 0\nNOP\n.END\n", "mnemonic NOP as a data word", "", {{in_code, {{8, 8, ".CODE 0\n"}}}}},
  };
  for (const Case& c : cases) {
    Analysis a = analyse(c.source);
    std::string what = testing::PrintToString(c.source) + ", " + c.message + "; got" + shown(a.diagnostics);
    auto d = std::find_if(a.diagnostics.begin(), a.diagnostics.end(),
                          [&](const Diagnostic& x) { return x.message == c.message; });
    ASSERT_NE(d, a.diagnostics.end()) << what;
    EXPECT_EQ(d->hint, c.hint) << what;
    ASSERT_EQ(d->fixes.size(), c.fixes.size()) << what;
    for (std::size_t i = 0; i < c.fixes.size(); ++i) {
      EXPECT_EQ(d->fixes[i].title, c.fixes[i].title) << what << " fix " << i;
      ASSERT_EQ(d->fixes[i].edits.size(), c.fixes[i].edits.size()) << what << " fix " << i;
      for (std::size_t k = 0; k < c.fixes[i].edits.size(); ++k) {
        const TextEdit& got = d->fixes[i].edits[k];
        const Edit& want = c.fixes[i].edits[k];
        EXPECT_EQ(got.range.begin, want.begin) << what << " fix " << i << " edit " << k;
        EXPECT_EQ(got.range.end, want.end) << what << " fix " << i << " edit " << k;
        EXPECT_EQ(got.text, want.text) << what << " fix " << i << " edit " << k;
      }
    }
  }
}

// A fix made by hand, proven: kept only when it removes its diagnostic and
// changes nothing it did not edit.
TEST(ProveFixes, KeepsOnlyFixesThatChangeNothingElse)
{
  struct Case {
    std::string source;
    std::vector<TextEdit> edits;  // for the first diagnostic
    bool kept;
  };
  const std::string glued = ".CODE 0\nLDA NOWHERE;x\n.END\n";
  const std::string labelled = ".CODE 0\nLDA X\n:L JMP L\n.END\n";
  const std::string register_op = ".SYMBOL\nX 5\n.CODE 0\nR1 X\nLDA X\n.END\n";  // LDA X assembles as L 1 5
  const std::vector<Case> cases = {
      // The mended name's error stays, unedited: a good fix.
      {glued, {{{19, 20}, " ; "}}, true},
      // The copy's "undefined symbol 5;X" is a new diagnostic, whatever the
      // edited one it replaces.
      {glued, {{{12, 19}, "5"}}, false},
      {labelled, {{{12, 13}, "5"}}, true},
      // A line more before the label: its address and JMP's change.
      {labelled, {{{12, 13}, "5\nNOP"}}, false},
      // A run that completes before and after: the object lines of what
      // the fix did not edit must stay as they were.
      {register_op, {{{20, 22}, "LDA"}}, true},
      {register_op, {{{10, 11}, "6"}, {{20, 22}, "LDA"}}, false},
      // No edit, or edits out of order or past the end, prove nothing.
      {labelled, {}, false},
      {labelled, {{{12, 13}, "5"}, {{8, 8}, " "}}, false},
      {labelled, {{{12, 40}, "5"}}, false},
  };
  for (const Case& c : cases) {
    Analysis a = analyse(c.source);
    std::string what = testing::PrintToString(c.source) + " with " + std::to_string(c.edits.size()) + " edits";
    ASSERT_FALSE(a.diagnostics.empty()) << what;
    a.diagnostics[0].fixes = {Fix{"by hand", c.edits}};
    prove_fixes(c.source, a, 0);
    EXPECT_TRUE(a.diagnostics[0].fixes_proven) << what;
    EXPECT_EQ(a.diagnostics[0].fixes.size(), c.kept ? 1U : 0U) << what;
  }
}

// A label that code in symbol mode begins with is the first token, and a
// label: it defines the name without its colon.
TEST(Tokens, LabelThatBeginsCodeInSymbolModeIsALabel)
{
  for (const std::string source : {":L LDA 5\n.END\n", "X 1\n:L LDA 5\n.END\n"}) {
    Analysis a = analyse(source);
    std::string what = testing::PrintToString(source);
    auto label = std::find_if(a.tokens.begin(), a.tokens.end(),
                              [&](const TokenInfo& t) { return source.substr(t.range.begin, 2) == ":L"; });
    ASSERT_NE(label, a.tokens.end()) << what;
    EXPECT_EQ(label->role, TokenRole::label) << what;
    auto name =
        std::find_if(a.names.begin(), a.names.end(), [&](const NameInfo& n) { return n.symbol == label->symbol; });
    ASSERT_NE(name, a.names.end()) << what;
    EXPECT_EQ(name->name, "L") << what;
    EXPECT_EQ(name->kind, NameKind::label) << what;
    EXPECT_EQ(name->definition, static_cast<std::int32_t>(label - a.tokens.begin())) << what;
  }
}

// Only the .END that pass 1 stopped at ends the program; without one, no
// token does.
TEST(Tokens, OnlyTheEndThatPassOneStoppedAtEndsTheProgram)
{
  struct Case {
    std::string source;
    std::int32_t end;  // the token that ends the program, -1 for none
  };
  const std::vector<Case> cases = {
      {".CODE 0\nNOP\n.END\n", 3},
      {".CODE 0\nNOP\n.END\n.END\n", 3},
      {".CODE 0\nNOP\n", -1},
      {"X 5\n", -1},
  };
  for (const Case& c : cases) {
    Analysis a = analyse(c.source);
    for (std::size_t k = 0; k < a.tokens.size(); ++k) {
      EXPECT_EQ(a.tokens[k].ends_program, static_cast<std::int32_t>(k) == c.end)
          << testing::PrintToString(c.source) << " token " << k;
    }
  }
}

}  // namespace
}  // namespace vesk

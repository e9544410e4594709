// The language server's edits against the assembler, in process: renames
// to names of every kind the reader knows and formattings, over generated
// programs, must leave vesk's outcome as it was; and the exact answers of
// hover, document symbols, folding and semantic tokens on a small program.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "generate.h"
#include "lsp/answers.h"
#include "lsp/document.h"
#include "lsp/escape.h"
#include "lsp/features.h"
#include "lsp/format.h"
#include "lsp/rename.h"
#include "lsp/text.h"
#include "support.h"

namespace vesk::test {
namespace {

using lsp::Document;
using lsp::Encoding;
using lsp::json;

std::string edited(std::string_view source, const std::vector<TextEdit>& edits)
{
  return apply_fix(source, Fix{"", edits});
}

// vesk's outcome apart from a name: its message with the new spelling put
// back, word by word, where the renamed source's message has it.
bool same_outcome(const Outcome& a, const Outcome& b)
{
  return a.end == b.end && a.object == b.object && a.diagnostic == b.diagnostic;
}

std::string repeated(std::string_view text, std::size_t times)
{
  std::string out;
  for (std::size_t k = 0; k < times; ++k) out += text;
  return out;
}

// New names of every kind the reader tells apart.
std::vector<std::string> new_names()
{
  return {"-",
          "#-",
          "0",
          "-7",
          "007",
          "2147483648",
          "#X",
          ";X",
          ";",
          "X;Y",
          ":X",
          "::",
          "LDA",
          "lda",
          "R3",
          "bp",
          ".END",
          ".data",
          "A B",
          "A\tB",
          "\xC3\xA9",
          "NEW",
          std::string(31, 'N'),
          std::string(32, 'N'),
          std::string(15, 'N') + "\xC3\xA9",
          repeated("\xC3\xA9", 15),
          repeated("\xC3\xA9", 16),
          repeated("\xC3\xA9", 20),
          " X",
          "X ",
          "\xC3\xA9\xC3\xA9\xC3\xA9"};
}

// Renames the first label and symbol definitions of generated programs to
// each new name; an accepted rename must leave vesk's outcome as it was,
// once the new spelling is put back where vesk's message shows it.
TEST(LspRenameProof, AcceptedRenamesKeepVesksOutcome)
{
  std::size_t tried = 0;
  std::size_t accepted = 0;
  std::size_t changed = 0;
  for (std::uint32_t seed = 0; seed < 40; ++seed) {
    ProgramOptions options;
    options.faults = seed % 4 == 3 ? 1 : 0;
    options.crlf = seed % 3 == 1;
    options.long_lines = seed % 5 == 2;
    std::string source = generate_program(seed, options).source;
    Document doc(source, 1);
    Outcome before = assemble_text(source);
    std::vector<std::size_t> offsets;
    for (const NameInfo& n : doc.analysis().names) {
      if ((n.kind == NameKind::label || n.kind == NameKind::symbol) && n.definition >= 0 && offsets.size() < 3) {
        offsets.push_back(doc.name_range(n.definition).begin);
      }
    }
    for (std::size_t offset : offsets) {
      std::string old_name(doc.bytes(*lsp::rename_range(doc, offset)));
      std::string upper_name = doc.name(doc.token_at(doc.token_at_offset(offset)).symbol)->name;
      for (const std::string& name : new_names()) {
        ++tried;
        lsp::Rename r = lsp::rename_edits(doc, offset, name);
        if (!r.refusal.empty()) continue;
        ++accepted;
        // vesk's message shows the name as written and upper-cased: both
        // spellings of either name become one mark.
        std::vector<std::string> spellings = {upper_name};
        for (const TextEdit& e : r.edits) spellings.emplace_back(doc.bytes(e.range));
        std::string renamed = edited(source, r.edits);
        Outcome after = assemble_text(renamed);
        auto marked = [](const std::string& text, const std::vector<std::string>& spellings) {
          std::string out;
          std::size_t at = 0;
          while (at < text.size()) {
            std::size_t stop = std::min(text.find_first_of(" \t\n", at), text.size());
            std::string word = text.substr(at, stop - at);
            std::string bare = word.starts_with(':') || word.starts_with('#') ? word.substr(1) : word;
            bool spelled = std::find(spellings.begin(), spellings.end(), bare) != spellings.end() ||
                           std::find(spellings.begin(), spellings.end(), word) != spellings.end();
            out += spelled ? std::string("\x01") : word;
            if (stop < text.size()) out += text[stop];
            at = stop + 1;
          }
          return out;
        };
        bool same = after.end == before.end && after.object == before.object &&
                    (after.diagnostic == before.diagnostic ||
                     marked(after.diagnostic, {name}) == marked(before.diagnostic, spellings));
        if (!same) {
          ++changed;
          ADD_FAILURE() << "seed " << seed << " " << old_name << " -> " << name << "\n"
                        << before.diagnostic << "\n"
                        << after.diagnostic;
        }
      }
    }
  }
  std::cout << "renames tried " << tried << ", accepted " << accepted << ", refused " << tried - accepted
            << ", changed " << changed << "\n";
  EXPECT_EQ(changed, 0U);
  EXPECT_GT(accepted, tried / 10);
}

// The reasons a refusal gives, in vesk's own terms.
TEST(LspRenameProof, RefusalsSayWhatVeskWouldReadInstead)
{
  struct Case {
    std::string source;
    std::string old_name;  // its first occurrence is renamed
    std::string new_name;
    std::string refusal;  // empty: accepted
  };
  const std::string jump = ".CODE 0\n:X NOP\n JMP X\n.END\n";
  const std::vector<Case> cases = {
      {jump, "X", "-", "The new name \"-\" is read as the number 0."},
      {jump, "X", "12", "The new name \"12\" is read as the number 12."},
      {jump, "X", std::string(40, 'e'),
       "The new name \"" + std::string(40, 'e') + "\" has 40 bytes; a name has at most 31 bytes."},
      {jump, "X", repeated("\xC3\xA9", 20),
       "The new name \"" + repeated("\xC3\xA9", 20) + "\" has 40 bytes; a name has at most 31 bytes."},
      {jump, "X", repeated("\xC3\xA9", 15) + "N", ""},
      {jump, "X", "r3", R"(The new name "r3" is the register "R3".)"},
      {jump, "X", "Y", ""},
      {jump, "X", std::string(31, 'N'), ""},
      // A duplicate label is renamed with the first, and keeps its error.
      {".CODE 0\n:X NOP\n:X NOP\n JMP X\n.END\n", "X", "Y", ""},
      // vesk reads a line of more than 198 bytes in pieces: a rename may
      // neither make one nor change the length of one.
      {".CODE 0\n:X NOP\n JMP X ;" + std::string(180, 'c') + "\n.END\n", "X", std::string(20, 'Y'),
       "The rename would make line 3 longer than 198 bytes, which vesk reads in pieces."},
      {".CODE 0\n:X NOP\n JMP X ;" + std::string(240, 'c') + "\n.END\n", "X", "YY",
       "The rename would change the length of line 3, which is longer than 198 bytes and which vesk reads in "
       "pieces."},
      {".CODE 0\n:X NOP\n JMP X ;" + std::string(240, 'c') + "\n.END\n", "X", "Y", ""},
  };
  for (const Case& c : cases) {
    Document doc(c.source, 1);
    lsp::Rename r = lsp::rename_edits(doc, c.source.find(c.old_name), c.new_name);
    EXPECT_EQ(r.refusal, c.refusal) << c.new_name;
    if (c.refusal.empty()) {
      Outcome before = assemble_text(c.source);
      Outcome after = assemble_text(edited(c.source, r.edits));
      EXPECT_EQ(after.end, before.end) << c.new_name;
      EXPECT_EQ(after.object, before.object) << c.new_name;
      EXPECT_EQ(r.edits.size(), static_cast<std::size_t>(std::count(c.source.begin(), c.source.end(), 'X')));
    }
  }
}

// Formatting over generated programs, with and without .END, keeps vesk's
// output byte for byte.
TEST(LspFormattingProof, KeepsVesksOutputWithAndWithoutEnd)
{
  std::size_t tried = 0;
  std::size_t changed = 0;
  std::size_t edits = 0;
  for (std::uint32_t seed = 0; seed < 60; ++seed) {
    ProgramOptions options;
    options.faults = seed % 4 == 3 ? 1 : 0;
    options.crlf = seed % 3 == 1;
    options.long_lines = seed % 5 == 2;
    std::string source = generate_program(seed, options).source;
    std::string no_end = source.substr(0, source.rfind(".END"));
    no_end += "  lda   5";  // the last line, which vesk's message shows
    for (const std::string& text : {source, no_end, reshape(source, seed, true)}) {
      ++tried;
      Document doc(text, 1);
      std::vector<TextEdit> made = lsp::format_edits(doc);
      edits += made.size();
      Outcome before = assemble_text(text);
      Outcome after = assemble_text(edited(text, made));
      if (!same_outcome(before, after)) {
        ++changed;
        ADD_FAILURE() << "seed " << seed << "\n" << text;
      }
    }
  }
  std::cout << "formattings tried " << tried << ", " << edits << " lines, changed " << changed << "\n";
  EXPECT_EQ(changed, 0U);
  EXPECT_GT(edits, tried);
}

TEST(LspFormattingProof, TheLastLineStaysWhenEndIsMissing)
{
  const std::string text = ".CODE 0\n   NOP\n   lda   5";
  Document doc(text, 1);
  std::string formatted = edited(text, lsp::format_edits(doc));
  EXPECT_EQ(formatted, ".CODE 0\n        NOP\n   lda   5");
}

// Only an error's line is left as written (vesk's message shows it); a
// warning's line is formatted like any other.
TEST(LspFormattingProof, OnlyTheFirstErrorsLineStays)
{
  struct Case {
    std::string text;
    std::string formatted;
  };
  const std::vector<Case> cases = {
      {".CODE 0\n:UNUSED   NOP\n.END\n", ".CODE 0\n:UNUSED NOP\n.END\n"},
      {".CODE 0\n:UNUSED   NOP\n   LOD   5\n.END\n", ".CODE 0\n:UNUSED NOP\n   LOD   5\n.END\n"},
  };
  for (const Case& c : cases) {
    Document doc(c.text, 1);
    EXPECT_EQ(edited(c.text, lsp::format_edits(doc)), c.formatted) << c.text;
  }
}

// Hover reads numbers as the reader does, after a pass-1 error elsewhere
// too, when no object line gives the value.
TEST(LspHoverNumbers, MinusAloneIsZeroAfterAnError)
{
  const std::string text = ".CODE 0\n LDA -\n ADDI #-\n LOD X\n.DATA 5\n -\n.END\n";
  Document doc(text, 1);
  auto value = [&](std::size_t offset) { return lsp::hover(doc, offset, Encoding::utf8, true)["contents"]["value"]; };
  EXPECT_EQ(value(text.find('-')), "**number** 0");
  EXPECT_EQ(value(text.find("#-")), "**immediate number** 0");
  EXPECT_EQ(value(text.rfind(" -") + 1), "**data word** 0\n\nat address 5");
}

const std::string FIXTURE =
    ".SYMBOL\n"
    "LIMIT 10\n"
    ".CODE 0\n"
    ":START LDA LIMIT ; load\n"
    " R3 5\n"
    " JMP START\n"
    " ADD NOWHERE\n"
    ".DATA 100\n"
    " 7\n"
    "; the end\n"
    ".END\n";

TEST(LspAnswers, HoverTextsOnAFixture)
{
  struct Case {
    std::string at;  // hover at its first occurrence
    std::size_t skip;
    std::string text;
  };
  const std::vector<Case> cases = {
      {".SYMBOL", 0, "**.SYMBOL**: symbol mode: the tokens that follow are pairs of a name and its value"},
      {"LIMIT", 0, "**symbol** LIMIT = 10\n\na value of the .SYMBOL section, defined at line 2; used 1 time"},
      {".CODE", 0,
       "**.CODE**: code mode: instructions and labels, the first instruction at the origin that follows\n\n"
       "this section fills addresses 0 to 3"},
      {":START", 1, "**label** START\n\naddress 0, defined at line 4; used 1 time"},
      {"LDA", 0,
       "**LDA**: opcode 1, a plain operand (a number or a name)\n\naddress 0\n\nThis line assembles to `L 1 10`:"
       "\n\n```\nL: object-line kind L, an instruction\n1: function 1, LDA\n10: operand LIMIT = 10 (plain, a "
       "symbol)\n```"},
      {"R3", 0,
       "**JMP**: opcode 3, a plain operand (a number or a name)\n\nthe register R3 in instruction position "
       "assembles as JMP\n\naddress 1\n\nThis line assembles to `L 3 5`:\n\n```\nL: object-line kind L, an "
       "instruction\n3: function 3, JMP\n5: operand 5 (plain, a number)\n```\n\n---\n\n**W01** register R3 in "
       "instruction position assembles as JMP\n\nA register name in instruction position assembles as the "
       "mnemonic whose opcode is its number, which is almost never meant. Write the mnemonic."},
      {"NOWHERE", 0, ""},
      {" 7", 1, "**data word** 7\n\nat address 100"},
      {".END", 0, "**.END**: the end of the program: nothing after it is read"},
      {"load", 0, ""},
  };
  Document doc(FIXTURE, 1);
  for (const Case& c : cases) {
    json h = lsp::hover(doc, FIXTURE.find(c.at) + c.skip, Encoding::utf16, true);
    if (c.text.empty()) {
      if (c.at == "load") {
        EXPECT_EQ(h, nullptr);
      }
      continue;
    }
    EXPECT_EQ(h["contents"]["value"], c.text) << c.at;
  }
}

TEST(LspAnswers, DocumentSymbolsFoldsAndSemanticTokensOnAFixture)
{
  Document doc(FIXTURE, 1);
  json symbols = lsp::document_symbols(doc, Encoding::utf16);
  ASSERT_EQ(symbols.size(), 3U) << symbols.dump();
  auto brief = [](const json& s) {
    return s["name"].get<std::string>() + "|" + s["detail"].get<std::string>() + "|" +
           std::to_string(s["kind"].get<int>()) + "|" + std::to_string(s["range"]["start"]["line"].get<int>()) + "-" +
           std::to_string(s["range"]["end"]["line"].get<int>());
  };
  EXPECT_EQ(brief(symbols[0]), ".SYMBOL|symbols|3|0-1");
  EXPECT_EQ(brief(symbols[0]["children"][0]), "LIMIT|= 10|14|1-1");
  EXPECT_EQ(brief(symbols[1]), ".CODE 0|addresses 0 to 3|3|2-6");
  EXPECT_EQ(brief(symbols[1]["children"][0]), "START|address 0|12|3-3");
  EXPECT_EQ(brief(symbols[2]), ".DATA 100|addresses 100 to 100|3|7-8");
  EXPECT_EQ(symbols[2]["children"].size(), 0U);
  EXPECT_EQ(symbols[1]["children"].size(), 1U);

  json folds = lsp::folding_ranges(doc, Encoding::utf16);
  EXPECT_EQ(folds.dump(), R"([{"endLine":1,"kind":"region","startLine":0},{"endLine":6,"kind":"region","startLine":2},)"
                          R"({"endLine":9,"kind":"region","startLine":7}])");

  // Each token as line, start, length, type, modifiers.
  json data = lsp::semantic_tokens(doc, Encoding::utf16)["data"];
  std::vector<std::string> got;
  std::int64_t line = 0;
  std::int64_t start = 0;
  for (std::size_t k = 0; k + 4 < data.size(); k += 5) {
    line += data[k].get<std::int64_t>();
    start =
        data[k].get<std::int64_t>() == 0 ? start + data[k + 1].get<std::int64_t>() : data[k + 1].get<std::int64_t>();
    got.push_back(std::to_string(line) + ":" + std::to_string(start) + "+" + data[k + 2].dump() + " " +
                  std::string(lsp::TOKEN_TYPES[data[k + 3].get<std::size_t>()]) + " " + data[k + 4].dump());
  }
  const std::vector<std::string> expected = {
      "0:0+7 macro 0",  "1:0+5 variable 3", "1:6+2 number 0",    "2:0+5 macro 0",    "2:6+1 number 0",
      "3:1+5 label 1",  "3:7+3 keyword 0",  "3:11+5 variable 2", "3:17+6 comment 0", "4:1+2 keyword 0",
      "4:4+1 number 0", "5:1+3 keyword 0",  "5:5+5 label 0",     "6:1+3 keyword 0",  "6:5+7 variable 8",
      "7:0+5 macro 0",  "7:6+3 number 0",   "8:1+1 number 0",    "9:0+9 comment 0",  "10:0+4 macro 0",
  };
  EXPECT_EQ(got, expected);
}

// The text's line starts after edits across lines, and CR LF kept as a
// line end by an edit that runs past a line's text.
TEST(LspText, EditsAcrossLinesKeepTheLineStarts)
{
  struct Case {
    std::string text;
    lsp::Position from;
    lsp::Position to;
    std::string with;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"ab\ncd\nef\ngh\n", {0, 1}, {2, 1}, "", "af\ngh\n"},
      {"ab\r\ncd\r\nef\r\n", {0, 1}, {1, 1}, "", "ad\r\nef\r\n"},
      {"ab\r\ncd\r\n", {0, 1}, {0, 99}, "X", "aX\r\ncd\r\n"},
      {"ab\r\ncd\r\n", {0, 99}, {0, 99}, "X", "abX\r\ncd\r\n"},
      {"ab\rcd\ref", {0, 1}, {1, 1}, "", "ad\ref"},
      {"ab\ncd", {1, 0}, {1, 99}, "Q\nR", "ab\nQ\nR"},
  };
  for (const Case& c : cases) {
    lsp::Text text(c.text);
    std::size_t begin = text.offset(c.from, Encoding::utf16);
    std::size_t end = text.offset(c.to, Encoding::utf16);
    text.replace(begin, end, c.with);
    EXPECT_EQ(text.bytes(), c.result) << c.text;
    lsp::Text fresh(c.result);
    for (std::size_t at = 0; at <= c.result.size(); ++at) {
      EXPECT_EQ(text.line_of(at), fresh.line_of(at)) << c.text << " at " << at;
      lsp::Position p = text.position(at, Encoding::utf16);
      lsp::Position q = fresh.position(at, Encoding::utf16);
      EXPECT_EQ(p.line, q.line) << c.text << " at " << at;
      EXPECT_EQ(p.character, q.character) << c.text << " at " << at;
    }
  }
}

}  // namespace
}  // namespace vesk::test

namespace vesk {
namespace {

// Markdown shows source bytes as written: control bytes, DEL and each byte
// of no UTF-8 character as \xHH, characters kept, and a backslash only
// before what would change the rendering there.
TEST(LspMarkdownText, EachByteShowsAsWritten)
{
  struct Case {
    std::string bytes;
    bool line_start;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"A\x80", false, "A\\x80"},
      {"\x7F", false, "\\x7F"},
      {"\x1F\r", false, "\\x1F\\x0D"},
      {" ", false, " "},
      {"\xC3\xA9", false, "\xC3\xA9"},
      {"\xFF", true, "\\xFF"},
      // Running text: only what opens code, emphasis, links, HTML, entities.
      {"belongs, a token: :NAME, Did you mean ADD?", false, "belongs, a token: :NAME, Did you mean ADD?"},
      {"a.b!c(d)e{f}g|h'i\"j%k@l^m$n=o+p-q#r>s]t", false, "a.b!c(d)e{f}g|h'i\"j%k@l^m$n=o+p-q#r>s]t"},
      {"*#", false, "\\*#"},
      {"`x`", false, "\\`x\\`"},
      {"\\", false, "\\\\"},
      {"~~x~", false, R"(\~\~x\~)"},
      {"[x](y)", false, "\\[x](y)"},
      {"<b>", false, "\\<b>"},
      {"&amp; & &#38 &", false, "\\&amp; & \\&#38 &"},
      {"LOOP_END", false, "LOOP_END"},
      {"_A A_ A_B_", false, R"(\_A A\_ A_B\_)"},
      // At a line's start, what would start a block.
      {"#5", true, "\\#5"},
      {"#5", false, "#5"},
      {"- x", true, "\\- x"},
      {"+x", true, "\\+x"},
      {"=", true, "\\="},
      {"> q", true, "\\> q"},
      {"12. x", true, "12\\. x"},
      {"3)", true, "3\\)"},
      {"12", true, "12"},
      {"12. x", false, "12. x"},
      {".SYMBOL, R7: no", true, ".SYMBOL, R7: no"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lsp::markdown_text(c.bytes, c.line_start), c.shown)
        << c.bytes << (c.line_start ? " at a line's start" : "");
  }
  // Plain text escapes nothing but the bytes that are no characters.
  EXPECT_EQ(lsp::plain_text("*_`\\<[&#- \x01\x80\xC3\xA9"), "*_`\\<[&#- \\x01\\x80\xC3\xA9");
}

}  // namespace
}  // namespace vesk

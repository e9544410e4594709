// Whole runs compared byte for byte: standard output, exit status and the
// object file (or its absence). Each case runs in-process through the
// library and again through the real program.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support.h"

namespace vesk {
namespace {

// Pairs source texts with the exact diagnostic and object text they must yield, and puts every
// pair through two checks. The pairs are spelled out in table() or built from files by fixtures(),
// and both give the same record, so check_in_process and check_program need not know where a case
// came from. A diagnostic without an object stands for an error in pass 1; a diagnostic with an
// object stands for one in pass 2, where the lines written before the error remain. The checks
// keep nothing between cases, so the order of cases does not matter.
struct Golden {
  // Used just to label failures; two cases with the same name would still both run, but their
  // failures would be hard to tell apart.
  std::string name;
  std::string source;
  // Empty means that the run must succeed, because check_program derives the expected exit status
  // from it.
  std::string out;                    // expected standard output
  // An empty string is not the same as nullopt: it demands an object file of no bytes. A case with
  // an empty `out` needs an object, since without one it would ask for a pass-1 error and for exit
  // status 0 at once.
  std::optional<std::string> object;  // expected object file; nullopt: none
};

// Compares the library's result with the case without touching the disk. The expectations do not
// stop the function, so one run can report a wrong diagnostic, a wrong end and a wrong object
// together.
void check_in_process(const Golden& g)
{
  test::Outcome o = test::assemble_text(g.source);
  EXPECT_EQ(o.diagnostic, g.out) << g.name;
  // Both sides are booleans: the run must end in a pass-1 error exactly when no object is
  // expected. A pass-2 error such as ".CODE 0\nLDA X\n.END\n" still has the object text "a 0\n",
  // so testing for any error at all would fail those cases.
  EXPECT_EQ(o.end == RunEnd::pass1_error, !g.object.has_value()) << g.name;
  // Guards the dereference below. Without an expected object, the text left in the outcome is not
  // compared.
  if (g.object) {
    EXPECT_EQ(o.object, *g.object) << g.name;
  }
}

// Runs the case as a user would, with the source in a file and the object file looked for beside
// it. Standard error must stay empty even for failing sources, as diagnostics belong on standard
// output.
void check_program(const Golden& g)
{
  // A new directory for the case, so that a prog.obj left by an earlier one cannot be mistaken for
  // this run's output.
  test::ScratchDir dir;
  test::write_file(dir.file("prog.s"), g.source);
  test::Process p = test::run_vesk({"prog.s"}, dir.path());
  EXPECT_EQ(p.out, g.out) << g.name;
  EXPECT_EQ(p.err, "") << g.name;
  // Errors of both passes give status 1, so a pass-2 case expects status 1 and an object file at
  // the same time.
  EXPECT_EQ(p.status, g.out.empty() ? 0 : 1) << g.name;
  // Checks for absence as well as presence: after a pass-1 error, a leftover or empty prog.obj is
  // a failure.
  EXPECT_EQ(test::file_exists(dir.file("prog.obj")), g.object.has_value()) << g.name;
  if (g.object) {
    EXPECT_EQ(test::read_file(dir.file("prog.obj")), *g.object) << g.name;
  }
}

// Gives the empty string when n is zero or less.
std::string repeat(const std::string& s, int n)
{
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// `count` distinct symbol definitions, one a line.
std::string definitions(int count)
{
  std::string out;
  for (int i = 0; i < count; ++i) out += "N" + std::to_string(i) + " " + std::to_string(i) + "\n";
  return out;
}

std::vector<Golden> table()
{
  // One character more than the 31 that a name may have; the case of 31 characters checks the
  // other side of that limit.
  const std::string n32(32, 'A');
  return {
      // Diagnostics in the pass-1 format: message, token, source line.
      {"undefined op", ".CODE 0\n\n\n\n\n\nlod x\n.END\n", "pass 1 line 7 error: undefined op symbol LOD\nlod x\n", {}},
      {"token upper-cased, line as written",
       ".code 0\nlda x\nfoo bar\n",
       "pass 1 line 3 error: undefined op symbol FOO\nfoo bar\n",
       {}},
      {"error on last line without newline",
       ".CODE 0\nlod x",
       "pass 1 line 2 error: undefined op symbol LOD\nlod x",
       {}},
      {"error in second piece of a long line",
       ".CODE 0\n" + std::string(199, ' ') + "lod\n",
       "pass 1 line 3 error: undefined op symbol LOD\nlod\n",
       {}},
      {"line after a long line",
       std::string(250, ' ') + "\n.CODE 0\nlod\n",
       "pass 1 line 4 error: undefined op symbol LOD\nlod\n",
       {}},
      {"crlf error shows the line as read",
       ".CODE 0\r\nlod x\r\n",
       "pass 1 line 2 error: undefined op symbol LOD\nlod x\r\n",
       {}},
      {"expect number", ".CODE X\n", "pass 1 line 1 error: expect number symbol X\n.CODE X\n", {}},
      {"expect number plus", ".DATA +5\n", "pass 1 line 1 error: expect number symbol +5\n.DATA +5\n", {}},
      {"expect number hex", ".code 0x10\n", "pass 1 line 1 error: expect number symbol 0X10\n.code 0x10\n", {}},
      {"expect number decimal point", "X 1.5\n", "pass 1 line 1 error: expect number symbol 1.5\nX 1.5\n", {}},
      {"expect number for .END value",
       "COUNT .END\n",
       "pass 1 line 1 error: expect number symbol .END\nCOUNT .END\n",
       {}},
      {"expect immediate argument",
       ".CODE 0\nADDI 5\n",
       "pass 1 line 2 error: expect immediate argument symbol 5\nADDI 5\n",
       {}},
      {"undefine op R7", ".CODE 0\nR7 X\n", "pass 1 line 2 error: undefine op symbol R7\nR7 X\n", {}},
      {"undefine op R9", ".CODE 0\nr9\n", "pass 1 line 2 error: undefine op symbol R9\nr9\n", {}},
      {"RET takes no operand", ".CODE 0\nRET 5\n", "pass 1 line 2 error: undefined op symbol 5\nRET 5\n", {}},
      {"directive glued to origin",
       ".CODE 0\n.CODE100\n",
       "pass 1 line 2 error: undefined op symbol .CODE100\n.CODE100\n",
       {}},
      {"label in mnemonic search is a user name",
       ".CODE 0\n:L L\n",
       "pass 1 line 2 error: undefined op symbol L\n:L L\n",
       {}},
      {"duplicate label of a register", ".CODE 0\n:R1\n", "pass 1 line 2 error: duplicate label symbol :R1\n:R1\n", {}},
      {"duplicate label of a symbol", "X 1\n.CODE 0\n:x\n", "pass 1 line 3 error: duplicate label symbol :X\n:x\n", {}},
      {"duplicate label twice", ".CODE 0\n:A NOP\n:A\n", "pass 1 line 3 error: duplicate label symbol :A\n:A\n", {}},
      {"duplicate symbol of a mnemonic", "LDA 5\n", "pass 1 line 1 error: duplicate symbol symbol LDA\nLDA 5\n", {}},
      {"duplicate symbol of a label",
       ".CODE 0\n:A\n.SYMBOL\nA 1\n",
       "pass 1 line 4 error: duplicate symbol symbol A\nA 1\n",
       {}},
      {"duplicate symbol twice", "A 1\nA 2\n", "pass 1 line 2 error: duplicate symbol symbol A\nA 2\n", {}},
      // End of the source before .END.
      {"empty source", "", "pass 1 line 0 error: unexpected end of file symbol \n", {}},
      {"eof while operand due", ".CODE 0\nLDA", "pass 1 line 2 error: unexpected end of file symbol \nLDA", {}},
      {"eof without .END", "X 5\n\n", "pass 1 line 2 error: unexpected end of file symbol \n\n", {}},
      {"eof while value due", "X", "pass 1 line 1 error: unexpected end of file symbol \nX", {}},
      {"eof while origin due",
       ".DATA ; origin?\n",
       "pass 1 line 1 error: unexpected end of file symbol \n.DATA ; origin?\n",
       {}},
      {"eof while immediate due",
       ".CODE 0 ADDI\n",
       "pass 1 line 1 error: unexpected end of file symbol \n.CODE 0 ADDI\n",
       {}},
      // Numbers outside 32 bits.
      {"origin out of range",
       ".CODE 2147483648\n",
       "pass 1 line 1 error: number out of range symbol 2147483648\n.CODE 2147483648\n",
       {}},
      {"value out of range",
       "X -2147483649\n",
       "pass 1 line 1 error: number out of range symbol -2147483649\nX -2147483649\n",
       {}},
      {"immediate out of range",
       ".CODE 0 ADDI #99999999999\n",
       "pass 1 line 1 error: number out of range symbol #99999999999\n.CODE 0 ADDI #99999999999\n",
       {}},
      {"data word out of range",
       ".DATA 0 4294967296\n",
       "pass 1 line 1 error: number out of range symbol 4294967296\n.DATA 0 4294967296\n",
       {}},
      {"leading zeros are no overflow", ".DATA 0 000000000000000000012 -00000000002147483647 .END", "",
       "a 0\nw 12\nw -2147483647\ne\n"},
      {"every digit count of an object number",
       ".DATA 0 0 9 10 99 100 999 1000 9999 10000 99999 100000 999999 1000000 -1000001 10000000 100000000 "
       "1000000000 2147483647 .END",
       "",
       "a 0\nw 0\nw 9\nw 10\nw 99\nw 100\nw 999\nw 1000\nw 9999\nw 10000\nw 99999\nw 100000\nw 999999\n"
       "w 1000000\nw -1000001\nw 10000000\nw 100000000\nw 1000000000\nw 2147483647\ne\n"},
      {"zeros inside an object number", ".DATA 0 10203 -10000 50007 -99990 10000001 100020003 -2000000001 .END", "",
       "a 0\nw 10203\nw -10000\nw 50007\nw -99990\nw 10000001\nw 100020003\nw -2000000001\ne\n"},
      // Names longer than 31 characters.
      {"long label",
       ".CODE 0\n:" + n32 + "\n",
       "pass 1 line 2 error: name too long symbol :" + n32 + "\n:" + n32 + "\n",
       {}},
      {"long symbol", n32 + " 1\n", "pass 1 line 1 error: name too long symbol " + n32 + "\n" + n32 + " 1\n", {}},
      {"long immediate",
       ".CODE 0 ADDI #" + n32 + "\n",
       "pass 1 line 1 error: name too long symbol #" + n32 + "\n.CODE 0 ADDI #" + n32 + "\n",
       {}},
      {"long data word",
       ".DATA 0 " + n32 + "\n",
       "pass 1 line 1 error: name too long symbol " + n32 + "\n.DATA 0 " + n32 + "\n",
       {}},
      {"long mnemonic",
       ".CODE 0 " + n32 + "\n",
       "pass 1 line 1 error: undefined op symbol " + n32 + "\n.CODE 0 " + n32 + "\n",
       {}},
      {"31 characters are fine", ".DATA 0 " + std::string(31, 'B') + " .CODE 1 :" + std::string(31, 'B') + " .END", "",
       "a 0\nw 1\na 1\ne\n"},
      // The last address.
      {"last address holds one instruction", ".CODE 2147483647 :A NOP .END", "", "a 2147483647\nL 0 0\ne\n"},
      {"instruction past the last address",
       ".CODE 2147483647 NOP\nNOP\n",
       "pass 1 line 2 error: address out of range symbol NOP\nNOP\n",
       {}},
      {"label past the last address",
       ".CODE 2147483647 NOP\n:L\n",
       "pass 1 line 2 error: address out of range symbol :L\n:L\n",
       {}},
      {"data word past the last address",
       ".DATA 2147483647 1\n2\n",
       "pass 1 line 2 error: address out of range symbol 2\n2\n",
       {}},
      // Capacities, exactly at and one past the limit.
      {"944 names fit", definitions(944) + ".END\n", "", "e\n"},
      {"945th name finds the table full",
       definitions(945),
       "pass 1 line 945 error: symbol table is full\n symbol N944\nN944 944\n",
       {}},
      {"4999 records and the end fit", ".DATA 0\n" + repeat("7\n", 4998) + ".END\n", "",
       "a 0\n" + repeat("w 7\n", 4998) + "e\n"},
      {"5000 records and the end do not",
       ".DATA 0\n" + repeat("7\n", 4999) + ".END\n",
       "pass 1 line 5001 error: out of memory symbol .END\n.END\n",
       {}},
      // Pass-2 diagnostics: a line number only, and the lines written before.
      {"undefined symbol", ".CODE 0\nLDA X\n.END\n", "pass 2 line 2 error: undefined symbol\n", "a 0\n"},
      {"undefined operand on the next line", ".CODE 0\nNOP\nJMP\nX\n.END", "pass 2 line 4 error: undefined symbol\n",
       "a 0\nL 0 0\n"},
      {"immediate of a plain operand is a name", ".CODE 0\nLDA #5\n.END\n", "pass 2 line 2 error: undefined symbol\n",
       "a 0\n"},
      {"JMP .END takes .END as a name", ".CODE 0 JMP .END\n.END\n", "pass 2 line 1 error: undefined symbol\n", "a 0\n"},
      {"glued directive as a data word", ".DATA 5 1 .CODE100\n.END\n", "pass 2 line 1 error: undefined symbol\n",
       "a 5\nw 1\n"},
      {"most negative data word", ".DATA 0 1\n-2147483648\n.END\n", "pass 2 line 2 error: undefined symbol\n",
       "a 0\nw 1\n"},
      {"most negative immediate", ".CODE 0 ADDI #-2147483648 .END\n", "pass 2 line 1 error: undefined symbol\n",
       "a 0\n"},
      {"symbol of the most negative value", "X -2147483648\n.DATA 0\nX\n.END\n",
       "pass 2 line 3 error: undefined symbol\n", "a 0\n"},
      // Complete runs worth seeing whole.
      {"no sections", ".SYMBOL A 1 .END", "", "e\n"},
      {"nothing read after .END", ".END garbage\n:::: .CODE\n", "", "e\n"},
      {"most negative plus one", ".DATA 0 -2147483647 -5 .END", "", "a 0\nw -2147483647\nw -5\ne\n"},
      {"value -2147483648 leaves a symbol undefined", "X -2147483648 X 4 .CODE 0 LDA X .END", "", "a 0\nL 1 4\ne\n"},
      {"empty sections", ".CODE 10 NOP .DATA 20 .CODE 30 .END", "", "a 10\nL 0 0\na 20\na 30\ne\n"},
      {"sections in source order", ".DATA 9 1 .CODE 9 NOP .DATA -3 2 .END", "", "a 9\nw 1\na 9\nL 0 0\na -3\nw 2\ne\n"},
      {"forward reference", ".CODE 10 JMP LATER :LATER NOP .END", "", "a 10\nL 3 11\nL 0 0\ne\n"},
      {"data mode names", ".DATA 0 LDA BP :X .SYMBOL :X 5 .END", "", "a 0\nw 1\nw 15\nw 5\ne\n"},
      {"a lone # is the number 0", ".CODE 0 MVI # .END", "", "a 0\nI 15 10 0\ne\n"},
  };
}

TEST(Golden, TableInProcess)
{
  // The vector returned by table() lives until the loop ends, so the references into it stay
  // valid.
  for (const Golden& g : table()) check_in_process(g);
}

TEST(Golden, TableThroughTheProgram)
{
  // Starts the program once for every row, in a directory of its own, so a failing row does not
  // affect the next.
  for (const Golden& g : table()) check_program(g);
}

// Fixtures on disk: NAME.s with NAME.out (standard output) and, when an object
// file must exist, NAME.obj.
std::vector<Golden> fixtures(const char* directory)
{
  std::vector<Golden> out;
  // The iteration order is unspecified, so fixtures must not depend on one another. A directory
  // that cannot be opened throws here instead of giving an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    // A copy, because replace_extension below changes the path in place.
    std::filesystem::path p = entry.path();
    // The source file is what makes a fixture; an .out or .obj file with no matching .s is passed
    // over silently.
    if (p.extension() != ".s") continue;
    // Name and source are taken while p still ends in .s. The defaults, no output and no object,
    // stay in force when the companion files are absent, so a fixture for a successful run needs
    // its .obj but can do without an .out.
    Golden g{p.stem().string(), test::read_file(p.string()), "", {}};
    p.replace_extension(".out");
    if (std::filesystem::exists(p)) g.out = test::read_file(p.string());
    // Replaces the .out just set, so the path goes from NAME.s through NAME.out to NAME.obj.
    p.replace_extension(".obj");
    // An .obj file that exists but is empty still sets the optional, and so demands an empty
    // object file.
    if (std::filesystem::exists(p)) g.object = test::read_file(p.string());
    out.push_back(g);
  }
  return out;
}

TEST(Golden, FixturesInProcessAndThroughTheProgram)
{
  // Both macros must expand to directory paths as string literals, supplied by the build.
  for (const char* directory : {VESK_GOLDEN_DIR, VESK_EXAMPLES_DIR}) {
    std::vector<Golden> all = fixtures(directory);
    // Without this, a directory holding no .s files would let the test pass with nothing checked.
    // It does not stop the test, so the other directory is still run.
    EXPECT_FALSE(all.empty()) << directory;
    for (const Golden& g : all) {
      check_in_process(g);
      check_program(g);
    }
  }
}

}  // namespace
}  // namespace vesk

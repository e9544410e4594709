// Input that no editor should have saved, files that are not what they seem
// and a standard output that is gone: each gets its documented message and
// exit status 1 from the real program, and the object file is left as the
// documented behaviour says (absent, untouched, or the lines before a
// pass-2 error).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "support.h"

namespace vesk {
namespace {

using namespace std::string_literals;

struct Hostile {
  std::string name;
  std::string source;
  std::string out;                    // expected standard output
  int status;                         // expected exit status
  std::optional<std::string> object;  // expected object file; nullopt: none
};

// Bytes from a fixed linear congruential generator: the same "binary file"
// on every run.
std::string random_bytes(std::size_t size)
{
  std::string bytes(size, '\0');
  std::uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1103515245U + 12345U;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

std::vector<Hostile> cases()
{
  const std::string mib(std::size_t{1} << 20, ' ');
  std::string comments;
  while (comments.size() < (std::size_t{6} << 20)) comments += "; a comment line, indented or not\n\t  ; another\n\n";
  const std::string nops = [] {
    std::string s;
    while (s.size() < (std::size_t{1} << 20)) s += "NOP ";
    return s;
  }();
  std::string random = random_bytes(4096);
  return {
      {"binary file", random, "", 1, {}},
      {"NUL hides the rest of its line",
       ".CODE 0\nNOP\0 LOD\nLOD\n"s,
       "pass 1 line 3 error: undefined op symbol LOD\nLOD\n",
       1,
       {}},
      {"line shown up to its NUL",
       ".CODE 0\nlod\0 more\n"s,
       "pass 1 line 2 error: undefined op symbol LOD\nlod",
       1,
       {}},
      {"NUL bytes only", std::string(500, '\0'), "pass 1 line 3 error: unexpected end of file symbol \n", 1, {}},
      {"high bytes in names", ".CODE 0 :\xe9t\xe9 NOP JMP \xe9t\xe9 .DATA 1 \xff\x80 .SYMBOL \xff\x80 -1 .END", "", 0,
       "a 0\nL 0 0\nL 3 0\na 1\nw -1\ne\n"},
      {"high bytes upper-case nothing",
       ".CODE 0 \xe9t\xe9\n",
       "pass 1 line 1 error: undefined op symbol \xe9T\xe9\n.CODE 0 \xe9t\xe9\n",
       1,
       {}},
      {"line of 1 MiB",
       ".CODE 0\n" + mib + "lod\n",
       "pass 1 line 5271 error: undefined op symbol LOD\n" + std::string(45, ' ') + "lod\n",
       1,
       {}},
      {"line of 1 MiB of instructions splits a token",
       ".CODE 0\n" + nops + "\n",
       "pass 1 line 3 error: undefined op symbol NO\n" +
           [] {
             std::string piece;
             for (int i = 0; i < 49; ++i) piece += " NOP";
             return piece + " NO";
           }(),
       1,
       {}},
      {"megabytes of comments before .END", comments + ".CODE 0 NOP .END\n", "", 0, "a 0\nL 0 0\ne\n"},
  };
}

TEST(HostileInput, TableThroughTheProgram)
{
  for (const Hostile& h : cases()) {
    test::ScratchDir dir;
    test::write_file(dir.file("prog.s"), h.source);
    test::Process p = test::run_vesk({"prog.s"}, dir.path());
    if (h.name == "binary file") {
      // Its first token is a short name in symbol mode and the second no
      // number; the rest of the text is those bytes, as the library says.
      EXPECT_EQ(p.out.rfind("pass 1 line 1 error: expect number symbol ", 0), 0U) << h.name;
      EXPECT_EQ(p.out, test::assemble_text(h.source).diagnostic) << h.name;
    } else {
      EXPECT_EQ(p.out, h.out) << h.name;
    }
    EXPECT_EQ(p.status, h.status) << h.name;
    EXPECT_EQ(test::file_exists(dir.file("prog.obj")), h.object.has_value()) << h.name;
    if (h.object) {
      EXPECT_EQ(test::read_file(dir.file("prog.obj")), *h.object) << h.name;
    }
  }
}

TEST(HostileInput, SourceWithoutReadPermissionIsNotFound)
{
  test::ScratchDir dir;
  ::chmod(dir.path().c_str(), 0777);
  test::write_file(dir.file("prog.s"), ".CODE 0 NOP .END\n");
  ::chmod(dir.file("prog.s").c_str(), 0);
  test::Launch launch;
  launch.as_nobody = ::geteuid() == 0;  // root reads anything
  test::Process p = test::run_vesk({"prog.s"}, dir.path(), launch);
  EXPECT_EQ(p.out, "input file not found\n");
  EXPECT_EQ(p.status, 1);
  EXPECT_FALSE(test::file_exists(dir.file("prog.obj")));
}

TEST(HostileInput, ClosedStandardOutputStillTellsSuccessFromFailure)
{
  struct Case {
    std::string source;
    int status;
    std::optional<std::string> object;
  };
  const std::vector<Case> runs = {
      {".CODE 0 NOP .END\n", 0, "a 0\nL 0 0\ne\n"},
      {".CODE 0 LOD\n", 1, std::nullopt},
      // The diagnostic must not end up in the object file that took the
      // closed descriptor's number.
      {".CODE 0 NOP LDA X .END\n", 1, "a 0\nL 0 0\n"},
  };
  for (const Case& c : runs) {
    for (bool close_stdin : {false, true}) {
      test::ScratchDir dir;
      test::write_file(dir.file("prog.s"), c.source);
      test::Launch launch;
      launch.close_stdout = true;
      launch.close_stdin = close_stdin;
      test::Process p = test::run_vesk({"prog.s"}, dir.path(), launch);
      EXPECT_EQ(p.status, c.status) << c.source;
      EXPECT_EQ(p.err, "") << c.source;
      EXPECT_EQ(test::file_exists(dir.file("prog.obj")), c.object.has_value()) << c.source;
      if (c.object) {
        EXPECT_EQ(test::read_file(dir.file("prog.obj")), *c.object) << c.source;
      }
    }
  }
}

}  // namespace
}  // namespace vesk

// What only the real program shows: the command line, which files it
// creates or leaves alone, the object file's name, and the exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

const char* const GOOD = ".CODE 0 NOP .END\n";

TEST(Program, WithoutArgumentPrintsUsage)
{
  test::ScratchDir dir;
  test::Process p = test::run_vesk({}, dir.path());
  EXPECT_EQ(p.out, "usage : vesk inputfile\n");
  EXPECT_EQ(p.status, 1);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Program, SourceThatCannotBeReadIsNotFound)
{
  test::ScratchDir dir;
  fs::create_directory(dir.file("folder.s"));
  for (const char* name : {"missing.s", "", "folder.s"}) {
    test::Process p = test::run_vesk({name}, dir.path());
    EXPECT_EQ(p.out, "input file not found\n") << name;
    EXPECT_EQ(p.status, 1) << name;
  }
  EXPECT_FALSE(test::file_exists(dir.file("missing.obj")));
  EXPECT_FALSE(test::file_exists(dir.file(".obj")));
  EXPECT_FALSE(test::file_exists(dir.file("folder.obj")));
}

TEST(Program, AssemblesTheFirstArgumentOnly)
{
  test::ScratchDir dir;
  test::write_file(dir.file("a.s"), GOOD);
  test::Process p = test::run_vesk({"a.s", "b.s"}, dir.path());
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(test::read_file(dir.file("a.obj")), "a 0\nL 0 0\ne\n");
  EXPECT_FALSE(test::file_exists(dir.file("b.obj")));
}

TEST(Program, ObjectFileGoesBesideTheSource)
{
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"src/prog.s", "src/prog.obj"}, {"dir.old/prog.s", "dir.old/prog.obj"}, {"./prog.s", "prog.obj"},
      {"../up.s", "../up.obj"},       {".hidden.s", ".hidden.obj"},           {"plain", "plain.obj"},
  };
  test::ScratchDir dir;
  fs::create_directories(dir.file("work/src"));
  fs::create_directories(dir.file("work/dir.old"));
  std::string work = dir.file("work");
  for (const auto& [source, object] : cases) {
    test::write_file(dir.file("work/" + source), GOOD);
    test::Process p = test::run_vesk({source}, work);
    EXPECT_EQ(p.status, 0) << source << p.out;
    EXPECT_TRUE(test::file_exists(dir.file("work/" + object))) << source;
  }
  EXPECT_FALSE(test::file_exists(work + "/.obj"));
  EXPECT_FALSE(test::file_exists(work + "/dir.obj"));
}

TEST(Program, LongObjectNameIsNotTruncated)
{
  test::ScratchDir dir;
  std::string stem(200, 'p');
  test::write_file(dir.file(stem + ".s"), GOOD);
  test::Process p = test::run_vesk({stem + ".s"}, dir.path());
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(test::read_file(dir.file(stem + ".obj")), "a 0\nL 0 0\ne\n");
}

TEST(Program, Pass1ErrorLeavesAnOlderObjectFileAlone)
{
  test::ScratchDir dir;
  test::write_file(dir.file("prog.s"), ".CODE 0 LOD\n");
  test::write_file(dir.file("prog.obj"), "older\n");
  test::Process p = test::run_vesk({"prog.s"}, dir.path());
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(test::read_file(dir.file("prog.obj")), "older\n");
}

TEST(Program, Pass2ErrorReplacesAnOlderObjectFileWithTheLinesBeforeIt)
{
  test::ScratchDir dir;
  test::write_file(dir.file("prog.s"), ".CODE 0 NOP LDA X .END\n");
  test::write_file(dir.file("prog.obj"), "older and longer\n");
  test::Process p = test::run_vesk({"prog.s"}, dir.path());
  EXPECT_EQ(p.out, "pass 2 line 1 error: undefined symbol\n");
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(test::read_file(dir.file("prog.obj")), "a 0\nL 0 0\n");
}

TEST(Program, OlderObjectFileIsReplacedWholeWhateverItsLength)
{
  for (const std::string& older : {std::string(100000, 'x'), std::string("a")}) {
    test::ScratchDir dir;
    test::write_file(dir.file("prog.s"), GOOD);
    test::write_file(dir.file("prog.obj"), older);
    test::Process p = test::run_vesk({"prog.s"}, dir.path());
    EXPECT_EQ(p.status, 0) << p.out;
    EXPECT_EQ(test::read_file(dir.file("prog.obj")), "a 0\nL 0 0\ne\n");
  }
}

TEST(Program, ObjectFileThatCannotBeCreated)
{
  test::ScratchDir dir;
  test::write_file(dir.file("prog.s"), GOOD);
  fs::create_directory(dir.file("prog.obj"));
  test::Process p = test::run_vesk({"prog.s"}, dir.path());
  EXPECT_EQ(p.out, "cannot create object file prog.obj\n");
  EXPECT_EQ(p.status, 1);
}

TEST(Program, ObjectFileThatCannotBeWritten)
{
  test::ScratchDir dir;
  test::write_file(dir.file("prog.s"), GOOD);
  fs::create_symlink("/dev/full", dir.file("prog.obj"));
  test::Process p = test::run_vesk({"prog.s"}, dir.path());
  EXPECT_EQ(p.out, "cannot write object file prog.obj\n");
  EXPECT_EQ(p.status, 1);
}

// A source that the object file would overwrite: under its own name, or as
// another name of it. Whatever the source holds, it stays byte for byte.
TEST(Program, ObjectFileThatIsTheSourceLeavesTheSourceAlone)
{
  struct Case {
    const char* what;
    const char* source;  // the name given to vesk
    const char* link;    // the object name, made a link to the source; nullptr: none
    bool hard;
  };
  const std::vector<Case> cases = {
      {"its own name", "self.obj", nullptr, false},
      {"a hard link", "prog.s", "prog.obj", true},
      {"a symbolic link", "prog.s", "prog.obj", false},
  };
  // A complete run and one that fails in pass 2, which once left "a 0".
  for (const char* text : {GOOD, ".CODE 0 LDA X .END\n"}) {
    for (const Case& c : cases) {
      test::ScratchDir dir;
      test::write_file(dir.file(c.source), text);
      if (c.link != nullptr && c.hard) fs::create_hard_link(dir.file(c.source), dir.file(c.link));
      if (c.link != nullptr && !c.hard) fs::create_symlink(c.source, dir.file(c.link));
      std::string object = c.link != nullptr ? c.link : c.source;
      test::Process p = test::run_vesk({c.source}, dir.path());
      EXPECT_EQ(p.out, "object file " + object + " is the source file\n") << c.what;
      EXPECT_EQ(p.status, 1) << c.what;
      EXPECT_EQ(test::read_file(dir.file(c.source)), text) << c.what;
    }
  }
  // A pass-1 error is found before the object file is opened, and comes first.
  test::ScratchDir dir;
  test::write_file(dir.file("self.obj"), ".CODE 0 LOD\n");
  test::Process p = test::run_vesk({"self.obj"}, dir.path());
  EXPECT_EQ(p.out, "pass 1 line 1 error: undefined op symbol LOD\n.CODE 0 LOD\n");
  EXPECT_EQ(test::read_file(dir.file("self.obj")), ".CODE 0 LOD\n");
}

// A file-size limit, as "ulimit -f" sets, makes the writes fail; the
// program reports it and cuts the file to what it wrote, so nothing of the
// longer object file from an earlier run is left behind its lines.
TEST(Program, FailedWriteLeavesNothingOfAnOlderObjectFile)
{
  std::string source = ".CODE 0\n";
  for (int i = 0; i < 200; ++i) source += "LDA 1234567\n";
  source += ".END\n";
  const std::string object = test::assemble_text(source).object;
  ASSERT_GT(object.size(), 1024U);
  std::string older;
  while (older.size() < 3 * object.size()) older += "w 99\n";
  older += "e\n";
  for (long limit : {0L, 512L}) {
    test::ScratchDir dir;
    test::write_file(dir.file("prog.s"), source);
    test::write_file(dir.file("prog.obj"), older);
    test::Launch launch;
    launch.file_size_limit = limit;
    test::Process p = test::run_vesk({"prog.s"}, dir.path(), launch);
    EXPECT_EQ(p.out, "cannot write object file prog.obj\n") << limit;
    EXPECT_EQ(p.status, 1) << limit;
    // Sizes first: a mismatch of whole files would print kilobytes of lines.
    std::string left = test::read_file(dir.file("prog.obj"));
    ASSERT_EQ(left.size(), static_cast<std::size_t>(limit));
    EXPECT_EQ(left, object.substr(0, left.size()));
  }
}

TEST(Program, NothingGoesToStandardError)
{
  test::ScratchDir dir;
  test::write_file(dir.file("prog.s"), ".CODE 0 LDA X .END\n");
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"none.s"}, {"prog.s"}}) {
    test::Process p = test::run_vesk(args, dir.path());
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(p.status, 1);
  }
}

}  // namespace
}  // namespace vesk

// Input that no editor should have saved, files that are not what they seem
// and a standard output that is gone: each gets its documented message and
// exit status 1 from the real program, and the object file is left as the
// documented behaviour says (absent, untouched, or the lines before a
// pass-2 error).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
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

// A directory under /tmp that every user may enter, whatever TMPDIR and
// the checkout's own directories allow; removed with all it holds.
class SharedDir {
 public:
  SharedDir()
  {
    std::string path = "/tmp/vesk-shared-XXXXXX";
    if (::mkdtemp(path.data()) != nullptr) path_ = path;
    if (!path_.empty() && ::chmod(path_.c_str(), 0755) != 0) path_.clear();
  }
  ~SharedDir()
  {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  SharedDir(const SharedDir&) = delete;
  SharedDir& operator=(const SharedDir&) = delete;
  SharedDir(SharedDir&&) = delete;
  SharedDir& operator=(SharedDir&&) = delete;
  [[nodiscard]] bool made() const { return !path_.empty(); }
  [[nodiscard]] std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Exit statuses of a child that never got to run the program.
constexpr int CANNOT_BECOME_NOBODY = 125;
constexpr int CANNOT_ENTER = 126;
constexpr int CANNOT_START = 127;

// Runs `binary source` in `cwd`, as the user nobody (and no group of root's)
// when `as_nobody`; standard output and standard error together in `out`.
test::Process run_binary(const std::string& binary, const std::string& source, const std::string& cwd, bool as_nobody)
{
  std::array<int, 2> out{};
  if (::pipe(out.data()) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    constexpr uid_t nobody = 65534;
    if (as_nobody && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)) {
      ::_exit(CANNOT_BECOME_NOBODY);
    }
    if (::chdir(cwd.c_str()) != 0) ::_exit(CANNOT_ENTER);
    std::string program = binary;
    std::string argument = source;
    std::array<char*, 3> argv = {program.data(), argument.data(), nullptr};
    ::execv(program.c_str(), argv.data());
    ::_exit(CANNOT_START);
  }
  ::close(out[1]);
  test::Process p;
  std::array<char, 4096> buffer{};
  for (ssize_t got = 0; (got = ::read(out[0], buffer.data(), buffer.size())) > 0;) {
    p.out.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return p;
}

TEST(HostileInput, SourceWithoutReadPermissionIsNotFound)
{
  // Root reads anything, so as root the program runs as nobody; nobody may
  // not be able to reach the build tree, so it runs a copy of the program
  // from a directory that anyone may enter.
  const bool as_nobody = ::geteuid() == 0;
  SharedDir shared;
  if (!shared.made()) GTEST_SKIP() << "no directory for every user can be made under /tmp";
  std::error_code error;
  std::filesystem::copy_file(VESK_BINARY, shared.file("vesk"), error);
  if (!error) {
    std::filesystem::permissions(shared.file("vesk"), std::filesystem::perms(0755), error);
  }
  ASSERT_FALSE(error) << "copying " << VESK_BINARY << ": " << error.message();
  // Writable by all, so that a run that wrongly read the source could leave
  // an object file here.
  const std::string dir = shared.file("src");
  ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  test::write_file(dir + "/prog.s", ".CODE 0 NOP .END\n");
  ASSERT_EQ(::chmod((dir + "/prog.s").c_str(), 0), 0);
  if (!as_nobody) {
    int fd = ::open((dir + "/prog.s").c_str(), O_RDONLY);
    if (fd >= 0) {
      ::close(fd);
      GTEST_SKIP() << "this user reads files without read permission";
    }
  }

  test::Process p = run_binary(shared.file("vesk"), "prog.s", dir, as_nobody);
  if (p.status == CANNOT_BECOME_NOBODY) GTEST_SKIP() << "root cannot become the user nobody here";
  if (p.status == CANNOT_ENTER || p.status == CANNOT_START) {
    GTEST_SKIP() << "the user nobody cannot enter " << dir << " or start the program there";
  }
  EXPECT_EQ(p.out, "input file not found\n");
  EXPECT_EQ(p.status, 1);
  EXPECT_FALSE(test::file_exists(dir + "/prog.obj"));
}

// A source that opens but whose reads fail: the process's own memory, whose
// first page is never mapped, so that reading it from offset 0 gives EIO.
// The read error ends the source, as the end of an empty file does.
TEST(HostileInput, SourceWhoseReadsFailEndsLikeAnEmptyOne)
{
  const std::string source = "/proc/self/mem";
  int fd = ::open(source.c_str(), O_RDONLY);
  if (fd < 0) GTEST_SKIP() << source << " cannot be opened here";
  char byte = 0;
  const bool fails = ::read(fd, &byte, 1) < 0 && errno == EIO;
  ::close(fd);
  if (!fails) GTEST_SKIP() << "reading " << source << " from its start does not fail with EIO here";

  test::ScratchDir dir;
  test::write_file(dir.file("empty.s"), "");
  test::Process empty = test::run_vesk({"empty.s"}, dir.path());
  ASSERT_EQ(empty.out, "pass 1 line 0 error: unexpected end of file symbol \n");
  ASSERT_EQ(empty.status, 1);
  std::filesystem::remove(dir.file("empty.s"));

  test::Process p = test::run_vesk({source}, dir.path());
  EXPECT_EQ(p.out, empty.out);
  EXPECT_EQ(p.err, "");
  EXPECT_EQ(p.status, 1);
  EXPECT_FALSE(test::file_exists(source + ".obj"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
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

/*
 * Runs the assembler on a source held in memory, or starts a real program as a child process and
 * collects its exit status and output. In-process runs begin with a fresh Assembler and feed the
 * source through a MemoryInput. Child runs go through run_program, which takes standard output
 * from a pipe and standard error from a file in the working directory. The rest are small helpers
 * for scratch files, PATH lookup, shell quoting and Markdown blocks.
 */
#include "support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "vesk/pass1.h"
#include "vesk/source.h"
#include "vesk/symbols.h"

namespace vesk::test {

std::unique_ptr<Assembler> fresh_state()
{
  return std::make_unique<Assembler>();
}

Outcome assemble_text(std::string_view source, std::size_t chunk)
{
  auto as = fresh_state();
  MemoryInput input(source, chunk);
  RunResult result = assemble(*as, input);
  return {result.end, result.diagnostic, std::string(object_text(*as))};
}

std::unique_ptr<Assembler> after_pass1(std::string_view source)
{
  auto as = fresh_state();
  // Loaded before the source is read, so that these names take symbols 1 to 55 and the source's
  // own start at 56.
  load_predefined_names(*as);
  MemoryInput input(source);
  run_pass1(*as, input);
  return as;
}

namespace {

// Reads everything from fd until end of file.
std::string drain(int fd)
{
  std::string text;
  std::array<char, 65536> buffer{};
  for (;;) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    // A failed read ends the text just as end of file does, keeping what came before.
    if (got <= 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

Process run_vesk(const std::vector<std::string>& args, const std::string& cwd, const Launch& launch)
{
  return run_program(VESK_BINARY, args, cwd, launch);
}

Process run_program(const std::string& binary_path, const std::vector<std::string>& args, const std::string& cwd,
                    const Launch& launch)
{
  // With standard error in a file there is one pipe to drain; two read in turn could block the
  // child on the second.
  std::string err_path = cwd + "/.stderr";
  std::array<int, 2> out{};
  if (::pipe(out.data()) != 0) throw std::runtime_error("pipe");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    // Opened before the chdir, so that a relative cwd names the same file here as in the parent.
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, STDERR_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    // Exit statuses 124 to 127 each mark a step that failed before the program ran.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    if (launch.close_stdin) ::close(STDIN_FILENO);
    if (launch.close_stdout) ::close(STDOUT_FILENO);
    constexpr uid_t nobody = 65534;
    // The group goes first, since setgid is no longer permitted once root is dropped.
    if (launch.as_nobody && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(125);
    if (launch.file_size_limit >= 0) {
      // As "ulimit -f" in a shell would; the signal that the limit raises
      // keeps its default, which kills a program that does not ignore it.
      (void)std::signal(SIGXFSZ, SIG_DFL);
      auto bytes = static_cast<rlim_t>(launch.file_size_limit);
      rlimit limit{bytes, bytes};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(124);
    }
    std::vector<char*> argv;
    std::string binary = binary_path;
    // The strings must outlive execv, and copies is complete before pointers into it are taken.
    argv.push_back(binary.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  Process p;
  // Drained before waiting, because a child that fills the pipe would otherwise never exit.
  p.out = drain(out[0]);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  p.err = read_file(err_path);
  std::filesystem::remove(err_path);
  return p;
}

ScratchDir::ScratchDir()
{
  // mkdtemp replaces the X's in place, so tmpl then holds the real name.
  std::string tmpl = (std::filesystem::temp_directory_path() / "vesk-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
}

ScratchDir::~ScratchDir()
{
  // The error_code overload reports failure without throwing, which in a destructor would
  // terminate the test.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, std::string_view bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path)
{
  // lstat does not follow links, so a dangling symlink counts as existing.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string find_program(std::string_view name)
{
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry, as in "/bin::/usr/bin", means the current directory.
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + std::string(name);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

std::string shell_word(std::string_view word)
{
  std::string out = "'";
  // A quote closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string home_in(const std::string& dir)
{
  return "HOME=" + shell_word(dir) + " XDG_CONFIG_HOME=" + shell_word(dir + "/config") +
         " XDG_DATA_HOME=" + shell_word(dir + "/data") + " XDG_CACHE_HOME=" + shell_word(dir + "/cache") +
         " XDG_STATE_HOME=" + shell_word(dir + "/state") + " ";
}

std::string block_after(std::string_view markdown, std::string_view heading, std::string_view language)
{
  std::size_t at = markdown.find("\n" + std::string(heading) + "\n");
  if (at == std::string_view::npos) return {};
  std::string fence = "\n```" + std::string(language) + "\n";
  std::size_t start = markdown.find(fence, at);
  // The heading's own section only.
  std::size_t next = std::min(markdown.find("\n## ", at + 1), markdown.find("\n### ", at + 1));
  if (start == std::string_view::npos || start > next) return {};
  start += fence.size();
  // Searching from the opening fence's own newline lets an empty block close at once, with length
  // 0.
  std::size_t end = markdown.find("\n```\n", start - 1);
  if (end == std::string_view::npos) return {};
  return std::string(markdown.substr(start, end + 1 - start));
}

}  // namespace vesk::test

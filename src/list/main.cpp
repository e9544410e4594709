// vesk-list [--json] inputfile: the program. main alone reads the command
// line and the source, prints, and picks the exit status: 0 for a program
// without errors, 1 when it has one, 2 for a usage error, a source that
// cannot be read, or output that cannot be written. It writes no file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "list.h"
#include "vesk/analysis.h"

namespace {

// Writes all of `text` to fd; false if some of it could not be written.
bool write_all(int fd, std::string_view text)
{
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// Messages go to standard error; if it is gone there is nobody to tell.
int complain(std::string_view text)
{
  (void)write_all(STDERR_FILENO, text);
  return 2;
}

// Opens the standard descriptors on /dev/null where they are closed, so that
// the source cannot take their numbers.
void guard_standard_descriptors()
{
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      if (::open("/dev/null", O_RDWR) < 0) return;
    }
  }
}

// Reads the whole file into `bytes`; 0, or the errno of what failed. A
// directory fails as EISDIR.
int read_source(const char* path, std::string& bytes)
{
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  int failure = 0;
  if (::fstat(fd, &st) != 0) {
    failure = errno;
  } else if (S_ISDIR(st.st_mode)) {
    failure = EISDIR;
  }
  std::array<char, 65536> buffer{};
  while (failure == 0) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno != EINTR) failure = errno;
      continue;
    }
    bytes.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  return failure;
}

}  // namespace

int main(int argc, char** argv)
{
  guard_standard_descriptors();
  bool json = false;
  const char* path = nullptr;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "--version") {
      return write_all(STDOUT_FILENO, vesk::list::VERSION_LINE) ? 0 : 2;
    } else if (options && arg == "--help") {
      return write_all(STDOUT_FILENO, vesk::list::USAGE) ? 0 : 2;
    } else if (options && arg == "--json") {
      json = true;
    } else if ((options && arg.starts_with("-")) || path != nullptr) {
      return complain(vesk::list::USAGE);
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr) return complain(vesk::list::USAGE);

  std::string source;
  if (int failure = read_source(path, source); failure != 0) {
    return complain("vesk-list: cannot read " + std::string(path) + ": " + std::strerror(failure) + "\n");
  }
  vesk::Analysis analysis = vesk::analyse(source);
  vesk::list::Writer out([](std::string_view text) { return write_all(STDOUT_FILENO, text); });
  if (json) {
    vesk::list::write_json(out, path, source, analysis);
  } else {
    vesk::list::write_listing(out, path, source, analysis);
  }
  if (!out.flush()) return complain("vesk-list: cannot write standard output\n");
  return vesk::list::has_errors(analysis) ? 1 : 0;
}

// vesk inputfile: the program. main is the run sequence, step by step; it
// alone touches the command line, opens and writes files, prints, and
// decides the exit status: 0 only when a complete object file was written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>

#include "vesk/driver.h"

namespace {

// Reads the source through a plain descriptor; a read error ends the source.
class FileInput final : public vesk::SourceInput {
 public:
  explicit FileInput(int fd) : fd_(fd) {}
  std::size_t read(char* destination, std::size_t capacity) override
  {
    for (;;) {
      ssize_t got = ::read(fd_, destination, capacity);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return 0;
    }
  }

 private:
  int fd_;
};

// Writes as much of `text` to fd as it takes; returns how many bytes went.
std::size_t write_all(int fd, std::string_view text)
{
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  return done;
}

// True if fd is a regular file, the only kind that has a length to cut.
bool is_regular(int fd)
{
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Makes the object file hold exactly what this run wrote of `text` and
// closes it; false if any of it could not be written or the close failed.
// An earlier object file is overwritten and then cut to length rather than
// truncated first: emptying a file makes the file system free its blocks
// only to allocate them again, which on ext4 costs more than assembling a
// full-size program. The cut comes after a failed write too, so that no
// line of an earlier run survives behind this run's. Files that have no
// length, such as devices and pipes, are only written.
bool write_object(int fd, std::string_view text)
{
  std::size_t written = write_all(fd, text);
  bool ok = written == text.size();
  if (is_regular(fd)) ok = ::ftruncate(fd, static_cast<off_t>(written)) == 0 && ok;
  return ::close(fd) == 0 && ok;
}

// Messages go to standard output; if it is gone there is nobody to tell.
int report(std::string_view text)
{
  write_all(STDOUT_FILENO, text);
  return 1;
}

// Opens the standard descriptors on /dev/null where they are closed, so that
// neither the source nor the object file can take their numbers and receive
// a diagnostic meant for standard output.
void guard_standard_descriptors()
{
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      if (::open("/dev/null", O_RDWR) < 0) return;
    }
  }
}

// The source, opened for reading; -1 if it cannot be, a directory included.
int open_source(const char* path)
{
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The whole state lives in static storage, zeroed by the loader, so start-up
// touches only the pages that the run uses.
constinit vesk::Assembler state;

// True if the two descriptors are the same file, under whatever names.
bool same_file(int a, int b)
{
  struct stat sa {};
  struct stat sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

int main(int argc, char** argv)
{
  guard_standard_descriptors();
  // A file-size limit then fails a write, which is reported, instead of
  // killing the program without a word.
  (void)std::signal(SIGXFSZ, SIG_IGN);
  if (argc < 2) return report(vesk::MSG_USAGE);

  int source = open_source(argv[1]);
  if (source < 0) return report(vesk::MSG_INPUT_NOT_FOUND);
  std::string object_name = vesk::make_object_name(argv[1]);

  // Pass 1 reads the source; after an error here no object file is made.
  FileInput input(source);
  std::string diagnostic = vesk::assemble_pass1(state, input);
  if (!diagnostic.empty()) return report(diagnostic);

  int object = ::open(object_name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (object < 0) return report(std::string(vesk::MSG_CANNOT_CREATE) + object_name + "\n");
  // The object name can be the source itself ("vesk self.obj") or another
  // name of it; the open did not empty it, so it is left as it was. The open
  // descriptors are compared, so no link can be swapped in between.
  if (same_file(object, source)) {
    ::close(object);
    return report(std::string(vesk::MSG_OBJECT_FILE) + object_name + std::string(vesk::MSG_IS_SOURCE));
  }

  // Pass 2 builds the object text; after an error the lines before it stay.
  diagnostic = vesk::assemble_pass2(state);
  bool written = write_object(object, vesk::object_text(state));
  ::close(source);
  if (!diagnostic.empty()) return report(diagnostic);
  if (!written) return report(std::string(vesk::MSG_CANNOT_WRITE) + object_name + "\n");
  return 0;
}

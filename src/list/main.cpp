// vesk-list [--json] [--max-errors N] inputfile: the program. main alone reads the command
// line and the source, prints, and picks the exit status: 0 for a program
// without errors, 1 when it has one, 2 for a usage error, a source that
// cannot be read, or output that cannot be written. It writes no file.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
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

// A count as an option takes it: decimal digits only, that fit.
std::optional<std::size_t> parse_count(std::string_view text)
{
  std::size_t count = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return count;
}

// The most vesk-list reads: it holds the whole source in memory, and a
// stream without end, such as /dev/zero, must stop somewhere.
constexpr std::size_t MAX_SOURCE = std::size_t{1} << 30;

// Why a source could not be read: an errno, or that it is too large.
struct ReadFailure {
  int error = 0;
  bool too_large = false;
  explicit operator bool() const { return error != 0 || too_large; }
};

// A source read whole into one mapping of anonymous memory, which grows
// by remapping its pages rather than copying them: reading takes hardly
// more memory than the source has bytes.
class Source {
 public:
  Source() = default;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  Source(Source&&) = delete;
  Source& operator=(Source&&) = delete;
  ~Source()
  {
    if (bytes_ != nullptr) ::munmap(bytes_, capacity_);
  }

  // Reads the file at `path`; a directory fails as EISDIR, a source of
  // more than MAX_SOURCE bytes as too large, found by its size where it
  // is a regular file and after reading MAX_SOURCE + 1 bytes where not.
  ReadFailure read(const char* path)
  {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {errno, false};
    ReadFailure failure = read_fd(fd);
    ::close(fd);
    return failure;
  }

  [[nodiscard]] std::string_view text() const { return {static_cast<const char*>(bytes_), size_}; }

 private:
  ReadFailure read_fd(int fd)
  {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {errno, false};
    if (S_ISDIR(st.st_mode)) return {EISDIR, false};
    bool regular = S_ISREG(st.st_mode);
    if (regular && static_cast<std::uintmax_t>(st.st_size) > MAX_SOURCE) return {0, true};
    // A regular file's size, and a byte more to see its end; 1 MiB to
    // start with for a stream.
    std::size_t first = regular ? static_cast<std::size_t>(st.st_size) + 1 : std::size_t{1} << 20;
    if (!grow(first)) return {ENOMEM, false};
    while (true) {
      if (size_ == capacity_ && !grow(std::min(2 * capacity_, MAX_SOURCE + 1))) return {ENOMEM, false};
      ssize_t got = ::read(fd, static_cast<char*>(bytes_) + size_, capacity_ - size_);
      if (got == 0) return {};
      if (got < 0) {
        if (errno == EINTR) continue;
        return {errno, false};
      }
      size_ += static_cast<std::size_t>(got);
      if (size_ > MAX_SOURCE) return {0, true};
    }
  }

  // Room for `capacity` bytes, the ones read kept; false if there is none.
  bool grow(std::size_t capacity)
  {
    if (capacity <= capacity_) return false;
    void* bytes = bytes_ == nullptr
                      ? ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                      : ::mremap(bytes_, capacity_, capacity, MREMAP_MAYMOVE);
    if (bytes == MAP_FAILED) return false;
    bytes_ = bytes;
    capacity_ = capacity;
    return true;
  }

  void* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
  guard_standard_descriptors();
  bool json = false;
  std::optional<std::size_t> max_errors;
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
    } else if (options && arg == "--max-errors") {
      max_errors = i + 1 < argc ? parse_count(argv[++i]) : std::nullopt;
      if (!max_errors) return complain(vesk::list::USAGE);
    } else if ((options && arg.starts_with("-")) || path != nullptr) {
      return complain(vesk::list::USAGE);
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr) return complain(vesk::list::USAGE);

  Source file;
  if (ReadFailure failure = file.read(path)) {
    std::string reason = failure.too_large ? "larger than 1 GiB" : std::strerror(failure.error);
    return complain("vesk-list: cannot read " + std::string(path) + ": " + reason + "\n");
  }
  std::string_view source = file.text();
  vesk::Analysis analysis = vesk::analyse(source, vesk::list::analysis_options(json, max_errors));
  vesk::list::Writer out([](std::string_view text) { return write_all(STDOUT_FILENO, text); });
  if (json) {
    vesk::list::write_json(out, path, source, analysis);
  } else {
    vesk::list::write_listing(out, path, source, analysis);
  }
  if (!out.flush()) return complain("vesk-list: cannot write standard output\n");
  return vesk::list::has_errors(analysis) ? 1 : 0;
}

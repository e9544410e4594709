// vesk-lsp: the language server for vesk over standard input and output.
// Only this file touches the arguments, the streams and the exit status;
// the server itself is Server, which turns bytes in into bytes out.
#include <malloc.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "reference.h"
#include "server.h"

namespace {

constexpr std::string_view USAGE = "usage: vesk-lsp [--stdio | --version]\n";

bool write_all(int fd, std::string_view bytes)
{
  while (!bytes.empty()) {
    ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

void log_line(std::string_view line)
{
  std::string text = "vesk-lsp: " + std::string(line) + "\n";
  (void)write_all(STDERR_FILENO, text);
}

}  // namespace

int main(int argc, char** argv)
{
  std::string_view argument = argc > 1 ? std::string_view(argv[1]) : std::string_view();
  if (argument == "--version") {
    std::string text = "vesk-lsp " VESK_LSP_VERSION "\n";
    return write_all(STDOUT_FILENO, text) ? 0 : 1;
  }
  if (argc > 2 || (argc == 2 && argument != "--stdio")) {
    (void)write_all(STDERR_FILENO, USAGE);
    return 2;
  }
  // Each edit's analysis frees about what the next one takes. Left to
  // itself, glibc hands that memory back to the system and then faults it
  // in again, page by page, on every edit; up to 16 MiB of it is kept.
  (void)mallopt(M_MMAP_THRESHOLD, 16 << 20);
  (void)mallopt(M_TRIM_THRESHOLD, 16 << 20);
  // A client that goes away makes writes fail, which ends the server.
  (void)std::signal(SIGPIPE, SIG_IGN);
  std::array<char, 4096> exe{};
  ssize_t length = ::readlink("/proc/self/exe", exe.data(), exe.size());
  std::string program = length > 0 && static_cast<std::size_t>(length) < exe.size()
                            ? std::string(exe.data(), static_cast<std::size_t>(length))
                            : std::string();
  vesk::lsp::Server server({VESK_LSP_VERSION, program.empty() ? std::string() : vesk::lsp::reference_uri(program)},
                           log_line);
  // Static, so that only the pages that reads fill are ever touched.
  static std::array<char, 65536> buffer;
  for (;;) {
    ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      log_line("end of input before exit");
      return 1;
    }
    std::string out = server.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    if (!write_all(STDOUT_FILENO, out)) {
      log_line("cannot write to standard output");
      return 1;
    }
    if (std::optional<int> status = server.exit_status()) return *status;
  }
}

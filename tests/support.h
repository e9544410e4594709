// Helpers shared by the tests: assembling a source held in memory, and
// running the real program in a scratch directory.
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "vesk/driver.h"
#include "vesk/token.h"

namespace vesk::test {

// The outcome of an in-process run, object text copied out of the state.
struct Outcome {
  RunEnd end = RunEnd::complete;
  std::string diagnostic;
  std::string object;
};

// Assembles `source` on a fresh state; a nonzero chunk feeds the reader that
// many bytes at a time.
Outcome assemble_text(std::string_view source, std::size_t chunk = 0);

// A fresh state, on the heap since it is large.
std::unique_ptr<Assembler> fresh_state();

// A fresh state with the predefined names loaded and pass 1 run over source;
// throws FatalError as pass 1 does.
std::unique_ptr<Assembler> after_pass1(std::string_view source);

// A token made from a text, as the reader hands one out: at offset `at` of
// a buffer whose other bytes are all `after`, with a token's read-ahead
// after its start. Converts to Token for the call it is made for.
class Text {
 public:
  explicit Text(std::string_view text, char after = '\0', std::size_t at = 0) : at_(at), size_(text.size())
  {
    if (at > MAX_AT || at + text.size() + Token::READ_AHEAD + 1 > bytes_.size()) {
      throw std::length_error("text too long for a token");
    }
    bytes_.fill(after);
    std::copy(text.begin(), text.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  // NOLINTNEXTLINE(google-explicit-constructor): stands for the Token it holds
  operator Token() const { return Token::in_buffer<MAX_AT>(bytes_, at_, size_); }

 private:
  static constexpr std::size_t MAX_AT = 2;
  std::array<char, 2 * LINE_BUFFER_SIZE> bytes_{};
  std::size_t at_;
  std::size_t size_;
};

// What the program printed and how it ended.
struct Process {
  int status = -1;  // exit status, or -1 if it did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// How the program is started, beyond its arguments.
struct Launch {
  bool close_stdin = false;   // start with descriptor 0 closed
  bool close_stdout = false;  // start with descriptor 1 closed (">&-")
  bool as_nobody = false;     // drop root to the user nobody first
  long file_size_limit = -1;  // the child's RLIMIT_FSIZE in bytes, -1 for none; SIGXFSZ at its default
};

// Runs the program `binary` with `args` in directory `cwd`.
Process run_program(const std::string& binary, const std::vector<std::string>& args, const std::string& cwd,
                    const Launch& launch = {});

// Runs the vesk binary with `args` in directory `cwd`.
Process run_vesk(const std::vector<std::string>& args, const std::string& cwd, const Launch& launch = {});

// A directory that is removed with everything in it when this goes away.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ScratchDir(ScratchDir&&) = delete;
  ScratchDir& operator=(ScratchDir&&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);
bool file_exists(const std::string& path);

// The program `name` as the shell would find it on the PATH, or empty.
std::string find_program(std::string_view name);

// A word for the shell, quoted whatever it holds.
std::string shell_word(std::string_view word);

// Shell assignments that give a program started after them `dir` as its
// home and XDG directories, so that no user's settings reach it and its
// own files stay in `dir`.
std::string home_in(const std::string& dir);

// The text of the first ````language` block after the line `heading` of a
// Markdown text, or empty if there is none.
std::string block_after(std::string_view markdown, std::string_view heading, std::string_view language);

}  // namespace vesk::test

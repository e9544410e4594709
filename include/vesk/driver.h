// The run as a whole: fatal diagnostics, the object file name, and the run
// sequence for callers that assemble in memory (tests, benchmarks, fuzzers).
// The program's main() lives beside this and owns files and exit status.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "vesk/state.h"

namespace vesk {

// The one diagnostic of a failed run, formatted for the pass that failed.
// Thrown by fatal_error and caught by main, which prints it.
class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Messages the passes raise; the texts are part of the interface.
inline constexpr std::string_view MSG_SYMBOL_TABLE_FULL = "symbol table is full\n";
inline constexpr std::string_view MSG_OUT_OF_MEMORY = "out of memory";
inline constexpr std::string_view MSG_EXPECT_NUMBER = "expect number";
inline constexpr std::string_view MSG_EXPECT_IMMEDIATE = "expect immediate argument";
inline constexpr std::string_view MSG_UNDEFINED_OP = "undefined op";
inline constexpr std::string_view MSG_UNDEFINE_OP = "undefine op";
inline constexpr std::string_view MSG_DUPLICATE_LABEL = "duplicate label";
inline constexpr std::string_view MSG_DUPLICATE_SYMBOL = "duplicate symbol";
inline constexpr std::string_view MSG_UNDEFINED_SYMBOL = "undefined symbol";
inline constexpr std::string_view MSG_UNEXPECTED_EOF = "unexpected end of file";
inline constexpr std::string_view MSG_NUMBER_RANGE = "number out of range";
inline constexpr std::string_view MSG_NAME_TOO_LONG = "name too long";
inline constexpr std::string_view MSG_ADDRESS_RANGE = "address out of range";

// Texts main prints itself, outside the two pass formats.
inline constexpr std::string_view MSG_USAGE = "usage : vesk inputfile\n";
inline constexpr std::string_view MSG_INPUT_NOT_FOUND = "input file not found\n";
inline constexpr std::string_view MSG_CANNOT_CREATE = "cannot create object file ";
inline constexpr std::string_view MSG_CANNOT_WRITE = "cannot write object file ";
// "object file NAME is the source file\n": the object name is another name
// of the source, which is left as it was.
inline constexpr std::string_view MSG_OBJECT_FILE = "object file ";
inline constexpr std::string_view MSG_IS_SOURCE = " is the source file\n";

// Formats the diagnostic for the current pass and throws it as FatalError;
// never returns.
[[noreturn]] void fatal_error(const Assembler& as, std::string_view message);

// The object file name for a source path: the file-name component loses
// everything from its first "." on (a leading "." does not count), then
// ".obj" is appended; the directory part is kept as given.
std::string make_object_name(std::string_view input_name);

// How an in-memory run ended.
enum class RunEnd {
  complete,     // the object text is whole, ending in "e"
  pass1_error,  // no object file would exist
  pass2_error,  // the object text holds the lines before the error
};

struct RunResult {
  RunEnd end = RunEnd::complete;
  std::string diagnostic;  // empty after a complete run
};

// The first half of a run on a fresh state: the predefined names, then pass 1
// over `input`. Returns pass 1's diagnostic, or an empty text if it passed.
std::string assemble_pass1(Assembler& as, SourceInput& input);

// The second half: pass 2 into the state's object text. Returns pass 2's
// diagnostic, or an empty text if the object text is complete.
std::string assemble_pass2(Assembler& as);

// Both halves, for callers that keep the object text in memory.
RunResult assemble(Assembler& as, SourceInput& input);

}  // namespace vesk

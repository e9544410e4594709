// The run as a whole: the diagnostic's two formats, the object file name,
// and the run sequence for callers that assemble in memory (tests,
// benchmarks, fuzzers). The program's main() lives beside this and owns
// files and exit status.
#pragma once

#include <string>
#include <string_view>

#include "vesk/diagnostics.h"
#include "vesk/state.h"

namespace vesk {

// Texts main prints itself, outside the two pass formats.
inline constexpr std::string_view MSG_USAGE = "usage : vesk inputfile\n";
inline constexpr std::string_view MSG_INPUT_NOT_FOUND = "input file not found\n";
inline constexpr std::string_view MSG_CANNOT_CREATE = "cannot create object file ";
inline constexpr std::string_view MSG_CANNOT_WRITE = "cannot write object file ";
// "object file NAME is the source file\n": the object name is another name
// of the source, which is left as it was.
inline constexpr std::string_view MSG_OBJECT_FILE = "object file ";
inline constexpr std::string_view MSG_IS_SOURCE = " is the source file\n";

// The diagnostic of a run that ended with `message`, in the format of the
// pass it ended in: "pass 1 line %d error: %s symbol %s\n%s", with the line
// number, the token at fault and the piece as read; or "pass 2 line %d
// error: %s\n", with the line of the record at the cursor.
std::string format_diagnostic(const Assembler& as, std::string_view message);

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

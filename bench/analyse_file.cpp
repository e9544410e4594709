// The analysis alone, as vesk-list --json --max-errors 0 asks for it, of
// the file named on the command line: bench/list.sh measures its peak
// memory beside vesk-list's, to tell the analysis's share from the
// formats'. The source is held as vesk-list holds it, one byte a byte.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "vesk/analysis.h"

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fputs("usage: vesk_analyse_file inputfile\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  if (!in) {
    std::fprintf(stderr, "vesk_analyse_file: cannot read %s\n", argv[1]);
    return 2;
  }
  std::string source(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(source.data(), static_cast<std::streamsize>(source.size()));
  vesk::Analysis analysis = vesk::analyse(source, vesk::AnalysisOptions{SIZE_MAX, SIZE_MAX, 1000});
  std::printf("%zu tokens, %zu diagnostics\n", analysis.tokens.size(), analysis.diagnostics.size());
  return 0;
}

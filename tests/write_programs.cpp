// vesk_write_programs DIR COUNT: writes COUNT sources made by the test
// generator (tests/generate.h) into DIR as 1.s, 2.s, ...: programs with
// and without faults, in CR LF and with long lines, and reshaped. For the
// tests that run outside this suite on the same sources, such as the
// playground's (web/test/one_meaning.test.js).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "generate.h"

int main(int argc, char** argv)
{
  if (argc != 3) {
    (void)std::fputs("usage: vesk_write_programs DIR COUNT\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  const auto count = static_cast<std::uint32_t>(std::stoul(argv[2]));
  for (std::uint32_t seed = 1; seed <= count; ++seed) {
    vesk::test::ProgramOptions options;
    options.faults = seed % 3 == 0 ? 1 + seed % 4 : 0;
    options.crlf = seed % 5 == 0;
    options.long_lines = seed % 7 == 0;
    std::string source = vesk::test::generate_program(seed, options).source;
    if (seed % 4 == 1) source = vesk::test::reshape(source, seed, seed % 8 == 1);
    std::ofstream out(dir + "/" + std::to_string(seed) + ".s", std::ios::binary);
    out << source;
    if (!out) {
      (void)std::fprintf(stderr, "vesk_write_programs: cannot write %s\n", dir.c_str());
      return 2;
    }
  }
  return 0;
}

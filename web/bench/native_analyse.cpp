// The native side of web/bench/measure.js: vesk::analyse on one source,
// in batches of 100 runs, as the page times it. Prints the median time of
// one run in microseconds, and the outcome's sizes as a check.
//   native_analyse FILE [BATCHES]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vesk/analysis.h"

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [BATCHES]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int batches = argc > 2 ? std::atoi(argv[2]) : 15;
  std::size_t check = 0;
  std::vector<double> per_run;
  for (int b = 0; b < batches + 1; ++b) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) check += vesk::analyse(source).object.size();
    std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    if (b > 0) per_run.push_back(took.count() / 100);  // the first batch warms up
  }
  std::sort(per_run.begin(), per_run.end());
  vesk::Analysis a = vesk::analyse(source);
  std::printf("%.1f %zu %zu %zu\n", per_run[per_run.size() / 2], a.object.size(), a.tokens.size(), check);
  return 0;
}

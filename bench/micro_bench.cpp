// Micro-benchmarks of the token reader and the symbol table, for work on
// them; whole-program targets are measured by bench/run.sh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "vesk/source.h"
#include "vesk/symbols.h"

namespace {

std::string comment_source(std::size_t bytes)
{
  std::string s;
  while (s.size() < bytes) s += "; a comment line\n\n        ; indented comment\n";
  return s;
}

std::string code_source(std::size_t bytes)
{
  std::string s;
  for (int i = 0; s.size() < bytes; ++i)
    s += ":l" + std::to_string(i) + " lda count_" + std::to_string(i % 50) + " ; c\n";
  return s;
}

// Hands out every token of text once.
void read_tokens(benchmark::State& state, const std::string& text)
{
  auto as = std::make_unique<vesk::Assembler>();
  for (auto _ : state) {
    vesk::MemoryInput input(text);
    as->reader = {};
    vesk::read_source(*as, input);
    std::size_t count = 0;
    while (!vesk::next_token(*as).empty()) ++count;
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_TokenReaderComments(benchmark::State& state)
{
  read_tokens(state, comment_source(1 << 20));
}
void BM_TokenReaderCode(benchmark::State& state)
{
  read_tokens(state, code_source(1 << 20));
}
BENCHMARK(BM_TokenReaderComments);
BENCHMARK(BM_TokenReaderCode);

// Names as tokens, on the heap, where the compiler cannot see into them:
// constant names would be looked up while compiling.
using Name = vesk::PaddedText<vesk::NAME_SIZE>;

std::vector<Name> user_names()
{
  std::vector<Name> names;
  names.reserve(944);
  for (int i = 0; i < 944; ++i) names.emplace_back((i % 2 ? "LOOP_" : "COUNT") + std::to_string(i));
  return names;
}

// Interning names that are all present already: the pass-1 operand case.
void BM_InternPresent(benchmark::State& state)
{
  auto as = std::make_unique<vesk::Assembler>();
  vesk::load_predefined_names(*as);
  std::vector<Name> names = user_names();
  for (const Name& n : names) vesk::intern_symbol(*as, n.token());
  for (auto _ : state) {
    for (const Name& n : names) benchmark::DoNotOptimize(vesk::intern_symbol(*as, n.token()));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_InternPresent);

// Mnemonics, the pass-1 instruction case, in a full symbol table.
void BM_FindMnemonic(benchmark::State& state)
{
  auto as = std::make_unique<vesk::Assembler>();
  vesk::load_predefined_names(*as);
  for (const Name& n : user_names()) vesk::intern_symbol(*as, n.token());
  std::vector<Name> mnemonics;
  for (const char* m : {"LDA", "STA", "ADDI", "JMP", "JT", "CALL", "RET", "MVA", "CLR", "TRAP"})
    mnemonics.emplace_back(m);
  for (auto _ : state) {
    for (const Name& m : mnemonics) benchmark::DoNotOptimize(vesk::find_symbol(*as, m.token()));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(mnemonics.size()));
}
BENCHMARK(BM_FindMnemonic);

}  // namespace

BENCHMARK_MAIN();

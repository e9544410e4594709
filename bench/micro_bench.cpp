// Micro-benchmarks of the token reader and the symbol table, for work on
// them; whole-program targets are measured by bench/run.sh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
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
    as->reader.input = &input;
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

std::vector<std::string> user_names()
{
  std::vector<std::string> names;
  names.reserve(944);
  for (int i = 0; i < 944; ++i) names.push_back((i % 2 ? "LOOP_" : "COUNT") + std::to_string(i));
  return names;
}

// Interning names that are all present already: the pass-1 operand case.
void BM_InternPresent(benchmark::State& state)
{
  auto as = std::make_unique<vesk::Assembler>();
  vesk::load_predefined_names(*as);
  std::vector<std::string> names = user_names();
  for (const std::string& n : names) vesk::intern_symbol(*as, n);
  for (auto _ : state) {
    for (const std::string& n : names) benchmark::DoNotOptimize(vesk::intern_symbol(*as, n));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_InternPresent);

// Mnemonics, the pass-1 instruction case: by the predefined names' own
// hash, as pass 1 finds them, and, for comparison, in a full symbol table.
constexpr std::array<std::string_view, 10> mnemonics = {"LDA",  "STA", "ADDI", "JMP", "JT",
                                                        "CALL", "RET", "MVA",  "CLR", "TRAP"};

void BM_PredefinedMnemonic(benchmark::State& state)
{
  // As tokens, with room after each, in a buffer that the compiler cannot
  // see into: constant names would be looked up while compiling.
  constexpr std::size_t stride = vesk::TOKEN_READ_AHEAD;
  std::array<char, stride * mnemonics.size()> buffer{};
  std::vector<std::string_view> tokens;
  for (std::size_t i = 0; i < mnemonics.size(); ++i) {
    std::copy(mnemonics[i].begin(), mnemonics[i].end(), buffer.begin() + static_cast<std::ptrdiff_t>(stride * i));
    tokens.emplace_back(buffer.data() + stride * i, mnemonics[i].size());
  }
  benchmark::DoNotOptimize(buffer.data());
  benchmark::ClobberMemory();
  for (auto _ : state) {
    for (std::string_view t : tokens) benchmark::DoNotOptimize(vesk::predefined_token_value(t));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(mnemonics.size()));
}
BENCHMARK(BM_PredefinedMnemonic);

void BM_FindMnemonic(benchmark::State& state)
{
  auto as = std::make_unique<vesk::Assembler>();
  vesk::load_predefined_names(*as);
  for (const std::string& n : user_names()) vesk::intern_symbol(*as, n);
  for (auto _ : state) {
    for (std::string_view m : mnemonics) benchmark::DoNotOptimize(vesk::find_symbol(*as, m));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(mnemonics.size()));
}
BENCHMARK(BM_FindMnemonic);

}  // namespace

BENCHMARK_MAIN();

// The analysis beside a plain assemble of the same source, max.s (the
// program that fills every table, as bench/generate_sources.cpp writes it,
// or the file that VESK_BENCH_MAX names), and how the analysis's memory
// grows with the program: the bytes its vectors hold, per record, for
// programs of a quarter, half and all of the records.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "max_source.h"
#include "vesk/analysis.h"
#include "vesk/driver.h"
#include "vesk/source.h"

namespace {

std::string generated_max()
{
  char* buffer = nullptr;
  std::size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  if (out == nullptr) throw std::runtime_error("open_memstream");
  vesk_bench::write_max(out);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);  // NOLINT(cppcoreguidelines-no-malloc): open_memstream's buffer
  return text;
}

const std::string& max_source()
{
  static const std::string text = [] {
    const char* path = std::getenv("VESK_BENCH_MAX");  // NOLINT(concurrency-mt-unsafe): read before any thread
    if (path == nullptr || *path == '\0') return generated_max();
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }();
  return text;
}

// What the program does in memory: a fresh state, both passes.
void BM_AssembleMax(benchmark::State& state)
{
  const std::string& source = max_source();
  for (auto _ : state) {
    auto as = std::make_unique<vesk::Assembler>();
    vesk::MemoryInput input(source);
    vesk::RunResult result = vesk::assemble(*as, input);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(vesk::object_text(*as).size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_AssembleMax);

void BM_AnalyseMax(benchmark::State& state)
{
  const std::string& source = max_source();
  for (auto _ : state) {
    vesk::Analysis a = vesk::analyse(source);
    benchmark::DoNotOptimize(a.tokens.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_AnalyseMax);

// The bytes that an analysis holds on the heap, its vectors and strings.
std::size_t heap_bytes(const vesk::Analysis& a)
{
  std::size_t bytes = a.object.capacity() + a.first_diagnostic.capacity();
  bytes += a.tokens.capacity() * sizeof(vesk::TokenInfo);
  bytes += a.sections.capacity() * sizeof(vesk::Section);
  bytes += a.object_lines.capacity() * sizeof(vesk::ObjectLine);
  bytes += a.names.capacity() * sizeof(vesk::NameInfo);
  for (const vesk::NameInfo& n : a.names) bytes += n.name.capacity() + n.uses.capacity() * sizeof(std::int32_t);
  bytes += a.diagnostics.capacity() * sizeof(vesk::Diagnostic);
  for (const vesk::Diagnostic& d : a.diagnostics) bytes += d.message.capacity() + d.hint.capacity();
  return bytes;
}

// A program of about `records` records in max.s's manner: symbols, labels
// used before and after their place, instructions with operands, a data
// section.
std::string program_of(int records)
{
  std::string s = ".SYMBOL\n";
  // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "text" +
  // std::string when optimising.
  auto line = [&s](std::string_view before, int number, std::string_view after) {
    s += before;
    s += std::to_string(number);
    s += after;
  };
  int names = records / 20;
  for (int i = 0; i < names; ++i) {
    line("Count_", i, " ");
    line("", i * 7, " ; a value\n");
  }
  s += ".CODE 100\n";
  int used = 1;
  int labels = 0;
  int furthest = 0;
  for (int i = 0; used + 2 < records * 3 / 4; ++i) {
    if (i % 4 == 0) line(":loop_", labels++, "\n");
    if (i % 2 == 0) {
      line("        lda Count_", i % names, "\n");
    } else {
      furthest = labels + 3;
      line("        JMP loop_", furthest, " ; onward\n");
    }
    used += 2;
  }
  while (labels <= furthest) line(":loop_", labels++, "\n");
  s += ".DATA 90000\n";
  for (++used; used < records; ++used) line("", used, used % 8 == 0 ? "\n" : " ");
  return s + "\n.END\n";
}

// The same program with an error of each kind that does not end the
// analysis, and a glued ";", a misspelt mnemonic of each operand form and
// code before the first .CODE among them.
const std::string& program_with_errors()
{
  static const std::string text = [] {
    std::string s = program_of(4900);
    std::size_t code = s.find(".CODE 100\n") + 10;
    s.insert(code,
             "        LDAX Count_1\n        XORX #5\n        RETT\n        ADDI 1\n        RET 5\n:R1\n"
             "        LDA Count_2;load it\n        LDA NOWHERE\n        R7 Count_3\n        LDA 99999999999\n"
             "loop_x: NOP\n        END_\n");
    s.insert(s.find(".SYMBOL\n") + 8, "BAD 0x10\nCount_0 5\nA_NAME_OF_FAR_MORE_THAN_THIRTY_ONE_BYTES 1\n");
    s.insert(0, "NOP\n");
    return s;
  }();
  return text;
}

void BM_AnalyseWithErrors(benchmark::State& state)
{
  const std::string& source = program_with_errors();
  for (auto _ : state) {
    vesk::Analysis a = vesk::analyse(source);
    benchmark::DoNotOptimize(a.tokens.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_AnalyseWithErrors);

// Proving the fixes of one diagnostic, the misspelt LDAX's: an analysis of
// a copy per fix.
void BM_ProveOneDiagnosticsFixes(benchmark::State& state)
{
  const std::string& source = program_with_errors();
  vesk::Analysis a = vesk::analyse(source);
  std::size_t which = 0;
  while (which < a.diagnostics.size() && a.diagnostics[which].message != "undefined op LDAX") ++which;
  if (which == a.diagnostics.size()) throw std::runtime_error("no LDAX error to prove");
  for (auto _ : state) {
    vesk::Analysis copy = a;
    vesk::prove_fixes(source, copy, which);
    benchmark::DoNotOptimize(copy.diagnostics[which].fixes.size());
  }
  state.counters["fixes"] = static_cast<double>(a.diagnostics[which].fixes.size());
}
BENCHMARK(BM_ProveOneDiagnosticsFixes);

void BM_AnalysisMemory(benchmark::State& state)
{
  auto records = static_cast<int>(state.range(0));
  std::string source = records == 0 ? max_source() : program_of(records);
  std::size_t bytes = 0;
  std::size_t tokens = 0;
  for (auto _ : state) {
    vesk::Analysis a = vesk::analyse(source);
    bytes = heap_bytes(a);
    tokens = a.tokens.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["heap_bytes"] = static_cast<double>(bytes);
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["bytes_per_token"] = static_cast<double>(bytes) / static_cast<double>(tokens);
  state.counters["source_bytes"] = static_cast<double>(source.size());
}
// 0 stands for max.s itself.
BENCHMARK(BM_AnalysisMemory)->Arg(1250)->Arg(2500)->Arg(4999)->Arg(0);

}  // namespace

BENCHMARK_MAIN();

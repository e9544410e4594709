// max.s, the full-capacity program of the benchmarks: 944 names of its own,
// 4999 records and the end record, written as a person writes (comments,
// blank lines, labels, mixed case, forward references). Shared by the
// source generator, which writes it to a file, and the micro-benchmarks,
// which assemble it in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vesk_bench {

// A fixed pseudo-random sequence, so every run writes the same bytes.
struct Random {
  std::uint32_t state = 2463534242U;
  std::uint32_t next()
  {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }
};

inline constexpr int SYMBOLS = 300;           // .SYMBOL names
inline constexpr int LABELS = 944 - SYMBOLS;  // code labels
inline constexpr int RECORDS = 4999;          // records before TAG_END
inline constexpr int CODE_SECTIONS = 16;
inline constexpr int DATA_SECTIONS = 4;
inline constexpr int DATA_WORDS = 1200;

inline const char* const plain[] = {"lda", "STA", "Jmp", "jt", "JF",  "call", "add", "SUB", "and", "Or",  "xor", "eq",
                                    "lt",  "LE",  "gt",  "ge", "mva", "MVR",  "ldx", "stx", "clr", "INC", "dec"};
inline const char* const immediate[] = {"addi", "SUBI", "andi", "ORI", "xori", "eqi",
                                        "LTI",  "lei",  "GTI",  "gei", "mvi",  "Trap"};
inline const char* const none[] = {"nop", "RET", "not"};
inline const char* const remarks[] = {"load the next value", "keep it for later", "step the counter",
                                      "is it done yet?",     "go round again",    "save the result",
                                      "restore the base",    "call the helper"};

inline std::string symbol_name(int i)
{
  std::string name = i % 2 ? "Count_" : "LIMIT";
  return name += std::to_string(i);
}
inline std::string label_name(int i)
{
  std::string name = i % 3 ? "loop_" : "Next";
  return name += std::to_string(i);
}

inline void write_max(FILE* out)
{
  Random rnd;
  std::fprintf(out, "; max.s: a program that fills every table of the assembler.\n;\n\n.SYMBOL\n");
  for (int i = 0; i < SYMBOLS; ++i) {
    if (i % 25 == 0) std::fprintf(out, "\n; constants, block %d\n", i / 25);
    std::fprintf(out, "%-12s %6d%s\n", symbol_name(i).c_str(), static_cast<int>(rnd.below(20000)) - 1000,
                 i % 7 == 0 ? "    ; a tuning value" : "");
  }
  int records = 0;
  int label = 0;
  int code_records = RECORDS - DATA_SECTIONS - DATA_WORDS;
  for (int section = 0; section < CODE_SECTIONS; ++section) {
    std::fprintf(out, "\n\n; ---- part %d ----\n.code %d\n", section, 1000 * section);
    ++records;
    // Records for this section's instructions; the last section takes the rest.
    int budget = section == CODE_SECTIONS - 1 ? code_records - records : (code_records - CODE_SECTIONS) / CODE_SECTIONS;
    while (budget > 0) {
      if (label < LABELS && rnd.below(3) == 0) {
        std::fprintf(out, "%s:%s\n", rnd.below(4) == 0 ? "\n" : "", label_name(label).c_str());
        ++label;
      }
      // An operand names a label (often one further down) or a symbol.
      int target = static_cast<int>(rnd.below(static_cast<std::uint32_t>(LABELS)));
      std::string operand = rnd.below(2) ? label_name(target) : symbol_name(static_cast<int>(rnd.below(SYMBOLS)));
      const char* remark = rnd.below(4) == 0 ? remarks[rnd.below(8)] : nullptr;
      if (budget == 1 || rnd.below(12) == 0) {
        std::fprintf(out, "        %s\n", none[rnd.below(3)]);
        budget -= 1;
        records += 1;
      } else {
        bool imm = rnd.below(3) == 0;
        const char* mnemonic = imm ? immediate[rnd.below(12)] : plain[rnd.below(23)];
        if (rnd.below(5) == 0) operand = std::to_string(static_cast<int>(rnd.below(400)) - 200);
        if (imm) {
          // Not operand.insert(0, "#"), on which g++ 12 warns falsely (-Wrestrict).
          std::string hashed = "#";
          operand = hashed += operand;
        }
        if (remark != nullptr) {
          std::fprintf(out, "        %-6s %-14s ; %s\n", mnemonic, operand.c_str(), remark);
        } else {
          std::fprintf(out, "        %-6s %s\n", mnemonic, operand.c_str());
        }
        budget -= 2;
        records += 2;
      }
    }
  }
  // Labels not yet placed go at the end of the last section.
  while (label < LABELS) std::fprintf(out, ":%s\n", label_name(label++).c_str());
  for (int section = 0; section < DATA_SECTIONS; ++section) {
    std::fprintf(out, "\n; table %d\n.DATA %d\n", section, 50000 + 1000 * section);
    ++records;
    int words = section == DATA_SECTIONS - 1 ? RECORDS - records : DATA_WORDS / DATA_SECTIONS;
    for (int w = 0; w < words; ++w) {
      if (rnd.below(3) == 0) {
        std::fprintf(out, "%s ", label_name(static_cast<int>(rnd.below(LABELS))).c_str());
      } else {
        std::fprintf(out, "%d ", static_cast<int>(rnd.below(100000)) - 50000);
      }
      if (w % 8 == 7) std::fprintf(out, "\n");
    }
    records += words;
    std::fprintf(out, "\n");
  }
  std::fprintf(out, "\n.END\n");
}

}  // namespace vesk_bench

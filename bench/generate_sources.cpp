// Writes the benchmark sources, deterministically:
//   max.s    a full-capacity program: 944 names of its own, 4999 records and
//            the end record, written as a person writes (comments, blank
//            lines, labels, mixed case, forward references);
//   big.s    BIG_MB megabytes of comments and blank lines, then a short
//            program (default 200);
//   big20.s  the same at a tenth of the size;
//   max.a65, max.z80  a program of max.s's shape (names, lines, comments,
//            forward references) for the 6502 assembler xa and for z80asm,
//            to compare vesk with assemblers for other small processors.
// Usage: vesk_generate_sources DIRECTORY [BIG_MB]
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "max_source.h"

namespace {

using namespace vesk_bench;

// How another assembler writes the parts of max.s's program.
struct Dialect {
  const char* constant;                  // name, value
  const char* origin;                    // address
  const char* label;                     // name
  std::array<const char*, 6> plain;      // a name or an address operand
  std::array<const char*, 4> immediate;  // a byte-sized number operand
  std::array<const char*, 3> none;
  const char* words;  // directive before a data line
};

constexpr Dialect xa65{"%-12s = %6d\n",
                       "\n*=%d\n",
                       "%s\n",
                       {"lda %s", "STA %s", "Jmp %s", "jsr %s", "adc %s", "ldx %s"},
                       {"lda #%d", "ADC #%d", "cmp #%d", "ldy #%d"},
                       {"nop", "RTS", "inx"},
                       ".word "};
constexpr Dialect z80{"%s: equ %6d\n",
                      "\n        org %d\n",
                      "%s:\n",
                      {"ld hl,%s", "LD de,%s", "Jp %s", "call %s", "ld (%s),a", "ld a,(%s)"},
                      {"add a,%d", "CP %d", "sub %d", "ld b,%d"},
                      {"nop", "RET", "inc a"},
                      "defw "};

// max.s's program in another assembler's language, line for line: the same
// names, the same instruction and comment lines, and as many data words.
// Addresses and values are kept in 16 bits, which both processors have.
void write_peer(FILE* out, const Dialect& d)
{
  Random rnd;
  std::fprintf(out, "; a program of the shape of vesk's max.s.\n;\n\n");
  for (int i = 0; i < SYMBOLS; ++i) {
    if (i % 25 == 0) std::fprintf(out, "\n; constants, block %d\n", i / 25);
    std::fprintf(out, d.constant, symbol_name(i).c_str(), static_cast<int>(rnd.below(20000)));
  }
  int label = 0;
  int code_records = RECORDS - DATA_SECTIONS - DATA_WORDS;
  int records = 0;
  std::fprintf(out, d.origin, 2048);
  for (int section = 0; section < CODE_SECTIONS; ++section) {
    std::fprintf(out, "\n\n; ---- part %d ----\n", section);
    ++records;
    int budget = section == CODE_SECTIONS - 1 ? code_records - records : (code_records - CODE_SECTIONS) / CODE_SECTIONS;
    while (budget > 0) {
      if (label < LABELS && rnd.below(3) == 0) {
        if (rnd.below(4) == 0) std::fprintf(out, "\n");
        std::fprintf(out, d.label, label_name(label++).c_str());
      }
      int target = static_cast<int>(rnd.below(static_cast<std::uint32_t>(LABELS)));
      std::string operand = rnd.below(2) ? label_name(target) : symbol_name(static_cast<int>(rnd.below(SYMBOLS)));
      const char* remark = rnd.below(4) == 0 ? remarks[rnd.below(8)] : nullptr;
      std::string text;
      std::array<char, 64> line{};
      if (budget == 1 || rnd.below(12) == 0) {
        text = d.none[rnd.below(3)];
        budget -= 1;
        records += 1;
      } else {
        if (rnd.below(3) == 0) {
          std::snprintf(line.data(), line.size(), d.immediate[rnd.below(4)], static_cast<int>(rnd.below(256)));
        } else {
          if (rnd.below(5) == 0) operand = std::to_string(rnd.below(400));
          std::snprintf(line.data(), line.size(), d.plain[rnd.below(6)], operand.c_str());
        }
        text = line.data();
        budget -= 2;
        records += 2;
      }
      if (remark != nullptr) {
        std::fprintf(out, "        %-21s ; %s\n", text.c_str(), remark);
      } else {
        std::fprintf(out, "        %s\n", text.c_str());
      }
    }
  }
  while (label < LABELS) std::fprintf(out, d.label, label_name(label++).c_str());
  for (int section = 0; section < DATA_SECTIONS; ++section) {
    std::fprintf(out, "\n; table %d\n", section);
    ++records;
    int words = section == DATA_SECTIONS - 1 ? RECORDS - records : DATA_WORDS / DATA_SECTIONS;
    for (int w = 0; w < words; ++w) {
      if (w % 8 == 0) std::fprintf(out, "        %s", d.words);
      if (rnd.below(3) == 0) {
        std::fprintf(out, "%s", label_name(static_cast<int>(rnd.below(LABELS))).c_str());
      } else {
        std::fprintf(out, "%d", static_cast<int>(rnd.below(65536)));
      }
      std::fprintf(out, w % 8 == 7 || w == words - 1 ? "\n" : ", ");
    }
    records += words;
  }
}

void write_big(FILE* out, long long bytes)
{
  const char* const lines[] = {"; a comment line that explains nothing in particular\n",
                               "\n",
                               "        ; an indented comment\n",
                               "\t; a tabbed comment with more words in it\n",
                               "   \n",
                               "; -------------------------------------------------------------\n"};
  Random rnd;
  long long written = 0;
  while (written < bytes) {
    const char* line = lines[rnd.below(6)];
    written += static_cast<long long>(std::fputs(line, out) >= 0 ? std::char_traits<char>::length(line) : 0);
  }
  std::fprintf(out, ".SYMBOL\nN 5\n.CODE 0\n:L LDA N\nADDI #1\nJMP L\n.DATA 100\n1 2 3\n.END\n");
}

bool write_file(const std::string& path, void (*fill)(FILE*, long long), long long size)
{
  FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  fill(out, size);
  bool written = std::ferror(out) == 0;
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY [BIG_MB]\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  long long mb = argc > 2 ? std::strtoll(argv[2], nullptr, 10) : 200;
  bool ok = write_file(
                dir + "/max.s", [](FILE* f, long long) { write_max(f); }, 0) &&
            write_file(dir + "/big.s", write_big, mb << 20) &&
            write_file(dir + "/big20.s", write_big, (mb << 20) / 10) &&
            write_file(
                dir + "/max.a65", [](FILE* f, long long) { write_peer(f, xa65); }, 0) &&
            write_file(
                dir + "/max.z80", [](FILE* f, long long) { write_peer(f, z80); }, 0);
  if (!ok) std::perror("vesk_generate_sources");
  return ok ? 0 : 1;
}

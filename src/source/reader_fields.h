// The token reader's state: a block of source bytes, the piece of it that
// is the current line, and where the scan for the next token goes on. It
// lives in the storage that SourceReader keeps in the Assembler; only the
// token reader includes this header, so only it rebuilds when this changes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "vesk/state.h"

namespace vesk {

// The block is never written to, so the piece itself is the line as read;
// each token is handed out as an upper-cased copy at the same offset in the
// line buffer as in the piece. Every initial value is zero, which is what
// the reader's storage starts as.
struct ReaderFields {
  SourceInput* input = nullptr;                           // set by read_source
  std::array<char, READ_BLOCK_SIZE + SCAN_SPAN> block{};  // bytes read, then slack for wide reads
  std::size_t block_end = 0;                              // one past the last byte read
  std::size_t block_offset = 0;                           // where block[0] is in the source
  bool exhausted = false;                                 // input->read() gave 0
  std::size_t newline_span = 0;                           // span that newline_bits covers (refills reset it)
  std::uint64_t newline_bits = 0;                         // bit k: a newline at newline_span + k
  std::size_t piece_begin = 0;                            // the current piece, in block
  std::size_t limit = 0;                                  // where its text ends at the latest
  bool piece_has_token = false;                           // a token of it was handed out
  std::size_t scan = 0;                                   // in block: where the scan goes on
  std::array<char, LINE_BUFFER_SIZE + LINE_BUFFER_SLACK> line_buffer{};  // tokens of the piece, upper-cased
};

// The storage holds the fields as an object of their own: its bytes are
// zeroed with the Assembler, and copied with it.
static_assert(sizeof(ReaderFields) <= SOURCE_READER_SIZE, "the reader's fields fit its storage in the Assembler");
static_assert(alignof(ReaderFields) <= alignof(std::max_align_t), "the storage is aligned for the reader's fields");
static_assert(std::is_trivially_copyable_v<ReaderFields> && std::is_trivially_destructible_v<ReaderFields>,
              "the fields live in plain bytes");

// The one way into the reader's state, which SourceReader keeps private.
// The storage is only ever read and written as ReaderFields (and copied or
// zeroed whole), so a plain cast reaches the fields as the compilers lay
// them out; std::launder on every access cost the program 0.2% more
// instructions, measured, for no change in what it reads.
class TokenReader {
 public:
  static ReaderFields& of(SourceReader& r)
  {
    return *reinterpret_cast<ReaderFields*>(r.storage_.data());  // NOLINT(*-reinterpret-cast)
  }
  static const ReaderFields& of(const SourceReader& r)
  {
    return *reinterpret_cast<const ReaderFields*>(r.storage_.data());  // NOLINT(*-reinterpret-cast)
  }
};

}  // namespace vesk

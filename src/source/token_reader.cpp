// The token reader. Source bytes arrive in blocks and are scanned in place,
// 16 bytes at a time, for tokens; a newline ends a token like a blank, and
// the scan that meets it starts the next piece right there, so a line costs
// little more than its tokens. A piece is a line of at most 199 characters;
// a longer line is cut into several, each counted as a line. The block is
// never written to, so the current piece can be shown as read; tokens are
// copied upper-cased into the line buffer.
#include <algorithm>
// SSE2 where there is one, unless the portable word scan is asked for.
#if defined(__SSE2__) && !defined(VESK_PORTABLE_SCAN)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "vesk/source.h"
#include "vesk/words.h"

namespace vesk {
namespace {

// Bytes of a piece scanned at once. A scan starts at the piece's limit at
// the latest, so it reads and writes at most CHUNK bytes past the piece's
// text: into the block's slack, or the line buffer's.
constexpr std::size_t CHUNK = 16;
static_assert(CHUNK <= SCAN_SPAN && MAX_PIECE + CHUNK <= LINE_BUFFER_SIZE + LINE_BUFFER_SLACK,
              "a chunk read or written from inside a piece stays in its buffer");

#if !defined(__SSE2__) || defined(VESK_PORTABLE_SCAN)
// The portable scans work on eight bytes at a time, read as one word; the
// block has slack after its data so that such a read never leaves it.
constexpr std::uint64_t ONES = 0x0101010101010101U;
constexpr std::uint64_t HIGHS = 0x8080808080808080U;

// High bits of the nonzero bytes of w; exact for every byte.
std::uint64_t nonzero_bytes(std::uint64_t w)
{
  return (((w & ~HIGHS) + ~HIGHS) | w) & HIGHS;
}

// Index of the first byte flagged in a mask of high bits (mask nonzero).
std::size_t first_flagged(std::uint64_t mask)
{
  return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
}

// Eight flags in the high bits of a word's bytes, gathered into eight
// adjacent bits.
std::uint64_t gather_flags(std::uint64_t flags)
{
  return ((flags >> 7) * 0x0102040810204080U) >> 56;
}
#endif

// Bit k set where p[k] is a newline, for the 64 bytes at p.
std::uint64_t newlines_in_span(const char* p)
{
#if defined(__SSE2__) && !defined(VESK_PORTABLE_SCAN)
  const __m128i lf = _mm_set1_epi8('\n');
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    // The intrinsic takes a vector pointer; it reads unaligned bytes.
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));  // NOLINT(*-reinterpret-cast)
    bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))))
            << (16 * k);
  }
  return bits;
#else
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < 8; ++k) {
    bits |= gather_flags(~nonzero_bytes(load_word(p + 8 * k) ^ (ONES * '\n')) & HIGHS) << (8 * k);
  }
  return bits;
#endif
}

// Where the blanks and the token ends of a chunk are: bit k for its byte k.
struct ChunkBits {
  std::uint32_t blanks;  // space or tab
  std::uint32_t stops;   // a blank, a NUL or a newline: what ends a token
};

// Copies the CHUNK bytes at `from` to `to`, a to z upper-cased and every
// other byte as it was, and tells where their blanks and stops are.
ChunkBits scan_chunk(const char* from, char* to)
{
#if defined(__SSE2__) && !defined(VESK_PORTABLE_SCAN)
  // The intrinsics take vector pointers; they read and write unaligned bytes.
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));  // NOLINT(*-reinterpret-cast)
  // Adding 0x1F takes a to z, and only them, to the 26 lowest signed bytes.
  __m128i lower = _mm_cmpgt_epi8(_mm_set1_epi8(-128 + 26), _mm_add_epi8(v, _mm_set1_epi8(0x80 - 'a')));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),  // NOLINT(*-reinterpret-cast)
                   _mm_xor_si128(v, _mm_and_si128(lower, _mm_set1_epi8(0x20))));
  __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
  __m128i end = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
  return {static_cast<std::uint32_t>(_mm_movemask_epi8(blank)),
          static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(blank, end)))};
#else
  ChunkBits bits{0, 0};
  for (std::size_t k = 0; k < CHUNK; k += 8) {
    std::uint64_t w = load_word(from + k);
    std::uint64_t h = w & ~HIGHS;
    std::uint64_t lower = (h + ONES * (0x80 - 'a')) & ~(h + ONES * (0x80 - 'z' - 1)) & ~w & HIGHS;
    std::uint64_t upper = w ^ (lower >> 2);
    std::memcpy(to + k, &upper, sizeof upper);
    std::uint64_t blank = ~nonzero_bytes(w ^ (ONES * ' ')) | ~nonzero_bytes(w ^ (ONES * '\t'));
    std::uint64_t end = ~nonzero_bytes(w) | ~nonzero_bytes(w ^ (ONES * '\n'));
    bits.blanks |= static_cast<std::uint32_t>(gather_flags(blank & HIGHS) << k);
    bits.stops |= static_cast<std::uint32_t>(gather_flags((blank | end) & HIGHS) << k);
  }
  return bits;
#endif
}

// The first newline at or after `from` and before `limit`, or `limit`.
std::size_t newline_before(const char* b, std::size_t from, std::size_t limit)
{
#if defined(__SSE2__) && !defined(VESK_PORTABLE_SCAN)
  const __m128i lf = _mm_set1_epi8('\n');
  for (std::size_t i = from; i < limit; i += CHUNK) {
    // The intrinsic takes a vector pointer; it reads unaligned bytes.
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));  // NOLINT(*-reinterpret-cast)
    auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
    if (bits != 0) return std::min(i + static_cast<std::size_t>(std::countr_zero(bits)), limit);
  }
  return limit;
#else
  const void* lf = from < limit ? std::memchr(b + from, '\n', limit - from) : nullptr;
  return lf == nullptr ? limit : static_cast<std::size_t>(static_cast<const char*>(lf) - b);
#endif
}

// Tops the block up until the piece that starts at `from` is whole in it
// (MAX_PIECE bytes and one more, for a CR LF), or the input has no more;
// returns where that piece now starts. Moving the rest to the front
// overwrites the current piece, which is why this runs only when a new
// piece is about to start, and leaves the block as it was when nothing is
// left to read, so that the current piece can still be shown.
[[gnu::noinline]] std::size_t top_up(SourceReader& r, std::size_t from)
{
  std::size_t avail = r.block_end - from;
  if (avail == 0) {
    std::size_t got = r.input->read(r.block.data(), READ_BLOCK_SIZE);
    if (got == 0) {
      r.exhausted = true;
      return from;
    }
    r.block_end = got;
  } else if (from > 0) {
    std::memmove(r.block.data(), r.block.data() + from, avail);
    r.block_end = avail;
  }
  r.newline_span = SIZE_MAX;  // the bytes moved or arrived: known newlines are stale
  while (r.block_end <= MAX_PIECE && !r.exhausted) {
    std::size_t got = r.input->read(r.block.data() + r.block_end, READ_BLOCK_SIZE - r.block_end);
    if (got == 0) r.exhausted = true;
    r.block_end += got;
  }
  return 0;
}

// True if the line at p, whose newline is known to lie within its first
// MAX_PIECE bytes, surely holds no token: after at most fifteen blanks it
// ends (LF or CR LF) or has a lone ";". Decided without branching on the
// line's shape, so a run of comment and blank lines of any mix costs no
// mispredicted jumps; anything unusual is left to the general path.
bool surely_empty(const char* p)
{
  // The first byte of the sixteen at p that is no blank, or byte 15, which
  // settles nothing when sixteen blanks start the line.
#if defined(__SSE2__) && !defined(VESK_PORTABLE_SCAN)
  // The intrinsic takes a vector pointer; it reads unaligned bytes.
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));  // NOLINT(*-reinterpret-cast)
  __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
  auto i = static_cast<std::size_t>(std::countr_zero(~static_cast<std::uint32_t>(_mm_movemask_epi8(blank)) | 0x8000U));
#else
  std::uint64_t w0 = load_word(p);
  std::uint64_t w1 = load_word(p + 8);
  std::uint64_t o0 = nonzero_bytes(w0 ^ (ONES * ' ')) & nonzero_bytes(w0 ^ (ONES * '\t'));
  std::uint64_t o1 = nonzero_bytes(w1 ^ (ONES * ' ')) & nonzero_bytes(w1 ^ (ONES * '\t'));
  std::size_t i = o0 != 0 ? first_flagged(o0) : 8 + first_flagged(o1 | HIGHS << 56);
#endif
  // It and the bytes after it as one word; each test is 1 or 0, combined
  // with | and &, not || and &&, so that no test becomes a jump.
  std::uint32_t w = 0;
  std::memcpy(&w, p + i, sizeof w);
  constexpr std::uint32_t cr_lf = '\r' | '\n' << 8;
  auto byte_is = [w](unsigned k, char c) {
    return static_cast<unsigned>(((w >> (8 * k)) & 0xFFU) == static_cast<unsigned char>(c));
  };
  auto cr_lf_at = [w](unsigned k) { return static_cast<unsigned>(((w >> (8 * k)) & 0xFFFFU) == cr_lf); };
  unsigned ends_here = byte_is(0, '\n') | cr_lf_at(0);
  unsigned ends_after = byte_is(1, '\n') | cr_lf_at(1) | byte_is(1, ' ') | byte_is(1, '\t');
  return (ends_here | (byte_is(0, ';') & ends_after)) != 0;
}

// Counts the lines from pos on that surely hold no token, straight off the
// newline bits, and returns where the first line after them starts. Stops
// at a line that may hold a token, a line of MAX_PIECE characters or more,
// or where fewer than a whole piece's bytes are left in the block.
std::size_t skip_empty_lines(Assembler& as, std::size_t pos)
{
  SourceReader& r = as.reader;
  const char* b = r.block.data();
  // Mostly a comment line is followed by code: that is settled before the
  // newlines are looked for. A "no" holds wherever the line's newline is,
  // and the wide read stays within the block's slack.
  if (!surely_empty(b + pos)) return pos;
  std::size_t span = pos & ~(SCAN_SPAN - 1);
  if (span != r.newline_span) {
    r.newline_bits = newlines_in_span(b + span);
    r.newline_span = span;
  }
  std::uint64_t span_bits = r.newline_bits;
  std::uint64_t bits = span_bits & (~std::uint64_t{0} << (pos - span));
  std::int64_t lines = 0;
  while (pos + MAX_PIECE < r.block_end) {
    while (bits == 0 && span < pos + MAX_PIECE) {
      span += SCAN_SPAN;
      span_bits = bits = newlines_in_span(b + span);
    }
    std::size_t lf = span + static_cast<std::size_t>(std::countr_zero(bits | (std::uint64_t{1} << 63)));
    if (bits == 0 || lf - pos >= MAX_PIECE || !surely_empty(b + pos)) break;
    pos = lf + 1;
    bits &= bits - 1;
    ++lines;
  }
  r.newline_span = span;
  r.newline_bits = span_bits;
  as.line_number += lines;
  return pos;
}

// Starts the piece at `next`, after skipping a run of comment and blank
// lines in bulk when the piece before had no token; returns where the scan
// goes on, or SIZE_MAX at the end of the source, where the current piece
// stays as it was.
[[gnu::noinline]] std::size_t start_piece(Assembler& as, std::size_t next)
{
  SourceReader& r = as.reader;
  if (!r.piece_has_token) next = skip_empty_lines(as, next);
  if (r.block_end - next <= MAX_PIECE && !r.exhausted) next = top_up(r, next);
  if (next >= r.block_end) return SIZE_MAX;
  ++as.line_number;
  r.piece_begin = next;
  r.limit = std::min(next + MAX_PIECE, r.block_end);
  r.piece_has_token = false;
  return next;
}

// True if a line's CR LF straddles the current piece's limit, so that the
// LF belongs to the piece too: it then has MAX_PIECE characters, the CR the
// last, and its text ends before the CR.
bool cr_lf_at_limit(const SourceReader& r)
{
  std::size_t at = r.limit;
  return at - r.piece_begin == MAX_PIECE && at < r.block_end && r.block[at] == '\n' && r.block[at - 1] == '\r';
}

// The current piece has no token left before its limit: the next piece
// starts there, or past the LF that belongs to it.
std::size_t end_at_limit(Assembler& as)
{
  const SourceReader& r = as.reader;
  return start_piece(as, r.limit + (cr_lf_at_limit(r) ? 1 : 0));
}

// The scan has come to a newline at `lf`: it ends the current piece if it
// lies within it, and otherwise the piece ended at its limit before it.
std::size_t end_at_newline(Assembler& as, std::size_t lf)
{
  return lf < as.reader.limit ? start_piece(as, lf + 1) : end_at_limit(as);
}

// The rest of the current piece from `from` on holds no token (a lone ";",
// a NUL or a lone CR came first): the scan goes on at its newline.
[[gnu::noinline]] std::size_t skip_rest(Assembler& as, std::size_t from)
{
  const SourceReader& r = as.reader;
  std::size_t lf = newline_before(r.block.data(), from, r.limit);
  return lf < r.limit ? end_at_newline(as, lf) : end_at_limit(as);
}

// The end of a token that runs on past its first chunk, copying it on from
// chunk i. Out of line, since most tokens end in their first chunk.
[[gnu::noinline]] std::size_t token_end(SourceReader& r, std::size_t i)
{
  for (; i < r.limit; i += CHUNK) {
    std::uint32_t stops = scan_chunk(r.block.data() + i, r.line_buffer.data() + (i - r.piece_begin)).stops;
    if (stops != 0) return std::min(i + static_cast<std::size_t>(std::countr_zero(stops)), r.limit);
  }
  return r.limit;
}

// What one step of the scan found: a token, or none yet, and then whether
// the source has more.
struct Step {
  std::string_view token;
  bool more;
};

// One step of the scan from where the last one stopped: mostly a whole
// token, taken from the chunk that starts at the scan position, or from the
// next line's first chunk when the scan stands at a newline. Steps without
// a token go past blanks, a comment or the end of a piece.
[[gnu::always_inline]] inline Step scan_step(Assembler& as)
{
  SourceReader& r = as.reader;
  const char* b = r.block.data();
  std::size_t i = r.scan;
  std::size_t next = 0;  // where the scan goes on, after a call that may start a new piece
  if (b[i] == '\n' && !(i < r.limit && r.piece_has_token && r.block_end - i > MAX_PIECE + 1)) {
    next = end_at_newline(as, i);
  } else {
    if (b[i] == '\n') {
      // The usual end of a line with a token: the next piece lies whole in
      // the block, and has no bulk skip to try.
      ++as.line_number;
      r.piece_begin = ++i;
      r.limit = i + MAX_PIECE;
      r.piece_has_token = false;
    }
    std::size_t piece = r.piece_begin;
    std::size_t limit = r.limit;
    // The line buffer holds the piece's bytes at their offsets in it.
    char* out = r.line_buffer.data();
    ChunkBits bits = scan_chunk(b + i, out + (i - piece));
    std::uint32_t others = bits.blanks ^ 0xFFFFU;
    std::size_t begin = i + static_cast<std::size_t>(std::countr_zero(others | 0x10000U));
    if (begin >= limit) {
      next = end_at_limit(as);
    } else if (others == 0) {
      next = begin;  // sixteen blanks
    } else {
      std::uint32_t stops = bits.stops & (0xFFFFU << (begin - i));
      std::size_t end =
          stops == 0 ? token_end(r, i + CHUNK) : std::min(i + static_cast<std::size_t>(std::countr_zero(stops)), limit);
      // A CR just before the piece's newline belongs to no token.
      if (end != begin && b[end - 1] == '\r' && b[end] == '\n' && (end < limit || cr_lf_at_limit(r))) --end;
      if (end == begin) {
        // A newline after blanks, or a NUL, which ends the text of its
        // piece, or the CR of a CR LF.
        next = b[begin] == '\n' ? end_at_newline(as, begin) : skip_rest(as, begin);
      } else if (end - begin == 1 && b[begin] == ';') {
        // A ";" standing alone comments out the rest of the piece.
        next = skip_rest(as, end);
      } else {
        r.scan = end;
        r.piece_has_token = true;
        return {{out + (begin - piece), end - begin}, true};
      }
    }
  }
  if (next == SIZE_MAX) {
    r.scan = r.limit;  // asked again, it finds the end again
    return {{}, false};
  }
  r.scan = next;
  return {{}, true};
}

// The steps after a first one that found no token. Out of line, so that
// the usual step, inlined into the parser, runs no loop.
[[gnu::noinline]] std::string_view scan_on(Assembler& as)
{
  for (;;) {
    Step step = scan_step(as);
    if (!step.token.empty() || !step.more) return step.token;
  }
}

}  // namespace

std::string_view next_token(Assembler& as)
{
  Step step = scan_step(as);
  if (!step.token.empty() || !step.more) return step.token;
  return scan_on(as);
}

std::string_view line_copy(const Assembler& as)
{
  // The piece as the scan cuts it: up to and including its newline, or up
  // to its limit and past an LF that belongs to it there.
  const SourceReader& r = as.reader;
  const char* p = r.block.data() + r.piece_begin;
  std::size_t text = r.limit - r.piece_begin;
  const void* lf = std::memchr(p, '\n', text);
  std::size_t size = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) + 1
                                   : text + (cr_lf_at_limit(r) ? 1 : 0);
  const void* nul = std::memchr(p, '\0', size);
  if (nul != nullptr) size = static_cast<std::size_t>(static_cast<const char*>(nul) - p);
  return {p, size};
}

std::size_t MemoryInput::read(char* destination, std::size_t capacity)
{
  std::size_t n = std::min(capacity, bytes_.size());
  if (chunk_ != 0) n = std::min(n, chunk_);
  std::memcpy(destination, bytes_.data(), n);
  bytes_.remove_prefix(n);
  return n;
}

}  // namespace vesk

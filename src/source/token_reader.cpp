// The token reader. Source bytes arrive in blocks; each line is cut out of
// the block in place as a piece of at most 199 characters. The block is
// never written to, so a piece serves as its line as read; its tokens are
// found 16 bytes at a time and copied upper-cased into the line buffer.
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

// Bytes of a piece scanned at once. A scan starts inside the piece's text,
// so it reads at most CHUNK - 1 bytes past the piece: the block's slack, or
// the line buffer's.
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
  std::uint32_t stops;   // a blank or a NUL: what ends a token
};

// Copies the CHUNK bytes at `from` to `to`, a to z upper-cased and every
// other byte as it was, and tells where their blanks and stops are.
ChunkBits scan_chunk(const char* from, char* to)
{
#if defined(__SSE2__) && !defined(VESK_PORTABLE_SCAN)
  // The intrinsics take vector pointers; they read and write unaligned bytes.
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));  // NOLINT(*-reinterpret-cast)
  // v - 'a' is at most 25, unsigned, exactly for a to z.
  __m128i from_a = _mm_sub_epi8(v, _mm_set1_epi8('a'));
  __m128i lower = _mm_cmpeq_epi8(_mm_min_epu8(from_a, _mm_set1_epi8(25)), from_a);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),  // NOLINT(*-reinterpret-cast)
                   _mm_xor_si128(v, _mm_and_si128(lower, _mm_set1_epi8(0x20))));
  __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
  __m128i stop = _mm_or_si128(blank, _mm_cmpeq_epi8(v, _mm_setzero_si128()));
  return {static_cast<std::uint32_t>(_mm_movemask_epi8(blank)), static_cast<std::uint32_t>(_mm_movemask_epi8(stop))};
#else
  ChunkBits bits{0, 0};
  for (std::size_t k = 0; k < CHUNK; k += 8) {
    std::uint64_t w = load_word(from + k);
    std::uint64_t h = w & ~HIGHS;
    std::uint64_t lower = (h + ONES * (0x80 - 'a')) & ~(h + ONES * (0x80 - 'z' - 1)) & ~w & HIGHS;
    std::uint64_t upper = w ^ (lower >> 2);
    std::memcpy(to + k, &upper, sizeof upper);
    std::uint64_t blank = ~nonzero_bytes(w ^ (ONES * ' ')) | ~nonzero_bytes(w ^ (ONES * '\t'));
    bits.blanks |= static_cast<std::uint32_t>(gather_flags(blank & HIGHS) << k);
    bits.stops |= static_cast<std::uint32_t>(gather_flags((blank | ~nonzero_bytes(w)) & HIGHS) << k);
  }
  return bits;
#endif
}

// Offset from `from` of the first newline in the next `window` bytes, or
// `window` if there is none. The bits of one span are kept between calls,
// since consecutive lines mostly share a span; the spans after it are looked
// at only when it has no newline left.
std::size_t find_newline(SourceReader& r, std::size_t from, std::size_t window)
{
  std::size_t span = from & ~(SCAN_SPAN - 1);
  if (span != r.newline_span) {
    r.newline_bits = newlines_in_span(r.block.data() + span);
    r.newline_span = span;
  }
  std::uint64_t bits = r.newline_bits & (~std::uint64_t{0} << (from - span));
  while (bits == 0) {
    span += SCAN_SPAN;
    if (span >= from + window) return window;
    r.newline_bits = bits = newlines_in_span(r.block.data() + span);
    r.newline_span = span;
  }
  return std::min(span + static_cast<std::size_t>(std::countr_zero(bits)) - from, window);
}

// Tops the block up until a whole window for the next piece is in it
// (MAX_PIECE bytes and one more, for a CR LF), or the input has no more.
// Moving the rest to the front overwrites the current piece, which is why
// this runs only when a new piece is about to be cut and leaves the block
// untouched when nothing is left to read.
[[gnu::noinline]] void top_up(SourceReader& r)
{
  std::size_t avail = r.block_end - r.block_begin;
  if (r.block_begin > 0 && avail > 0) std::memmove(r.block.data(), r.block.data() + r.block_begin, avail);
  r.newline_span = SIZE_MAX;  // the bytes move or arrive: known newlines are stale
  if (avail > 0 || r.block_begin > 0) {
    r.block_begin = 0;
    r.block_end = avail;
  }
  while (r.block_end - r.block_begin <= MAX_PIECE && !r.exhausted) {
    std::size_t got = r.input->read(r.block.data() + r.block_end, READ_BLOCK_SIZE - r.block_end);
    if (got == 0) r.exhausted = true;
    r.block_end += got;
  }
}

void refill(SourceReader& r)
{
  if (r.block_end - r.block_begin <= MAX_PIECE && !r.exhausted) top_up(r);
}

// The size of the piece at block_begin: up to and including the next
// newline, at most MAX_PIECE characters, where a CR just before that newline
// does not count, so that CR LF and LF sources are cut alike.
std::size_t piece_size(SourceReader& r, std::size_t avail)
{
  std::size_t window = std::min(avail, MAX_PIECE + 1);
  std::size_t at = find_newline(r, r.block_begin, window);
  if (at < window && (at < MAX_PIECE || r.block[r.block_begin + MAX_PIECE - 1] == '\r')) return at + 1;
  return std::min(avail, MAX_PIECE);
}

// The span after pos's then lies inside the block, and a newline in it
// within a piece's length of pos.
static_assert(2 * SCAN_SPAN <= MAX_PIECE, "two spans fit in a piece");

// Cuts the next piece out of the block; false at the end of the source.
bool read_piece(SourceReader& r)
{
  std::size_t pos = r.block_begin;
  std::size_t span = pos & ~(SCAN_SPAN - 1);
  std::size_t size = 0;
  // Mostly the block holds more than a piece beyond pos, and the next
  // newline is in the span already scanned or in the one after it: nearer
  // than a piece's length, so the piece is the whole line.
  if (span == r.newline_span && r.block_end - pos > MAX_PIECE) {
    std::uint64_t ahead = r.newline_bits >> (pos - span);
    if (ahead != 0) {
      size = static_cast<std::size_t>(std::countr_zero(ahead)) + 1;
    } else {
      span += SCAN_SPAN;
      r.newline_bits = newlines_in_span(r.block.data() + span);
      r.newline_span = span;
      if (r.newline_bits != 0) size = span + static_cast<std::size_t>(std::countr_zero(r.newline_bits)) + 1 - pos;
    }
  }
  if (size == 0) {
    refill(r);
    std::size_t avail = r.block_end - r.block_begin;
    if (avail == 0) return false;
    size = piece_size(r, avail);
  }
  const char* p = r.block.data() + r.block_begin;
  // The newline, and a CR just before it, belong to no token.
  std::size_t text_end = size;
  if (p[size - 1] == '\n') {
    --text_end;
    if (size >= 2 && p[size - 2] == '\r') --text_end;
  }
  r.piece_begin = r.block_begin;
  r.piece_size = size;
  r.text_end = text_end;
  r.scan = 0;
  r.block_begin += size;
  return true;
}

// The end of a token that runs on past its first chunk, copying it on from
// chunk i. Out of line, since most tokens end in their first chunk.
[[gnu::noinline]] std::size_t token_end(const char* p, char* to, std::size_t i, std::size_t text_end)
{
  for (; i < text_end; i += CHUNK) {
    std::uint32_t stops = scan_chunk(p + i, to + i).stops;
    if (stops != 0) return std::min(i + static_cast<std::size_t>(std::countr_zero(stops)), text_end);
  }
  return text_end;
}

// Finds the next token of the current piece, copies it upper-cased to the
// same place in the line buffer, and returns where it begins and ends; an
// empty range when the piece's text has no token left. The scan that skips
// the blanks before a token also finds its end when that lies in the same
// chunk, as it mostly does.
struct Span {
  std::size_t begin;
  std::size_t end;
};

Span scan_token(SourceReader& r)
{
  const char* p = r.block.data() + r.piece_begin;
  char* to = r.line_buffer.data();
  std::size_t text_end = r.text_end;
  for (std::size_t i = r.scan; i < text_end; i += CHUNK) {
    ChunkBits bits = scan_chunk(p + i, to + i);
    std::uint32_t others = bits.blanks ^ 0xFFFFU;
    if (others == 0) continue;
    std::size_t begin = i + static_cast<std::size_t>(std::countr_zero(others));
    // A NUL ends the text of its piece: there it ends a token of no bytes.
    if (begin >= text_end) break;
    std::uint32_t stops = bits.stops & (0xFFFFU << (begin - i));
    if (stops == 0) return {begin, token_end(p, to, i + CHUNK, text_end)};
    return {begin, std::min(i + static_cast<std::size_t>(std::countr_zero(stops)), text_end)};
  }
  return {0, 0};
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

// Counts the lines of a run that surely hold no token, straight off the
// newline bits, and leaves the last of them as the current piece. Stops,
// leaving the rest to read_piece, at a line that may hold a token, a line of
// MAX_PIECE characters or more, or where fewer than a whole piece's bytes
// are left in the block.
[[gnu::noinline]] void skip_empty_lines(Assembler& as)
{
  SourceReader& r = as.reader;
  const char* b = r.block.data();
  std::size_t pos = r.block_begin;
  std::size_t span = pos & ~(SCAN_SPAN - 1);
  if (span != r.newline_span) {
    r.newline_bits = newlines_in_span(b + span);
    r.newline_span = span;
  }
  std::uint64_t span_bits = r.newline_bits;
  std::uint64_t bits = span_bits & (~std::uint64_t{0} << (pos - span));
  std::size_t last = pos;
  std::int64_t lines = 0;
  while (pos + MAX_PIECE < r.block_end) {
    while (bits == 0 && span < pos + MAX_PIECE) {
      span += SCAN_SPAN;
      span_bits = bits = newlines_in_span(b + span);
    }
    std::size_t lf = span + static_cast<std::size_t>(std::countr_zero(bits | (std::uint64_t{1} << 63)));
    if (bits == 0 || lf - pos >= MAX_PIECE || !surely_empty(b + pos)) break;
    last = pos;
    pos = lf + 1;
    bits &= bits - 1;
    ++lines;
  }
  r.newline_span = span;
  r.newline_bits = span_bits;
  if (lines == 0) return;
  as.line_number += lines;
  r.piece_begin = last;
  r.piece_size = pos - last;
  r.text_end = 0;  // nothing to scan
  r.scan = 0;
  r.block_begin = pos;
}

// Reads the next piece, after skipping a run of comment and blank lines in
// bulk; false at the end of the source. Kept out of next_token, whose usual
// path, a token from the current piece, then needs few registers.
[[gnu::noinline]] bool advance_piece(Assembler& as)
{
  SourceReader& r = as.reader;
  // A piece without tokens is likely the start of a run of comments; after a
  // line of code, the run would be short.
  if (r.scan == 0) skip_empty_lines(as);
  if (!read_piece(r)) return false;
  ++as.line_number;
  return true;
}

}  // namespace

std::string_view next_token(Assembler& as)
{
  SourceReader& r = as.reader;
  for (;;) {
    Span t = scan_token(r);
    // A ";" standing alone comments out the rest of the piece.
    if (t.end > t.begin && (t.end - t.begin != 1 || r.line_buffer[t.begin] != ';')) {
      // Never 0 after a token, so it also tells that the piece had one.
      r.scan = t.end;
      return {r.line_buffer.data() + t.begin, t.end - t.begin};
    }
    if (!advance_piece(as)) return {};
  }
}

std::string_view line_copy(const Assembler& as)
{
  const SourceReader& r = as.reader;
  const char* p = r.block.data() + r.piece_begin;
  const void* nul = std::memchr(p, '\0', r.piece_size);
  std::size_t size = nul == nullptr ? r.piece_size : static_cast<std::size_t>(static_cast<const char*>(nul) - p);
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

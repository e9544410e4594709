// The token reader. Source bytes arrive in blocks; each line is cut out of
// the block in place as a piece of at most 199 characters, and its tokens
// are found and upper-cased where they stand. A piece is copied aside, for
// diagnostics, only when one of its tokens has to change.
#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "vesk/source.h"

namespace vesk {
namespace {

// The scan works on eight bytes at a time, read as one little-endian word;
// the block has slack after its data so such a read never leaves it. Every
// byte that can end a token (blank, newline, CR, NUL) is below 0x21, so a
// token runs to the first such byte unless that byte is some other control
// character or a CR inside the line, which the slow step lets through.
static_assert(std::endian::native == std::endian::little, "the word scan reads bytes in little-endian order");
constexpr std::uint64_t ONES = 0x0101010101010101U;
constexpr std::uint64_t HIGHS = 0x8080808080808080U;

std::uint64_t load_word(const char* p)
{
  std::uint64_t w = 0;
  std::memcpy(&w, p, sizeof w);
  return w;
}

void store_word(char* p, std::uint64_t w)
{
  std::memcpy(p, &w, sizeof w);
}

// Index of the first byte flagged in a mask of high bits (mask nonzero).
std::size_t first_flagged(std::uint64_t mask)
{
  return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
}

// High bits of the bytes below 0x21; exact up to the first one.
std::uint64_t low_bytes(std::uint64_t w)
{
  return (w - ONES * 0x21) & ~w & HIGHS;
}

// The word with a to z upper-cased and every other byte as it was.
std::uint64_t upper_word(std::uint64_t w)
{
  std::uint64_t h = w & ~HIGHS;
  std::uint64_t from_a = h + ONES * (0x80 - 'a');
  std::uint64_t past_z = h + ONES * (0x80 - 'z' - 1);
  std::uint64_t lower = from_a & ~past_z & ~w & HIGHS;
  return w ^ (lower >> 2);
}

bool is_blank(char c)
{
  return c == ' ' || c == '\t';
}

// High bits of the nonzero bytes of w; exact for every byte.
std::uint64_t nonzero_bytes(std::uint64_t w)
{
  return (((w & ~HIGHS) + ~HIGHS) | w) & HIGHS;
}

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
    std::uint64_t lf = ~nonzero_bytes(load_word(p + 8 * k) ^ (ONES * '\n')) & HIGHS;
    // Gather the eight flags, one per byte, into eight adjacent bits.
    bits |= (((lf >> 7) * 0x0102040810204080U) >> 56) << (8 * k);
  }
  return bits;
#endif
}

// Offset from `from` of the first newline in the next `window` bytes, or
// `window` if there is none. The bits of one span are kept between calls,
// since consecutive lines mostly share a span.
std::size_t find_newline(SourceReader& r, std::size_t from, std::size_t window)
{
  for (std::size_t span = from & ~(SCAN_SPAN - 1); span < from + window; span += SCAN_SPAN) {
    if (span != r.newline_span) {
      r.newline_bits = newlines_in_span(r.block.data() + span);
      r.newline_span = span;
    }
    std::uint64_t bits = r.newline_bits;
    if (span < from) bits &= ~std::uint64_t{0} << (from - span);
    if (bits != 0) return std::min(span + static_cast<std::size_t>(std::countr_zero(bits)) - from, window);
  }
  return window;
}

// Tops the block up until a whole window for the next piece is in it
// (MAX_PIECE bytes and one more, for a CR LF), or the input has no more. Moving the rest to the front overwrites the
// current piece, which is why this runs only when a new piece is about to be cut and leaves the block untouched when
// nothing is left to read.
void refill(SourceReader& r)
{
  std::size_t avail = r.block_end - r.block_begin;
  if (avail > MAX_PIECE || r.exhausted) return;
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

// Cuts the next piece out of the block; false at the end of the source.
bool read_piece(SourceReader& r)
{
  if (r.stop_at != 0) {
    r.block[r.stop_at] = r.stop_saved;
    r.stop_at = 0;
  }
  refill(r);
  std::size_t avail = r.block_end - r.block_begin;
  if (avail == 0) return false;
  char* p = r.block.data() + r.block_begin;
  std::size_t size = piece_size(r, avail);
  std::size_t end = r.block_begin + size;
  std::size_t text_end = end;
  if (p[size - 1] == '\n') {
    // The newline, and a CR before it, belong to no token.
    --text_end;
    if (size >= 2 && p[size - 2] == '\r') --text_end;
  } else {
    r.stop_saved = r.block[end];
    r.block[end] = '\0';
    r.stop_at = end;
  }
  r.piece_begin = r.block_begin;
  r.piece_size = size;
  r.scan = r.block_begin;
  r.text_end = text_end;
  r.copy_taken = false;
  r.block_begin = end;
  return true;
}

// True if the byte at i ends the piece's token text: a newline, a NUL, or
// the CR that stands directly before the newline.
bool ends_text(const SourceReader& r, std::size_t i)
{
  char c = r.block[i];
  return c == '\n' || c == '\0' || (c == '\r' && i == r.text_end);
}

// Skips blanks, eight spaces at a time; returns the first other byte's index.
std::size_t skip_blanks(const char* b, std::size_t i)
{
  for (;;) {
    std::uint64_t others = load_word(b + i) ^ (ONES * ' ');
    if (others == 0) {
      i += 8;
      continue;
    }
    i += static_cast<std::size_t>(std::countr_zero(others)) / 8;
    if (b[i] != '\t') return i;
    ++i;
  }
}

// Upper-cases the token that starts at i in place; returns its end.
std::size_t cut_token(SourceReader& r, std::size_t i)
{
  char* b = r.block.data();
  for (;;) {
    std::uint64_t w = load_word(b + i);
    std::uint64_t stops = low_bytes(w);
    if (stops == 0) {
      store_word(b + i, upper_word(w));
      i += 8;
      continue;
    }
    std::size_t n = first_flagged(stops);
    std::uint64_t keep = n == 0 ? 0 : ~std::uint64_t{0} >> (64 - 8 * n);
    store_word(b + i, (upper_word(w) & keep) | (w & ~keep));
    i += n;
    if (is_blank(b[i]) || ends_text(r, i)) return i;
    ++i;  // another control character, or a CR inside the line
  }
}

// True if the line at p, whose newline is known to lie within its first
// MAX_PIECE bytes, surely holds no token: after at most fifteen blanks it
// ends (LF or CR LF) or has a lone ";". Decided without branching on the
// line's shape, so a run of comment and blank lines of any mix costs no
// mispredicted jumps; anything unusual is left to the general path.
bool surely_empty(const char* p)
{
  std::uint64_t w0 = load_word(p);
  std::uint64_t w1 = load_word(p + 8);
  std::uint64_t o0 = nonzero_bytes(w0 ^ (ONES * ' ')) & nonzero_bytes(w0 ^ (ONES * '\t'));
  std::uint64_t o1 = nonzero_bytes(w1 ^ (ONES * ' ')) & nonzero_bytes(w1 ^ (ONES * '\t'));
  // The first other byte: the first that o0 flags or, failing that, o1 (or
  // byte 15, which settles nothing when sixteen blanks start the line).
  std::size_t i = o0 != 0 ? first_flagged(o0) : 8 + first_flagged(o1 | HIGHS << 56);
  // 1 if the byte k after it is c; combined with | and &, not || and &&,
  // so that no test becomes a jump.
  auto is = [p, i](std::size_t k, char c) { return static_cast<unsigned>(p[i + k] == c); };
  unsigned ends_here = is(0, '\n') | (is(0, '\r') & is(1, '\n'));
  unsigned ends_after = is(1, '\n') | (is(1, '\r') & is(2, '\n')) | is(1, ' ') | is(1, '\t');
  return (ends_here | (is(0, ';') & ends_after)) != 0;
}

// Counts the lines of a run that surely hold no token, straight off the
// newline bits, and leaves the last of them as the current piece. Stops,
// leaving the rest to read_piece, at a line that may hold a token, a line of
// MAX_PIECE characters or more, or where fewer than a whole piece's bytes
// are left in the block.
void skip_empty_lines(Assembler& as)
{
  SourceReader& r = as.reader;
  if (r.stop_at != 0) return;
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
  r.scan = pos - 1;  // the newline: nothing left to scan
  r.text_end = pos - 1;
  r.copy_taken = false;
  r.block_begin = pos;
}

enum class Scan { none, comment, token };

// Finds the next token of the current piece as [begin, end), upper-cased in
// place. A lone ";" is reported as a comment and left alone; any other token
// has the piece copied aside for diagnostics before it is touched.
Scan scan_token(SourceReader& r, std::size_t& begin, std::size_t& end)
{
  char* b = r.block.data();
  std::size_t i = skip_blanks(b, r.scan);
  if (ends_text(r, i)) {
    r.scan = i;
    return Scan::none;
  }
  if (b[i] == ';' && (is_blank(b[i + 1]) || ends_text(r, i + 1))) return Scan::comment;
  if (!r.copy_taken) {
    std::memcpy(r.line_copy.data(), b + r.piece_begin, r.piece_size);
    r.copy_taken = true;
  }
  begin = i;
  end = cut_token(r, i);
  r.scan = end;
  return Scan::token;
}

}  // namespace

std::string_view next_token(Assembler& as)
{
  SourceReader& r = as.reader;
  std::size_t begin = 0;
  std::size_t end = 0;
  // A ";" standing alone comments out the rest of the piece.
  while (scan_token(r, begin, end) != Scan::token) {
    // A piece without tokens (nothing was copied) is likely the start of a
    // run of comments; after a line of code, the run would be short.
    if (!r.copy_taken) skip_empty_lines(as);
    if (!read_piece(r)) return {};
    ++as.line_number;
  }
  return {r.block.data() + begin, end - begin};
}

std::string_view line_copy(const Assembler& as)
{
  const SourceReader& r = as.reader;
  const char* p = r.copy_taken ? r.line_copy.data() : r.block.data() + r.piece_begin;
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

// The token reader. Its rules:
// - A piece is a line of at most 198 characters and its LF, or 199 of which
//   the last is a CR before the LF; a longer line is cut into pieces of 199
//   characters. Each piece counts as a line.
// - A CR just before a piece's LF belongs to no token; any other CR is an
//   ordinary byte.
// - A NUL ends the text of its piece; the next piece is read as usual.
// - Tokens are runs of bytes other than blank, tab and newline, upper-cased
//   (a to z only); a token that is exactly ";" comments out the rest of its
//   piece.
// How it reads: source bytes arrive in blocks and are scanned in place, 16
// bytes at a time, by the byte kernels of vesk/bytes.h. A newline ends a
// token like a blank, and the scan that meets it starts the next piece right
// there, so a line costs little more than its tokens; runs of comment and
// blank lines are counted off 64-byte newline masks. The block is never
// written to, so the current piece can be shown as read; tokens are copied
// upper-cased into the line buffer, at their offsets in the piece.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "vesk/bytes.h"
#include "vesk/source.h"

namespace vesk {
namespace {

// The kernels the reader runs: SSE2 where there is one, unless the portable
// word scan is asked for.
#if defined(__SSE2__) && !defined(VESK_PORTABLE_SCAN)
namespace kernels = bytes::sse2;
#else
namespace kernels = bytes::portable;
#endif

// A scan starts at the piece's limit at the latest, so it reads and writes
// at most CHUNK bytes past the piece's text: into the block's slack, or the
// line buffer's.
constexpr std::size_t CHUNK = bytes::CHUNK;
static_assert(bytes::SPAN == SCAN_SPAN && CHUNK <= SCAN_SPAN &&
                  MAX_PIECE + CHUNK <= LINE_BUFFER_SIZE + LINE_BUFFER_SLACK,
              "a chunk read or written from inside a piece stays in its buffer");

// What one step of the scan found: a token, or none yet, and then whether
// the source has more.
struct Step {
  Token token;
  bool more = false;
};

}  // namespace

// The one way into the reader's state, which SourceReader keeps private.
class TokenReader {
 public:
  using Fields = SourceReader::Fields;
  static Fields& of(SourceReader& r) { return r.fields; }
  static const Fields& of(const SourceReader& r) { return r.fields; }
};

namespace {

using Reader = TokenReader::Fields;

Reader& reader_of(Assembler& as)
{
  return TokenReader::of(as.reader);
}

const Reader& reader_of(const Assembler& as)
{
  return TokenReader::of(as.reader);
}

std::size_t skip_empty_lines(Assembler& as, std::size_t pos);
std::size_t top_up(Reader& r, std::size_t from);

// The piece at `at`, whose text ends at `limit` at the latest, becomes the
// current one: the next line.
[[gnu::always_inline]] inline void begin_piece(Assembler& as, std::size_t at, std::size_t limit)
{
  Reader& r = reader_of(as);
  ++as.line_number;
  r.piece_begin = at;
  r.limit = limit;
  r.piece_has_token = false;
}

// Starts the piece at `next`, after skipping a run of comment and blank
// lines in bulk when the piece before had no token, and topping the block
// up so that the piece lies whole in it; returns where the scan goes on, or
// SIZE_MAX at the end of the source, where the current piece stays as it was.
[[gnu::noinline]] std::size_t start_piece(Assembler& as, std::size_t next)
{
  Reader& r = reader_of(as);
  if (!r.piece_has_token) next = skip_empty_lines(as, next);
  if (r.block_end - next <= MAX_PIECE && !r.exhausted) next = top_up(r, next);
  if (next >= r.block_end) return SIZE_MAX;
  begin_piece(as, next, std::min(next + MAX_PIECE, r.block_end));
  return next;
}

// Tops the block up until the piece that starts at `from` is whole in it
// (MAX_PIECE bytes and one more, for a CR LF), or the input has no more;
// returns where that piece now starts. Moving the rest to the front
// overwrites the current piece, which is why this runs only when a new
// piece is about to start, and leaves the block as it was when nothing is
// left to read, so that the current piece can still be shown.
[[gnu::noinline]] std::size_t top_up(Reader& r, std::size_t from)
{
  std::size_t avail = r.block_end - from;
  if (avail == 0) {
    std::size_t got = r.input->read(r.block.data(), READ_BLOCK_SIZE);
    if (got == 0) {
      r.exhausted = true;
      return from;
    }
    r.block_offset += from;
    r.block_end = got;
  } else if (from > 0) {
    std::memmove(r.block.data(), r.block.data() + from, avail);
    r.block_offset += from;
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

// True if a line's CR LF straddles the current piece's limit, so that the
// LF belongs to the piece too: it then has MAX_PIECE characters, the CR the
// last, and its text ends before the CR.
bool cr_lf_at_limit(const Reader& r)
{
  std::size_t at = r.limit;
  return at - r.piece_begin == MAX_PIECE && at < r.block_end && r.block[at] == '\n' && r.block[at - 1] == '\r';
}

// The current piece has no token left before its limit: the next piece
// starts there, or past the LF that belongs to it.
std::size_t end_at_limit(Assembler& as)
{
  const Reader& r = reader_of(as);
  return start_piece(as, r.limit + (cr_lf_at_limit(r) ? 1 : 0));
}

// The scan has come to a newline at `lf`: it ends the current piece if it
// lies within it, and otherwise the piece ended at its limit before it.
std::size_t end_at_newline(Assembler& as, std::size_t lf)
{
  return lf < reader_of(as).limit ? start_piece(as, lf + 1) : end_at_limit(as);
}

// The rest of the current piece from `from` on holds no token (a lone ";",
// a NUL or a lone CR came first): the scan goes on at its newline. The
// newline search reads whole chunks, into the block's slack.
[[gnu::noinline]] std::size_t skip_rest(Assembler& as, std::size_t from)
{
  const Reader& r = reader_of(as);
  std::size_t lf = kernels::newline_before(r.block.data(), from, r.limit);
  return lf < r.limit ? end_at_newline(as, lf) : end_at_limit(as);
}

// True if the line at p, whose newline is known to lie within its first
// MAX_PIECE bytes, surely holds no token: after at most fifteen blanks it
// ends (LF or CR LF) or has a lone ";". Decided without branching on the
// line's shape, so a run of comment and blank lines of any mix costs no
// mispredicted jumps; anything unusual is left to the general path.
bool surely_empty(const char* p)
{
  // The first byte that is no blank, or byte 15, which settles nothing when
  // sixteen blanks start the line. It and the bytes after it as one word;
  // each test is 1 or 0, combined with | and &, not || and &&, so that no
  // test becomes a jump.
  std::size_t i = kernels::first_non_blank(p);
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
// newline masks, and returns where the first line after them starts. Stops
// at a line that may hold a token, a line of MAX_PIECE characters or more,
// or where fewer than a whole piece's bytes are left in the block.
std::size_t skip_empty_lines(Assembler& as, std::size_t pos)
{
  Reader& r = reader_of(as);
  const char* b = r.block.data();
  // Mostly a comment line is followed by code: that is settled before the
  // newlines are looked for. A "no" holds wherever the line's newline is,
  // and the wide read stays within the block's slack.
  if (!surely_empty(b + pos)) return pos;
  std::size_t span = pos & ~(SCAN_SPAN - 1);
  if (span != r.newline_span) {
    r.newline_bits = kernels::newlines_in_span(b + span);
    r.newline_span = span;
  }
  std::uint64_t span_bits = r.newline_bits;
  std::uint64_t bits = span_bits & (~std::uint64_t{0} << (pos - span));
  std::int64_t lines = 0;
  while (pos + MAX_PIECE < r.block_end) {
    while (bits == 0 && span < pos + MAX_PIECE) {
      span += SCAN_SPAN;
      span_bits = bits = kernels::newlines_in_span(b + span);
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

// The end of a token that runs on past its first chunk, copying it on from
// chunk i. Out of line, since most tokens end in their first chunk.
[[gnu::noinline]] std::size_t token_end(Reader& r, std::size_t i)
{
  for (; i < r.limit; i += CHUNK) {
    std::uint32_t stops = kernels::scan_chunk(r.block.data() + i, r.line_buffer.data() + (i - r.piece_begin)).stops;
    if (stops != 0) return std::min(i + static_cast<std::size_t>(std::countr_zero(stops)), r.limit);
  }
  return r.limit;
}

// One step of the scan from where the last one stopped: mostly a whole
// token, taken from the chunk that starts at the scan position, or from the
// next line's first chunk when the scan stands at a newline. Steps without
// a token go past blanks, a comment or the end of a piece.
[[gnu::always_inline]] inline Step scan_step(Assembler& as)
{
  Reader& r = reader_of(as);
  const char* b = r.block.data();
  std::size_t i = r.scan;
  std::size_t next = 0;  // where the scan goes on, after a call that may start a new piece
  if (b[i] == '\n' && !(i < r.limit && r.piece_has_token && r.block_end - i > MAX_PIECE + 1)) {
    next = end_at_newline(as, i);
  } else {
    // The usual end of a line with a token: the next piece lies whole in
    // the block and has no bulk skip to try, so it starts right here.
    if (b[i] == '\n') {
      ++i;
      begin_piece(as, i, i + MAX_PIECE);
    }
    std::size_t piece = r.piece_begin;
    std::size_t limit = r.limit;
    bytes::ChunkBits bits = kernels::scan_chunk(b + i, r.line_buffer.data() + (i - piece));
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
        return {Token::in_buffer<MAX_PIECE - 1>(r.line_buffer, begin - piece, end - begin), true};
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
[[gnu::noinline]] Token scan_on(Assembler& as)
{
  for (;;) {
    Step step = scan_step(as);
    if (!step.token.empty() || !step.more) return step.token;
  }
}

Token next(Assembler& as)
{
  Step step = scan_step(as);
  if (!step.token.empty() || !step.more) return step.token;
  return scan_on(as);
}

// The current piece as read.
std::string_view copy(const Reader& r)
{
  // The piece as the scan cuts it: up to and including its newline, or up
  // to its limit and past an LF that belongs to it there.
  const char* p = r.block.data() + r.piece_begin;
  std::size_t text = r.limit - r.piece_begin;
  const void* lf = std::memchr(p, '\n', text);
  std::size_t size = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) + 1
                                   : text + (cr_lf_at_limit(r) ? 1 : 0);
  const void* nul = std::memchr(p, '\0', size);
  if (nul != nullptr) size = static_cast<std::size_t>(static_cast<const char*>(nul) - p);
  return {p, size};
}

}  // namespace

void read_source(Assembler& as, SourceInput& input)
{
  reader_of(as).input = &input;
}

Token next_token(Assembler& as)
{
  return next(as);
}

Token next_token(Assembler& as, ReaderLog& /*log*/)
{
  return next(as);
}

std::size_t token_offset(const Assembler& as, std::string_view text)
{
  const Reader& r = reader_of(as);
  return r.block_offset + r.piece_begin + static_cast<std::size_t>(text.data() - r.line_buffer.data());
}

Token current_token_of(const Assembler& as)
{
  const Reader& r = reader_of(as);
  if (as.current_token.empty()) return {};
  auto at = static_cast<std::size_t>(as.current_token.data() - r.line_buffer.data());
  return Token::in_buffer<MAX_PIECE - 1>(r.line_buffer, at, as.current_token.size());
}

std::string_view line_copy(const Assembler& as)
{
  return copy(reader_of(as));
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

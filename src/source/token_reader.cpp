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
// What the reader passes over that no token shows, it can note in a log:
// its steps take hooks as a template parameter. The program's hooks are
// empty and compile away; the analysis's note each event, and read every
// piece on its own, since the bulk skip counts comment lines without
// looking into them.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "reader_fields.h"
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

using Reader = ReaderFields;

Reader& reader_of(Assembler& as)
{
  return TokenReader::of(as.reader);
}

const Reader& reader_of(const Assembler& as)
{
  return TokenReader::of(as.reader);
}

// True if a line's CR LF straddles the current piece's limit, so that the
// LF belongs to the piece too: it then has MAX_PIECE characters, the CR the
// last, and its text ends before the CR.
bool cr_lf_at_limit(const Reader& r)
{
  std::size_t at = r.limit;
  return at - r.piece_begin == MAX_PIECE && at < r.block_end && r.block[at] == '\n' && r.block[at - 1] == '\r';
}

// The hooks a step calls, at positions in the block:
//   cut(r, at): a piece starts at `at` that goes on with a line longer than
//     a piece;
//   rest_hidden(r, at): the rest of the current piece from `at` on holds no
//     token, since a NUL or the CR of its CR LF stands there;
//   token(r, begin, end): the token of [begin, end) is handed out;
//   comment(r, at): the lone ";" at `at` comments out the rest of the piece.
// The program's reader notes nothing, and skips runs of comment and blank
// lines in bulk.
struct Quiet {
  static constexpr bool SKIPS_IN_BULK = true;
  void cut(const Reader& /*r*/, std::size_t /*at*/) const {}
  void rest_hidden(const Reader& /*r*/, std::size_t /*at*/) const {}
  void token(const Reader& /*r*/, std::size_t /*begin*/, std::size_t /*end*/) const {}
  void comment(const Reader& /*r*/, std::size_t /*at*/) const {}
};

// The analysis's reader notes each event in a log, as a source offset.
class Noting {
 public:
  static constexpr bool SKIPS_IN_BULK = false;
  explicit Noting(ReaderLog& log) : log_(&log) {}
  // The first piece, too, starts at the limit of the one before it: the
  // empty piece that the reader starts with, at the source's first byte.
  void cut(const Reader& r, std::size_t at) const
  {
    if (r.block_offset + at != 0) note(r, ReaderEventKind::piece_cut, at, at);
  }
  void rest_hidden(const Reader& r, std::size_t at) const
  {
    if (r.block[at] == '\0') note(r, ReaderEventKind::nul_byte, at, at + 1);
  }
  void token(const Reader& r, std::size_t begin, std::size_t end) const { carriage_returns(r, begin, end); }
  void comment(const Reader& r, std::size_t at) const;

 private:
  void note(const Reader& r, ReaderEventKind kind, std::size_t begin, std::size_t end) const
  {
    log_->events.push_back({kind, r.block_offset + begin, r.block_offset + end});
  }
  void carriage_returns(const Reader& r, std::size_t begin, std::size_t end) const
  {
    if (!log_->carriage_returns) return;
    for (std::size_t i = begin; i < end; ++i) {
      if (r.block[i] == '\r') note(r, ReaderEventKind::lone_cr, i, i + 1);
    }
  }

  ReaderLog* log_;
};

// The comment runs to the end of its piece's text: the piece's newline, or
// the CR of its CR LF, or its limit; or a NUL before those, which is noted
// after the carriage returns that come before it.
void Noting::comment(const Reader& r, std::size_t at) const
{
  const char* b = r.block.data();
  std::size_t lf = kernels::newline_before(b, at + 1, r.limit);
  bool cr_lf = lf < r.limit ? b[lf - 1] == '\r' : cr_lf_at_limit(r);
  std::size_t end = lf - (cr_lf ? 1 : 0);
  const void* nul = std::memchr(b + at + 1, '\0', end - (at + 1));
  if (nul != nullptr) end = static_cast<std::size_t>(static_cast<const char*>(nul) - b);
  note(r, ReaderEventKind::comment, at, end);
  carriage_returns(r, at + 1, end);
  if (nul != nullptr) note(r, ReaderEventKind::nul_byte, end, end + 1);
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
// lines in bulk when the piece before had no token and the hooks allow it,
// and topping the block up so that the piece lies whole in it; returns
// where the scan goes on, or SIZE_MAX at the end of the source, where the
// current piece stays as it was.
template <typename Hooks>
[[gnu::noinline]] std::size_t start_piece(Assembler& as, std::size_t next)
{
  Reader& r = reader_of(as);
  if constexpr (Hooks::SKIPS_IN_BULK) {
    if (!r.piece_has_token) next = skip_empty_lines(as, next);
  }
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

// The current piece has no token left before its limit: the next piece
// starts there, going on with the same line, or past the LF that belongs
// to it.
template <typename Hooks>
std::size_t end_at_limit(Assembler& as, Hooks hooks)
{
  const Reader& r = reader_of(as);
  bool cr_lf = cr_lf_at_limit(r);
  std::size_t next = start_piece<Hooks>(as, r.limit + (cr_lf ? 1 : 0));
  if (!cr_lf && next != SIZE_MAX) hooks.cut(r, next);
  return next;
}

// The scan has come to a newline at `lf`: it ends the current piece if it
// lies within it, and otherwise the piece ended at its limit before it.
template <typename Hooks>
std::size_t end_at_newline(Assembler& as, std::size_t lf, Hooks hooks)
{
  return lf < reader_of(as).limit ? start_piece<Hooks>(as, lf + 1) : end_at_limit(as, hooks);
}

// The rest of the current piece from `from` on holds no token (a lone ";",
// a NUL or a lone CR came first): the scan goes on at its newline. The
// newline search reads whole chunks, into the block's slack.
template <typename Hooks>
[[gnu::noinline]] std::size_t skip_rest(Assembler& as, std::size_t from, Hooks hooks)
{
  const Reader& r = reader_of(as);
  std::size_t lf = kernels::newline_before(r.block.data(), from, r.limit);
  return lf < r.limit ? end_at_newline(as, lf, hooks) : end_at_limit(as, hooks);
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
template <typename Hooks>
[[gnu::always_inline]] inline Step scan_step(Assembler& as, Hooks hooks)
{
  Reader& r = reader_of(as);
  const char* b = r.block.data();
  std::size_t i = r.scan;
  std::size_t next = 0;  // where the scan goes on, after a call that may start a new piece
  if (b[i] == '\n' && !(i < r.limit && r.piece_has_token && r.block_end - i > MAX_PIECE + 1)) {
    next = end_at_newline(as, i, hooks);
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
      next = end_at_limit(as, hooks);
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
        if (b[begin] == '\n') {
          next = end_at_newline(as, begin, hooks);
        } else {
          hooks.rest_hidden(r, begin);
          next = skip_rest(as, begin, hooks);
        }
      } else if (end - begin == 1 && b[begin] == ';') {
        // A ";" standing alone comments out the rest of the piece.
        hooks.comment(r, begin);
        next = skip_rest(as, end, hooks);
      } else {
        hooks.token(r, begin, end);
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
template <typename Hooks>
[[gnu::noinline]] Token scan_on(Assembler& as, Hooks hooks)
{
  for (;;) {
    Step step = scan_step(as, hooks);
    if (!step.token.empty() || !step.more) return step.token;
  }
}

template <typename Hooks>
Token next(Assembler& as, Hooks hooks)
{
  Step step = scan_step(as, hooks);
  if (!step.token.empty() || !step.more) return step.token;
  return scan_on(as, hooks);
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
  return next(as, Quiet{});
}

Token next_token(Assembler& as, ReaderLog& log)
{
  return next(as, Noting(log));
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

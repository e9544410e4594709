// The token reader. Source bytes arrive in blocks; each line is cut out of
// the block in place as a piece of at most 199 characters, and tokens are
// found inside the piece without copying it. Only the token handed out is
// copied, upper-cased, so the piece itself stays as read for diagnostics.
#include <algorithm>
#include <cstring>

#include "vesk/source.h"

namespace vesk {
namespace {

bool is_delimiter(char c)
{
  return c == ' ' || c == '\t' || c == '\n';
}

// Tops the block up until a whole piece (MAX_PIECE and a CR LF) is in it, or
// the input has no more. Moving the rest to the front overwrites the current
// piece, which is why this runs only when a new piece is about to be cut and
// leaves the block untouched when nothing is left to read.
void refill(SourceReader& r)
{
  std::size_t avail = r.block_end - r.block_begin;
  if (avail > MAX_PIECE || r.exhausted) return;
  if (r.block_begin > 0 && avail > 0) std::memmove(r.block.data(), r.block.data() + r.block_begin, avail);
  if (avail > 0 || r.block_begin > 0) {
    r.block_begin = 0;
    r.block_end = avail;
  }
  while (r.block_end - r.block_begin <= MAX_PIECE && !r.exhausted) {
    std::size_t got = r.input->read(r.block.data() + r.block_end, r.block.size() - r.block_end);
    if (got == 0) r.exhausted = true;
    r.block_end += got;
  }
}

// The size of the piece at `p`: up to and including the next newline, at most
// MAX_PIECE characters, where a CR just before that newline does not count,
// so that CR LF and LF sources are cut alike.
std::size_t piece_size(const char* p, std::size_t avail)
{
  std::size_t window = std::min(avail, MAX_PIECE + 1);
  const void* lf = std::memchr(p, '\n', window);
  if (lf != nullptr) {
    auto at = static_cast<std::size_t>(static_cast<const char*>(lf) - p);
    if (at < MAX_PIECE || p[MAX_PIECE - 1] == '\r') return at + 1;
  }
  return std::min(avail, MAX_PIECE);
}

// Cuts the next piece out of the block; false at the end of the source.
bool read_piece(SourceReader& r)
{
  refill(r);
  std::size_t avail = r.block_end - r.block_begin;
  if (avail == 0) return false;
  const char* p = r.block.data() + r.block_begin;
  std::size_t size = piece_size(p, avail);
  std::size_t end = r.block_begin + size;
  // The newline, and a CR before it, belong to no token.
  std::size_t text_end = end;
  if (p[size - 1] == '\n') {
    --text_end;
    if (size >= 2 && p[size - 2] == '\r') --text_end;
  }
  r.piece_begin = r.block_begin;
  r.piece_size = size;
  r.scan = r.block_begin;
  r.text_end = text_end;
  r.block_begin = end;
  return true;
}

// Finds the next token of the current piece as [begin, end); false when the
// piece has none left. A NUL byte ends the piece's text, as it ends a C line.
bool scan_token(SourceReader& r, std::size_t& begin, std::size_t& end)
{
  const char* b = r.block.data();
  std::size_t i = r.scan;
  while (i < r.text_end && is_delimiter(b[i])) ++i;
  if (i == r.text_end || b[i] == '\0') {
    r.scan = r.text_end;
    return false;
  }
  begin = i;
  while (i < r.text_end && !is_delimiter(b[i]) && b[i] != '\0') ++i;
  end = i;
  r.scan = i;
  return true;
}

}  // namespace

std::optional<std::string_view> next_token(Assembler& as)
{
  SourceReader& r = as.reader;
  std::size_t begin = 0;
  std::size_t end = 0;
  for (;;) {
    if (scan_token(r, begin, end)) {
      // A ";" standing alone comments out the rest of the piece.
      if (end - begin != 1 || r.block[begin] != ';') break;
      r.scan = r.text_end;
    }
    if (!read_piece(r)) return std::nullopt;
    ++as.line_number;
  }
  std::size_t size = end - begin;
  for (std::size_t k = 0; k < size; ++k) {
    char c = r.block[begin + k];
    r.token[k] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return std::string_view(r.token.data(), size);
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

// The symbol table: a fixed array of entries indexed by symbol number, and an
// open-addressing index of 2003 buckets over their names with linear probing.
#include <cstring>

#include "vesk/driver.h"
#include "vesk/symbols.h"
#include "vesk/words.h"

namespace vesk {
namespace {

// A name of at most 31 characters as the table stores it, NUL-padded to the
// full 32 bytes of SymbolEntry::name, read as four little-endian words; and
// its hash. Hashing and comparing a name are then a few word operations
// rather than a loop over its bytes.
struct NameKey {
  std::array<std::uint64_t, 4> words;
  std::uint64_t hash;
};

// Multiply-xor of the words, each by its own odd constant: a plain byte sum
// would crowd names of one length (LOOP_1 to LOOP_999) into a narrow band of
// buckets, and linear probing would then walk hundreds of entries per lookup.
constexpr std::array<std::uint64_t, 4> HASH_FACTORS = {0x9E3779B97F4A7C15U, 0xC2B2AE3D27D4EB4FU, 0x165667B19E3779F9U,
                                                       0xD6E8FEB86659FD93U};

// The key of a name of fewer than 32 bytes, read without leaving them: the
// last word of a name of more than eight bytes is the eight bytes that end
// it, shifted down past those that the word before holds. Inlined into each
// lookup, so that the key stays in registers.
// A token from the reader has TOKEN_READ_AHEAD bytes readable from its
// first, so its first word is read whole and cut to its length.
template <bool padded>
[[gnu::always_inline]] inline NameKey key_of(std::string_view name)
{
  const char* p = name.data();
  std::size_t n = name.size();
  NameKey key{{0, 0, 0, 0}, 0};
  std::array<std::uint64_t, 4>& w = key.words;
  if (n <= 8) {
    if constexpr (padded) {
      // A name after a token's ":" has one byte fewer readable.
      static_assert(sizeof(std::uint64_t) + 1 <= TOKEN_READ_AHEAD);
      w[0] = load_word(p) & LOW_BYTES[n];
    } else if (n >= 4) {
      w[0] = load_four_to_eight(p, n);
    } else if (n > 0) {
      w[0] = load_one_to_three(p, n);
    }
    key.hash = w[0] * HASH_FACTORS[0];
    return key;
  }
  w[0] = load_word(p);
  if (n <= 16) {
    w[1] = load_word(p + n - 8) >> (8 * (16 - n));
    key.hash = w[0] * HASH_FACTORS[0] ^ w[1] * HASH_FACTORS[1];
    return key;
  }
  w[1] = load_word(p + 8);
  if (n <= 24) {
    w[2] = load_word(p + n - 8) >> (8 * (24 - n));
  } else {
    w[2] = load_word(p + 16);
    w[3] = load_word(p + n - 8) >> (8 * (32 - n));
  }
  key.hash = w[0] * HASH_FACTORS[0] ^ w[1] * HASH_FACTORS[1] ^ w[2] * HASH_FACTORS[2] ^ w[3] * HASH_FACTORS[3];
  return key;
}

// The bucket where the probe for a key starts: the hash's high bits, which
// mix best, scaled to the bucket count.
std::int32_t start_bucket(const NameKey& key)
{
  return static_cast<std::int32_t>(((key.hash >> 32) * static_cast<std::uint64_t>(BUCKET_COUNT)) >> 32);
}

// True if the entry holds the key of a name of 8 * (words - 1) + 1 to
// 8 * words bytes (up to 8 for words == 1, the empty name too). Only those
// words can differ, and the word after them is zero exactly for the stored
// names that are no longer, since a name holds no NUL.
template <std::size_t words>
bool holds(const SymbolEntry& entry, const NameKey& key)
{
  const char* p = entry.name.data();
  std::uint64_t differ = 0;
  for (std::size_t i = 0; i < words; ++i) differ |= load_word(p + 8 * i) ^ key.words[i];
  if constexpr (words < 4) differ |= load_word(p + 8 * words);
  return differ == 0;
}

template <std::size_t words>
std::int32_t probe_words(const Assembler& as, const NameKey& key)
{
  std::int32_t h = start_bucket(key);
  for (std::int32_t n = 0; (n = as.bucket_table[static_cast<std::size_t>(h)]) != 0;) {
    if (holds<words>(as.symbol_table[static_cast<std::size_t>(n)], key)) return h;
    h = h + 1 == BUCKET_COUNT ? 0 : h + 1;
  }
  return h;
}

// The bucket that holds the name of `size` bytes, or the empty bucket where
// it would go.
std::int32_t probe(const Assembler& as, const NameKey& key, std::size_t size)
{
  if (size <= 8) return probe_words<1>(as, key);
  if (size <= 16) return probe_words<2>(as, key);
  if (size <= 24) return probe_words<3>(as, key);
  return probe_words<4>(as, key);
}

template <bool padded>
std::int32_t intern(Assembler& as, std::string_view name)
{
  if (name.size() >= NAME_SIZE) fatal_error(as, MSG_NAME_TOO_LONG);
  NameKey key = key_of<padded>(name);
  std::int32_t h = probe(as, key, name.size());
  std::int32_t& bucket = as.bucket_table[static_cast<std::size_t>(h)];
  if (bucket != 0) return bucket;
  if (as.symbol_count + 1 >= SYMBOL_TABLE_SIZE) fatal_error(as, MSG_SYMBOL_TABLE_FULL);
  std::int32_t number = ++as.symbol_count;
  bucket = number;
  SymbolEntry& entry = as.symbol_table[static_cast<std::size_t>(number)];
  std::memcpy(entry.name.data(), key.words.data(), NAME_SIZE);
  entry.value = UNDEFINED_VALUE;
  entry.kind = KIND_USER;
  return number;
}

}  // namespace

std::int32_t symbol_hash(std::string_view name)
{
  return name.size() < NAME_SIZE ? start_bucket(key_of<false>(name)) : 0;
}

std::int32_t intern_symbol(Assembler& as, std::string_view name)
{
  return intern<false>(as, name);
}

std::int32_t intern_token(Assembler& as, std::string_view token)
{
  return intern<true>(as, token);
}

std::int32_t find_symbol(const Assembler& as, std::string_view name)
{
  // A name too long to be stored cannot be present.
  if (name.size() >= NAME_SIZE) return -1;
  std::int32_t bucket = as.bucket_table[static_cast<std::size_t>(probe(as, key_of<false>(name), name.size()))];
  return bucket == 0 ? -1 : bucket;
}

void set_symbol(Assembler& as, std::int32_t number, std::int32_t value, std::int32_t kind)
{
  SymbolEntry& entry = as.symbol_table[static_cast<std::size_t>(number)];
  entry.value = value;
  entry.kind = kind;
}

std::int32_t symbol_value(const Assembler& as, std::int32_t number)
{
  return as.symbol_table[static_cast<std::size_t>(number)].value;
}

std::int32_t symbol_kind(const Assembler& as, std::int32_t number)
{
  return as.symbol_table[static_cast<std::size_t>(number)].kind;
}

std::string_view symbol_name(const Assembler& as, std::int32_t number)
{
  return as.symbol_table[static_cast<std::size_t>(number)].name.data();
}

}  // namespace vesk

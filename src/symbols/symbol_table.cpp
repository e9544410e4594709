// The symbol table: a fixed array of entries indexed by symbol number, and an
// open-addressing index of 2003 buckets over their names with linear probing.
#include <cstring>

#include "vesk/bytes.h"
#include "vesk/diagnostics.h"
#include "vesk/symbols.h"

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

// The key of a name of fewer than 32 bytes: a name of up to eight is one
// word, read whole, as a token's read-ahead allows, and cut to its length;
// the last word of a longer name is the eight bytes that end it, shifted
// down past those that the word before holds. Inlined into each lookup, so
// that the key stays in registers.
[[gnu::always_inline]] inline NameKey key_of(Token name)
{
  using bytes::load_word;
  // A label's name starts a byte into its token.
  static_assert(sizeof(std::uint64_t) + 1 <= Token::READ_AHEAD);
  const char* p = name.data();
  std::size_t n = name.size();
  NameKey key{{0, 0, 0, 0}, 0};
  std::array<std::uint64_t, 4>& w = key.words;
  if (n <= 8) {
    w[0] = load_word(p) & bytes::LOW_BYTES[n];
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
  for (std::size_t i = 0; i < words; ++i) differ |= bytes::load_word(p + 8 * i) ^ key.words[i];
  if constexpr (words < 4) differ |= bytes::load_word(p + 8 * words);
  return differ == 0;
}

// Mnemonics are looked up for every instruction, so a predefined name is
// found without the probe: a hash without collisions over their first four
// bytes gives the symbol number that the loading order gives each, which is
// then checked against the table itself. The multiplier was found by trying
// odd ones in turn; the compiler checks that it still fits the names.
constexpr std::size_t PREDEFINED_SLOTS = 256;
constexpr std::uint32_t PREDEFINED_MULTIPLIER = 0xD1368E31U;

constexpr std::size_t predefined_slot(std::uint64_t first_word)
{
  return (static_cast<std::uint32_t>(first_word) * PREDEFINED_MULTIPLIER) >> 24;
}

constexpr std::uint64_t first_word(std::string_view name)
{
  std::uint64_t word = 0;
  for (std::size_t i = name.size(); i-- > 0;) word = word << 8 | static_cast<unsigned char>(name[i]);
  return word;
}

// By slot: the symbol number of the predefined name there, 0 for none.
constexpr std::array<std::uint8_t, PREDEFINED_SLOTS> predefined_numbers = [] {
  std::array<std::uint8_t, PREDEFINED_SLOTS> numbers{};
  for (std::size_t k = 0; k < PREDEFINED_NAMES.size(); ++k) {
    numbers[predefined_slot(first_word(PREDEFINED_NAMES[k].name.text()))] = static_cast<std::uint8_t>(k + 1);
  }
  return numbers;
}();

constexpr bool predefined_slots_are_distinct()
{
  std::array<bool, PREDEFINED_SLOTS> taken{};
  for (const PredefinedName& row : PREDEFINED_NAMES) {
    std::size_t slot = predefined_slot(first_word(row.name.text()));
    if (taken[slot]) return false;
    taken[slot] = true;
  }
  return true;
}
static_assert(predefined_slots_are_distinct(), "two predefined names share a slot: choose another multiplier");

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

}  // namespace

std::int32_t symbol_hash(Token name)
{
  return name.size() < NAME_SIZE ? start_bucket(key_of(name)) : 0;
}

std::int32_t intern_symbol(Assembler& as, Token name)
{
  if (name.size() >= NAME_SIZE) fatal_error(MSG_NAME_TOO_LONG);
  NameKey key = key_of(name);
  std::int32_t h = probe(as, key, name.size());
  std::int32_t& bucket = as.bucket_table[static_cast<std::size_t>(h)];
  if (bucket != 0) return bucket;
  if (as.symbol_count + 1 >= SYMBOL_TABLE_SIZE) fatal_error(MSG_SYMBOL_TABLE_FULL);
  std::int32_t number = ++as.symbol_count;
  bucket = number;
  SymbolEntry& entry = as.symbol_table[static_cast<std::size_t>(number)];
  std::memcpy(entry.name.data(), key.words.data(), NAME_SIZE);
  entry.value = UNDEFINED_VALUE;
  entry.kind = KIND_USER;
  return number;
}

std::int32_t find_symbol(const Assembler& as, Token name)
{
  // A name too long to be stored cannot be present.
  if (name.size() >= NAME_SIZE) return -1;
  NameKey key = key_of(name);
  if (name.size() <= 8) {
    std::int32_t n = predefined_numbers[predefined_slot(key.words[0])];
    if (n != 0 && n <= as.symbol_count && holds<1>(as.symbol_table[static_cast<std::size_t>(n)], key)) return n;
  }
  std::int32_t bucket = as.bucket_table[static_cast<std::size_t>(probe(as, key, name.size()))];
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

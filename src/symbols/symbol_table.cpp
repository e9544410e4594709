// The symbol table: a fixed array of entries indexed by symbol number, and an
// open-addressing index of 2003 buckets over their names with linear probing.
#include <cstring>

#include "vesk/driver.h"
#include "vesk/symbols.h"

namespace vesk {
namespace {

// A name of at most 31 characters as the table stores it: NUL-padded to the
// full 32 bytes of SymbolEntry::name, so that hashing and comparing it are a
// few word operations rather than a loop over its bytes.
using NameKey = std::array<char, NAME_SIZE>;

// Copies the n bytes at `from` to `to`, 0 < n < 32, as two copies of a fixed
// size that overlap in the middle: a few moves rather than a call.
template <std::size_t size>
void copy_ends(char* to, const char* from, std::size_t n)
{
  std::memcpy(to, from, size);
  std::memcpy(to + n - size, from + n - size, size);
}

NameKey key_of(std::string_view name)
{
  NameKey key{};
  std::size_t n = name.size();
  if (n >= 16) {
    copy_ends<16>(key.data(), name.data(), n);
  } else if (n >= 8) {
    copy_ends<8>(key.data(), name.data(), n);
  } else if (n >= 4) {
    copy_ends<4>(key.data(), name.data(), n);
  } else if (n > 0) {
    // One to three bytes: the first, the middle and the last.
    key[0] = name[0];
    key[n / 2] = name[n / 2];
    key[n - 1] = name[n - 1];
  }
  return key;
}

std::int32_t hash_key(const NameKey& key)
{
  // Multiply-xor over the four words, then the high bits, which mix best. A
  // plain byte sum would crowd names of one length (LOOP_1 to LOOP_999) into
  // a narrow band of buckets, and linear probing would then walk hundreds of
  // entries per lookup.
  std::uint64_t h = 0;
  for (std::size_t i = 0; i < NAME_SIZE; i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, key.data() + i, sizeof w);
    h = (h ^ w) * 0x9E3779B97F4A7C15U;
  }
  return static_cast<std::int32_t>((h >> 32) % static_cast<std::uint64_t>(BUCKET_COUNT));
}

// The bucket that holds the name, or the empty bucket where it would go.
// Entries' names are NUL-padded too, so one 32-byte compare decides.
std::int32_t probe(const Assembler& as, const NameKey& key)
{
  std::int32_t h = hash_key(key);
  for (std::int32_t n = 0; (n = as.bucket_table[static_cast<std::size_t>(h)]) != 0;) {
    if (std::memcmp(as.symbol_table[static_cast<std::size_t>(n)].name.data(), key.data(), NAME_SIZE) == 0) return h;
    h = h + 1 == BUCKET_COUNT ? 0 : h + 1;
  }
  return h;
}

}  // namespace

std::int32_t symbol_hash(std::string_view name)
{
  return name.size() < NAME_SIZE ? hash_key(key_of(name)) : 0;
}

std::int32_t intern_symbol(Assembler& as, std::string_view name)
{
  if (name.size() >= NAME_SIZE) fatal_error(as, MSG_NAME_TOO_LONG);
  NameKey key = key_of(name);
  std::int32_t h = probe(as, key);
  std::int32_t& bucket = as.bucket_table[static_cast<std::size_t>(h)];
  if (bucket != 0) return bucket;
  if (as.symbol_count + 1 >= SYMBOL_TABLE_SIZE) fatal_error(as, MSG_SYMBOL_TABLE_FULL);
  std::int32_t number = ++as.symbol_count;
  bucket = number;
  SymbolEntry& entry = as.symbol_table[static_cast<std::size_t>(number)];
  entry.name = key;
  entry.value = UNDEFINED_VALUE;
  entry.kind = KIND_USER;
  return number;
}

std::int32_t find_symbol(const Assembler& as, std::string_view name)
{
  // A name too long to be stored cannot be present.
  if (name.size() >= NAME_SIZE) return -1;
  std::int32_t bucket = as.bucket_table[static_cast<std::size_t>(probe(as, key_of(name)))];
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

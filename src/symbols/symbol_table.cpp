// The symbol table: a fixed array of entries indexed by symbol number, and an
// open-addressing index of 2003 buckets over their names with linear probing.
#include <cstring>

#include "vesk/driver.h"
#include "vesk/symbols.h"

namespace vesk {
namespace {

// The bucket that holds `name`, or the empty bucket where it would go.
std::int32_t probe(const Assembler& as, std::string_view name)
{
  std::int32_t h = symbol_hash(name);
  while (as.bucket_table[static_cast<std::size_t>(h)] != 0) {
    if (symbol_name(as, as.bucket_table[static_cast<std::size_t>(h)]) == name) return h;
    h = (h + 1) % BUCKET_COUNT;
  }
  return h;
}

}  // namespace

std::int32_t symbol_hash(std::string_view name)
{
  std::int32_t sum = 0;
  for (char c : name) sum += static_cast<signed char>(c);
  // Bytes of 0x80 and above count as negative; keep the bucket in range.
  return ((sum % BUCKET_COUNT) + BUCKET_COUNT) % BUCKET_COUNT;
}

std::int32_t intern_symbol(Assembler& as, std::string_view name)
{
  if (name.size() >= NAME_SIZE) fatal_error(as, MSG_NAME_TOO_LONG);
  std::int32_t h = probe(as, name);
  std::int32_t& bucket = as.bucket_table[static_cast<std::size_t>(h)];
  if (bucket != 0) return bucket;
  if (as.symbol_count + 1 >= SYMBOL_TABLE_SIZE) fatal_error(as, MSG_SYMBOL_TABLE_FULL);
  std::int32_t number = ++as.symbol_count;
  bucket = number;
  SymbolEntry& entry = as.symbol_table[static_cast<std::size_t>(number)];
  std::memcpy(entry.name.data(), name.data(), name.size());
  entry.name[name.size()] = '\0';
  entry.value = UNDEFINED_VALUE;
  entry.kind = KIND_USER;
  return number;
}

std::int32_t find_symbol(const Assembler& as, std::string_view name)
{
  // A name too long to be stored cannot be present.
  if (name.size() >= NAME_SIZE) return -1;
  std::int32_t bucket = as.bucket_table[static_cast<std::size_t>(probe(as, name))];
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

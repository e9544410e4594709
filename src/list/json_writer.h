// JSON written as it goes, laid out as nlohmann-json's dump(2) lays it out
// (two spaces a level, "key": value, [] and {} when empty), so that a
// document of any size takes no memory beyond its open containers.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "list.h"

namespace vesk::list {

// Writes the JSON string of `text`: quotes, escapes for '"', '\' and the
// control characters, and U+FFFD for each byte that is no part of valid
// UTF-8, so that the document is valid whatever the bytes.
void write_json_string(Writer& out, std::string_view text);

class JsonWriter {
 public:
  explicit JsonWriter(Writer& out) : out_(out) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // The name of the next member of the open object.
  JsonWriter& key(std::string_view name);

  void value(std::string_view text);
  void value(const char* text) { value(std::string_view(text)); }
  void value(bool truth);
  void null();
  // Numbers of any integer type.
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) void value(T number)
  {
    start_value();
    out_ << number;
  }
  template <typename T>
  void value(const std::optional<T>& maybe)
  {
    if (maybe) {
      value(*maybe);
    } else {
      null();
    }
  }

  // A member in one call: key(name) and then its value.
  template <typename T>
  void member(std::string_view name, const T& v)
  {
    key(name).value(v);
  }
  void null_member(std::string_view name) { key(name).null(); }

  // After the outermost value: the newline that ends the document.
  void end_document() { out_ << '\n'; }

 private:
  void open(char bracket);
  void close(char bracket);
  // What goes before a value: nothing after a key, else a new line in the
  // open array (after a comma unless it is the first).
  void start_value();
  void new_line();

  Writer& out_;
  std::vector<bool> empty_;  // for each open container, whether it is still empty
  bool after_key_ = false;
};

}  // namespace vesk::list

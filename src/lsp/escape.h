// Source bytes made fit for the protocol: valid UTF-8 for JSON strings, and
// Markdown or plain text that shows them as written.
#pragma once

#include <string>
#include <string_view>

namespace vesk::lsp {

// The bytes as valid UTF-8: each byte that starts no valid sequence becomes
// the text \xHH.
std::string valid_utf8(std::string_view bytes);

// Appends the JSON string literal of valid_utf8(bytes), quotes and all.
void append_json_string(std::string& out, std::string_view bytes);

// The bytes as Markdown text that shows them as written: valid_utf8, with
// control characters shown as \xHH, and a backslash only before a
// character that would otherwise change the rendering: always \, a
// backtick, *, ~ and <; [ (a link); & before a name or # (an entity); _
// unless inside a word. With `line_start`, where the bytes begin a line,
// also a first #, -, +, =, > or a "1." or "1)" that would start a block.
// A comma, colon or question mark stays as it is.
std::string markdown_text(std::string_view bytes, bool line_start = false);

// The bytes as plain text: valid_utf8, with control characters shown as
// \xHH, so that no byte of a name breaks a line.
std::string plain_text(std::string_view bytes);

}  // namespace vesk::lsp

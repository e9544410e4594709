// Source bytes made fit for the protocol: valid UTF-8 for JSON strings, and
// Markdown that shows them as written.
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
// every ASCII punctuation character escaped by a backslash (so `*`, `<`,
// a backtick and the backslash of \xHH show as themselves) and control
// characters shown as \xHH.
std::string markdown_text(std::string_view bytes);

}  // namespace vesk::lsp

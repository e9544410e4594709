// What the server offers for editing a document, as the protocol's JSON:
// completion, signature help, rename, quick fixes and inlay hints, all from
// the document's analysis.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "document.h"
#include "text.h"

namespace vesk::lsp {

using nlohmann::json;

json completion(const Document& doc, std::size_t offset, Encoding encoding);
json signature_help(const Document& doc, std::size_t offset);

json prepare_rename(const Document& doc, std::size_t offset, Encoding encoding);

// A rename's workspace edit, or why it is refused.
struct RenameOutcome {
  json edit;
  std::string refusal;  // empty when the rename is made
};
RenameOutcome rename(const Document& doc, std::string_view uri, std::size_t offset, std::string_view new_name,
                     Encoding encoding);

// The quick fixes for the diagnostics whose ranges meet [begin, end].
json code_actions(const Document& doc, std::string_view uri, std::size_t begin, std::size_t end, Encoding encoding);

// Each instruction's and data word's address and object line, for the
// statements that start in [begin, end].
json inlay_hints(const Document& doc, std::size_t begin, std::size_t end, Encoding encoding);

// The edits that align labels, mnemonics, operands and comments in
// columns. Only blanks within a line change, and only on lines where that
// cannot change what vesk makes of the source.
json formatting(const Document& doc, Encoding encoding);

}  // namespace vesk::lsp

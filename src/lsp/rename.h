// Renaming a label or symbol, proven like a fix: the edits are made on a
// copy, and the copy's analysis must be the document's apart from the
// name, or the rename is refused with the reason.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document.h"

namespace vesk::lsp {

// The bytes of the label or symbol name under an offset that a rename
// would change; nullopt where there is none.
std::optional<SourceRange> rename_range(const Document& doc, std::size_t offset);

struct Rename {
  std::vector<TextEdit> edits;  // in source order; none when refused
  std::string refusal;          // why it is refused, or empty
};
// The edits that give the name under an offset the new name everywhere it
// stands, once proven to change nothing else.
Rename rename_edits(const Document& doc, std::size_t offset, std::string_view new_name);

}  // namespace vesk::lsp

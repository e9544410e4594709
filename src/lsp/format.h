// Formatting in columns, proven: the edits are made on a copy, and vesk's
// outcome for the copy (its object text, its first diagnostic, how it
// ends) must be the document's byte for byte; a line whose change would
// alter it is left as it is.
#pragma once

#include <vector>

#include "document.h"

namespace vesk::lsp {

// The edits that align labels, mnemonics, operands and comments in
// columns, in source order. Only blanks within a line change.
std::vector<TextEdit> format_edits(const Document& doc);

}  // namespace vesk::lsp

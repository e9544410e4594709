// What the server publishes about a document unasked: its diagnostics,
// as JSON text, which a JSON tree would take a hundred times the memory of.
#pragma once

#include <string>
#include <string_view>

#include "document.h"
#include "text.h"

namespace vesk::lsp {

// A diagnostic's message for the client: vesk's words on the first line;
// on the second the code's help in its last sentence, which says how to
// mend it, and that the hover tells more, for the clients that show the
// message alone.
std::string diagnostic_message(const Diagnostic& d);

// Every error and warning, as the JSON text of the array. `reference` is
// the file: URI of the language reference, empty when it is not installed.
std::string diagnostics(const Document& doc, Encoding encoding, std::string_view reference);

}  // namespace vesk::lsp

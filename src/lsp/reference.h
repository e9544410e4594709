// Where the language reference is, for the links of the diagnostics' codes.
#pragma once

#include <string>

namespace vesk::lsp {

// The file: URI of the installed language reference beside the program at
// the absolute path `program` (<dir>/../share/doc/vesk/language.md), or
// empty if that file does not exist.
std::string reference_uri(const std::string& program);

// A file: URI for an absolute path, with the bytes that a URI cannot hold
// percent-encoded.
std::string file_uri(const std::string& path);

}  // namespace vesk::lsp

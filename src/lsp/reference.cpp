#include "reference.h"

#include <sys/stat.h>

#include <string_view>

namespace vesk::lsp {

std::string file_uri(const std::string& path)
{
  constexpr std::string_view digits = "0123456789ABCDEF";
  constexpr std::string_view kept = "-._~/!$&'()*+,;=:@";
  std::string uri = "file://";
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 kept.find(c) != std::string_view::npos;
    if (plain) {
      uri += c;
    } else {
      uri += '%';
      uri += digits[byte >> 4U];
      uri += digits[byte & 0xFU];
    }
  }
  return uri;
}

std::string reference_uri(const std::string& program)
{
  // <dir>/.. as the path's text: the directory above the program's, found
  // without std::filesystem, whose locale machinery would cost more at
  // start-up than the rest of the server.
  std::string dir = program.substr(0, program.rfind('/'));
  std::string reference = dir.substr(0, dir.rfind('/')) + "/share/doc/vesk/language.md";
  struct stat status {};
  if (::stat(reference.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  return file_uri(reference);
}

}  // namespace vesk::lsp

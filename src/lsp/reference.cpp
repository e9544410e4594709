#include "reference.h"

#include <string_view>
#include <system_error>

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

std::string reference_uri(const std::filesystem::path& program)
{
  std::filesystem::path reference =
      (program.parent_path() / ".." / "share" / "doc" / "vesk" / "language.md").lexically_normal();
  std::error_code error;
  if (!std::filesystem::is_regular_file(reference, error)) return {};
  return file_uri(reference.string());
}

}  // namespace vesk::lsp

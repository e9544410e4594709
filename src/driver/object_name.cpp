// The object file name that belongs to a source path.
#include <string>

#include "vesk/driver.h"

namespace vesk {

std::string make_object_name(std::string_view input_name)
{
  // Only the file-name component loses its suffix, so "./prog.s" and
  // "dir.old/prog.s" keep their directories; a leading "." names a hidden
  // file rather than starting a suffix.
  std::size_t slash = input_name.rfind('/');
  std::size_t component = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = input_name.find('.', component + 1);
  std::string name(input_name.substr(0, dot));
  name += ".obj";
  return name;
}

}  // namespace vesk

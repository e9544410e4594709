/*
 * Checks make_object_name as a plain mapping from string to string: a table of names fixes where
 * the suffix is cut, and a 5000-character stem shows that length does not matter.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "vesk/driver.h"

namespace vesk {
namespace {

TEST(ObjectName, DropsTheSuffixOfTheFileNameComponentOnly)
{
  // The cut is at the first dot after the last slash, a leading dot not counted: a.b.c gives
  // a.obj, .hidden keeps its whole name.
  const auto cases = std::to_array<std::pair<const char*, const char*>>({
      {"prog.s", "prog.obj"},
      {"prog", "prog.obj"},
      {"prog.", "prog.obj"},
      {"a.b.c", "a.obj"},
      {"src/prog.s", "src/prog.obj"},
      {"dir.old/prog.s", "dir.old/prog.obj"},
      {"./prog.s", "./prog.obj"},
      {"../src/prog.s", "../src/prog.obj"},
      {".hidden.s", ".hidden.obj"},
      {".hidden", ".hidden.obj"},
      {"d/.x.s", "d/.x.obj"},
      {"/abs/p.q/r.s", "/abs/p.q/r.obj"},
      {"", ".obj"},
  });
  for (const auto& [input, expected] : cases) EXPECT_EQ(make_object_name(input), expected) << input;
}

TEST(ObjectName, IsNeverTruncated)
{
  std::string stem(5000, 'n');
  EXPECT_EQ(make_object_name(stem + ".s"), stem + ".obj");
}

}  // namespace
}  // namespace vesk

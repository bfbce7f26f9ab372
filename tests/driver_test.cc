/*
 * Checks that ProgramFolder cuts a path at its last slash, turns backslashes into slashes, and
 * keeps the slash after a colon: "C:/prog" gives "C:/", not "C:".
 */
#include "driver/driver.h"

#include <gtest/gtest.h>

namespace hexdelta {
namespace {

TEST(ProgramFolder, TextBeforeTheLastSlash) {
  const struct {
    const char* executable;
    const char* folder;
  } cases[] = {
      {"/usr/bin/hexdelta", "/usr/bin"},
      {"C:/tools/prog", "C:/tools"},
      {"C:/prog", "C:/"},
      {"C:\\tools\\prog", "C:/tools"},
      {"prog", ""},
      {"/prog", ""},
      {"a/b/", "a/b"},
      {"x:/y:/z", "x:/y:/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProgramFolder(c.executable), c.folder) << c.executable;
}

}  // namespace
}  // namespace hexdelta

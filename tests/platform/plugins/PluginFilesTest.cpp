/*
 * Checks how paths are tied to one plug-in folder in both directions: one call turns a recorded
 * path into an absolute one under the folder, the other turns an absolute one into what gets
 * recorded.
 */
#include <gtest/gtest.h>

#include "platform/plugins/PluginFiles.h"

using namespace ambio::platform::lv2;

namespace {
const std::string kFolder = "/data/Tessaro Ambio/Plugins/x";
}

// The folder plus y/file is .../Plugins/xy/file: it shares the folder's leading characters yet
// lies outside, so just its last name is kept. Where no usable name is left, file stands in.
TEST(PluginFiles, StatePathsResolveInsideTheFolder) {
  struct Case {
    const char* name;
    std::string statePath;
    std::string expected;
  } cases[] = {
      {"relative", "memo.txt", kFolder + "/memo.txt"},
      {"relative in a subfolder", "a/b.wav", kFolder + "/a/b.wav"},
      {"absolute inside", kFolder + "/a/../c.wav", kFolder + "/c.wav"},
      {"absolute outside", "/home/user/.ssh/id_rsa", kFolder + "/id_rsa"},
      {"climbing out", "../../../../etc/passwd", kFolder + "/passwd"},
      {"the folder itself", kFolder, kFolder + "/x"},
      {"sibling with the same prefix", kFolder + "y/file", kFolder + "/file"},
      {"empty", "", kFolder + "/file"},
      {"only dots", "..", kFolder + "/file"},
  };
  for (const auto& c : cases) EXPECT_EQ(confinedAbsolutePath(kFolder, c.statePath), c.expected) << c.name;
}

TEST(PluginFiles, StateRecordsPathsRelativeToTheFolderOrOnlyTheirName) {
  EXPECT_EQ(confinedAbstractPath(kFolder, kFolder + "/a/b.wav"), "a/b.wav");
  EXPECT_EQ(confinedAbstractPath(kFolder, "/home/user/song.wav"), "song.wav");
  EXPECT_EQ(confinedAbstractPath(kFolder, kFolder + "/../other/k.wav"), "k.wav");
}

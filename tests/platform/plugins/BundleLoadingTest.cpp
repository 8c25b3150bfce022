// Installed bundles that lilv itself cannot read without crashing are left out, and the rest of
// the search path still loads. tests/lv2-crash, on this test's LV2_PATH, holds one such bundle.
#include <gtest/gtest.h>

#include <QDir>

#include "TestPlugins.h"
#include "platform/plugins/Lv2Bundles.h"

using namespace ambio;
using namespace ambio::testing;

namespace {

const std::string kCrashFolder = AMBIO_LV2_CRASH_DIR;
const std::string kUnreadable = kCrashFolder + "/ambio_test_unreadable.lv2/";

}  // namespace

TEST(BundleLoading, TheCatalogueListsEveryOtherPlugInOfThePath) {
  EXPECT_TRUE(installed("https://tessaro.example/lv2/test-crash"));
  EXPECT_TRUE(installed(kGainUri));
  EXPECT_FALSE(installed("https://tessaro.example/lv2/test-unreadable"));
}

TEST(BundleLoading, AManifestLilvCannotReadIsLeftOut) {
  struct Case {
    std::string bundle;
    bool readable;
  };
  const std::vector<Case> cases = {
      {kUnreadable, false},
      {kCrashFolder + "/ambio_test_crash.lv2/", true},
      {kCrashFolder + "/no-such-bundle/", true},  // nothing for lilv to read either
  };
  for (const Case& test : cases) EXPECT_EQ(platform::lv2::manifestReadable(test.bundle), test.readable) << test.bundle;

  LilvWorld* world = lilv_world_new();
  EXPECT_EQ(platform::lv2::loadBundles(world, kCrashFolder), std::vector<std::string>{kUnreadable});
  std::vector<std::string> uris;
  const LilvPlugins* plugins = lilv_world_get_all_plugins(world);
  LILV_FOREACH(plugins, i, plugins) uris.push_back(lilv_node_as_uri(lilv_plugin_get_uri(lilv_plugins_get(plugins, i))));
  EXPECT_EQ(uris.size(), 11u);  // the six crashing and five hanging plug-ins, loaded bundle by bundle
  lilv_world_free(world);
}

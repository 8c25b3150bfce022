/*
 * Checks when an Updates object holds an update controller and what BundleInfo makes of its input.
 * The table test feeds Updates hand-made maps, and another test feeds it what BundleInfo::load
 * returns.
 */
#include <gtest/gtest.h>

#include "shell/app/BundleInfo.h"
#include "shell/app/Updates.h"

using namespace ambio;

TEST(Updates, AControllerExistsOnlyWithFeedAndKeyOutsideScreenshotMode) {
  const QString feed = BundleInfo::updateFeedKey, key = BundleInfo::updateSigningKey;
  const QVariantMap both{{feed, "https://updates.example/appcast.xml"}, {key, "c2lnbg=="}};
  // Having both keys is what counts, not their contents: two empty strings still give a
  // controller, while either key alone gives none.
  struct Case {
    const char* name;
    QVariantMap info;
    bool screenshot;
    bool controller;
  } cases[] = {
      {"both entries", both, false, true},
      {"screenshot mode", both, true, false},
      {"feed only", {{feed, "x"}}, false, false},
      {"key only", {{key, "x"}}, false, false},
      {"empty values still count", {{feed, ""}, {key, ""}}, false, true},
      {"nothing", {}, false, false},
  };
  for (const auto& c : cases) {
    Updates updates(c.info, c.screenshot);
    EXPECT_EQ(updates.controller() != nullptr, c.controller) << c.name;
    if (updates.controller()) {
      // Nothing here starts the controller, so it must already be running when the Updates
      // constructor returns.
      EXPECT_TRUE(updates.controller()->started()) << c.name;
    }
  }
}

TEST(Updates, TheDefaultBundleDeclaresNoUpdates) {
  const QVariantMap info = BundleInfo::load();
  EXPECT_EQ(info.value("CFBundleName").toString(), QStringLiteral("Tessaro Ambio"));
  EXPECT_EQ(Updates(info, false).controller(), nullptr);
}

TEST(BundleInfo, UnreadableInformationIsEmpty) {
  // Text that is not JSON and valid JSON with an array at the top both end as an empty map.
  EXPECT_TRUE(BundleInfo::parse("not json").isEmpty());
  EXPECT_TRUE(BundleInfo::parse("[1, 2]").isEmpty());
  EXPECT_EQ(BundleInfo::parse(R"({"a": 1})").value("a").toInt(), 1);
}

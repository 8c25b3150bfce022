#include "platform/defaults/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ambio::platform {
namespace {

class UserDefaultsFile : public ::testing::Test {
 protected:
  QString path() const { return dir_.filePath("cfg/defaults.plist"); }
  QTemporaryDir dir_;
};

TEST_F(UserDefaultsFile, ValuesSurviveAReopenWithTheirKinds) {
  {
    UserDefaults defaults(path());
    defaults.set("audio.volumeDb", -12.5);
    defaults.set("audio.muted", true);
    defaults.set("debug.statusPath", "/tmp/estado.txt");
    defaults.set("speakers.config.v1", QByteArray("{\"deviceUID\":\"X\"}"));
    defaults.set("count", 7);
    defaults.set("speakers.activeProfile.v1", DefaultsDictionary{{"UID", "0F8FAD5B-D9CB-469F-A165-70867728950E"}});
    defaults.set("list", DefaultsArray{1, "dos"});
  }
  UserDefaults reopened(path());
  EXPECT_EQ(reopened.doubleValue("audio.volumeDb"), -12.5);
  EXPECT_EQ(reopened.boolValue("audio.muted"), true);
  EXPECT_EQ(reopened.stringValue("debug.statusPath"), QString("/tmp/estado.txt"));
  EXPECT_EQ(reopened.dataValue("speakers.config.v1"), QByteArray("{\"deviceUID\":\"X\"}"));
  EXPECT_EQ(reopened.integerValue("count"), 7);
  EXPECT_EQ(reopened.value("count")->kind(), DefaultsValue::Kind::Integer);
  EXPECT_EQ(reopened.dictionaryValue("speakers.activeProfile.v1"),
            DefaultsDictionary({{"UID", "0F8FAD5B-D9CB-469F-A165-70867728950E"}}));
  EXPECT_EQ(reopened.arrayValue("list"), DefaultsArray({1, "dos"}));
}

}  // namespace
}  // namespace ambio::platform

/*
 * Checks a settings store that keeps typed values under string keys, in memory and, when it is
 * given a path, in a property list on disk. The file tests share a fixture whose temporary folder
 * holds that path: they set values through one store and read them back through a second one
 * opened on the same path, or look at the bytes on disk. The remaining tests use stores without a
 * path to pin which typed read accepts which stored kind, and to swap the process-wide store.
 */
#include "platform/defaults/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/defaults/PropertyList.h"

namespace ambio::platform {
namespace {

// GoogleTest builds a new fixture for each test, so each has its own temporary folder, which dir_
// deletes with its content at the end. The subfolder tessaro-ambio is absent at first; the tests
// that reopen a store without calling writeFile rely on the store to create it.
class UserDefaultsFile : public ::testing::Test {
 protected:
  QString path() const { return dir_.filePath("tessaro-ambio/defaults.plist"); }
  // Hidden is needed so that a leftover temporary whose name starts with a dot is listed too.
  QStringList filesInFolder() const { return QDir(dir_.filePath("tessaro-ambio")).entryList(QDir::Files | QDir::Hidden); }
  // A failed ASSERT leaves this helper only: the failure is recorded, but the calling test runs
  // on. The local QFile closes on return, so the bytes are written out before a store opens the
  // path.
  void writeFile(const QByteArray& bytes) const {
    QDir().mkpath(dir_.filePath("tessaro-ambio"));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QByteArray readFile(const QString& name) const {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QTemporaryDir dir_;
};

TEST_F(UserDefaultsFile, ValuesSurviveAReopenWithTheirKinds) {
  {
    // This store's scope ends before the second store opens, so the values read back have come
    // through the file and not from this object's memory.
    UserDefaults defaults(path());
    defaults.set("audio.volumeDb", -12.5);
    defaults.set("audio.muted", true);
    defaults.set("debug.statusPath", "/tmp/estado − «1».txt");
    defaults.set("speakers.config.v1", QByteArray("{\"deviceUID\":\"X\"}"));
    defaults.set("count", 7);
    // doubleValue would read 7 as 7.0 and integerValue would read 3.0 as 3, so only the kind()
    // checks below show whether the two number kinds stayed apart on disk.
    defaults.set("whole", 3.0);
    defaults.set("speakers.activeProfile.v1", DefaultsDictionary{{"UID", "0F8FAD5B-D9CB-469F-A165-70867728950E"}});
    defaults.set("list", DefaultsArray{1, "dos"});
  }
  UserDefaults reopened(path());
  EXPECT_EQ(reopened.doubleValue("audio.volumeDb"), -12.5);
  EXPECT_EQ(reopened.boolValue("audio.muted"), true);
  EXPECT_EQ(reopened.stringValue("debug.statusPath"), QString::fromUtf8("/tmp/estado − «1».txt"));
  EXPECT_EQ(reopened.dataValue("speakers.config.v1"), QByteArray("{\"deviceUID\":\"X\"}"));
  EXPECT_EQ(reopened.value("count")->kind(), DefaultsValue::Kind::Integer);
  EXPECT_EQ(reopened.value("whole")->kind(), DefaultsValue::Kind::Double);
  EXPECT_EQ(reopened.dictionaryValue("speakers.activeProfile.v1"),
            DefaultsDictionary({{"UID", "0F8FAD5B-D9CB-469F-A165-70867728950E"}}));
  EXPECT_EQ(reopened.arrayValue("list"), DefaultsArray({1, "dos"}));
}

TEST_F(UserDefaultsFile, RemoveIsPersistedAndReadingWritesNothing) {
  {
    UserDefaults defaults(path());
    // EXPECT_FALSE tests that the result is empty, not that the setting is false; a stored false
    // is checked with == false, as at the end of this test.
    EXPECT_FALSE(defaults.boolValue("setup.shownOnce"));
    EXPECT_FALSE(QFile::exists(path())) << "a read or a first launch must not create the file";
    defaults.set("setup.shownOnce", true);
    defaults.set("ui.roomCollapsed", false);
    defaults.remove("setup.shownOnce");
    defaults.remove("never.set");
  }
  UserDefaults reopened(path());
  EXPECT_FALSE(reopened.contains("setup.shownOnce"));
  EXPECT_EQ(reopened.boolValue("ui.roomCollapsed"), false);
}

TEST_F(UserDefaultsFile, EveryWriteLeavesOneCompleteFileAndNoTemporaries) {
  UserDefaults defaults(path());
  for (int i = 0; i < 20; ++i) {
    // Each round stores a longer value, from 0 to 19000 bytes. The file is parsed while the store
    // is still open, so a set must have reached the disk by the time it returns.
    defaults.set("speakers.byDevice.v1", QByteArray(1000 * i, 'x'));
    const auto onDisk = PropertyList::fromBytes(readFile(path()));
    ASSERT_TRUE(onDisk && onDisk->dictionaryIf());
    EXPECT_EQ(onDisk->dictionaryIf()->at("speakers.byDevice.v1"), DefaultsValue(QByteArray(1000 * i, 'x')));
  }
  EXPECT_EQ(filesInFolder(), QStringList{"defaults.plist"});
}

TEST_F(UserDefaultsFile, UnreadableFileCountsAsEmptyAndIsKeptBeforeTheFirstWrite) {
  // The three cases fail at different depths: text in no list format, a binary header with too
  // little after it (8 characters plus 3 bytes make the length 11), and a valid list with an array
  // on top.
  const QByteArray cases[] = {
      QByteArray("garbage, not a property list"),
      QByteArray("bplist00\x01\x02\x03", 11),
      PropertyList::toBinary(DefaultsArray{1, 2}),  // readable, but not a dictionary of keys
  };
  for (const QByteArray& corrupt : cases) {
    SCOPED_TRACE(corrupt.toHex().constData());
    // The cases share one folder, so the copy kept for the previous case has to go; otherwise this
    // case would start with a copy already there.
    QFile::remove(path() + ".unreadable");
    writeFile(corrupt);
    UserDefaults defaults(path());
    EXPECT_FALSE(defaults.contains("audio.muted"));
    EXPECT_EQ(readFile(path()), corrupt) << "opening must not touch the file";

    defaults.set("audio.muted", true);
    EXPECT_EQ(readFile(path() + ".unreadable"), corrupt);
    // By now the path holds a valid list with audio.muted in it. Copying again at this write would
    // replace the kept bytes with that list.
    defaults.set("audio.volumeDb", -3.0);
    EXPECT_EQ(readFile(path() + ".unreadable"), corrupt) << "the copy is made once";

    UserDefaults reopened(path());
    EXPECT_EQ(reopened.boolValue("audio.muted"), true);
    EXPECT_EQ(reopened.doubleValue("audio.volumeDb"), -3.0);
  }
}

TEST_F(UserDefaultsFile, SeveralKeysInOneWrite) {
  {
    UserDefaults defaults(path());
    defaults.set({{"speakers.config.v1", QByteArray("{}")}, {"speakers.byDevice.v1", QByteArray("{\"A\":{}}")},
                  {"speakers.config.v1", QByteArray("{\"later\":1}")}});
  }
  UserDefaults reopened(path());
  EXPECT_EQ(reopened.dataValue("speakers.config.v1"), QByteArray("{\"later\":1}")) << "later entries win";
  EXPECT_EQ(reopened.dataValue("speakers.byDevice.v1"), QByteArray("{\"A\":{}}"));
}

TEST_F(UserDefaultsFile, AFailedWriteKeepsTheValueInMemory) {
  // A plain file where the folder should be: the write cannot happen.
  QFile blocker(dir_.filePath("tessaro-ambio"));
  // Opening for writing creates the empty file, and it stays after the close, taking the name the
  // store needs for its folder.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  UserDefaults defaults(path());
  defaults.set("audio.volumeDb", -6.0);
  EXPECT_EQ(defaults.doubleValue("audio.volumeDb"), -6.0);
  EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(UserDefaultsFile, HandWrittenXmlIsRead) {
  // The volume is typed as an integer, as a person would write -6; the double read must still give
  // -6.0.
  writeFile(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
      "<key>audio.volumeDb</key><integer>-6</integer>"
      "<key>debug.statusPath</key><string>/tmp/ambio.txt</string></dict></plist>");
  UserDefaults defaults(path());
  EXPECT_EQ(defaults.doubleValue("audio.volumeDb"), -6.0);
  EXPECT_EQ(defaults.stringValue("debug.statusPath"), QString("/tmp/ambio.txt"));
}

// What each typed read gives for each stored kind: a value of another kind is absent, except
// that numbers read across integer and double (a double as integer only when integral).
TEST(UserDefaultsReads, AnotherKindIsAbsent) {
  UserDefaults defaults;
  defaults.set("bool", true);
  defaults.set("int", 5);
  defaults.set("whole", -4.0);
  defaults.set("real", 2.5);
  // The text and the data both hold the character 1, so a read that converted by content instead
  // of going by kind would be caught.
  defaults.set("string", "1");
  defaults.set("data", QByteArray("1"));
  defaults.set("array", DefaultsArray{true});
  defaults.set("dict", DefaultsDictionary{{"a", true}});

  EXPECT_EQ(defaults.boolValue("bool"), true);
  for (const char* key : {"int", "whole", "real", "string", "data", "array", "dict", "missing"})
    EXPECT_FALSE(defaults.boolValue(key)) << key;

  EXPECT_EQ(defaults.integerValue("int"), 5);
  EXPECT_EQ(defaults.integerValue("whole"), -4);
  for (const char* key : {"bool", "real", "string", "data", "array", "dict"})
    EXPECT_FALSE(defaults.integerValue(key)) << key;

  EXPECT_EQ(defaults.doubleValue("int"), 5.0);
  EXPECT_EQ(defaults.doubleValue("real"), 2.5);
  for (const char* key : {"bool", "string", "data", "array", "dict"}) EXPECT_FALSE(defaults.doubleValue(key)) << key;

  EXPECT_EQ(defaults.stringValue("string"), QString("1"));
  EXPECT_FALSE(defaults.stringValue("data"));
  EXPECT_EQ(defaults.dataValue("data"), QByteArray("1"));
  EXPECT_FALSE(defaults.dataValue("string"));
  EXPECT_FALSE(defaults.arrayValue("dict"));
  EXPECT_FALSE(defaults.dictionaryValue("array"));
}

TEST(UserDefaultsReads, DoublesOutsideTheIntegerRangeAreNotIntegers) {
  UserDefaults defaults;
  // The largest 64-bit integer is about 9.22e18, so 9.3e18 lies just outside the range on either
  // side. Converting such a value, an infinity or a NaN to an integer is undefined in C++, so the
  // range has to be checked before the conversion.
  for (double v : {9.3e18, -9.3e18, std::numeric_limits<double>::infinity(), std::nan("")}) {
    defaults.set("x", v);
    EXPECT_FALSE(defaults.integerValue("x")) << v;
  }
  // This is -2^63, the lowest 64-bit integer, which a double holds exactly: the lower bound
  // belongs to the range.
  defaults.set("x", -9223372036854775808.0);
  EXPECT_EQ(defaults.integerValue("x"), std::numeric_limits<std::int64_t>::min());
}

TEST(UserDefaultsReads, LiteralsKeepTheirKind) {
  UserDefaults defaults;
  defaults.set("text", "yes");  // a bare pointer must not become a bool
  // A literal 0 is also a null pointer constant, so it could match a pointer parameter as well; it
  // must be stored as a number.
  defaults.set("int", 0);
  defaults.set("float", 0.5f);
  EXPECT_EQ(defaults.value("text")->kind(), DefaultsValue::Kind::String);
  EXPECT_EQ(defaults.value("int")->kind(), DefaultsValue::Kind::Integer);
  EXPECT_EQ(defaults.value("float")->kind(), DefaultsValue::Kind::Double);
}

TEST(UserDefaultsStandard, UsesTheConfigHomeAndCanBeReplaced) {
  const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!configHome.isEmpty()) {
    EXPECT_EQ(UserDefaults::defaultFilePath(), configHome + "/tessaro-ambio/defaults.plist");
  }

  UserDefaults inMemory;
  // The standard store is held by pointer and inMemory lives in this test's frame, so the previous
  // store must be put back before the test returns.
  UserDefaults* previous = UserDefaults::setStandard(&inMemory);
  UserDefaults::standard().set("audio.muted", true);
  EXPECT_EQ(inMemory.boolValue("audio.muted"), true);
  EXPECT_TRUE(inMemory.filePath().isEmpty());
  EXPECT_EQ(UserDefaults::setStandard(previous), &inMemory);
  EXPECT_NE(&UserDefaults::standard(), &inMemory);
}

}  // namespace
}  // namespace ambio::platform

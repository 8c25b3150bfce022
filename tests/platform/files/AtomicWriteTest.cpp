// A file of the application is replaced whole or not at all: whichever step of a write fails,
// the old file stays as it was and no temporary is left beside it.
#include "platform/files/AtomicWrite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <optional>

#include "support/FileSizeLimit.h"
#include "support/ReadOnlyFolder.h"

namespace ambio::platform {
namespace {

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a symbolic link holds, as written (relative or not).
QByteArray linkText(const QString& path) {
  char text[4096];
  const ssize_t n = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
  return n < 0 ? QByteArray() : QByteArray(text, n);
}

// Every entry of the folder, a file with its bytes, a folder as "<folder>", a symbolic link as
// "-> " and where it points.
std::map<QString, QByteArray> contents(const QString& folder) {
  std::map<QString, QByteArray> entries;
  const QDir dir(folder);
  for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System)) {
    if (entry.isSymLink()) entries[entry.fileName()] = "-> " + linkText(entry.filePath());
    else entries[entry.fileName()] = entry.isDir() ? QByteArray("<folder>") : readAll(entry.filePath());
  }
  return entries;
}

bool link(const QString& to, const QString& at) {
  return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()) == 0;
}

mode_t permissions(const QString& path) {
  struct stat st{};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 07777;
}

TEST(AtomicWrite, ReplacesTheWholeFileInFoldersItMakesWithTheAccessAsked) {
  const mode_t previousMask = ::umask(027);
  const struct {
    NewFileAccess access;
    mode_t mode;
  } cases[] = {{NewFileAccess::ownerOnly, 0600}, {NewFileAccess::usual, 0640}};
  for (const auto& c : cases) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("a/b");
    const QString path = folder + "/settings";
    EXPECT_EQ(writeAtomically(path, QByteArray(5000, 'x'), c.access), 0);
    EXPECT_EQ(writeAtomically(path, "short", c.access), 0);
    EXPECT_EQ(contents(folder), (std::map<QString, QByteArray>{{"settings", "short"}}));
    EXPECT_EQ(permissions(path), c.mode) << int(c.access);
  }
  ::umask(previousMask);
}

TEST(AtomicWrite, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  enum class Failing { temporary, bytes, rename };
  const struct {
    const char* step;
    Failing failing;
    int error;
  } cases[] = {
      {"the folder refuses the temporary", Failing::temporary, EACCES},
      {"the disk takes only part of the bytes", Failing::bytes, EFBIG},
      {"the target is a folder the file cannot replace", Failing::rename, EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString path = folder + "/settings";
    if (c.failing == Failing::rename) {
      ASSERT_TRUE(QDir().mkpath(path));
      ASSERT_EQ(writeAtomically(path + "/inside", "kept", NewFileAccess::usual), 0);
    } else {
      ASSERT_EQ(writeAtomically(path, "old", NewFileAccess::usual), 0);
    }
    const auto before = contents(folder);
    std::optional<test::ReadOnlyFolder> readOnly;
    std::optional<test::FileSizeLimit> sizeLimit;
    if (c.failing == Failing::temporary) {
      readOnly.emplace(folder);
      ASSERT_TRUE(readOnly->refusesWrites());
    }
    if (c.failing == Failing::bytes) sizeLimit.emplace(4);
    const int error = writeAtomically(path, QByteArray(100, 'n'), NewFileAccess::usual);
    sizeLimit.reset();
    readOnly.reset();
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(contents(folder), before);
  }
}

// A settings file kept in a dotfiles folder and linked from the settings folder stays a link:
// the write replaces the file the links end at, its temporary made beside that file.
TEST(AtomicWrite, ALinkStaysALinkAndTheFileItEndsAtIsReplaced) {
  const struct {
    const char* name;
    QString link;    // from the settings folder to the dotfiles folder, as written in the link
    bool chained;    // through a second link in the dotfiles folder
  } cases[] = {
      {"absolute", "<dotfiles>/defaults.plist", false},
      {"relative", "../dotfiles/defaults.plist", false},
      {"a link to a link", "<dotfiles>/current", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString settings = dir.filePath("settings"), dotfiles = dir.filePath("dotfiles");
    ASSERT_TRUE(QDir().mkpath(settings) && QDir().mkpath(dotfiles));
    const QString pointsTo = QString(c.link).replace("<dotfiles>", dotfiles);
    ASSERT_TRUE(link(pointsTo, settings + "/defaults.plist"));
    if (c.chained) {
      ASSERT_TRUE(link("defaults.plist", dotfiles + "/current"));
    }
    ASSERT_EQ(writeAtomically(dotfiles + "/defaults.plist", "old", NewFileAccess::ownerOnly), 0);

    EXPECT_EQ(writeAtomically(settings + "/defaults.plist", "new", NewFileAccess::ownerOnly), 0);
    EXPECT_EQ(contents(settings), (std::map<QString, QByteArray>{{"defaults.plist", "-> " + QFile::encodeName(pointsTo)}}));
    std::map<QString, QByteArray> expected{{"defaults.plist", "new"}};
    if (c.chained) expected["current"] = "-> defaults.plist";
    EXPECT_EQ(contents(dotfiles), expected) << "replaced in place, no temporary left";
  }
}

// A link that leads nowhere yet is written through when the folder it leads into exists (a fresh
// dotfiles checkout); one into a missing folder (a disk not mounted) or a loop fails, and every
// link stays as it was.
TEST(AtomicWrite, ALinkThatLeadsNowhereIsWrittenThroughOnlyIntoAFolderThatExists) {
  const struct {
    const char* name;
    QString target;  // relative to the test's folder
    int error;
  } cases[] = {
      {"the end's folder exists", "dotfiles/defaults.plist", 0},
      {"the end's folder is missing", "unmounted/disk/defaults.plist", ENOENT},
      {"a loop", "settings/loop", ELOOP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString settings = dir.filePath("settings");
    ASSERT_TRUE(QDir().mkpath(settings) && QDir().mkpath(dir.filePath("dotfiles")));
    ASSERT_TRUE(link(dir.filePath(c.target), settings + "/defaults.plist"));
    if (c.error == ELOOP) {
      ASSERT_TRUE(link(settings + "/defaults.plist", settings + "/loop"));
    }
    const auto before = contents(settings);

    EXPECT_EQ(writeAtomically(settings + "/defaults.plist", "new", NewFileAccess::ownerOnly), c.error);
    EXPECT_EQ(contents(settings), before) << "the links as they were";
    if (c.error == 0) {
      EXPECT_EQ(readAll(dir.filePath(c.target)), QByteArray("new"));
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("unmounted"))) << "no folder made where a link leads";
  }
}

}  // namespace
}  // namespace ambio::platform

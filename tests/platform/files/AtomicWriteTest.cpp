// A file of the application is replaced whole or not at all: whichever step of a write fails,
// the old file stays as it was and no temporary is left beside it.
#include "platform/files/AtomicWrite.h"

#include <sys/stat.h>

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

// Every entry of the folder, a file with its bytes, a folder as "<folder>".
std::map<QString, QByteArray> contents(const QString& folder) {
  std::map<QString, QByteArray> entries;
  const QDir dir(folder);
  for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
    entries[entry.fileName()] = entry.isDir() ? QByteArray("<folder>") : readAll(entry.filePath());
  return entries;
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

}  // namespace
}  // namespace ambio::platform

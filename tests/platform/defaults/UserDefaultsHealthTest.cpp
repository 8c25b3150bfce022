// The settings file never fails in silence: a write that cannot happen says why and is tried
// again at the next change; a damaged file is kept, every time, under a name of its own.
#include "platform/defaults/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/defaults/DefaultsRetry.h"
#include "platform/defaults/PropertyList.h"
#include "platform/time/Clock.h"
#include "support/EventLoop.h"
#include "support/ReadOnlyFolder.h"

namespace ambio::platform {
namespace {

// Each test gets its own temporary directory, removed with dir_. The settings folder inside it
// does not exist at first; it appears with the first write or through writeFile().
class DefaultsHealth : public ::testing::Test {
 protected:
  // The clock is shared by the whole process, and the destructor also runs when an ASSERT has left
  // the test early.
  ~DefaultsHealth() override { Clock::reset(); }
  QString folder() const { return dir_.filePath("tessaro-ambio"); }
  QString path() const { return folder() + "/defaults.plist"; }
  // Takes a full path, but creates only folder(): a file elsewhere needs its directory made first.
  // A failed ASSERT here leaves this helper, not the calling test.
  void writeFile(const QString& name, const QByteArray& bytes) const {
    QDir().mkpath(folder());
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // A file that cannot be opened and an empty one both give empty bytes.
  QByteArray readFile(const QString& name) const {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Reads the file afresh instead of asking UserDefaults, so it shows what was saved and not what
  // is held in memory. A file that does not parse, a root that is no dictionary and an absent key
  // all give nullopt.
  std::optional<DefaultsValue> onDisk(const QString& key) const {
    const auto root = PropertyList::fromBytes(readFile(path()));
    if (!root || !root->dictionaryIf()) return std::nullopt;
    const auto it = root->dictionaryIf()->find(key);
    if (it == root->dictionaryIf()->end()) return std::nullopt;
    return it->second;
  }
  QTemporaryDir dir_;
};

TEST_F(DefaultsHealth, AReadOnlyFolderSaysWhyOnceAndTheNextChangeAfterItIsWritableWritesAll) {
  {
    // Leaves a valid file with false in it, so that an untouched file can later be told from a
    // rewritten one.
    UserDefaults first(path());
    first.set("audio.muted", false);
  }
  UserDefaults defaults(path());
  QSignalSpy changes(defaults.healthPublished().notifier(), &PublishedNotifier::changed);
  EXPECT_EQ(defaults.health(), UserDefaults::Health{});

  test::ReadOnlyFolder readOnly(folder());
  // Permissions do not hold back every user, root for one; if writes still went through, the
  // checks below would prove nothing, so the test stops here.
  ASSERT_TRUE(readOnly.refusesWrites());
  defaults.set("audio.muted", true);
  EXPECT_EQ(defaults.boolValue("audio.muted"), true) << "the value lives on in memory";
  EXPECT_EQ(onDisk("audio.muted"), DefaultsValue(false)) << "the file as it was";
  EXPECT_EQ(defaults.health().writeFailure, QStringLiteral("no hay permiso para escribir en ") + folder());
  defaults.set("audio.volumeDb", -6.0);
  // Two changes have failed by now, but the second has the same reason as the first and publishes
  // nothing new.
  EXPECT_EQ(changes.count(), 1) << "said once, not at every change";
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"defaults.plist"}) << "no temporaries";

  readOnly.writable();
  // Only this key changes here, yet the two refused values reach the disk as well: a write saves
  // the whole set of values, not just the latest change.
  defaults.set("ui.roomCollapsed", true);
  EXPECT_FALSE(defaults.health().writeFailure) << "cleared by the write that succeeded";
  // One notice for the failure and one for its clearing.
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(onDisk("audio.muted"), DefaultsValue(true)) << "the changes made meanwhile are written too";
  EXPECT_EQ(onDisk("audio.volumeDb"), DefaultsValue(-6.0));
}

TEST_F(DefaultsHealth, EveryDamagedFileIsKeptUnderANumberAndNamedInTheHealth) {
  // The second one starts with the real header of a binary property list and then breaks off, so a
  // look at the first bytes alone would take it for a good file.
  const QByteArray damages[] = {QByteArray("first damage"), QByteArray("bplist00\x01\x02", 10), QByteArray("third")};
  const QString copies[] = {path() + ".unreadable", path() + ".unreadable.2", path() + ".unreadable.3"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Overwrites the good file left by the previous round, so each round opens with new damage
    // while the older copies are still there.
    writeFile(path(), damages[i]);
    UserDefaults defaults(path());
    EXPECT_EQ(readFile(path()), damages[i]) << "opening does not touch the file";
    // The copy is made and named on opening, before any change asks for a write.
    EXPECT_EQ(defaults.health().unreadableCopy, copies[i]);
    EXPECT_FALSE(defaults.health().writeFailure);
    defaults.set("audio.muted", true);
    EXPECT_EQ(onDisk("audio.muted"), DefaultsValue(true));
    // Checks the older copies again in each round: in the third, for example, copies 0, 1 and 2
    // must still hold their own bytes.
    for (int k = 0; k <= i; ++k) EXPECT_EQ(readFile(copies[k]), damages[k]) << "copy " << k << " kept as it was";
    // A successful write clears a write failure but not this notice.
    EXPECT_EQ(defaults.health().unreadableCopy, copies[i]) << "said for the whole run";
  }
  EXPECT_FALSE(QFile::exists(path() + ".unreadable.4"));
}

TEST_F(DefaultsHealth, TheSameDamageOpenedTwiceWithoutAWriteIsKeptOnce) {
  writeFile(path(), "damaged");
  { UserDefaults once(path()); }
  // Nothing was written in between, so the same damaged bytes are met again; the existing copy is
  // reported instead of a second one being made.
  UserDefaults twice(path());
  EXPECT_EQ(twice.health().unreadableCopy, path() + ".unreadable");
  EXPECT_FALSE(QFile::exists(path() + ".unreadable.2"));
}

TEST_F(DefaultsHealth, ADamagedFileInAReadOnlyFolderIsNeitherLostNorOverwritten) {
  writeFile(path(), "damaged");
  test::ReadOnlyFolder readOnly(folder());
  ASSERT_TRUE(readOnly.refusesWrites());
  UserDefaults defaults(path());
  EXPECT_FALSE(defaults.health().unreadableCopy);
  EXPECT_TRUE(defaults.health().writeFailure) << "the copy could not be made";
  // While no copy exists, the damaged file is the only place its bytes are kept, so this change
  // stays in memory.
  defaults.set("audio.muted", true);
  EXPECT_EQ(readFile(path()), QByteArray("damaged"));

  readOnly.writable();
  // The order inside this write matters: first the copy, then the new contents. The other way
  // round, the damaged bytes would be gone. The change refused earlier is saved along with this
  // one.
  defaults.set("audio.volumeDb", -3.0);
  EXPECT_EQ(readFile(path() + ".unreadable"), QByteArray("damaged")) << "kept before the first write";
  EXPECT_EQ(defaults.health(), (UserDefaults::Health{std::nullopt, path() + ".unreadable"}));
  EXPECT_EQ(onDisk("audio.muted"), DefaultsValue(true));
}

// A change that could not be written is not waiting for another change: it is tried again every
// few seconds while it is unsaved, and the first try that works saves it and ends the tries.
TEST_F(DefaultsHealth, AnUnsavedChangeIsTriedAgainUntilAWriteWorksWithoutAnotherChange) {
  // Set before DefaultsRetry exists, so its waiting is governed by the manual clock from the
  // start.
  Clock::setManual(true);
  {
    UserDefaults first(path());
    first.set("audio.muted", false);
  }
  UserDefaults defaults(path());
  DefaultsRetry retry(defaults);
  EXPECT_FALSE(retry.isTrying());

  test::ReadOnlyFolder readOnly(folder());
  ASSERT_TRUE(readOnly.refusesWrites());
  defaults.set("audio.muted", true);
  EXPECT_TRUE(defaults.health().unsavedChanges);
  // The retry begins by itself as soon as the change is left unsaved, with no turn of the event
  // loop in between.
  EXPECT_TRUE(retry.isTrying());
  // One full interval makes a try due while the folder still refuses writes; it fails, and the
  // change stays unsaved.
  Clock::advance(DefaultsRetry::interval);
  test::settle();
  EXPECT_TRUE(defaults.health().unsavedChanges) << "still refused";
  EXPECT_EQ(onDisk("audio.muted"), DefaultsValue(false));

  // Making the folder writable triggers nothing by itself; the change has to wait for the next
  // try.
  readOnly.writable();
  // This advance and the later one of 1 add up to exactly one interval, which pins the write to
  // its due time: nothing one unit before, saved once it is reached.
  Clock::advance(DefaultsRetry::interval - 1);
  test::settle();
  EXPECT_EQ(onDisk("audio.muted"), DefaultsValue(false)) << "not before its time";
  Clock::advance(1);
  EXPECT_TRUE(test::waitUntil([&] { return !defaults.health().unsavedChanges; }));
  EXPECT_EQ(onDisk("audio.muted"), DefaultsValue(true));
  // Equal to a fresh Health, so neither the failure nor the unsaved mark is left behind.
  EXPECT_EQ(defaults.health(), UserDefaults::Health{});
  EXPECT_FALSE(retry.isTrying());
}

TEST_F(DefaultsHealth, WritingTheUnsavedAnswersWhetherAnythingIsLeft) {
  UserDefaults defaults(path());
  EXPECT_EQ(defaults.writeUnsaved(), 0) << "nothing to write";
  EXPECT_FALSE(QFile::exists(path())) << "and nothing written";
  // This first write creates the folder, which has to exist before it can be made read-only.
  defaults.set("audio.muted", true);
  test::ReadOnlyFolder readOnly(folder());
  ASSERT_TRUE(readOnly.refusesWrites());
  defaults.set("audio.muted", false);
  // The answer is the system error number of the failed try, or 0 when nothing is left to save. No
  // new change is needed for the try: the refused false is still held in memory.
  EXPECT_EQ(defaults.writeUnsaved(), EACCES);
  readOnly.writable();
  EXPECT_EQ(defaults.writeUnsaved(), 0);
  EXPECT_EQ(onDisk("audio.muted"), DefaultsValue(false));
  EXPECT_FALSE(defaults.health().unsavedChanges);
}

// The settings file linked from a dotfiles folder stays a link, and the damaged file's copy is
// made beside the link, where the user looks for the settings.
TEST_F(DefaultsHealth, ALinkedSettingsFileStaysALink) {
  const QString dotfiles = dir_.filePath("dotfiles/ambio.plist");
  // writeFile() creates only the settings folder, so this one has to be made here.
  QDir().mkpath(dir_.filePath("dotfiles"));
  writeFile(dotfiles, "damaged");
  QDir().mkpath(folder());
  // QFile::link() takes the target first and the name of the link second.
  ASSERT_TRUE(QFile::link(dotfiles, path()));
  UserDefaults defaults(path());
  defaults.set("audio.muted", true);
  // Renaming a new file over path() would have replaced the link with a plain file, and the target
  // read here would be empty. The write has to land in the file behind the link.
  EXPECT_EQ(QFileInfo(path()).symLinkTarget(), dotfiles);
  EXPECT_EQ(onDisk("audio.muted"), DefaultsValue(true));
  EXPECT_EQ(readFile(path() + ".unreadable"), QByteArray("damaged"));
}

// What a symbolic link holds, as written; empty for what is no link.
QString linkText(const QString& path) {
  // readlink() adds no terminating null, so the text is taken by the returned length. It gives -1
  // for anything that is not a link, which becomes the empty string. As it does not follow the
  // link, it also works for links that lead nowhere or in a loop.
  char text[PATH_MAX];
  const ssize_t n = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
  return n > 0 ? QFile::decodeName(QByteArray(text, n)) : QString();
}

// A settings file linked to a file not made yet holds nothing to keep: the first write goes
// through the link when its folder exists, and otherwise names the link and where it leads; a
// loop of links says so. Either way the links stay as they were.
TEST_F(DefaultsHealth, ALinkThatLeadsNowhereIsWrittenThroughOrSaysWhy) {
  struct Case {
    const char* name;
    QString target;                     // where the link leads, below the test's folder
    std::optional<QString> failure;     // the footer's reason; none: written through
  };
  const QString unmounted = dir_.filePath("unmounted");
  const Case cases[] = {
      {"into a folder that exists", QStringLiteral("dotfiles/ambio.plist"), std::nullopt},
      {"into a folder that is not there", QStringLiteral("unmounted/ambio.plist"),
       QStringLiteral("el enlace ") + path() + QStringLiteral(" lleva a la carpeta ") + unmounted +
           QStringLiteral(", que no existe")},
      {"in a loop", QStringLiteral("tessaro-ambio/loop"),
       QStringLiteral("los enlaces simbólicos de ") + folder() + QStringLiteral(" forman un bucle")},
  };
  QDir().mkpath(dir_.filePath("dotfiles"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the links of the previous case, since QFile::link() fails when the name is already
    // taken.
    QDir(folder()).removeRecursively();
    QDir().mkpath(folder());
    const QString target = dir_.filePath(c.target);
    ASSERT_TRUE(QFile::link(target, path()));
    if (c.target.endsWith("loop")) {
      // Closes the loop: path() leads to target, and target leads back to path().
      ASSERT_TRUE(QFile::link(path(), target));
    }
    UserDefaults defaults(path());
    defaults.set("audio.muted", true);
    // In the first case both sides are nullopt, which means the file was created through the link.
    EXPECT_EQ(defaults.health().writeFailure, c.failure);
    EXPECT_EQ(defaults.health().unsavedChanges, c.failure.has_value());
    EXPECT_EQ(linkText(path()), target) << "still a link, to where it led";
    EXPECT_FALSE(QFileInfo::exists(path() + ".unreadable")) << "nothing to keep";
    if (!c.failure) {
      EXPECT_EQ(onDisk("audio.muted"), DefaultsValue(true));
    }
  }
  // The second case must fail rather than create the folder its link points into.
  EXPECT_FALSE(QFileInfo::exists(unmounted)) << "no folder made where a link leads";
}

// The folder is used only as text for the messages and need not exist. Some errors share one
// reason: EACCES and EPERM both name the permission, ENOSPC and EDQUOT both the full disk.
TEST(DefaultsFailureReason, NamesTheCommonCausesInSpanish) {
  const QString folder = QStringLiteral("/home/ana/.config/tessaro-ambio");
  struct Case {
    int error;
    QString reason;
  } cases[] = {
      {EACCES, "no hay permiso para escribir en " + folder},
      {EPERM, "no hay permiso para escribir en " + folder},
      {EROFS, "el disco de " + folder + " es de solo lectura"},
      {ENOSPC, QStringLiteral("el disco está lleno")},
      {EDQUOT, QStringLiteral("el disco está lleno")},
      {ENOTDIR, "no se puede crear la carpeta " + folder},
      {ENOENT, "la carpeta " + folder + " no existe"},
      {EIO, QStringLiteral("error de lectura o escritura del disco")},
      {ELOOP, "los enlaces simbólicos de " + folder + " forman un bucle"},
  };
  for (const Case& c : cases) EXPECT_EQ(UserDefaults::failureReason(c.error, folder), c.reason) << c.error;
  // EMFILE has no wording of its own, so it gets the general text with its number, 24 on Linux;
  // the comparison stops at the bracket.
  EXPECT_TRUE(UserDefaults::failureReason(EMFILE, folder).startsWith(QStringLiteral("error del sistema 24 (")));
}

}  // namespace
}  // namespace ambio::platform

#pragma once
// The one way the application replaces a file of its own whole: the bytes go to a temporary
// file beside the target, which is renamed over the target only once every byte is written and
// the file is closed. A reader, or a crash of the process, sees the old or the new complete
// file, never a part; a write that fails removes its temporary and leaves the old file as it
// was. There is no disk sync: the callers write on the main thread, some at every step of a
// fader drag, and a sync costs milliseconds each time; their files must outlive the process,
// not the machine (ext4 flushes a file renamed over another anyway). For that reason, and
// because it says no errno, this is not QSaveFile, which syncs at every commit.
// A symbolic link stays a link: the file it ends at is replaced, its temporary made beside that
// file (the rename must stay on one file system). A link whose end does not exist yet is written
// through when the end's folder exists; a loop of links fails with ELOOP, touching nothing.
// Any thread; two writes of the same path at once leave one of the two files whole.
#include <QByteArray>
#include <QString>

namespace ambio::platform {

// Who may read and write a file the write creates; the process's umask narrows both.
enum class NewFileAccess {
  ownerOnly,  // 0600
  usual,      // 0666, as any new file
};

// Writes `bytes` to `path`, making its missing folders first. Plain system calls, so the step
// that fails says why in errno (a full disk may only show when the file is closed). Returns 0,
// or that errno.
int writeAtomically(const QString& path, const QByteArray& bytes, NewFileAccess access);

}  // namespace ambio::platform

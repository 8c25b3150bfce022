#include "platform/files/AtomicWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ambio::platform {
namespace {

// A new file "<target>.XXXXXX" (six random letters or digits), made with `mode` so the umask
// applies as it does to any new file. Answers its descriptor, or -1 with errno set.
int createTemporary(const QByteArray& target, mode_t mode, QByteArray& temporary) {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = target + '.';
    for (int i = 0; i < 6; ++i) temporary += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;  // errno is EEXIST
}

// Every byte, or the errno of the write that failed.
int writeAll(int fd, const QByteArray& bytes) {
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += n;
  }
  return 0;
}

// The file a write replaces: `path` itself, or the end of its chain of symbolic links, so that a
// settings file linked into a dotfiles folder stays a link. A link whose end does not exist yet
// is written through, as the shell writes through one. Answers 0, or ELOOP for a chain that
// never ends (a loop), or the errno of a link that cannot be read.
int resolveLinks(const QByteArray& path, QByteArray& target) {
  target = path;
  for (int hop = 0; hop < 40; ++hop) {  // the kernel's own limit on links in a path
    struct stat st{};
    if (::lstat(target.constData(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(st.st_mode)) return 0;
    char link[PATH_MAX];
    const ssize_t n = ::readlink(target.constData(), link, sizeof link);
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) == sizeof link) return ENAMETOOLONG;
    QByteArray next(link, n);
    // A relative link is relative to the folder that holds it.
    if (!next.startsWith('/')) next = target.left(target.lastIndexOf('/') + 1) + next;
    target = next;
  }
  return ELOOP;
}

}  // namespace

int writeAtomically(const QString& path, const QByteArray& bytes, NewFileAccess access) {
  std::error_code folderError;
  std::filesystem::create_directories(QFile::encodeName(QFileInfo(path).absolutePath()).toStdString(), folderError);
  if (folderError) return folderError.value();
  // Missing folders are made for the path asked for, never where a link leads: a link into a
  // folder that is not there (a disk not mounted) fails with ENOENT and stays as it was.
  QByteArray target;
  if (const int error = resolveLinks(QFile::encodeName(QFileInfo(path).absoluteFilePath()), target)) return error;
  QByteArray temporary;
  const int fd = createTemporary(target, access == NewFileAccess::ownerOnly ? 0600 : 0666, temporary);
  if (fd < 0) return errno;
  const auto fail = [&](int error) {
    ::unlink(temporary.constData());
    return error;
  };
  if (const int error = writeAll(fd, bytes)) {
    ::close(fd);
    return fail(error);
  }
  if (::close(fd) != 0) return fail(errno);
  if (std::rename(temporary.constData(), target.constData()) != 0) return fail(errno);
  return 0;
}

}  // namespace ambio::platform

#pragma once
// A folder made read-only for the calling thread for as long as the guard lives: its mode
// loses the write bits, and a thread running as root (as CI containers do) also lays down the
// capabilities that let it write anywhere (CAP_DAC_OVERRIDE and its kin), so the folder refuses
// it as it refuses a user. Capabilities are per thread on Linux; the guard works for code that
// writes on the thread that made it. writable() lifts it early.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>

namespace ambio::test {

class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const QString& folder) : path_(QFile::encodeName(folder)) {
    struct stat st{};
    ::stat(path_.constData(), &st);
    mode_ = st.st_mode & 07777;
    ::chmod(path_.constData(), mode_ & ~mode_t(0222));
    setOverride(false);
  }
  ~ReadOnlyFolder() { writable(); }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  void writable() {
    if (!active_) return;
    setOverride(true);
    ::chmod(path_.constData(), mode_);
    active_ = false;
  }

  // Whether the folder really refuses a new file now (false would make a test meaningless).
  bool refusesWrites() const {
    const QByteArray probe = path_ + "/.probe";
    const int fd = ::open(probe.constData(), O_CREAT | O_WRONLY, 0600);
    if (fd < 0) return true;
    ::close(fd);
    ::unlink(probe.constData());
    return false;
  }

 private:
  static std::uint32_t overrideBits() {
    return (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
  }
  // Clears or restores the bits in this thread's effective set; they stay permitted, so they
  // can come back. A thread without them is left as it is.
  void setOverride(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    if (on) data[0].effective |= data[0].permitted & dropped_;
    else {
      dropped_ = data[0].effective & overrideBits();
      data[0].effective &= ~overrideBits();
    }
    ::syscall(SYS_capset, &header, data);
  }

  QByteArray path_;
  mode_t mode_ = 0755;
  std::uint32_t dropped_ = 0;
  bool active_ = true;
};

}  // namespace ambio::test

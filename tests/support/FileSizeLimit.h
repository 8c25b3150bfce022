#pragma once
// A cap on the size of every file the process writes, for as long as the guard lives: a write
// past it fails with EFBIG, as a write to a full disk fails, while creating or opening a file
// still succeeds. SIGXFSZ, which would end the process at such a write, is ignored meanwhile.
// The cap is the process's: the guard suits a test that writes no other file while it lives.
#include <sys/resource.h>

#include <csignal>

namespace ambio::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = SIG_DFL;
};

}  // namespace ambio::test

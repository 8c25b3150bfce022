#pragma once
// Helpers shared by the fuzz targets: turning one input into several stored values, keeping
// scratch files in memory, and failing loudly when a checked property does not hold (libFuzzer
// keeps the input).
#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace ambio::fuzz {

// An input holding several stored values: the parts between lines "%%", so seed files stay
// readable text that an editor can change.
inline std::vector<QByteArray> parts(const std::uint8_t* data, std::size_t size, int count) {
  const QByteArray all = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  std::vector<QByteArray> out;
  qsizetype from = 0;
  while (static_cast<int>(out.size()) + 1 < count) {
    const qsizetype at = all.indexOf("\n%%\n", from);
    if (at < 0) break;
    out.push_back(all.mid(from, at - from));
    from = at + 4;
  }
  out.push_back(all.mid(from));
  out.resize(static_cast<std::size_t>(count));
  return out;
}

// Targets that write files per input put their temporary folders on the tmpfs at /dev/shm when
// there is one (and TMPDIR names no other place): on a disk, every atomic save waits for its
// sync, which made those targets ten times slower. Call before the first QTemporaryDir.
inline void keepScratchInMemory() {
  if (std::getenv("TMPDIR") == nullptr && access("/dev/shm", W_OK | X_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
}

[[noreturn]] inline void propertyFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "property failed: %s (%s:%d)\n", what, file, line);
  std::abort();
}

}  // namespace ambio::fuzz

#define FUZZ_CHECK(cond) \
  ((cond) ? (void)0 : ::ambio::fuzz::propertyFailed(#cond, __FILE__, __LINE__))

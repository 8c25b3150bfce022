// The autostart entry in the user's configuration folder, with any content, then the program
// path the application writes into a new entry (the two parts split by a "%%" line). Reading
// any entry yields a status; a registered entry then reads as enabled and its Name and Exec
// give back exactly the display name and program written; an unregistered one is gone.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FuzzInput.h"
#include "platform/login/DesktopEntry.h"
#include "platform/login/XdgAutostart.h"

using namespace ambio::platform;

namespace {

const QString kName = QStringLiteral("tessaro-ambio.desktop");
const QString kDisplayName = QStringLiteral("Tessaro Ambio");

QTemporaryDir& configFolder() {
  static QTemporaryDir* folder = [] {
    ambio::fuzz::keepScratchInMemory();
    static QTemporaryDir made;
    return &made;
  }();
  return *folder;
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = ambio::fuzz::parts(data, size, 2);
  const QString program = QString::fromUtf8(input[1]);
  XdgAutostart autostart(configFolder().path(), kName, program, kDisplayName);

  QDir().mkpath(configFolder().filePath(QStringLiteral("autostart")));
  {
    QFile entry(autostart.entryPath());
    FUZZ_CHECK(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
    entry.write(input[0]);
  }
  const auto found = autostart.status();
  FUZZ_CHECK(found == LoginItemService::Status::enabled || found == LoginItemService::Status::notRegistered);

  FUZZ_CHECK(!autostart.registerItem());
  FUZZ_CHECK(autostart.status() == LoginItemService::Status::enabled);
  const auto keys = DesktopEntry::parseMainGroup(QString::fromUtf8(readAll(autostart.entryPath())));
  FUZZ_CHECK(keys.value(QStringLiteral("Name")) == kDisplayName);
  FUZZ_CHECK(keys.value(QStringLiteral("Type")) == QStringLiteral("Application"));
  FUZZ_CHECK(DesktopEntry::splitExec(keys.value(QStringLiteral("Exec"))) == QStringList{program});

  FUZZ_CHECK(!autostart.unregisterItem());
  FUZZ_CHECK(autostart.status() == LoginItemService::Status::notRegistered);
  return 0;
}

// The user defaults file as read at start-up: any bytes in defaults.plist. What reads is written
// back by the next change and reads again as the same values; a file that does not read is kept
// byte for byte as defaults.plist.unreadable before the first write replaces it.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FuzzInput.h"
#include "SameValues.h"
#include "platform/defaults/PropertyList.h"
#include "platform/defaults/UserDefaults.h"

using namespace ambio::platform;

namespace {

QString folder() {
  static QTemporaryDir dir;
  return dir.path();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  FUZZ_CHECK(file.write(bytes) == bytes.size());
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every stored value of the file's keys (compared with fuzz::sameValues: NaN and every double bit
// count).
DefaultsValue snapshot(const UserDefaults& defaults, const QStringList& keys) {
  DefaultsDictionary values;
  for (const QString& key : keys)
    if (auto value = defaults.value(key)) values.emplace(key, std::move(*value));
  return DefaultsValue(std::move(values));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ambio::fuzz::keepScratchInMemory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString path = folder() + QStringLiteral("/defaults.plist");
  const QString copyPath = path + QStringLiteral(".unreadable");
  QFile::remove(copyPath);
  writeFile(path, bytes);

  const auto root = PropertyList::fromBytes(bytes);
  const bool readable = root && root->dictionaryIf();
  const QString marker = QStringLiteral("fuzz.marker");
  QStringList keys;
  if (readable)
    for (const auto& [key, value] : *root->dictionaryIf())
      if (key != marker) keys.append(key);

  DefaultsValue before{DefaultsDictionary{}};
  {
    UserDefaults defaults(path);
    before = snapshot(defaults, keys);
    defaults.set(marker, DefaultsValue(true));
  }
  if (readable) {
    FUZZ_CHECK(!QFile::exists(copyPath));
  } else {
    FUZZ_CHECK(readFile(copyPath) == bytes);
  }

  UserDefaults again(path);
  FUZZ_CHECK(again.boolValue(marker) == true);
  FUZZ_CHECK(ambio::fuzz::sameValues(snapshot(again, keys), before));
  again.remove(marker);
  UserDefaults third(path);
  FUZZ_CHECK(!third.contains(marker));
  FUZZ_CHECK(ambio::fuzz::sameValues(snapshot(third, keys), before));
  return 0;
}

/*
 * Turns the traces of the last run into a list of slots to keep out, and keeps that list on disk
 * while this run goes on. The constructor parses the record and the mark, merges them with
 * settle() and writes the result; afterwards each change alters entries_ and calls write().
 * written_ mirrors what the file is known to hold, so comparing the two tells whether a write is
 * due or an earlier one failed.
 */
#include "audio/plugins/PluginRunRecord.h"

#include <QFile>
#include <algorithm>

#include "platform/files/AtomicWrite.h"
#include "platform/plugins/PluginCrashTrap.h"
#include "platform/plugins/PluginHangWatch.h"

namespace ambio {

namespace {

constexpr QByteArrayView kLoading = "loading ";
constexpr QByteArrayView kKeptOut = "kept-out ";

// Surrounding white space is allowed; text that is no identifier and the null identifier both
// count as none.
std::optional<QUuid> uuidIn(QByteArrayView text) {
  const QUuid id = QUuid::fromString(QLatin1StringView(text.trimmed()));
  return id.isNull() ? std::nullopt : std::optional(id);
}

// Appends once, dropping the oldest past the cap.
void addKeptOut(std::vector<QUuid>& list, const QUuid& id) {
  // An identifier already listed moves to the end and counts as the newest. With 32 in the list, a
  // new one makes 33 and the first is dropped.
  std::erase(list, id);
  list.push_back(id);
  if (list.size() > PluginRunRecord::kMaxKeptOut)
    list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(PluginRunRecord::kMaxKeptOut));
}

// A file that cannot be opened reads as empty, which gives no entries.
QByteArray readCapped(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(PluginRunRecord::kMaxFileBytes);
}

}  // namespace

PluginRunRecord::Entries PluginRunRecord::parse(QByteArrayView text) {
  Entries entries;
  for (QByteArrayView line : QByteArray::fromRawData(text.data(), text.size()).split('\n')) {
    if (line.startsWith(kLoading)) {
      if (auto id = uuidIn(line.sliced(kLoading.size()))) entries.loading.insert(*id);
    } else if (line.startsWith(kKeptOut)) {
      if (auto id = uuidIn(line.sliced(kKeptOut.size()))) addKeptOut(entries.keptOut, *id);
    }
  }
  return entries;
}

// Kept-out slots are written oldest first, and parse() appends them in that order, so their age
// survives the round trip.
QByteArray PluginRunRecord::format(const Entries& entries) {
  QByteArray text;
  auto line = [&](QByteArrayView kind, const QUuid& id) {
    text += kind;
    text += id.toByteArray(QUuid::WithoutBraces);
    text += '\n';
  };
  for (const QUuid& id : entries.loading) line(kLoading, id);
  for (const QUuid& id : entries.keptOut) line(kKeptOut, id);
  return text;
}

// The order of lines matters, as a return lifts only what stands before it: A, B, returned A
// leaves B, while A, returned A, A leaves A.
std::vector<QUuid> PluginRunRecord::markedSlots(QByteArrayView markText) {
  const QByteArrayView returned(platform::PluginHangWatch::kReturnedPrefix);
  std::vector<QUuid> named;
  for (QByteArrayView line : QByteArray::fromRawData(markText.data(), markText.size()).split('\n')) {
    if (line.startsWith(returned)) {
      if (auto id = uuidIn(line.sliced(returned.size()))) std::erase(named, *id);
    } else if (auto id = uuidIn(line)) {
      named.push_back(*id);
    }
  }
  return named;
}

// Marked slots are added last and so count as the newest when the cap drops some. Previous A,
// loading B and marked A give B, A.
PluginRunRecord::Entries PluginRunRecord::settle(const Entries& previous, const std::vector<QUuid>& marked) {
  Entries settled{{}, previous.keptOut};
  for (const QUuid& id : previous.loading) addKeptOut(settled.keptOut, id);
  for (const QUuid& id : marked) addKeptOut(settled.keptOut, id);
  return settled;
}

QString PluginRunRecord::recordPath(const QString& folder) { return folder + QStringLiteral("/plugins.record"); }
QString PluginRunRecord::markPath(const QString& folder) { return folder + QStringLiteral("/plugins.crash"); }

void PluginRunRecord::installPluginTraps(const QString& folder) {
  const std::string mark = QFile::encodeName(markPath(folder)).toStdString();
  platform::PluginCrashTrap::install(mark);
  platform::PluginHangWatch::start(mark);
}

PluginRunRecord::PluginRunRecord(QString folder) : folder_(std::move(folder)) {
  // written_ starts as the file's content, so the write() below touches the disk only if settling
  // changed something.
  written_ = parse(readCapped(recordPath(folder_)));
  entries_ = settle(written_, markedSlots(readCapped(markPath(folder_))));
  write();
  // Kept until the record holds what it says, or the next start crashes again.
  if (written_ == entries_) QFile::remove(markPath(folder_));
}

PluginRunRecord::~PluginRunRecord() { runEnding(); }

void PluginRunRecord::runEnding() {
  entries_.loading.clear();
  write();
}

bool PluginRunRecord::keptOut(const QUuid& slot) const {
  return std::find(entries_.keptOut.begin(), entries_.keptOut.end(), slot) != entries_.keptOut.end();
}

void PluginRunRecord::loadStarting(const QUuid& slot) {
  entries_.loading.insert(slot);
  write();
}

void PluginRunRecord::loadEnded(const QUuid& slot) {
  entries_.loading.erase(slot);
  write();
}

// Both changes go out in one write. The loadEnded() of a load that hung then finds nothing to
// erase.
void PluginRunRecord::keepOut(const QUuid& slot) {
  entries_.loading.erase(slot);
  addKeptOut(entries_.keptOut, slot);
  write();
}

void PluginRunRecord::cameBack(const QUuid& slot) {
  std::erase(entries_.keptOut, slot);
  write();
}

// A record with nothing in it is no file at all. A write that fails leaves the file as it was,
// and the next change writes the whole record again.
void PluginRunRecord::write() {
  if (entries_ == written_) return;
  const QString path = recordPath(folder_);
  if (entries_ == Entries{}) {
    // Removing a file that does not exist fails too, so its absence also counts as written.
    if (QFile::remove(path) || !QFile::exists(path)) written_ = entries_;
    return;
  }
  // After a failure written_ stays behind entries_, which is what makes the next write() try
  // again.
  if (platform::writeAtomically(path, format(entries_), platform::NewFileAccess::usual) == 0) written_ = entries_;
}

QString crashedDescription() { return QStringLiteral("el plugin se cerró inesperadamente."); }
QString hungDescription() { return QStringLiteral("el plugin dejó de responder."); }

}  // namespace ambio

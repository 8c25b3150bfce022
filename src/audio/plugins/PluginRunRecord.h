#pragma once
// What the application keeps across runs about plug-ins that crashed or hung it, so that one
// crash or hang does not turn into one at every start. Two small files in the folder of the
// user defaults:
// - "plugins.record", written by the main thread as each load begins and as it ends: the slots
//   whose load is under way, and the slots kept out (a slot whose plug-in hung is kept out as
//   soon as the main thread hears of it);
// - "plugins.crash", the mark: a line per slot to blame, added by the crash trap
//   (platform::PluginCrashTrap) as the process dies, and by the hang watch
//   (platform::PluginHangWatch) as soon as a call into a plug-in does not come back; a later
//   "returned <id>" line, added by the watch when the plug-in came back after all, lifts it.
// At start the record settles the run before: the slots the mark names and every slot whose
// load that run never finished (it crashed or hung in the plug-in's creation) are kept out
// from then on, and their loads fail at once with crashedDescription(). A run that ends
// cleanly leaves no load unfinished, so a killed or powered-off run blames no plug-in that was
// only playing. Keeping a slot out never changes the slot: the user removes it or replaces it
// with another plug-in; the oldest identifiers are forgotten past kMaxKeptOut.
//
// Writes replace the file whole (a temporary file renamed over it) and skip the disk sync: the
// record must survive the process, not the machine. Main thread only.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUuid>
#include <set>
#include <vector>

namespace ambio {

class PluginRunRecord {
 public:
  static constexpr std::size_t kMaxKeptOut = 32;
  // Both files are read only this far; a record of kMaxKeptOut slots takes under 2 KiB.
  static constexpr qint64 kMaxFileBytes = 16 * 1024;

  struct Entries {
    std::set<QUuid> loading;
    std::vector<QUuid> keptOut;  // oldest first, each once, at most kMaxKeptOut
    friend bool operator==(const Entries&, const Entries&) = default;
  };

  // One "loading <id>" or "kept-out <id>" per line; lines that are neither are skipped.
  static Entries parse(QByteArrayView text);
  static QByteArray format(const Entries& entries);
  // The slots a mark names: each line that is an identifier, in order, but for those a later
  // "returned" line lifts.
  static std::vector<QUuid> markedSlots(QByteArrayView markText);
  // The record after a run that left `previous` and whose mark named `marked`: nothing
  // loading; kept out, after the earlier ones, the unfinished loads and then the marked slots.
  static Entries settle(const Entries& previous, const std::vector<QUuid>& marked);

  static QString recordPath(const QString& folder);
  static QString markPath(const QString& folder);
  // Installs the process's crash trap and starts its hang watch, both marking in `folder` (the
  // executable does it once).
  static void installPluginTraps(const QString& folder);

  // Reads and settles the record of the run before, writes it back and removes the mark.
  explicit PluginRunRecord(QString folder);
  // A clean end: runEnding().
  ~PluginRunRecord();
  PluginRunRecord(const PluginRunRecord&) = delete;
  PluginRunRecord& operator=(const PluginRunRecord&) = delete;

  const Entries& entries() const { return entries_; }
  bool keptOut(const QUuid& slot) const;
  // Written before the plug-in is created, so that a crash or hang in its creation is known.
  void loadStarting(const QUuid& slot);
  void loadEnded(const QUuid& slot);
  // The slot's plug-in hung in this run: kept out from now on, its load no longer under way.
  void keepOut(const QUuid& slot);
  // The slot's plug-in came back from its hang: no longer kept out.
  void cameBack(const QUuid& slot);
  // The run ends cleanly: no load is left unfinished, so a quit during a load blames nothing.
  void runEnding();

 private:
  void write();

  QString folder_;
  Entries entries_;
  Entries written_;
};

// Why a kept-out slot does not load, completing "No se pudo cargar <nombre>: …".
QString crashedDescription();
// The same, while a call into the slot's plug-in does not come back.
QString hungDescription();

}  // namespace ambio

#pragma once
// One copy of the application per settings folder, as the desktop gives a program one running
// copy. Two copies on the same settings would each rewrite the whole file with what they hold,
// and the last to save would wipe the other's changes.
//
// The first start takes a lock file in the settings folder ("instance.lock", a QLockFile: the
// process's id, host and name) and listens on a local socket named after that folder. A later
// start on the same folder finds the lock, asks the first through the socket to show its window
// and ends. A lock whose process is gone (a crash, kill -9) is taken over; one held from another
// machine sharing the folder cannot be checked and is kept until the user says that copy is gone
// (docs/platform.md). Where no lock can be made (a full disk, a read-only folder) the socket
// alone tells a later start that a copy runs.
//
// The socket lives in the user's runtime folder (XDG_RUNTIME_DIR, the owner's alone), and is
// itself the owner's alone; its name is a digest of the settings folder's canonical path, so
// starts with other settings homes (tests, pictures) never meet. Main thread.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <optional>

class QLocalSocket;

namespace ambio::platform {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Claim {
    first,       // the folder is ours: showRequested() comes when another start asks
    handedOver,  // another copy holds it and has been asked to show its window
    busy,        // another copy holds it and did not answer (not asked, still starting, or stopped)
    elsewhere,   // a copy on another machine sharing the folder holds it, or held it and died there
  };

  // Who holds the lock, as its file says.
  struct Holder {
    qint64 pid = 0;
    QString host;
  };

  // How long a later start waits for the first to answer: the first may be starting itself.
  static constexpr int answerMs = 10'000;

  explicit SingleInstance(QString settingsFolder, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Tries to become the one copy on the folder, making the folder when missing. A folder where
  // no lock can be made (read-only) cannot be saved to either: the start goes on as the first,
  // without lock and socket. `askToShow` false: another copy's hold answers busy at once.
  Claim claim(bool askToShow = true);
  // Once the user says the copy on the other machine is gone: removes its lock, unless that copy
  // still holds it, and claims again.
  Claim takeOverFromElsewhere(bool askToShow = true);

  // The holder of the folder's lock; none when it cannot be read.
  std::optional<Holder> holder() const;
  QString lockPath() const;
  static QString socketPath(const QString& settingsFolder);

 signals:
  void showRequested();

 private:
  bool askFirstToShow() const;
  bool someoneListens() const;
  Claim claimHeld(bool askToShow) const;
  void listen();
  void answer(QLocalSocket* socket);

  QString folder_;
  QLockFile lock_;
  QLocalServer server_;
};

}  // namespace ambio::platform

#include "platform/desktop/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <algorithm>

namespace ambio::platform {
namespace {

const QByteArray showRequest = "show\n";
const QByteArray shownAnswer = "shown\n";

}  // namespace

SingleInstance::SingleInstance(QString settingsFolder, QObject* parent)
    : QObject(parent), folder_(std::move(settingsFolder)), lock_(lockPath()) {
  // The lock is held for the life of the process: only a holder that is gone makes it stale,
  // never its age.
  lock_.setStaleLockTime(0);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
    }
  });
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockPath() const { return folder_ + QStringLiteral("/instance.lock"); }

QString SingleInstance::socketPath(const QString& settingsFolder) {
  const QString canonical = QFileInfo(settingsFolder).canonicalFilePath();
  const QByteArray digest =
      QCryptographicHash::hash((canonical.isEmpty() ? settingsFolder : canonical).toUtf8(), QCryptographicHash::Sha256)
          .toHex()
          .left(16);
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/tessaro-ambio-") +
         QString::fromLatin1(digest);
}

SingleInstance::Claim SingleInstance::claim(bool askToShow) {
  QDir().mkpath(folder_);
  if (lock_.tryLock(0)) {
    // A copy that started while no lock could be made (a full disk) listens all the same.
    if (someoneListens()) {
      lock_.unlock();
      return claimHeld(askToShow);
    }
    listen();
    return Claim::first;
  }
  if (lock_.error() == QLockFile::LockFailedError) {
    const auto held = holder();
    if (held && !held->host.isEmpty() && held->host != QSysInfo::machineHostName()) return Claim::elsewhere;
    return claimHeld(askToShow);
  }
  // No lock can be made here: a copy that runs is found by its socket alone.
  if (someoneListens()) return claimHeld(askToShow);
  listen();
  return Claim::first;
}

SingleInstance::Claim SingleInstance::takeOverFromElsewhere(bool askToShow) {
  lock_.removeStaleLockFile();
  return claim(askToShow);
}

std::optional<SingleInstance::Holder> SingleInstance::holder() const {
  Holder held;
  QString application;
  if (!lock_.getLockInfo(&held.pid, &held.host, &application)) return std::nullopt;
  return held;
}

SingleInstance::Claim SingleInstance::claimHeld(bool askToShow) const {
  return askToShow && askFirstToShow() ? Claim::handedOver : Claim::busy;
}

// One try: a socket with no one behind it (a crashed copy's) refuses at once.
bool SingleInstance::someoneListens() const {
  QLocalSocket socket;
  socket.connectToServer(socketPath(folder_));
  return socket.waitForConnected(1000);
}

void SingleInstance::listen() {
  const QString socket = socketPath(folder_);
  // A socket file left by a copy that crashed: no one answered on it.
  QLocalServer::removeServer(socket);
  server_.listen(socket);
}

// The first copy takes the lock a moment before it listens: connecting is tried again for a
// second (nothing to wait on meanwhile but time). Its answer may take longer, since it may be
// busy starting.
bool SingleInstance::askFirstToShow() const {
  QLocalSocket socket;
  const QDeadlineTimer connecting(1000);
  for (;;) {
    socket.connectToServer(socketPath(folder_));
    if (socket.waitForConnected(1000)) break;
    if (connecting.hasExpired()) return false;
    QThread::msleep(20);
  }
  socket.write(showRequest);
  const QDeadlineTimer answering(answerMs);
  QByteArray answer;
  while (!answer.endsWith('\n') && answer.size() < 64) {
    if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(answering.remainingTime(), 0)))) return false;
    answer += socket.readAll();
  }
  return answer == shownAnswer;
}

void SingleInstance::answer(QLocalSocket* socket) {
  if (!socket->canReadLine()) {
    if (socket->bytesAvailable() > 64) socket->abort();  // no request of ours is this long
    return;
  }
  if (socket->readLine(64) == showRequest) {
    emit showRequested();
    socket->write(shownAnswer);
    socket->flush();
  }
  socket->disconnectFromServer();
}

}  // namespace ambio::platform

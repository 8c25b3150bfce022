#pragma once
// The holder of the software-update controller. The controller exists only outside screenshot
// mode and only when the bundle declares both the update feed address and the signing key;
// the "Buscar actualizaciones…" commands are offered only while it exists.
#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <memory>

namespace ambio {

// The update controller: the check-for-updates action hands the feed to the desktop, which
// shows what it offers. It is started when created.
class UpdateController : public QObject {
  Q_OBJECT
 public:
  UpdateController(QUrl feed, QString signingKey, QObject* parent = nullptr);
  QUrl feed() const { return feed_; }
  bool started() const { return started_; }
  void checkForUpdates(QObject* sender = nullptr);

 signals:
  void checkRequested();

 private:
  QUrl feed_;
  QString signingKey_;
  bool started_ = false;
};

class Updates : public QObject {
  Q_OBJECT
 public:
  // `bundleInfo` as BundleInfo::load() gives it; `screenshotMode` as the launch arguments say.
  Updates(const QVariantMap& bundleInfo, bool screenshotMode, QObject* parent = nullptr);
  ~Updates() override;

  // Absent (null) when there is no controller; fixed for the holder's life.
  UpdateController* controller() const { return controller_.get(); }
  bool screenshotMode() const { return screenshotMode_; }

 private:
  bool screenshotMode_;
  std::unique_ptr<UpdateController> controller_;
};

}  // namespace ambio

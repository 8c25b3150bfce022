#pragma once
// The application's login item (the shared object `login`): whether it is enabled, and the
// last failure or request to show about it, as a Spanish sentence.
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "platform/login/LoginItemService.h"

namespace ambio {

class LoginItem : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)

 public:
  // Reads the status; an enabled item is registered again (a failure there is ignored).
  explicit LoginItem(QObject* parent = nullptr);
  explicit LoginItem(std::shared_ptr<platform::LoginItemService> service,
                     QObject* parent = nullptr);

  bool enabled() const { return enabled_; }
  const std::optional<QString>& lastError() const { return lastError_; }

  // true: start at login. Refreshes afterwards in every case.
  void set(bool on);
  void refresh();

  static const QString changeFailedPrefix;
  static const QString approvalSentence;

 signals:
  void enabledChanged();
  void lastErrorChanged();

 private:
  void setEnabled(bool enabled);
  void setLastError(std::optional<QString> error);

  std::shared_ptr<platform::LoginItemService> service_;
  bool enabled_ = false;
  std::optional<QString> lastError_;
};

}  // namespace ambio

/*
 * Keeps a local copy of the login service's state and signals its changes. A request goes to the
 * service first, then the status is read back, so the enabled flag follows what the service
 * reports and not what was asked for.
 */
#include "shell/app/LoginItem.h"

#include "platform/login/XdgAutostart.h"

namespace ambio {

using Status = platform::LoginItemService::Status;

const QString LoginItem::changeFailedPrefix =
    QStringLiteral("No se pudo cambiar el inicio automático: ");
const QString LoginItem::approvalSentence = QStringLiteral(
    "macOS pide aprobarlo en Ajustes del Sistema → General → Ítems de inicio de sesión.");

LoginItem::LoginItem(QObject* parent)
    : LoginItem(std::make_shared<platform::XdgAutostart>(
                    platform::XdgAutostart::forThisApplication()),
                parent) {}

LoginItem::LoginItem(std::shared_ptr<platform::LoginItemService> service, QObject* parent)
    : QObject(parent), service_(std::move(service)) {
  // Sets the field directly, since nobody can be connected to the signal yet.
  const bool on = service_->status() == Status::enabled;
  enabled_ = on;
  if (on) (void)service_->registerItem();  // refreshes the entry; a failure changes nothing
}

void LoginItem::set(bool on) {
  const auto failure = on ? service_->registerItem() : service_->unregisterItem();
  // Must come before refresh(): success clears the old error, and refresh() may then put the
  // approval sentence in its place. The other way round, that sentence would be wiped at once.
  setLastError(failure ? std::optional<QString>(changeFailedPrefix + *failure) : std::nullopt);
  refresh();
}

// Leaves an earlier error standing unless approval is needed; only set() clears it.
void LoginItem::refresh() {
  const Status status = service_->status();
  setEnabled(status == Status::enabled);
  if (status == Status::requiresApproval) setLastError(approvalSentence);
}

void LoginItem::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  emit enabledChanged();
}

void LoginItem::setLastError(std::optional<QString> error) {
  // Signals real changes only, and stores the value first so that a slot reads the new one.
  if (error == lastError_) return;
  lastError_ = std::move(error);
  emit lastErrorChanged();
}

}  // namespace ambio

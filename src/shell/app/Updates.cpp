/*
 * Decides once, at construction, whether an update controller exists, and lets that controller
 * answer a check by opening its feed address through the desktop.
 */
#include "shell/app/Updates.h"

#include <QDesktopServices>

#include "shell/app/BundleInfo.h"

namespace ambio {

UpdateController::UpdateController(QUrl feed, QString signingKey, QObject* parent)
    : QObject(parent), feed_(std::move(feed)), signingKey_(std::move(signingKey)), started_(true) {}

void UpdateController::checkForUpdates(QObject*) {
  // The signal goes out on every call, even when the feed is invalid and nothing is opened.
  emit checkRequested();
  if (feed_.isValid()) QDesktopServices::openUrl(feed_);
}

Updates::Updates(const QVariantMap& bundleInfo, bool screenshotMode, QObject* parent)
    : QObject(parent), screenshotMode_(screenshotMode) {
  if (screenshotMode) return;
  const QString feedKey = QString::fromLatin1(BundleInfo::updateFeedKey);
  const QString signingKey = QString::fromLatin1(BundleInfo::updateSigningKey);
  // Any value counts as declared; only the presence of both entries matters.
  if (!bundleInfo.contains(feedKey) || !bundleInfo.contains(signingKey)) return;
  // Made without a QObject parent, so the unique_ptr is its only owner.
  controller_ = std::make_unique<UpdateController>(
      QUrl(bundleInfo.value(feedKey).toString()), bundleInfo.value(signingKey).toString());
}

Updates::~Updates() = default;

}  // namespace ambio

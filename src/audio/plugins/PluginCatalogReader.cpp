/*
 * Runs the given read function on a pool thread and queues the result back to the reader's own
 * thread, where the fields change without a lock.
 */
#include "audio/plugins/PluginCatalogReader.h"

#include <QThreadPool>

namespace ambio {

PluginCatalogReader& PluginCatalogReader::shared() {
  static auto* reader = new PluginCatalogReader(&PluginCatalog::effects);  // outlives any read in flight
  return *reader;
}

PluginCatalogReader::PluginCatalogReader(Read read, QObject* parent) : QObject(parent), read_(std::move(read)) {}

void PluginCatalogReader::refresh() {
  if (reading_) return;
  reading_ = true;
  QThreadPool::globalInstance()->start([this, read = read_] {
    auto items = read();
    QMetaObject::invokeMethod(
        this,
        [this, items = std::move(items)]() mutable {
          known_ = std::move(items);
          hasRead_ = true;
          reading_ = false;
          // Emitted last, so a slot sees the new list and may call refresh() again.
          emit updated();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace ambio

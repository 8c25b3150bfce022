#pragma once
// The installed effects, read off the main thread. Reading the plug-in descriptions the first
// time takes seconds, so the picker shows what is known at once and fills in when a read ends.
// Main thread only, apart from the reading itself.
#include <QObject>
#include <functional>
#include <vector>

#include "audio/plugins/PluginCatalog.h"

namespace ambio {

class PluginCatalogReader : public QObject {
  Q_OBJECT
 public:
  using Read = std::function<std::vector<PluginCatalog::Item>()>;

  // The process's reader, of PluginCatalog::effects; never destroyed.
  static PluginCatalogReader& shared();

  // read runs on a thread of the global pool; the reader must outlive every read it started.
  explicit PluginCatalogReader(Read read, QObject* parent = nullptr);

  // The effects as last read; empty before the first read ends.
  const std::vector<PluginCatalog::Item>& known() const { return known_; }
  bool hasRead() const { return hasRead_; }

  // Starts a read unless one is running; one that is running answers for both.
  void refresh();
  bool reading() const { return reading_; }

 signals:
  // A read ended and known() holds its result.
  void updated();

 private:
  Read read_;
  std::vector<PluginCatalog::Item> known_;
  bool hasRead_ = false;
  bool reading_ = false;
};

}  // namespace ambio

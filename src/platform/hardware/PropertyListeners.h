#pragma once
// The property listeners of a hardware backend: who listens to which property of which object,
// and the posting of a change to the application's thread. Shared by every backend so that they
// all call listeners the same way: once per batch of changes, never inline, never after the
// listener's context is gone.
#include <QPointer>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/hardware/AudioHardware.h"
#include "platform/hardware/HardwareTypes.h"

namespace ambio::platform::hw {

class PropertyListeners {
 public:
  using Change = std::pair<ObjectID, PropertyAddress>;

  ListenerToken add(ObjectID object, const PropertyAddress& address, QObject* context, ListenerHandler handler);
  bool remove(ListenerToken token);
  // The call surface's add and remove, for an object the backend knows: a listener without a
  // handler is a parameter error, an unknown token an illegal operation.
  Status listen(ObjectID object, const PropertyAddress& address, QObject* context, ListenerHandler handler,
                ListenerToken* outToken);
  Status unlisten(ListenerToken token);
  // Posts every listener that matches at least one change, once, to the application's thread;
  // a listener whose context (an object of that thread) is gone by then is not called.
  void post(const std::vector<Change>& changes) const;

 private:
  struct Listener {
    ObjectID object = 0;
    PropertyAddress address;
    QPointer<QObject> context;
    bool hadContext = false;
    ListenerHandler handler;
  };

  mutable std::mutex mutex_;
  std::map<ListenerToken, std::shared_ptr<const Listener>> listeners_;
  ListenerToken next_ = 1;
};

// Whether a listener on `listened` (wildcards allowed) hears a change of `changed`.
bool addressMatches(const PropertyAddress& listened, const PropertyAddress& changed);

}  // namespace ambio::platform::hw

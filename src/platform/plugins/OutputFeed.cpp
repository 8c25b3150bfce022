/*
 * Polls the unit on a timer, hands on the control outputs that differ from the previous snapshot,
 * and then lets the unit pass its events to the event sink, if there is one.
 */
#include "platform/plugins/OutputFeed.h"

namespace ambio::platform {

OutputFeed::OutputFeed(AudioUnit& unit, ValueSink valueSink, EventSink eventSink, QObject* parent)
    : QObject(parent), unit_(unit), valueSink_(std::move(valueSink)), eventSink_(std::move(eventSink)) {
  connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
  timer_.start(kIntervalMs);
}

void OutputFeed::tick() {
  auto now = unit_.controlOutputs();
  for (std::size_t i = 0; i < now.size(); ++i) {
    // Outputs are matched by position, not port number; a NaN differs from itself, so it goes out
    // at each tick.
    const bool changed = first_ || i >= last_.size() || last_[i].second != now[i].second;
    if (changed && valueSink_) valueSink_(now[i].first, now[i].second);
  }
  last_ = std::move(now);
  first_ = false;
  if (eventSink_) unit_.takeEvents(eventSink_);
}

}  // namespace ambio::platform

#pragma once
// Brings a unit's control outputs (meters, displays) and the events it writes to its atom
// outputs to an editor, about 30 times a second: each output whose value changed, and every
// event in the order written. Main thread only; the unit must outlive the feed.
#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

#include "platform/plugins/AudioUnit.h"

namespace ambio::platform {

class OutputFeed : public QObject {
 public:
  static constexpr int kIntervalMs = 33;

  using ValueSink = std::function<void(std::uint32_t port, float value)>;
  using EventSink = std::function<void(std::uint32_t port, std::uint32_t size, const void* atom)>;

  // Every output is delivered once at the first tick; events only when eventSink is given.
  OutputFeed(AudioUnit& unit, ValueSink valueSink, EventSink eventSink = {}, QObject* parent = nullptr);

  // One delivery now (also what the timer does).
  void tick();

 private:
  AudioUnit& unit_;
  ValueSink valueSink_;
  EventSink eventSink_;
  std::vector<std::pair<std::uint32_t, float>> last_;
  bool first_ = true;
  QTimer timer_;
};

}  // namespace ambio::platform

#pragma once
// Which nodes of a PipeWire graph finish their part of each cycle in time, as the server's
// profiler reports it (libpipewire-module-profiler, which the test daemon loads): per follower
// node, by name, the cycles it was run in and those it had not finished when the driver's cycle
// ended (or finished after the cycle's length). The same measure for the application's node and
// for any program, so the two can be set side by side.
#include <pipewire/extensions/profiler.h>
#include <pipewire/impl.h>
#include <pipewire/pipewire.h>
#include <spa/param/profiler.h>
#include <spa/pod/iter.h>
#include <spa/pod/parser.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "../tests/platform/hardware/pipewire/LoopConnection.h"

namespace ambio::bench {

class GraphProfile {
 public:
  struct Count {
    std::uint64_t cycles = 0, errors = 0;
    double errorPercent() const { return cycles ? 100.0 * static_cast<double>(errors) / static_cast<double>(cycles) : 0.0; }
  };

  GraphProfile() {
    connection_.lock();
    // The profiler's messages are read by the module's client side.
    if (connection_.core() && pw_context_load_module(connection_.context(), PW_EXTENSION_MODULE_PROFILER, nullptr, nullptr)) {
      registry_ = pw_core_get_registry(connection_.core(), PW_VERSION_REGISTRY, 0);
      static const pw_registry_events events = [] {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = &GraphProfile::onGlobal;
        return e;
      }();
      pw_registry_add_listener(registry_, &registryListener_, &events, this);
    }
    connection_.unlock();
  }
  ~GraphProfile() {
    connection_.lock();
    if (profiler_) {
      spa_hook_remove(&profilerListener_);
      pw_proxy_destroy(profiler_);
    }
    if (registry_) {
      spa_hook_remove(&registryListener_);
      pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    }
    connection_.unlock();
    connection_.close();
  }
  GraphProfile(const GraphProfile&) = delete;
  GraphProfile& operator=(const GraphProfile&) = delete;

  // Starts counting afresh.
  void reset() {
    std::lock_guard guard(mutex_);
    counts_.clear();
  }
  // The counts of the nodes whose name starts with `prefix`, summed.
  Count of(const std::string& prefix) const {
    std::lock_guard guard(mutex_);
    Count sum;
    for (const auto& [name, c] : counts_)
      if (name.rfind(prefix, 0) == 0) sum.cycles += c.cycles, sum.errors += c.errors;
    return sum;
  }

 private:
  static void onGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t, const spa_dict*) {
    auto* self = static_cast<GraphProfile*>(data);
    if (self->profiler_ || !type || std::strcmp(type, PW_TYPE_INTERFACE_Profiler) != 0) return;
    self->profiler_ = static_cast<pw_proxy*>(pw_registry_bind(self->registry_, id, PW_TYPE_INTERFACE_Profiler, PW_VERSION_PROFILER, 0));
    if (!self->profiler_) return;
    static const pw_profiler_events events = [] {
      pw_profiler_events e{};
      e.version = PW_VERSION_PROFILER_EVENTS;
      e.profile = &GraphProfile::onProfile;
      return e;
    }();
    pw_proxy_add_object_listener(self->profiler_, &self->profilerListener_, &events, self);
  }

  // One report per driver cycle: the clock (the cycle's length), the driver's block (when it was
  // signalled) and one block per follower.
  static void onProfile(void* data, const spa_pod* pod) {
    auto* self = static_cast<GraphProfile*>(data);
    const void* body = SPA_POD_BODY_CONST(pod);
    const std::uint32_t size = SPA_POD_BODY_SIZE(pod);
    for (auto* object = static_cast<const spa_pod*>(body); spa_pod_is_inside(body, size, object);
         object = static_cast<const spa_pod*>(spa_pod_next(object))) {
      if (!spa_pod_is_object_type(object, SPA_TYPE_OBJECT_Profiler)) continue;
      double periodNs = 0;
      std::int64_t driverSignal = 0;
      struct Follower {
        std::string name;
        std::int64_t finish = 0;
        int status = 0;
      };
      std::vector<Follower> followers;
      const auto* profile = reinterpret_cast<const spa_pod_object*>(object);
      for (const spa_pod_prop* prop = spa_pod_prop_first(&profile->body);
           spa_pod_prop_is_inside(&profile->body, SPA_POD_BODY_SIZE(profile), prop); prop = spa_pod_prop_next(prop)) {
        if (prop->key == SPA_PROFILER_clock) {
          std::int32_t flags = 0, id = 0;
          const char* name = nullptr;
          std::int64_t nsec = 0, position = 0, duration = 0;
          spa_fraction rate{0, 0};
          if (spa_pod_parse_struct(&prop->value, SPA_POD_Int(&flags), SPA_POD_Int(&id), SPA_POD_String(&name),
                                   SPA_POD_Long(&nsec), SPA_POD_Fraction(&rate), SPA_POD_Long(&position),
                                   SPA_POD_Long(&duration)) >= 0 &&
              rate.denom > 0)
            periodNs = static_cast<double>(duration) * 1e9 / rate.denom;
        } else if (prop->key == SPA_PROFILER_driverBlock) {
          std::int32_t id = 0;
          const char* name = nullptr;
          std::int64_t prev = 0;
          spa_pod_parse_struct(&prop->value, SPA_POD_Int(&id), SPA_POD_String(&name), SPA_POD_Long(&prev),
                               SPA_POD_Long(&driverSignal));
        } else if (prop->key == SPA_PROFILER_followerBlock) {
          std::int32_t id = 0, status = 0;
          const char* name = nullptr;
          std::int64_t prev = 0, signal = 0, awake = 0, finish = 0;
          if (spa_pod_parse_struct(&prop->value, SPA_POD_Int(&id), SPA_POD_String(&name), SPA_POD_Long(&prev),
                                   SPA_POD_Long(&signal), SPA_POD_Long(&awake), SPA_POD_Long(&finish),
                                   SPA_POD_Int(&status)) >= 0 &&
              name)
            followers.push_back({name, finish, status});
        }
      }
      std::lock_guard guard(self->mutex_);
      for (const auto& f : followers) {
        // 1 triggered, 2 awake, 3 finished; 0 and 4: not run in this cycle.
        if (f.status < 1 || f.status > 3) continue;
        Count& c = self->counts_[f.name];
        ++c.cycles;
        const bool late = periodNs > 0 && driverSignal > 0 && static_cast<double>(f.finish - driverSignal) > periodNs;
        if (f.status != 3 || late) ++c.errors;
      }
    }
  }

  test::LoopConnection connection_{"ambio-bench-profile"};
  pw_registry* registry_ = nullptr;
  spa_hook registryListener_{};
  pw_proxy* profiler_ = nullptr;
  spa_hook profilerListener_{};
  mutable std::mutex mutex_;
  std::map<std::string, Count> counts_;
};

}  // namespace ambio::bench

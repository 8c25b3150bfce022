#pragma once
// One plug-in instance made by this host from the plug-in's shared library, rather than by
// lilv_plugin_instantiate. lilv keeps the libraries it opens in its world, so its instantiation
// (and its freeing) must run under the world's lock, and with them the plug-in's own code: a
// plug-in that hung while it was created would hold that lock for good, and every later load,
// release, state save and catalogue read, the main thread's included, would wait on it. Here
// only the places are read from the world, under its lock; opening the library, creating the
// instance and freeing it take none of the world's.
//
// Not for the real-time thread. Everything but modulePlace() runs the plug-in's own code.
#include <lilv/lilv.h>
#include <lv2/core/lv2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ambio::platform::lv2 {

// Where a plug-in's code lies: its library and its bundle's folder, as paths, and its URI.
struct ModulePlace {
  std::string library;
  std::string bundle;  // with a final slash, as lilv hands it to instantiate()
  std::string uri;
};
// Call with the world's lock held. None when the description names no library.
std::optional<ModulePlace> modulePlace(const LilvPlugin* plugin);

class Module {
 public:
  // Opens the library (its own reference: the system counts them), finds the plug-in's
  // descriptor by URI, creates the instance and connects its portCount ports to nothing, as
  // lilv does. None when any step fails (why is on the standard error for a library that does
  // not open).
  static std::unique_ptr<Module> instantiate(const ModulePlace& place, double sampleRate, std::uint32_t portCount,
                                             const LV2_Feature* const* features);
  // Cleans the instance up, then the library's descriptor, then lets the library go.
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // For lilv's inline instance functions and its state calls, which read only the descriptor
  // and the handle.
  LilvInstance* instance() { return &instance_; }

 private:
  Module() = default;

  void* library_ = nullptr;
  const LV2_Lib_Descriptor* libraryDescriptor_ = nullptr;
  LilvInstance instance_{};
};

}  // namespace ambio::platform::lv2

/*
 * Creates and frees a plug-in instance straight from its shared library. modulePlace() copies the
 * paths and the URI out of the world under its lock; Module::instantiate() then works from those
 * copies alone, opening the library, finding the descriptor and creating the instance. What it
 * acquires is recorded in the Module step by step, so the destructor can undo a creation that
 * stopped halfway.
 */
#include "platform/plugins/Lv2Module.h"

#include <dlfcn.h>

#include <cstdio>

namespace ambio::platform::lv2 {

namespace {

std::string pathOf(const LilvNode* fileUri) {
  if (!fileUri || !lilv_node_is_uri(fileUri)) return {};
  // Null for a URI that is not a file's, which becomes an empty path that modulePlace() refuses.
  // The path is lilv's allocation, hence lilv_free().
  char* path = lilv_file_uri_parse(lilv_node_as_uri(fileUri), nullptr);
  std::string text = path ? path : "";
  lilv_free(path);
  return text;
}

}  // namespace

std::optional<ModulePlace> modulePlace(const LilvPlugin* plugin) {
  ModulePlace place{pathOf(lilv_plugin_get_library_uri(plugin)), pathOf(lilv_plugin_get_bundle_uri(plugin)),
                    lilv_node_as_uri(lilv_plugin_get_uri(plugin))};
  if (place.library.empty() || place.bundle.empty()) return std::nullopt;
  return place;
}

std::unique_ptr<Module> Module::instantiate(const ModulePlace& place, double sampleRate, std::uint32_t portCount,
                                            const LV2_Feature* const* features) {
  // Made before anything is opened, so that each early return below releases what was acquired so
  // far.
  std::unique_ptr<Module> module(new Module);
  module->library_ = ::dlopen(place.library.c_str(), RTLD_NOW);
  if (!module->library_) {
    std::fprintf(stderr, "tessaro-ambio: %s\n", ::dlerror());
    return nullptr;
  }
  // The newer entry point first, as lilv does: it may define plug-ins from its bundle's files.
  auto libraryEntry = reinterpret_cast<LV2_Lib_Descriptor_Function>(::dlsym(module->library_, "lv2_lib_descriptor"));
  auto entry = reinterpret_cast<LV2_Descriptor_Function>(::dlsym(module->library_, "lv2_descriptor"));
  if (libraryEntry) module->libraryDescriptor_ = libraryEntry(place.bundle.c_str(), features);
  const LV2_Lib_Descriptor* library = module->libraryDescriptor_;
  // A library entry point that returns nothing is not the end: lv2_descriptor is still tried if
  // the library has it.
  if (!library && !entry) return nullptr;

  const LV2_Descriptor* descriptor = nullptr;
  for (std::uint32_t i = 0;; ++i) {
    descriptor = library ? library->get_plugin(library->handle, i) : entry(i);
    // A null descriptor ends the list; one without a URI is only skipped.
    if (!descriptor || (descriptor->URI && place.uri == descriptor->URI)) break;
  }
  if (!descriptor) return nullptr;
  LV2_Handle handle = descriptor->instantiate(descriptor, sampleRate, place.bundle.c_str(), features);
  if (!handle) return nullptr;
  // Stored only once the handle is known to exist, because the destructor calls cleanup() on any
  // handle it finds.
  module->instance_ = {descriptor, handle, nullptr};
  // Nothing is connected yet: a plug-in that reads a port before it is connected reads null.
  for (std::uint32_t port = 0; port < portCount; ++port) descriptor->connect_port(handle, port, nullptr);
  return module;
}

Module::~Module() {
  if (instance_.lv2_handle) instance_.lv2_descriptor->cleanup(instance_.lv2_handle);
  if (libraryDescriptor_ && libraryDescriptor_->cleanup) libraryDescriptor_->cleanup(libraryDescriptor_->handle);
  // Last, since both cleanup functions are code inside this library.
  if (library_) ::dlclose(library_);
}

}  // namespace ambio::platform::lv2

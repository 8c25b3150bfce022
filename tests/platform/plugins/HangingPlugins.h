#pragma once
// The plug-ins of tests/lv2-crash that hang their host (bundles/hang.c), and the way a test
// lets their hangs go so that its process can end: the module's own release function, found
// in the copy of the module the host loaded. A binary that includes this defines
// AMBIO_LV2_CRASH_DIR.
#include <dlfcn.h>

#include <string>

namespace ambio::testing {

inline constexpr const char* kHangUri = "https://tessaro.example/lv2/test-hang";
inline constexpr const char* kHangLoadUri = "https://tessaro.example/lv2/test-hang-load";
inline constexpr const char* kHangSaveUri = "https://tessaro.example/lv2/test-hang-save";        // its first save
inline constexpr const char* kHangCleanupUri = "https://tessaro.example/lv2/test-hang-cleanup";  // its cleanup
// Its first runs schedule a job each, and each job hangs in its worker.
inline constexpr const char* kHangWorkUri = "https://tessaro.example/lv2/test-hang-work";

// Lets every hang under way return; later ones hang again. False when the module is not
// loaded.
inline bool releaseHungPlugins() {
  const std::string path = std::string(AMBIO_LV2_CRASH_DIR) + "/ambio_test_hang.lv2/ambio_test_hang.so";
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!module) return false;
  auto release = reinterpret_cast<void (*)()>(::dlsym(module, "ambio_test_hang_release"));
  if (release) release();
  ::dlclose(module);
  return release != nullptr;
}

}  // namespace ambio::testing

// A plug-in's saved state as it comes out of a stored slot: any bytes, read as a binary property
// list and handed to the plug-in only when they hold a state dictionary. The test plug-in with
// state is loaded with those bytes; loading always gives an instance, nothing is written outside
// the plug-in's own files folder, and the state it then saves restores to the same state.
//
// Setting AMBIO_FUZZ_WRITE_SEED=<file> writes a valid saved state of the plug-in there (the seed).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>

#include "FuzzInput.h"
#include "SameValues.h"
#include "audio/plugins/PluginInstance.h"
#include "platform/plugins/AudioComponent.h"

using namespace ambio;

namespace {

constexpr const char* kStateUri = "https://tessaro.example/lv2/test-state";

struct Setup {
  QTemporaryDir root;
  QString dataHome;
  QString pluginFolders;
  PluginSlot slot;
  // One instance held for the whole run keeps the plug-in's library loaded: each input's own
  // instances then skip a dlopen and dlclose that cost more than restoring the state.
  std::shared_ptr<PluginInstance> keepLoaded;
};

Setup* setup = nullptr;

// Every file below the scratch root that is not inside the plug-ins' files folders. The walk
// does not descend into those folders (their files are allowed), which makes it cheap.
std::vector<std::filesystem::path> strayFiles() {
  namespace fs = std::filesystem;
  static const fs::path allowed = fs::path(setup->pluginFolders.toStdString()).parent_path();
  std::vector<fs::path> stray;
  for (auto it = fs::recursive_directory_iterator(setup->root.path().toStdString()); it != fs::end(it); ++it) {
    if (it->path() == allowed) it.disable_recursion_pending();
    else if (!it->is_directory()) stray.push_back(it->path());
  }
  return stray;
}

PluginSlot withState(std::optional<QByteArray> state) {
  PluginSlot slot = setup->slot;
  slot.state = std::move(state);
  return slot;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("LV2_PATH", AMBIO_FUZZ_LV2_DIR, 0);
  fuzz::keepScratchInMemory();
  setup = new Setup;
  setup->dataHome = setup->root.path() + QStringLiteral("/data");
  setup->pluginFolders = setup->dataHome + QStringLiteral("/Tessaro Ambio/Plugins/");
  setenv("XDG_DATA_HOME", setup->dataHome.toLocal8Bit().constData(), 1);
  for (const auto& component : platform::AudioComponentManager::componentsMatching({}))
    if (component.uri == kStateUri) {
      setup->slot.type = component.description.type;
      setup->slot.subType = component.description.subType;
      setup->slot.manufacturer = component.description.manufacturer;
    }
  if (setup->slot.type == 0) {
    std::fprintf(stderr, "the test plug-in %s is not installed (LV2_PATH)\n", kStateUri);
    std::abort();
  }
  setup->keepLoaded = PluginInstance::load(withState(std::nullopt), 48000);
  if (const char* seed = std::getenv("AMBIO_FUZZ_WRITE_SEED")) {
    const auto state = PluginInstance::load(withState(std::nullopt), 48000)->savedState();
    QFile file(QString::fromLocal8Bit(seed));
    FUZZ_CHECK(state && file.open(QIODevice::WriteOnly) && file.write(*state) == state->size());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const auto instance = PluginInstance::load(withState(bytes), 48000);
  FUZZ_CHECK(instance != nullptr);
  FUZZ_CHECK(strayFiles().empty());

  const auto saved = instance->savedState();
  FUZZ_CHECK(saved.has_value());
  const auto again = PluginInstance::load(withState(saved), 48000);
  const auto savedAgain = again->savedState();
  FUZZ_CHECK(savedAgain.has_value() && fuzz::samePropertyLists(*savedAgain, *saved));
  return 0;
}

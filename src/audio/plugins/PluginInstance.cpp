#include "audio/plugins/PluginInstance.h"

#include "platform/defaults/PropertyList.h"
#include "platform/plugins/PluginCallLine.h"

namespace ambio {

namespace {

using namespace std::chrono_literals;

// A unit is freed in milliseconds; one that takes longer is left to its thread, and the units
// after it go on without it.
constexpr std::chrono::milliseconds kReleasePatience = 1000ms;
// At the process's end the units still to free are waited for this long at most, a unit left
// behind included (one merely slow should not be freed while the process tears down around it):
// a window that is already closed should not linger on a plug-in.
constexpr std::chrono::milliseconds kReleaseAtExit = 2000ms;

void postRetiredTo(platform::PluginCallLine& line) {
  platform::DeferredRelease::drain([&line](platform::DeferredRelease::Node* node) {
    line.post([node] { delete node; });
  });
}

// Frees what is still retired as the process ends, on the release line rather than in
// DeferredRelease's own last drain on the main thread. Made on first use, so it is destroyed
// before that last drain runs.
struct ReleaseAtExit {
  platform::PluginCallLine& line;
  ~ReleaseAtExit() {
    postRetiredTo(line);
    line.settle(platform::PluginCallLine::Clock::now() + kReleaseAtExit);
  }
};

platform::PluginCallLine& releaseLine() {
  // Never destroyed: its threads, one of them perhaps stuck in a plug-in, outlive everything.
  static auto* line = new platform::PluginCallLine("plugin-release", kReleasePatience);
  static ReleaseAtExit atExit{*line};
  return *line;
}

std::uint32_t negotiateChannels(platform::AudioUnit& unit, double sampleRate) {
  for (std::uint32_t channels : {1u, 2u}) {
    const platform::StreamFormat format{sampleRate, channels};
    if (unit.inputBusCount() > 0 && !unit.setInputFormat(format)) continue;
    if (unit.setOutputFormat(format)) return channels;
  }
  return 1;
}

void restoreState(platform::AudioUnit& unit, const std::optional<QByteArray>& state) {
  if (!state || state->size() > PluginInstance::kMaxSavedStateBytes) return;
  auto parsed = platform::PropertyList::fromBytes(*state);
  if (parsed && parsed->dictionaryIf()) unit.setFullState(*parsed);
}

}  // namespace

std::shared_ptr<PluginInstance> PluginInstance::load(const PluginSlot& slot, double sampleRate,
                                                     std::uint32_t cycleFrames) {
  releaseRetired();  // a good moment to free units the render thread let go of
  // The slot's identifier names the plug-in to the crash trap, so a crash keeps this slot out.
  auto unit = platform::AudioUnit::instantiate({slot.type, slot.subType, slot.manufacturer}, sampleRate, cycleFrames,
                                               slot.id.toString(QUuid::WithoutBraces).toStdString());
  unit->setMaximumFramesToRender(kMaxFrames);
  const std::uint32_t channels = negotiateChannels(*unit, sampleRate);
  restoreState(*unit, slot.state);
  unit->allocateRenderResources();
  return std::make_shared<PluginInstance>(slot, std::move(unit), channels);
}

PluginInstance::PluginInstance(PluginSlot slot, std::unique_ptr<platform::AudioUnit> unit, std::uint32_t channels)
    : slot_(std::move(slot)), channels_(channels), resources_(new Resources) {
  Resources& r = *resources_;
  r.unit = std::move(unit);
  r.inBuffers.assign(channels, std::vector<float>(kMaxFrames, 0.0f));
  r.outBuffers.assign(channels, std::vector<float>(kMaxFrames, 0.0f));
  r.outStorage.assign(channels, platform::AudioBuffer{});
  r.outList = {channels, r.outStorage.data()};
  renderBlock_ = r.unit->renderBlock();
  pullBlock_ = {&PluginInstance::pullInput, this};
}

PluginInstance::~PluginInstance() { platform::DeferredRelease::retire(resources_); }

platform::AudioUnit& PluginInstance::unit() const { return *resources_->unit; }

std::optional<QByteArray> PluginInstance::savedState() const {
  auto state = resources_->unit->fullState();
  if (!state) return std::nullopt;
  QByteArray bytes = platform::PropertyList::toBinary(*state);
  return bytes.isEmpty() ? std::nullopt : std::optional(bytes);
}

void PluginInstance::releaseRetired() { postRetiredTo(releaseLine()); }

QString pluginLoadFailureText(const QString& slotName, const QString& errorDescription) {
  return QStringLiteral("No se pudo cargar ") + slotName + QStringLiteral(": ") + errorDescription;
}

}  // namespace ambio

#include "audio/plugins/PluginInstance.h"

#include "platform/defaults/PropertyList.h"

namespace ambio {

namespace {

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
  platform::DeferredRelease::drain();  // a good moment to free units the render thread let go of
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

QString pluginLoadFailureText(const QString& slotName, const QString& errorDescription) {
  return QStringLiteral("No se pudo cargar ") + slotName + QStringLiteral(": ") + errorDescription;
}

}  // namespace ambio

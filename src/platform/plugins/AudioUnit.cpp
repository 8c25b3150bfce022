/*
 * Builds an effect from an installed plug-in and takes it through preparation, parameter access
 * and teardown. instantiate() fills an Impl while holding the host's lock, creates the module
 * after releasing it, and only then wraps the result in an AudioUnit. Buffers come later, in
 * allocateRenderResources(), which must run before render() and again after each deallocation.
 * Controls travel through controlTargets, indexed by port: setters write there, render() copies
 * inputs to the floats the plug-in reads and publishes outputs back. The features handed to the
 * plug-in point into the Impl, so it stays at one heap address for the instance's life.
 */
#include "platform/plugins/AudioUnit.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/plugins/AudioUnitImpl.h"
#include "platform/plugins/PluginFiles.h"
#include "platform/plugins/PluginHangWatch.h"

namespace ambio::platform {

namespace {

// Creates the parent folders only; the file itself is left for the plug-in to write. The text
// comes from strdup, so it must go back through freePathText, which pairs it with std::free.
char* makePathIn(LV2_State_Make_Path_Handle handle, const char* path) {
  const auto* impl = static_cast<const AudioUnit::Impl*>(handle);
  std::string made = lv2::confinedAbsolutePath(impl->filesFolder, path ? path : "");
  QDir().mkpath(QFileInfo(QString::fromStdString(made)).absolutePath());
  return strdup(made.c_str());
}

char* abstractPathIn(LV2_State_Map_Path_Handle handle, const char* absolutePath) {
  const auto* impl = static_cast<const AudioUnit::Impl*>(handle);
  return strdup(lv2::confinedAbstractPath(impl->filesFolder, absolutePath ? absolutePath : "").c_str());
}

char* absolutePathIn(LV2_State_Map_Path_Handle handle, const char* statePath) {
  const auto* impl = static_cast<const AudioUnit::Impl*>(handle);
  return strdup(lv2::confinedAbsolutePath(impl->filesFolder, statePath ? statePath : "").c_str());
}

void freePathText(LV2_State_Free_Path_Handle, char* path) { std::free(path); }

}  // namespace

// Every pointer stored here leads to an Impl member or a host object, so the Impl must not be
// copied or moved afterwards. sampleRate and nominalBlock have to be set before this runs.
void AudioUnit::Impl::setUpFeatures() {
  auto& host = lv2::Host::shared();
  // The option is declared as an atom:Float of four bytes, so the double sampleRate cannot be
  // pointed to directly.
  optionSampleRate = static_cast<float>(sampleRate);
  const LV2_URID intType = host.urid(LV2_ATOM__Int), floatType = host.urid(LV2_ATOM__Float);
  options[0] = {LV2_OPTIONS_INSTANCE, 0, host.urid(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t), intType,
                &minBlock};
  options[1] = {LV2_OPTIONS_INSTANCE, 0, host.urid(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), intType,
                &maxBlock};
  options[2] = {LV2_OPTIONS_INSTANCE, 0, host.urid(LV2_BUF_SIZE__nominalBlockLength), sizeof(std::int32_t), intType,
                &nominalBlock};
  options[3] = {LV2_OPTIONS_INSTANCE, 0, host.urid(LV2_PARAMETERS__sampleRate), sizeof(float), floatType,
                &optionSampleRate};
  // A zero key with a null value ends the option list, which carries no count.
  options[4] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
  mapPath = {this, abstractPathIn, absolutePathIn};
  makePath = {this, makePathIn};
  freePath = {nullptr, freePathText};
  featureStore[0] = {LV2_URID__map, host.map()};
  featureStore[1] = {LV2_URID__unmap, host.unmap()};
  featureStore[2] = {LV2_OPTIONS__options, options};
  // This feature has no data: its presence alone promises block lengths within the two bounds
  // above. render() keeps that promise by returning early for 0 frames and refusing more than
  // maxFrames.
  featureStore[3] = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
  featureStore[4] = {LV2_STATE__mapPath, &mapPath};
  featureStore[5] = {LV2_STATE__makePath, &makePath};
  featureStore[6] = {LV2_STATE__freePath, &freePath};
  featureStore[7] = {LV2_WORKER__schedule, worker->schedule()};
  for (int i = 0; i < 8; ++i) features[i] = &featureStore[i];
  features[8] = nullptr;
}

// Uses the shared world, so the caller holds the host's lock. The vectors are indexed by LV2 port
// number: with audio in 0, audio out 1 and control in 2, audioIns is {0}, audioOuts is {1} and the
// control's value sits at index 2.
void AudioUnit::Impl::readPorts() {
  LilvWorld* world = lv2::Host::shared().world();
  LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
  LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
  LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
  LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
  const std::uint32_t count = lilv_plugin_get_num_ports(plugin);
  std::vector<float> defaults(count, 0.0f);
  lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
  controlTargets = std::make_unique<std::atomic<float>[]>(count);
  controlValues.assign(count, 0.0f);
  for (std::uint32_t i = 0; i < count; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
    const bool in = lilv_port_is_a(plugin, port, input);
    // CV is the fallback: a port that is not audio, control or atom keeps this kind, and one that
    // is not an input counts as an output.
    PortKind kind = in ? PortKind::CvIn : PortKind::CvOut;
    if (lilv_port_is_a(plugin, port, audio)) kind = in ? PortKind::AudioIn : PortKind::AudioOut;
    else if (lilv_port_is_a(plugin, port, control)) kind = in ? PortKind::ControlIn : PortKind::ControlOut;
    else if (lilv_port_is_a(plugin, port, atom)) kind = in ? PortKind::AtomIn : PortKind::AtomOut;
    ports.push_back({kind, lilv_node_as_string(lilv_port_get_symbol(plugin, port))});
    if (kind == PortKind::AudioIn) audioIns.push_back(i);
    if (kind == PortKind::AudioOut) audioOuts.push_back(i);
    // Lilv reports NaN for a port without a default; such ports start at 0.
    const float initial = std::isnan(defaults[i]) ? 0.0f : defaults[i];
    controlTargets[i].store(initial, std::memory_order_relaxed);
    controlValues[i] = initial;
  }
  for (LilvNode* node : {audio, control, atom, input}) lilv_node_free(node);
}

std::unique_ptr<AudioUnit> AudioUnit::instantiate(const ComponentDescription& description, double sampleRate,
                                                   std::uint32_t cycleFrames, std::string crashLabel) {
  auto& host = lv2::Host::shared();
  auto impl = std::make_unique<Impl>();
  std::optional<lv2::ModulePlace> place;
  {
    auto guard = host.lock();
    const auto* entry = host.find(description);
    if (!entry) throw AudioUnitError(kAudioUnitErrComponentMissing, "el componente no está instalado.");
    impl->component = entry->component;
    impl->plugin = entry->plugin;
    impl->sampleRate = sampleRate;
    // A cycle of 0 frames is announced as 1, and one above the host's limit as that limit, so the
    // nominal length stays between minBlock and maxBlock.
    impl->nominalBlock = static_cast<std::int32_t>(std::clamp<std::uint32_t>(cycleFrames, 1, lv2::kMaxBlockFrames));
    impl->filesFolder = lv2::pluginFilesFolder(description);
    impl->crashLabel = std::move(crashLabel);
    impl->atomSequence = host.urid(LV2_ATOM__Sequence);
    impl->atomChunk = host.urid(LV2_ATOM__Chunk);
    impl->setUpFeatures();
    impl->readPorts();
    // Taken under the lock and kept by value, so that creation below needs neither entry nor the
    // world.
    place = lv2::modulePlace(entry->plugin);
  }
  if (place) {
    // The plug-in's own code, without the world's lock: see Lv2Module.h.
    auto creating = host.creationTurn(PluginHangWatch::limits().control);
    auto inside = impl->inside();
    impl->module = lv2::Module::instantiate(*place, sampleRate, static_cast<std::uint32_t>(impl->ports.size()),
                                            impl->features);
  }
  // Also reached when no place was found, since module is then still null.
  if (!impl->module) throw AudioUnitError(kAudioUnitErrInstantiationFailed, "el plugin no se pudo crear.");
  impl->instance = impl->module->instance();
  if (!impl->crashLabel.empty())
    impl->library = PluginCrashTrap::registerLibrary(impl->instance->lv2_descriptor, impl->crashLabel.c_str());
  // Stays null when the plug-in offers no worker interface; start() is called either way.
  const LV2_Worker_Interface* work = nullptr;
  {
    auto inside = impl->inside();
    work = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(impl->instance, LV2_WORKER__interface));
  }
  // Outside the plug-in's call: the worker's thread is this host's, not one the plug-in started.
  impl->worker->start(lilv_instance_get_handle(impl->instance), work,
                      impl->crashLabel.empty() ? nullptr : impl->crashLabel.c_str());
  return std::unique_ptr<AudioUnit>(new AudioUnit(std::move(impl)));
}

AudioUnit::AudioUnit(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Deactivation comes first, then the worker stops, and the instance is freed last. The marker
// spans all of it because the plug-in's cleanup code runs inside module.reset(); it may borrow
// crashLabel's text, which outlives this body.
AudioUnit::~AudioUnit() {
  auto inside = impl_->inside();
  deallocateRenderResources();
  impl_->worker->stop();  // no work may run on an instance being freed
  PluginCrashTrap::unregisterLibrary(impl_->library);
  impl_->module.reset();
}

const AudioComponent& AudioUnit::component() const { return impl_->component; }

// Refused while allocated because the buffers were sized from maxFrames: raising it from 512 to
// 1024 then would let render() run past their end.
bool AudioUnit::setMaximumFramesToRender(std::uint32_t frames) {
  if (impl_->allocated || frames == 0 || frames > lv2::kMaxBlockFrames) return false;
  impl_->maxFrames = frames;
  return true;
}

std::uint32_t AudioUnit::maximumFramesToRender() const { return impl_->maxFrames; }

std::uint32_t AudioUnit::inputBusCount() const { return impl_->audioIns.empty() ? 0 : 1; }

// Only checks; nothing is stored. A plug-in with two audio inputs created at 48000 accepts {48000,
// 2} and refuses {44100, 2} or {48000, 1}.
bool AudioUnit::setInputFormat(const StreamFormat& format) {
  return !impl_->allocated && format.sampleRate == impl_->sampleRate && format.channels == impl_->audioIns.size();
}

bool AudioUnit::setOutputFormat(const StreamFormat& format) {
  return !impl_->allocated && format.sampleRate == impl_->sampleRate && format.channels == impl_->audioOuts.size();
}

StreamFormat AudioUnit::inputFormat() const {
  return {impl_->sampleRate, static_cast<std::uint32_t>(impl_->audioIns.size())};
}

StreamFormat AudioUnit::outputFormat() const {
  return {impl_->sampleRate, static_cast<std::uint32_t>(impl_->audioOuts.size())};
}

// Gives each port a valid address before activation. Audio ports are placeholders, reconnected by
// render() each cycle; control, atom and CV ports keep these addresses, so their storage must not
// be reallocated while the unit is allocated.
void AudioUnit::Impl::connectAll() {
  for (std::uint32_t i = 0; i < ports.size(); ++i) {
    void* data = nullptr;
    switch (ports[i].kind) {
      case PortKind::ControlIn:
      case PortKind::ControlOut: data = &controlValues[i]; break;
      case PortKind::AtomIn:
      case PortKind::AtomOut: data = atoms[i].get(); break;
      case PortKind::AudioIn: data = silence.data(); break;
      default: data = sampleBuffers[i].data(); break;
    }
    lilv_instance_connect_port(instance, i, data);
  }
}

// Does nothing when already allocated. Otherwise the buffers are rebuilt first, then connected,
// then the instance is activated, since connecting takes addresses that a later assign could
// invalidate.
void AudioUnit::allocateRenderResources() {
  Impl& d = *impl_;
  if (d.allocated) return;
  const std::size_t count = d.ports.size();
  d.sampleBuffers.assign(count, {});
  d.atoms.clear();
  d.atoms.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    switch (d.ports[i].kind) {
      case Impl::PortKind::AudioOut:
      case Impl::PortKind::CvIn:
      case Impl::PortKind::CvOut: d.sampleBuffers[i].assign(d.maxFrames, 0.0f); break;
      case Impl::PortKind::AtomIn:
      case Impl::PortKind::AtomOut:
        // Allocated as 64-bit words because atoms need 8-byte alignment: 16384 bytes make 2048
        // words.
        d.atoms[i] = std::make_unique<std::uint64_t[]>(Impl::kAtomBufferBytes / sizeof(std::uint64_t));
        break;
      default: break;
    }
  }
  d.silence.assign(d.maxFrames, 0.0f);
  d.eventScratch.assign(Impl::kAtomBufferBytes, 0);
  d.pullBuffers.assign(d.audioIns.size(), AudioBuffer{});
  // Holds a raw pointer into pullBuffers, so it has to be set after that vector gets its final
  // size.
  d.pullList = {static_cast<std::uint32_t>(d.pullBuffers.size()), d.pullBuffers.data()};
  auto inside = d.inside();
  d.connectAll();
  lilv_instance_activate(d.instance);
  d.allocated = true;
}

// Deactivates but keeps the buffers, so the ports still point at live memory; the next allocation
// replaces them. Rendering must have stopped before this call.
void AudioUnit::deallocateRenderResources() {
  if (!impl_->allocated) return;
  auto inside = impl_->inside();
  lilv_instance_deactivate(impl_->instance);
  impl_->allocated = false;
}

bool AudioUnit::renderResourcesAllocated() const { return impl_->allocated; }

// Stores the target only, without clamping it to the port's range; the plug-in sees it from the
// next render() on. A control output's symbol is refused like an unknown one.
bool AudioUnit::setParameter(const std::string& symbol, float value) {
  for (std::size_t i = 0; i < impl_->ports.size(); ++i) {
    if (impl_->ports[i].kind == Impl::PortKind::ControlIn && impl_->ports[i].symbol == symbol) {
      impl_->controlTargets[i].store(value, std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}

std::optional<float> AudioUnit::parameter(const std::string& symbol) const {
  for (std::size_t i = 0; i < impl_->ports.size(); ++i) {
    if (impl_->ports[i].kind == Impl::PortKind::ControlIn && impl_->ports[i].symbol == symbol)
      return impl_->controlTargets[i].load(std::memory_order_relaxed);
  }
  return std::nullopt;
}

// Before the first render this gives the port's default, or 0 if it has none, as stored by
// readPorts().
std::optional<float> AudioUnit::output(const std::string& symbol) const {
  for (std::size_t i = 0; i < impl_->ports.size(); ++i) {
    if (impl_->ports[i].kind == Impl::PortKind::ControlOut && impl_->ports[i].symbol == symbol)
      return impl_->controlTargets[i].load(std::memory_order_relaxed);
  }
  return std::nullopt;
}

}  // namespace ambio::platform

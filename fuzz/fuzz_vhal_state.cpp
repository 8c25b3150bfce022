// The virtual hardware's own state file (what the application wrote into the simulated
// interfaces: layouts, stereo pairs, the default devices) with any content, read by a World
// built from tests/rigs/basic.json. What reads is a state the devices' own property writes
// could have made: a layout no longer than the device's outputs (and none unless its tag says
// descriptions), a stereo pair of two of its outputs, a default output with outputs and a
// default input with inputs. Written back by the next change, it reads again as the same.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "FuzzInput.h"
#include "platform/hardware/virtual/Rig.h"
#include "platform/hardware/virtual/World.h"

using namespace ambio::platform::hw;

namespace {

const Rig& rig() {
  static const Rig* loaded = new Rig(Rig::fromFile(AMBIO_FUZZ_RIG));
  return *loaded;
}

const std::string& statePath() {
  static const std::string* path = [] {
    ambio::fuzz::keepScratchInMemory();
    static QTemporaryDir folder;
    return new std::string(folder.filePath(QStringLiteral("virtual-hardware.json")).toStdString());
  }();
  return *path;
}

struct DeviceState {
  std::optional<std::vector<std::uint32_t>> layout;  // tag, then the labels
  std::optional<std::array<std::uint32_t, 2>> stereoPair;
  bool operator==(const DeviceState&) const = default;
};

struct State {
  ObjectID defaultOutput = 0, defaultInput = 0;
  std::vector<DeviceState> devices;  // in the rig's order
  bool operator==(const State&) const = default;
};

ObjectID systemDevice(World& world, std::uint32_t selector) {
  ObjectID id = 0;
  std::uint32_t size = sizeof id;
  world.getPropertyData(kSystemObject, {selector, kScopeGlobal, kElementMain}, 0, nullptr, size, &id);
  return id;
}

State observe(World& world) {
  State state;
  state.defaultOutput = systemDevice(world, kPropDefaultOutputDevice);
  state.defaultInput = systemDevice(world, kPropDefaultInputDevice);
  for (const auto& spec : rig().devices) {
    const ObjectID device = world.deviceID(spec.uid);
    DeviceState d;
    std::uint32_t size = 0;
    const PropertyAddress layout{kPropPreferredChannelLayout, kScopeOutput, kElementMain};
    if (world.getPropertyDataSize(device, layout, 0, nullptr, size) == kNoError) {
      std::vector<std::byte> bytes(size);
      FUZZ_CHECK(world.getPropertyData(device, layout, 0, nullptr, size, bytes.data()) == kNoError);
      ChannelLayout header;
      std::memcpy(&header, bytes.data(), ChannelLayout::sizeFor(0));
      std::vector<std::uint32_t> words{header.tag};
      for (std::uint32_t i = 0; i < header.numberDescriptions; ++i) {
        ChannelDescription description;
        std::memcpy(&description, bytes.data() + offsetof(ChannelLayout, descriptions) + i * sizeof description,
                    sizeof description);
        words.push_back(description.label);
      }
      d.layout = words;
    }
    std::array<std::uint32_t, 2> pair{};
    size = sizeof pair;
    if (world.getPropertyData(device, {kPropPreferredStereoChannels, kScopeOutput, kElementMain}, 0, nullptr, size,
                              pair.data()) == kNoError)
      d.stereoPair = pair;
    state.devices.push_back(d);
  }
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    QFile file(QString::fromStdString(statePath()));
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  State read;
  {
    World world(rig(), World::Options{statePath(), true});
    read = observe(world);
    for (std::size_t i = 0; i < rig().devices.size(); ++i) {
      const ObjectID device = world.deviceID(rig().devices[i].uid);
      const auto outputs = static_cast<std::uint32_t>(rig().devices[i].output.channels());
      const DeviceState& d = read.devices[i];
      if (d.layout) {
        const std::size_t labels = d.layout->size() - 1;
        FUZZ_CHECK(labels <= outputs);
        FUZZ_CHECK(labels == 0 || (*d.layout)[0] == kLayoutTagUseChannelDescriptions);
      }
      if (d.stereoPair)
        for (std::uint32_t channel : *d.stereoPair) FUZZ_CHECK(channel >= 1 && channel <= outputs);
      if (device == read.defaultOutput) FUZZ_CHECK(outputs > 0);
      if (device == read.defaultInput) FUZZ_CHECK(rig().devices[i].input.channels() > 0);
    }
    // The next change writes the whole state: the first interface's stereo pair, as it is.
    const ObjectID first = world.deviceID(rig().devices.front().uid);
    const auto& pair = read.devices.front().stereoPair;
    FUZZ_CHECK(pair.has_value());
    FUZZ_CHECK(world.setPropertyData(first, {kPropPreferredStereoChannels, kScopeOutput, kElementMain}, 0, nullptr,
                                     sizeof *pair, pair->data()) == kNoError);
  }
  World again(rig(), World::Options{statePath(), true});
  FUZZ_CHECK(observe(again) == read);
  return 0;
}

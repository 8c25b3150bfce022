// An installed plug-in's description with any content: the input is the manifest.ttl of one
// bundle (plug-in, ports and all in one Turtle file), loaded into a lilv world of its own as the
// catalogue loads every installed bundle (a manifest lilv cannot read safely is left out). A plug-in it lists runs on this host (audio in and
// out, only port kinds the host feeds) under the codes its URI and maintainer give; its control
// ports come in port order, each scale point list sorted by value, and the parameter editor's
// choices for any of them stay in range: a slider position within the ticks, a slider value
// within the port's range when that is finite, a list index of a scale point, a value text;
// each file parameter has a URI and a label.
#include <lilv/lilv.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "FuzzInput.h"
#include "platform/plugins/Lv2Bundles.h"
#include "platform/plugins/Lv2Description.h"
#include "platform/plugins/Lv2Host.h"
#include "platform/plugins/ParameterControls.h"

using namespace ambio::platform;
namespace controls = parameterControls;

namespace {

// The folder lilv searches: it holds one bundle, fuzz.lv2.
const QString& searchFolder() {
  static const QString* folder = [] {
    ambio::fuzz::keepScratchInMemory();
    static QTemporaryDir scratch;
    QDir(scratch.path()).mkpath(QStringLiteral("fuzz.lv2"));
    return new QString(scratch.path());
  }();
  return *folder;
}

void checkControls(const AudioUnit::ControlPort& port) {
  const float inf = std::numeric_limits<float>::infinity();
  for (float value : {port.minimum, port.maximum, port.defaultValue, 0.0f, -1.0f, 1e30f, -inf, inf,
                      std::numeric_limits<float>::quiet_NaN()}) {
    const int position = controls::sliderPosition(port, value);
    FUZZ_CHECK(position >= 0 && position <= controls::kSliderTicks);
    const int index = controls::listIndex(port, value);
    FUZZ_CHECK(index >= -1 && index < static_cast<int>(port.scalePoints.size()));
    FUZZ_CHECK(port.scalePoints.empty() || index >= 0 || std::isnan(value));
    FUZZ_CHECK(!controls::valueText(port, value).empty());
  }
  const bool finiteRange = std::isfinite(port.minimum) && std::isfinite(port.maximum);
  for (int position : {0, 1, controls::kSliderTicks / 2, controls::kSliderTicks}) {
    const float value = controls::sliderValue(port, position);
    if (!finiteRange) continue;
    FUZZ_CHECK(std::isfinite(value));
    FUZZ_CHECK(value >= port.minimum && value <= std::max(port.minimum, port.maximum));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    QFile manifest(searchFolder() + QStringLiteral("/fuzz.lv2/manifest.ttl"));
    FUZZ_CHECK(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
    manifest.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  LilvWorld* world = lilv_world_new();
  const auto refused = lv2::loadBundles(world, QFile::encodeName(searchFolder()).toStdString());
  {
    const lv2::Description description(world);
    const LilvPlugins* plugins = lilv_world_get_all_plugins(world);
    FUZZ_CHECK(refused.empty() || lilv_plugins_size(plugins) == 0);
    LILV_FOREACH(plugins, i, plugins) {
      const LilvPlugin* plugin = lilv_plugins_get(plugins, i);
      if (!description.usable(plugin)) continue;
      const AudioComponent component = description.component(plugin);
      FUZZ_CHECK(component.description.type == kEffectType || component.description.type == kMusicEffectType);
      FUZZ_CHECK(component.description.subType == fnv1a32(component.uri));
      FUZZ_CHECK(component.description.manufacturer == fnv1a32(component.manufacturerName));
      FUZZ_CHECK(!component.manufacturerName.empty() || lv2::uriAuthority(component.uri).empty());
      const auto ports = description.controlPorts(plugin);
      for (std::size_t p = 0; p < ports.size(); ++p) {
        FUZZ_CHECK(ports[p].index < lilv_plugin_get_num_ports(plugin));
        if (p > 0) FUZZ_CHECK(ports[p - 1].index < ports[p].index);
        FUZZ_CHECK(!ports[p].name.empty() || ports[p].symbol.empty());
        for (std::size_t s = 1; s < ports[p].scalePoints.size(); ++s)
          FUZZ_CHECK(!(ports[p].scalePoints[s].second < ports[p].scalePoints[s - 1].second));
        checkControls(ports[p]);
      }
      for (const auto& parameter : description.fileParameters(plugin))
        FUZZ_CHECK(!parameter.uri.empty() && !parameter.label.empty());
    }
  }
  lilv_world_free(world);
  return 0;
}

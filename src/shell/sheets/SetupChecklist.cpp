/*
 * Turns a snapshot of facts into the checklist's steps, counter and texts, without touching any
 * shared object. One predicate per condition decides whether it holds; steps and doneCount both
 * call these predicates, so the ticks and the count agree for the same facts. The details and
 * offered actions follow from the same facts, and the order of the list is what the view's rows
 * rely on.
 */
#include "shell/sheets/SetupChecklist.h"

#include <algorithm>

#include "shell/kit/Brand.h"

namespace ambio::SetupChecklist {

using Kind = OutputEngine::CaptureState::Kind;

std::optional<AudioDevice> findDevice(const std::optional<SpeakerConfig>& config,
                                      const std::vector<AudioDevice>& devices) {
  if (!config) return std::nullopt;
  // Matched by UID; the numeric id serves only for comparison with the default output.
  const auto it = std::find_if(devices.begin(), devices.end(),
                               [&](const AudioDevice& d) { return d.uid == config->deviceUID; });
  if (it == devices.end()) return std::nullopt;
  return *it;
}

bool layoutApplied(const Facts& facts) {
  if (!facts.config || !facts.device) return false;
  // An unreadable pair is an empty optional and differs from any target, so the layout then counts
  // as not applied.
  if (facts.stereoTarget && facts.devicePair != facts.stereoTarget) return false;
  const std::vector<std::uint32_t>& labels = facts.device->layout;
  for (Speaker speaker : facts.config->layout.speakers()) {
    const auto setting = facts.config->settings.find(speaker);
    // A speaker of the layout without a setting has no channel to compare, so the layout cannot
    // count as applied.
    if (setting == facts.config->settings.end()) return false;
    const int channel = setting->second.channel;
    // Channels count from 1 and labels from 0. With two labels, channel 2 reads labels[1], while
    // channels 0 and 3 are turned away here, before the index is used.
    if (channel < 1 || channel > static_cast<int>(labels.size())) return false;
    if (labels[channel - 1] != speaker.channelLabel()) return false;
  }
  return true;
}

// Waiting counts as done: the capture is ready and merely has no app playing. Starting does not
// count yet.
bool captureOK(const std::optional<SpeakerConfig>& config, const OutputEngine::CaptureState& capture) {
  return config && config->processSystemAudio &&
         (capture.kind() == Kind::waiting || capture.kind() == Kind::active);
}

QString captureDetail(const std::optional<SpeakerConfig>& config, const OutputEngine::CaptureState& capture) {
  // The setting goes before the capture's state, so a capture still winding down or failed reads
  // as switched off.
  if (!config || !config->processSystemAudio)
    return QStringLiteral(
        "Desactivado: las apps suenan directas por la interfaz, sin calibración ni volumen general.");
  switch (capture.kind()) {
    case Kind::off: return QStringLiteral("Detenido.");
    case Kind::starting:
      return QStringLiteral(
          "Preparando… Si macOS pide permiso de “Grabación de audio del sistema”, acéptalo.");
    case Kind::waiting: return QStringLiteral("Listo, en espera de que alguna app reproduzca audio.");
    case Kind::active:
      return QStringLiteral("Activo: todo el audio del Mac pasa por la calibración, el volumen y el mute.");
    case Kind::failed: return QString::fromStdString(capture.message());
  }
  return {};
}

// The device test comes first: without a device there is no id to compare, and the step is not
// done.
bool isDefaultOutput(const Facts& facts) { return facts.device && facts.device->id == facts.defaultOutput; }

int doneCount(const Facts& facts) {
  // Each condition adds 0 or 1 independently. With a configuration, the default output set and the
  // capture waiting, but no matching layout and no login item, this is 1 + 0 + 1 + 1 + 0 = 3.
  return int(facts.config.has_value()) + int(layoutApplied(facts)) + int(isDefaultOutput(facts)) +
         int(captureOK(facts.config, facts.capture)) + int(facts.loginEnabled);
}

namespace {

QString interfaceDetail(const Facts& facts) {
  if (!facts.config)
    return QStringLiteral(
        "Elige en la barra superior (INTERFAZ) la interfaz a la que están conectados tus altavoces.");
  // An unplugged interface has a configuration but no device, so a general word stands in for its
  // name.
  const QString name = facts.device ? facts.device->name : QStringLiteral("Interfaz");
  return name + QStringLiteral(" · ") + facts.config->layout.rawValue();
}

std::vector<Action> captureActions(const Facts& facts) {
  // Processing switched off is looked at first: activating is then the one action offered, even if
  // the capture's last state was a failure.
  if (facts.config && !facts.config->processSystemAudio) return {Action::activate};
  if (facts.capture.kind() == Kind::failed) return {Action::openPrivacy, Action::retry};
  return {};
}

}  // namespace

// The view pairs these steps with its rows by position, and each row holds only the controls of
// its own step. Moving a step or giving it another action needs the same change in SetupView's
// constructor.
std::vector<Step> steps(const Facts& facts, bool extraSteps) {
  const bool applied = layoutApplied(facts);
  const bool isDefault = isDefaultOutput(facts);
  std::vector<Step> list;
  list.push_back({1, QStringLiteral("Interfaz de audio"), facts.config.has_value(), interfaceDetail(facts), {}});
  // Steps 2 and 3 offer their button only while a device is there to act on; unplugged, they stay
  // undone without one.
  list.push_back({2, QStringLiteral("Altavoces configurados en macOS"), applied,
                  QStringLiteral("Para que tus apps envíen cada canal a su altavoz."),
                  facts.device && !applied ? std::vector{Action::applyLayout} : std::vector<Action>{}});
  list.push_back({3, QStringLiteral("Salida del sistema"), isDefault,
                  QStringLiteral("Las apps deben sonar por tu interfaz para pasar por la calibración."),
                  facts.device && !isDefault ? std::vector{Action::useAsSystemOutput} : std::vector<Action>{}});
  list.push_back({4, QStringLiteral("Audio del Mac por Tessaro Ambio"), captureOK(facts.config, facts.capture),
                  captureDetail(facts.config, facts.capture), captureActions(facts)});
  // A login error takes the place of the usual detail. The switch is offered whether the step is
  // done or not, so that it can also be turned off.
  list.push_back({extraSteps ? 7 : 5, QStringLiteral("Abrir al iniciar sesión"), facts.loginEnabled,
                  facts.loginError.value_or(Brand::name +
                                            QStringLiteral(" arranca con el Mac y queda en la barra de menús.")),
                  {Action::loginSwitch}});
  return list;
}

QString counterText(int done, int total) {
  return QString::number(done) + QStringLiteral(" de ") + QString::number(total) + QStringLiteral(" listos");
}

}  // namespace ambio::SetupChecklist

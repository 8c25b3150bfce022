/*
 * Turns the list of calibrations and the active one into plain values that a menu can draw: label
 * strings, an ordered list of entries and the wording of the alerts. Results depend only on the
 * arguments and fixed texts, so there is no state to share and no call order to keep. The entry
 * list builds on the text helpers, and an entry carries its command as a value without running it.
 */
#include "shell/sheets/ProfileMenuModel.h"

#include "shell/kit/CurveNames.h"
#include "shell/kit/Brand.h"

namespace ambio::ProfileMenuModel {

namespace {

const QString separator = QStringLiteral("  ·  ");

QString quoted(const QString& text) { return u'«' + text + u'»'; }

}  // namespace

QString faceValue(const std::optional<CalibrationProfile>& active) {
  return active ? active->name : QStringLiteral("—");
}

QString entryText(const CalibrationProfile& profile) {
  QString text = profile.name + separator + profile.config.layout.rawValue();
  if (profile.config.targetCurve) text += separator + CurveNames::displayName(*profile.config.targetCurve);
  return text;
}

std::vector<Entry> entries(const std::vector<CalibrationProfile>& profiles, const std::optional<QUuid>& activeID,
                           const std::optional<CalibrationProfile>& active) {
  std::vector<Entry> out;
  // The reference points into `out` and may dangle once the next entry makes the vector grow, so
  // an entry's remaining fields must be set before another is added.
  const auto add = [&out](Entry::Kind kind, Command command, const QString& text) -> Entry& {
    Entry& e = out.emplace_back();
    e.kind = kind;
    e.command = command;
    e.text = text;
    return e;
  };
  const auto command = [&add](Command c, const QString& text) -> Entry& { return add(Entry::Kind::command, c, text); };
  // The command is filler here, as it is for the section title: whoever handles an entry must look
  // at its kind before its command.
  const auto divider = [&add] { add(Entry::Kind::divider, Command::activate, QString()); };

  add(Entry::Kind::section, Command::activate, sectionTitle);
  for (const CalibrationProfile& p : profiles) {
    Entry& e = command(Command::activate, entryText(p));
    e.id = p.id;
    // An empty `activeID` equals no id, so no entry is then checked.
    e.checked = activeID == p.id;
  }
  divider();
  command(Command::newProfile, newProfileText);
  // With two calibrations and none active the list ends here with five entries: title, two
  // calibrations, divider and the new-calibration command.
  if (!active) return out;
  const QString name = active->name;
  command(Command::duplicate, QStringLiteral("Duplicar ") + quoted(name));
  command(Command::rename, QStringLiteral("Renombrar ") + quoted(name) + u'…');
  divider();
  command(Command::exportFile, QStringLiteral("Exportar ") + quoted(name) + u'…');
  command(Command::importFile, importText);
  divider();
  Entry& del = command(Command::deleteProfile, QStringLiteral("Eliminar ") + quoted(name) + u'…');
  // A lone calibration still shows the entry, but disabled.
  del.enabled = profiles.size() >= 2;
  del.destructive = true;
  return out;
}

QString deleteTitle(const std::optional<CalibrationProfile>& active) {
  return QStringLiteral("¿Eliminar la calibración ") + quoted(active ? active->name : QString()) + u'?';
}

QString importErrorText(const QString& fileName, const QString& reason) {
  const QString text = quoted(fileName) + QStringLiteral(" no es una calibración de ") + Brand::name + u'.';
  return reason.isEmpty() ? text : text + u' ' + reason;
}

QString exportErrorText(const QString& fileName) {
  return quoted(fileName) + QStringLiteral(" no se pudo guardar. Si ya había un archivo con ese nombre, sigue como estaba.");
}

QString exportWithoutStatesTitle(std::size_t plugins) {
  return plugins == 1 ? QStringLiteral("Un plugin no respondió") : QStringLiteral("Algunos plugins no respondieron");
}

QString exportWithoutStatesText(const QString& fileName, const std::vector<QString>& plugins) {
  QString names;
  for (std::size_t i = 0; i < plugins.size(); ++i) {
    // The last name is joined with "y" and earlier ones with commas, so three give «A», «B» y «C»
    // and two give «A» y «B».
    if (i > 0) names += i + 1 == plugins.size() ? QStringLiteral(" y ") : QStringLiteral(", ");
    names += quoted(plugins[i]);
  }
  const bool one = plugins.size() == 1;
  return quoted(fileName) + QStringLiteral(" se guardó, pero ") + names +
         (one ? QString::fromUtf8(" no respondió: la calibración lleva el último estado guardado de ese plugin")
              : QString::fromUtf8(" no respondieron: la calibración lleva el último estado guardado de esos plugins")) +
         QStringLiteral(", sin sus cambios recientes.");
}

}  // namespace ambio::ProfileMenuModel

#pragma once
// What the saved-calibrations menu shows, decided from the store's published values: the face's
// caption and value, the entries top to bottom with their texts, marks and states, and the
// texts of its confirmation and alerts. Pure; any thread.
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

#include "audio/model/CalibrationProfile.h"

namespace ambio::ProfileMenuModel {

inline const QString caption = QStringLiteral("CALIBRACIÓN");
inline const QString tooltip =
    QStringLiteral("Calibraciones guardadas: cada una con su formato, niveles, retardos, EQ y curva objetivo");
inline const QString sectionTitle = QStringLiteral("Calibraciones de esta interfaz");
inline const QString newProfileText = QStringLiteral("Nueva calibración…");
inline const QString importText = QStringLiteral("Importar calibración…");
inline const QString deleteMessage = QStringLiteral(
    "Se cargará otra de tus calibraciones guardadas. Si quieres conservarla, expórtala antes.");
inline const QString deleteAction = QStringLiteral("Eliminar");
inline const QString exportMessage = QStringLiteral("Guarda la calibración para cargarla más tarde o en otro Mac.");
inline const QString importMessage = QStringLiteral("Elige una calibración exportada con Tessaro Ambio.");
inline const QString importFailedTitle = QStringLiteral("No se pudo importar");
inline const QString exportFailedTitle = QStringLiteral("No se pudo exportar");

// The active calibration's name, "—" when none is active.
QString faceValue(const std::optional<CalibrationProfile>& active);

// "name  ·  layout", then "  ·  curve" when the calibration has a target curve.
QString entryText(const CalibrationProfile& profile);

enum class Command { activate, newProfile, duplicate, rename, exportFile, importFile, deleteProfile };

struct Entry {
  enum class Kind { section, command, divider };
  Kind kind = Kind::command;
  Command command = Command::activate;
  QString text;
  std::optional<QUuid> id;  // the calibration an activate entry loads
  bool checked = false;
  bool enabled = true;
  bool destructive = false;

  friend bool operator==(const Entry&, const Entry&) = default;
};

// The menu top to bottom. The commands past "Nueva calibración…" act on `active` and are offered
// only when a calibration is active; deleting needs two calibrations.
std::vector<Entry> entries(const std::vector<CalibrationProfile>& profiles, const std::optional<QUuid>& activeID,
                           const std::optional<CalibrationProfile>& active);

// "¿Eliminar la calibración «name»?", with nothing between the quotes when none is active.
QString deleteTitle(const std::optional<CalibrationProfile>& active);
// "«file» no es una calibración de Tessaro Ambio.", for any file that did not import, followed by
// the reason when the store named one (a value beyond what the controls can set).
QString importErrorText(const QString& fileName, const QString& reason = {});
// Names the file that was not written, and says what became of one already there.
QString exportErrorText(const QString& fileName);
// The file was written, but these plug-ins did not give their state in time: it holds the state
// last saved of each.
QString exportWithoutStatesTitle(std::size_t plugins);
QString exportWithoutStatesText(const QString& fileName, const std::vector<QString>& plugins);

}  // namespace ambio::ProfileMenuModel

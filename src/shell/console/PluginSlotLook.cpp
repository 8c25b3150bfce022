/*
 * Decides what each plug-in row shows and offers, from the slot, its load state and its place in
 * the list. PluginSlotsView applies the results to its widgets and carries out the chosen actions.
 */
#include "shell/console/PluginSlotLook.h"

#include "audio/model/SpeakerSetting.h"
#include "shell/kit/Theme.h"

namespace ambio::PluginSlotLook {

// With 0 slots the rows are add, empty; with 1 they are slot, add; with 2 both hold slots and no
// add button is left.
RowKind rowKind(int index, int count) {
  if (index < count) return RowKind::slot;
  return index == count ? RowKind::add : RowKind::empty;
}

QString addToolTip() {
  return QStringLiteral("Insertar un plugin Audio Unit (máximo %1, en serie)")
      .arg(static_cast<qlonglong>(SpeakerSetting::maxPlugins));
}

RowLook rowLook(const PluginSlot& slot, bool loading, const std::optional<QString>& error,
                const QColor& speakerColor) {
  RowLook look;
  look.position = slot.bypass ? Theme::faint : speakerColor;
  look.name = loading ? loadingText : slot.name;
  // A load error outranks bypass. While loading, only the name gives way; the tooltip keeps the
  // real one.
  look.nameColor = error ? Theme::danger : slot.bypass ? Theme::faint : Theme::text;
  look.nameToolTip = error ? *error : QStringLiteral("Abrir ") + slot.name;
  look.power = slot.bypass ? Theme::faint : Theme::accent;
  look.powerToolTip = slot.bypass ? QStringLiteral("Puenteado") : QStringLiteral("Activo");
  look.outline = error ? Theme::withOpacity(Theme::danger, 0.6) : Theme::stroke;
  return look;
}

std::vector<MenuItem> menuItems(int index, int count, bool bypassed) {
  // With two slots, index 0 can only move after and index 1 only before; a single slot can do
  // neither.
  return {
      {Action::open, QStringLiteral("Abrir")},
      {Action::bypass, bypassed ? QStringLiteral("Activar") : QStringLiteral("Puentear")},
      {Action::replace, QStringLiteral("Cambiar…")},
      {std::nullopt, {}},
      {Action::moveBefore, QStringLiteral("Mover antes"), index > 0},
      {Action::moveAfter, QStringLiteral("Mover después"), index + 1 < count},
      {std::nullopt, {}},
      {Action::remove, QStringLiteral("Quitar plugin"), true, true},
  };
}

}  // namespace ambio::PluginSlotLook

#pragma once
// What the plug-in section of a strip shows, as pure functions: which of its two rows holds a
// slot, the add button or nothing; how a slot row looks in each state; the items of a slot
// row's context menu.
#include <QColor>
#include <QString>
#include <optional>
#include <vector>

#include "audio/plugins/PluginSlot.h"

namespace ambio::PluginSlotLook {

inline constexpr int rows = 2;  // a speaker holds at most two slots

enum class RowKind { slot, add, empty };
RowKind rowKind(int index, int count);

// "Insertar un plugin Audio Unit (máximo 2, en serie)".
QString addToolTip();
inline const QString addText = QStringLiteral("+ PLUGIN");
inline const QString loadingText = QStringLiteral("Cargando…");

struct RowLook {
  QColor position;
  QString name;
  QColor nameColor;
  QString nameToolTip;
  QColor power;
  QString powerToolTip;
  QColor outline;
  friend bool operator==(const RowLook&, const RowLook&) = default;
};
// `error` is the slot's load failure sentence, when it failed.
RowLook rowLook(const PluginSlot& slot, bool loading, const std::optional<QString>& error,
                const QColor& speakerColor);

enum class Action { open, bypass, replace, moveBefore, moveAfter, remove };
struct MenuItem {
  std::optional<Action> action;  // none: a divider
  QString title;
  bool enabled = true;
  bool destructive = false;
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};
std::vector<MenuItem> menuItems(int index, int count, bool bypassed);

}  // namespace ambio::PluginSlotLook

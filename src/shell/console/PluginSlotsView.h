#pragma once
// The plug-in section of a channel strip: two rows, 43 px high in all. A row shows a slot (its
// position, its name, which opens the editor, and its power switch, which bypasses it), the
// dashed "+ PLUGIN" button, or nothing. A slot row's context menu opens, bypasses, replaces,
// moves and removes the slot. Every action is a call on the audio coordinator, which edits
// the stored slots and keeps or releases the instances; adding and replacing go through the
// main window's picker. The rows are kept and updated in place.
#include <QAbstractButton>
#include <QUuid>
#include <array>
#include <functional>
#include <vector>

#include "audio/model/Speaker.h"
#include "audio/plugins/PluginSlot.h"
#include "shell/console/PluginSlotLook.h"
#include "shell/console/PluginTarget.h"

class QMenu;
class QStackedLayout;

namespace ambio {

class AudioSystem;

// One slot's row: 84 × 20, position number, name button and power button.
class PluginSlotRow : public QWidget {
  Q_OBJECT
 public:
  PluginSlotRow(std::function<QMenu*(QWidget*)> menu, QWidget* parent = nullptr);

  void setLook(int position, const PluginSlotLook::RowLook& look);
  const PluginSlotLook::RowLook& look() const { return look_; }
  int position() const { return position_; }
  QAbstractButton* nameButton() const { return name_; }
  QAbstractButton* powerButton() const { return power_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;

 private:
  std::function<QMenu*(QWidget*)> menu_;
  int position_ = 0;
  PluginSlotLook::RowLook look_;
  QAbstractButton* name_;
  QAbstractButton* power_;
};

class PluginSlotsView : public QWidget {
  Q_OBJECT
 public:
  using PickPlugin = std::function<void(const PluginTarget&)>;

  PluginSlotsView(Speaker speaker, AudioSystem* audio, PickPlugin pick, QWidget* parent = nullptr);

  // The speaker's slots as now configured.
  void setSlots(std::vector<PluginSlot> list);

  static constexpr int sectionHeight = 43;
  static constexpr int rowWidth = 84;
  static constexpr int rowHeight = 20;

  PluginSlotLook::RowKind rowKind(int index) const;
  PluginSlotRow* row(int index) const { return rows_[index]; }
  QAbstractButton* addButton(int index) const { return adds_[index]; }
  // The context menu of the slot in row `index`, with its actions wired.
  QMenu* rowMenu(int index, QWidget* parent);

 private:
  void sync();
  void run(PluginSlotLook::Action action, const QUuid& id);

  Speaker speaker_;
  AudioSystem* audio_;
  PickPlugin pick_;
  std::vector<PluginSlot> slots_;
  std::array<QStackedLayout*, PluginSlotLook::rows> places_{};
  std::array<PluginSlotRow*, PluginSlotLook::rows> rows_{};
  std::array<QAbstractButton*, PluginSlotLook::rows> adds_{};
  std::array<QWidget*, PluginSlotLook::rows> blanks_{};
};

}  // namespace ambio

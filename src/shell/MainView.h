#pragma once
// The whole content of the main window: the header bar, the work area and the footer bar. The
// work area shows, with a speaker configuration, the room panel (or its folded tab), one
// channel strip per speaker of the layout and the master strip; without one, EmptySetup. It
// owns the window's sheets, the Ctrl+0 fold of the room panel and the rule that opens the
// first-steps checklist on the very first launch.
//
// Views that are not built yet leave their places empty.
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "audio/model/Speaker.h"
#include "audio/model/SpeakerLayout.h"
#include "shell/SharedObjects.h"
#include "shell/console/PluginTarget.h"

class QHBoxLayout;
class QScrollArea;
class QStackedLayout;
class QVariantAnimation;

namespace ambio {

class ChannelStripView;
class CollapsedRoomTab;
class EQEditorView;
class EmptySetup;
class MasterStripView;
class PluginPickerView;
class FooterBar;
class HeaderBar;
class MapPanel;
class SetupView;

class MainView : public QWidget {
  Q_OBJECT
 public:
  explicit MainView(SharedObjects shared, QWidget* parent = nullptr);
  ~MainView() override;

  // Stored interface settings.
  static inline const QString roomCollapsedKey = QStringLiteral("ui.roomCollapsed");
  static inline const QString setupShownKey = QStringLiteral("setup.shownOnce");
  static constexpr int roomPanelWidth = 300;
  static constexpr double toggleSeconds = 0.22;
  static constexpr double checklistDelaySeconds = 1.0;

  // Set before display; the screenshot harness lays the strips out without scrolling, cut at the
  // window's edge where the scroll view would let them scroll.
  void setScrollStrips(bool scroll);

  // Folds or unfolds the room panel, animated; the tab, the panel's own button and Ctrl+0
  // call it.
  void toggleRoom();
  bool roomCollapsed() const;

  bool showSetup() const { return showSetup_; }
  void setShowSetup(bool show);
  bool showCalibration() const { return showCalibration_; }
  void setShowCalibration(bool show);
  // Builds the calibration sheet (the wizard lives outside the shell); without one the flag
  // opens nothing.
  using CalibrationSheetFactory = std::function<QDialog*(SharedObjects, QWidget* parent)>;
  void setCalibrationSheetFactory(CalibrationSheetFactory factory) { calibrationFactory_ = std::move(factory); }
  QDialog* calibrationSheet() const { return calibrationSheet_; }
  const std::optional<Speaker>& eqSpeaker() const { return eqSpeaker_; }
  void setEqSpeaker(std::optional<Speaker> speaker);
  const std::optional<PluginTarget>& pluginTarget() const { return pluginTarget_; }
  void setPluginTarget(std::optional<PluginTarget> target);

  // What the work area shows now (for tests and the screenshot harness).
  bool showsConsole() const;
  const std::vector<Speaker>& stripSpeakers() const { return stripSpeakers_; }
  const std::vector<ChannelStripView*>& strips() const { return strips_; }
  MasterStripView* masterStrip() const { return master_; }
  PluginPickerView* pluginPicker() const;
  CollapsedRoomTab* collapsedTab() const;
  MapPanel* mapPanel() const;
  HeaderBar* headerBar() const { return header_; }
  FooterBar* footerBar() const { return footer_; }
  bool roomAnimating() const;

 signals:
  void showSetupChanged(bool show);
  void showCalibrationChanged(bool show);
  void eqSpeakerChanged();
  void pluginTargetChanged();

 protected:
  void showEvent(QShowEvent*) override;

 private:
  QWidget* buildConsole();
  void followConfig();
  void buildStrips(std::optional<SpeakerLayout> layout);
  QWidget* makeRoom(bool collapsed);
  void placeRoom(double progress);
  void finishRoomToggle();
  void presentSheets();
  void presentEqEditor();
  void presentPluginPicker();
  void presentCalibration();

  SharedObjects shared_;
  bool scrollStrips_ = true;
  bool showSetup_ = false;
  bool showCalibration_ = false;
  std::optional<Speaker> eqSpeaker_;
  std::optional<PluginTarget> pluginTarget_;

  HeaderBar* header_ = nullptr;
  FooterBar* footer_ = nullptr;
  QStackedLayout* workArea_ = nullptr;
  EmptySetup* empty_ = nullptr;
  QWidget* console_ = nullptr;
  QWidget* roomHost_ = nullptr;
  QPointer<QWidget> room_;         // the tab or the panel now shown
  QPointer<QWidget> roomLeaving_;  // the one sliding out while the fold animates
  QWidget* stripRow_ = nullptr;
  QHBoxLayout* stripLayout_ = nullptr;
  QScrollArea* stripScroll_ = nullptr;
  QWidget* stripClip_ = nullptr;  // holds the row instead of the scroll view when it does not scroll
  QHBoxLayout* stripsAndMaster_ = nullptr;
  std::vector<Speaker> stripSpeakers_;
  std::vector<ChannelStripView*> strips_;
  MasterStripView* master_ = nullptr;
  std::optional<SpeakerLayout> builtLayout_;
  bool hasBuilt_ = false;
  QVariantAnimation* roomAnimation_ = nullptr;
  QPointer<SetupView> setupSheet_;
  CalibrationSheetFactory calibrationFactory_;
  QPointer<QDialog> calibrationSheet_;
  QPointer<EQEditorView> eqSheet_;
  QPointer<PluginPickerView> pluginSheet_;
};

}  // namespace ambio

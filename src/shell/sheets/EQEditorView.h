#pragma once
// The sheet that edits one speaker's parametric equaliser by hand: the on/off switch, a live
// response curve, one row per band (type, frequency, gain, Q, removal) and the buttons that add,
// template and clear bands. It holds no copy of the bands: every control reads the two bindings
// and writes them on user actions only, so opening the editor never changes a stored value (a
// gain below the slider's range stays where it is). `refresh` re-reads the bindings and updates
// the controls in place; rows are rebuilt only when the list of bands changes.
//
// Main thread only.
#include <QDialog>
#include <QPointer>
#include <QUuid>
#include <optional>
#include <span>
#include <vector>

#include "audio/eq/EQBand.h"
#include "audio/model/Speaker.h"
#include "shell/kit/Binding.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;

namespace ambio {

class ResponseCurve;
class SpeakerStore;
class SymbolButton;
class ToggleSwitch;

class EQEditorView : public QDialog {
  Q_OBJECT
 public:
  EQEditorView(Speaker speaker, Binding<std::vector<EQBand>> bands, Binding<bool> enabled,
               QWidget* parent = nullptr);
  ~EQEditorView() override;
  // The editor on the store's bindings of the speaker's bands and switch, refreshed whenever
  // the store's configuration changes.
  static EQEditorView* forStore(SpeakerStore& store, Speaker speaker, QWidget* parent = nullptr);

  void refresh();

  // The height the sheet keeps within: the available height of its screen, or the one set here
  // (tests; none goes back to the screen's). The band list scrolls beyond it.
  void setAvailableHeight(std::optional<int> px);
  // The band list's greatest height on a screen `availableHeight` tall, where the rest of the
  // sheet takes `restHeight`: what is left after a window's title bar, but never under a few rows.
  static int bandListLimit(int availableHeight, int restHeight);
  static constexpr int titleBarAllowance = 40;
  static constexpr int minimumBandListHeight = 120;

  // The controls of one band's row.
  struct Row {
    QUuid id;
    QCheckBox* enabled = nullptr;
    QComboBox* type = nullptr;
    QSlider* freqSlider = nullptr;
    QLineEdit* freqField = nullptr;
    QSlider* gainSlider = nullptr;
    QLabel* gainText = nullptr;
    QSlider* qSlider = nullptr;
    QLabel* qText = nullptr;
    SymbolButton* remove = nullptr;
  };
  const std::vector<Row>& rows() const { return rows_; }
  ToggleSwitch* enabledSwitch() const { return switch_; }
  ResponseCurve* curve() const { return curve_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* templatesButton() const { return templates_; }
  QPushButton* clearButton() const { return clear_; }
  QPushButton* doneButton() const { return done_; }
  // The scrolling list of band rows, under the grid's header row.
  QScrollArea* bandList() const { return bandList_; }

  // Texts.
  static QString title(Speaker speaker);
  static QString typeLabel(EQType type);
  static QString gainText(double gainDb);
  static QString qText(double q);
  static QString freqText(double freqHz);

  // Ready-made bands of the "Plantillas" menu.
  struct Template {
    QString label;
    EQType type;
    double freq;
    double gainDb;
    double q;
  };
  static std::span<const Template> templates();

  // The frequency slider works on log10 of the frequency.
  static double logFreq(double freqHz);        // log10(max(20, f))
  static double freqFromLog(double logFreqHz);  // 10^x, rounded to whole Hz

  // Slider scales: the sliders are integer, so each value is a number of ticks.
  static constexpr int freqTicks = 30000;      // over log10 20 … log10 20000
  static constexpr int gainTicksPerDb = 10;    // −18 … +12 dB in 0.1 dB
  static constexpr double minGainDb = -18;
  static constexpr double maxGainDb = 12;
  static constexpr int qTicksPerUnit = 1000;   // 0.1 … 12
  static constexpr double minQ = 0.1;
  static constexpr double maxQ = 12;

  static constexpr int minimumWidth = 880;
  static constexpr int gridColumns = 6;   // check, type, frequency, gain, Q, removal

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildHeader();
  QWidget* buildCurve();
  QWidget* buildGrid();
  QWidget* buildBottom();
  void rebuildRows(const std::vector<EQBand>& bands);
  void addRow(const EQBand& band, int gridRow);
  // A slider whose every move writes one number of the band.
  struct SliderScale {
    int minTick, maxTick, widthPt, singleStep;
    double (*valueOf)(int tick);
  };
  QSlider* fieldSlider(const QUuid& id, double EQBand::*field, SliderScale scale);
  void updateRow(const Row& row, const EQBand& band);
  void updateControls(const std::vector<EQBand>& bands);
  // The header's columns as wide as the rows' and the other way round: two grids, one scrolling.
  void alignColumns();
  // Holds the band list within the screen's height.
  void fitToScreen();
  // Shows the last band (just appended) when the list scrolls.
  void scrollToLastBand();

  // Writes one band (found by identifier, first match) through the binding.
  template <typename Edit>
  void editBand(const QUuid& id, Edit edit);
  // Appends the band, enabled under a new identifier; nothing once the list is as long as a
  // stored list may be (SpeakerSetting::maxStoredBands).
  void append(EQBand band);
  void removeBand(const QUuid& id);
  void commitFreqField(const QUuid& id, QLineEdit* field);

  Speaker speaker_;
  Binding<std::vector<EQBand>> bands_;
  Binding<bool> enabled_;

  ToggleSwitch* switch_ = nullptr;
  ResponseCurve* curve_ = nullptr;
  QWidget* header_ = nullptr;
  QWidget* bottom_ = nullptr;
  QGridLayout* headerGrid_ = nullptr;
  QGridLayout* grid_ = nullptr;
  QScrollArea* bandList_ = nullptr;
  std::optional<int> availableHeight_;
  std::vector<Row> rows_;
  QPushButton* add_ = nullptr;
  QPushButton* templates_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* done_ = nullptr;
};

}  // namespace ambio

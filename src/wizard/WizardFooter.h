#pragma once
// The calibration sheet's footer: the buttons of one phase, built once for the phase and
// updated in place from the engine. A button only reports its action; the sheet runs it.
#include <QWidget>
#include <vector>

#include "wizard/FooterModel.h"

class QHBoxLayout;

namespace ambio {

class ProButton;
class RoomCalibrator;

class WizardFooter : public QWidget {
  Q_OBJECT
 public:
  explicit WizardFooter(QWidget* parent = nullptr);

  // What the footer reads of the engine.
  static FooterModel::State stateOf(const RoomCalibrator& cal);

  // Rebuilds the row when the phase's kind changed, else updates it in place.
  void show(const FooterModel::State& state);

  const std::vector<FooterModel::Item>& items() const { return items_; }
  // The widget of item i (a ProButton for buttons).
  QWidget* widgetAt(std::size_t i) const { return widgets_.at(i); }
  // The shown button with this text, or null.
  ProButton* button(const QString& text) const;

 signals:
  void triggered(FooterModel::Action action);

 private:
  void build(const std::vector<FooterModel::Item>& items);
  void apply(std::size_t i, const FooterModel::Item& item);

  QHBoxLayout* row_ = nullptr;
  std::optional<Calibration::Phase::Kind> builtFor_;
  std::vector<FooterModel::Item> items_;
  std::vector<QWidget*> widgets_;  // null for spacers
};

}  // namespace ambio

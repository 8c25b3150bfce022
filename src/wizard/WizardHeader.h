#pragma once
// The calibration sheet's header: the title, the subtitle and the step chips, all on the
// title's first baseline.
#include <QWidget>
#include <vector>

#include "wizard/WizardChips.h"

namespace ambio {

class WizardHeader : public QWidget {
  Q_OBJECT
 public:
  explicit WizardHeader(QWidget* parent = nullptr);
  void setChips(std::vector<WizardChips::Chip> chips);
  const std::vector<WizardChips::Chip>& chips() const { return chips_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  static constexpr double spacing = 8;      // between the header's items
  static constexpr double chipPadX = 9;
  static constexpr double chipPadY = 4;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::vector<WizardChips::Chip> chips_;
};

}  // namespace ambio

#pragma once
// The about panel: a small dialog with the application's name, its version and the credits,
// brought to the front over every other window.
#include <QDialog>

class QLabel;

namespace ambio {

class AboutPanel : public QDialog {
  Q_OBJECT
 public:
  explicit AboutPanel(QWidget* parent = nullptr);
  QString applicationName() const;
  QString credits() const;

 private:
  QLabel* name_;
  QLabel* credits_;
};

namespace About {
// Builds the credits, activates the application and shows the panel in front (one panel per
// process, reused).
void show();
// The panel, once shown (for tests); null before.
AboutPanel* panel();
}  // namespace About

}  // namespace ambio

#pragma once
// A menu picker whose closed face cuts the chosen entry's text with "…" at its end when the
// picker is narrower than the text. The style draws that text clipped, cut mid-letter with no
// sign that more follows. The entries themselves, the selection and currentText() are untouched.
#include <QComboBox>

namespace ambio {

class ElidedComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit ElidedComboBox(QWidget* parent = nullptr);

  // The chosen entry's text as the closed face draws it at the present width.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int textWidth() const;
  QString elided(const QString& text) const;
};

}  // namespace ambio

#pragma once
// A one-line text that, when its width falls short of the text, is cut at its end with "…"
// instead of mid-letter. It is a QLabel in every other way (font, palette, alignment, margins),
// and text() keeps the whole text.
#include <QLabel>

namespace ambio {

class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

  // The text as drawn at the label's present width.
  QString shownText() const;

  // As narrow as the ellipsis alone; the size hint stays the whole text's.
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace ambio
